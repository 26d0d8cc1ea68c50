// Start-up: the tables created or opened, what the desktop tells the user, the manual.
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "app/data_controls.hpp"
#include "app/desktop_window.hpp"
#include "app/firm_window.hpp"
#include "app/clients_window.hpp"
#include "app/concerto_info_window.hpp"
#include "app/conversion_window.hpp"
#include "app/user_manual.hpp"
#include "sources/registry.hpp"
#include "tests/support/windows.hpp"

namespace quadrigo::app::test {
namespace {

using Kind = Shown::Kind;

class StartupTest : public AppTest {};

// No tables are seeded before startProgram, so this is a first start: the test expects the three
// tables to be created, a single information box to be shown, and the desktop to close.
TEST_F(StartupTest, FirstStartCreatesTheTablesAnnouncesItAndEnds) {
    startProgram();
    // The spy is connected before start() so that a closed signal emitted during start-up is
    // counted.
    QSignalSpy closed(&program->desktopWindow(), &DesktopWindow::closed);
    program->start();
    // The test does not rely on start() having shown the message before it returns; waitFor polls
    // until the presenter has recorded one.
    ASSERT_TRUE(waitFor([&] { return !presenter.shown.empty(); }));

    for (const char* name : {"attiva.dbf", "clientistudio.dbf", "procedure.dbf"})
        EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    // Exactly one message is expected, so the first start shows only the creation notice and
    // nothing else.
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].kind, Kind::Box);
    EXPECT_EQ(presenter.shown[0].icon, QMessageBox::Information);
    // The described message, then where the tables are.
    EXPECT_EQ(presenter.shown[0].text,
              QStringLiteral("TABELLE CREATE CORRETTAMENTE \n\nIL PROGRAMMA SI CHIUDERA \n\nAL RIENTRO VALORIZZARE DATI STUDIO   "
                             "\n\nCartella delle tabelle:\n") +
                  QDir::toNativeSeparators(folder()));
    // One closed signal and a hidden desktop show that the program ends after the notice instead
    // of waiting for the firm data.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(program->desktopWindow().isVisible());

    // The procedures table is filled from quadrigo::procedures() with one row per entry; rows 0,
    // 10 and 11 show that a row's index equals its CODICE.
    tables::Table& procedures = program->firmData().tables().procedures();
    ASSERT_EQ(procedures.rowCount(), quadrigo::procedures().size());
    EXPECT_EQ(procedures.integer(0, "CODICE"), 0);
    EXPECT_EQ(procedures.integer(10, "CODICE"), 10);
    EXPECT_EQ(procedures.text(8, "DESCRIZIONE"), "Fatture in cloud");
    EXPECT_EQ(procedures.integer(11, "CODICE"), 11);
    EXPECT_EQ(procedures.text(11, "DESCRIZIONE"), "Fatture elettroniche (XML)");
}

// A seeded empty firm name makes every activation of the desktop show the warning box, while the
// desktop stays open.
TEST_F(StartupTest, AnEmptyFirmNameIsAskedForAtEveryActivation) {
    seedTables("");
    startProgram();
    program->start();
    // Waiting for exactly one message means the first activation warned once, not twice.
    ASSERT_TRUE(waitFor([&] { return presenter.shown.size() == 1; }));
    EXPECT_EQ(presenter.shown[0].kind, Kind::Box);
    EXPECT_EQ(presenter.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(presenter.shown[0].text, QStringLiteral("VALORIZZARE DATI STUDIO"));
    EXPECT_TRUE(program->desktopWindow().isVisible());

    // Back to the desktop from another window: activated again, asked again.
    showActive(&program->firmWindow());
    // The firm window was made active first, so bringing the desktop back counts as a new
    // activation and must add the second warning.
    showActive(&program->desktopWindow());
    ASSERT_TRUE(waitFor([&] { return presenter.shown.size() == 2; }));
    EXPECT_EQ(presenter.shown[1].text, QStringLiteral("VALORIZZARE DATI STUDIO"));

    // Back from one of its own dialogs: not an activation.
    QDialog dialog(&program->desktopWindow());
    // The timer accepts the modal dialog after 200 ms, so exec() returns without input and the
    // desktop regains focus from its own child.
    QTimer::singleShot(200, &dialog, &QDialog::accept);
    dialog.exec();
    // The 300 ms wait outlasts the dialog's 200 ms, so a warning caused by the returning focus
    // would already be recorded; the count must still be 2.
    QTest::qWait(300);
    EXPECT_EQ(presenter.shown.size(), 2u);
}

TEST_F(StartupTest, WithTheFirmsNameTheDesktopSaysNothing) {
    seedTables("Studio Esposito");
    startProgram();
    program->start();
    // The firm record being open marks the end of start-up; the extra 100 ms leaves time for a
    // late message before the test checks that none was shown.
    ASSERT_TRUE(waitFor([&] { return program->firmData().firm->isOpen(); }));
    QTest::qWait(100);
    EXPECT_TRUE(presenter.shown.empty());
    // RAGSOC holds the name written by seedTables, read back through the open firm record.
    EXPECT_EQ(program->firmData().firm->text(u"RAGSOC"), QStringLiteral("Studio Esposito"));
}

TEST_F(StartupTest, HelpWritesTheProgramsManualOnlyWhenTheFolderHasNone) {
    seedTables("Studio Esposito");
    startAndActivate();
    QString manual = program->desktopWindow().manualPath();
    // The manual must not exist before the first click, otherwise the write below would not be
    // tested.
    ASSERT_FALSE(QFile::exists(manual));

    // The first click writes a PDF (the "%PDF" header and more than 5000 bytes) and hands its path
    // to the presenter as a Document.
    QTest::mouseClick(program->desktopWindow().manualButton, Qt::LeftButton);
    QFile written(manual);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_GT(bytes.size(), 5000);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].kind, Kind::Document);
    EXPECT_EQ(presenter.shown[0].text, manual);
    // The handle is closed before the same file is truncated and rewritten below.
    written.close();

    // The firm's own manual is left as it is.
    {
        // The manual is overwritten with short content that a freshly written manual would not
        // match, so a rewrite would be detected.
        QFile own(manual);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
        own.write("%PDF-1.4 manuale dello studio");
    }
    QTest::mouseClick(program->desktopWindow().manualButton, Qt::LeftButton);
    QFile again(manual);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The second click leaves the file byte for byte, yet it still presents something, since the
    // count rises to 2.
    EXPECT_EQ(again.readAll(), QByteArray("%PDF-1.4 manuale dello studio"));
    EXPECT_EQ(presenter.shown.size(), 2u);
}

// `quadrigo --help` and `--version` answer on the terminal and end, without a window (and without a
// display); an option the program does not know is a usage error.
TEST(DesktopCommandLine, HelpAndVersionAnswerAndEnd) {
    // A temporary home folder keeps anything the process might write away from the user; the last
    // check looks there for stray tables.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing both display variables and forcing offscreen makes the answers independent of any
    // display.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    struct Run {
        int exitCode;
        QString out, err;
    };
    // run starts the program at the compile-time path QUADRIGO_DESKTOP and allows it 10 seconds; a
    // process still running is taken to have opened its window, is killed, and reports exit code
    // -1.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(QStringLiteral(QUADRIGO_DESKTOP), args);
        bool ended = p.waitForFinished(10000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        EXPECT_TRUE(ended) << "the program opened its window";
        // The output is read only after the process has ended and is decoded as UTF-8.
        return Run{ended ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                   QString::fromUtf8(p.readAllStandardError())};
    };
    // The long and short spellings must print the same usage on standard output and exit with 0.
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        Run help = run({QString::fromLatin1(option)});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Uso: quadrigo [--workdir CARTELLA]"))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("quadrigo-convert"))) << help.out.toStdString();
    }
    Run version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("quadrigo 1."))) << version.out.toStdString();

    // A misspelt option followed by an argument must exit with 2 and report on standard error both
    // the unknown option and the usage.
    Run wrong = run({QStringLiteral("--workdri"), home.path()});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("Opzione sconosciuta: --workdri\n"))) << wrong.err.toStdString();
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("Uso: quadrigo"))) << wrong.err.toStdString();
    // No tables were created anywhere.
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::Files).isEmpty()) << QDir(home.path()).entryList().join(u' ').toStdString();
}

// userManualHtml must name each procedure listed, including names with spaces and parentheses.
TEST(UserManual, ListsEveryProcedure) {
    QString html = userManualHtml();
    for (const char* name : {"Alyante", "Passpartout", "Fatture in cloud", "File excel (Handshake)", "Bollicine(Fatture attive)"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(name))) << name;
}

TEST_F(StartupTest, WindowsCarryTheirCaptionsControlNamesAndTexts) {
    seedTables("Studio Esposito");
    startAndActivate();
    EXPECT_EQ(program->desktopWindow().windowTitle(), QStringLiteral("Desktop QUADRIGO rel 1.0"));
    EXPECT_EQ(program->firmWindow().windowTitle(), QStringLiteral("DATI STUDIO "));
    EXPECT_EQ(program->clientsWindow().windowTitle(), QStringLiteral("CLIENTI STUDIO"));
    EXPECT_EQ(program->conversionWindow().windowTitle(), QStringLiteral("QUADRIGO - GENERAZIONE FILE PER VELMO"));
    // The concerto info window is expected to have an empty title.
    EXPECT_EQ(program->concertoInfoWindow().windowTitle(), QString());

    struct Named {
        QWidget* window;
        const char* name;
    };
    const Named named[] = {
        {&program->desktopWindow(), "firmDataButton"}, {&program->desktopWindow(), "clientsButton"}, {&program->desktopWindow(), "manualButton"},
        {&program->firmWindow(), "nameEdit"}, {&program->firmWindow(), "vatNumberEdit"}, {&program->firmWindow(), "taxCodeEdit"},
        {&program->firmWindow(), "navigator"}, {&program->clientsWindow(), "nameEdit"}, {&program->clientsWindow(), "vatNumberEdit"},
        {&program->clientsWindow(), "taxCodeEdit"}, {&program->clientsWindow(), "inputEdit"}, {&program->clientsWindow(), "destinationEdit"},
        {&program->clientsWindow(), "procedureCombo"}, {&program->clientsWindow(), "multipleNumberingCheck"},
        {&program->clientsWindow(), "navigator"}, {&program->clientsWindow(), "conversionButton"}, {&program->conversionWindow(), "convertButton"},
        {&program->concertoInfoWindow(), "infoText"},
    };
    // findChild looks controls up by objectName, so every listed name must be set on a widget
    // inside its window.
    for (const Named& n : named) EXPECT_NE(n.window->findChild<QWidget*>(QLatin1String(n.name)), nullptr) << n.name;

    // Captions as described, each with its access key (Alt+letter).
    auto caption = [](const QAbstractButton* b) { return QString(b->text()).remove(QLatin1Char('&')); };
    // caption removes the '&' access-key marker so that the visible text can be compared.
    EXPECT_EQ(caption(program->clientsWindow().conversionButton), QStringLiteral("Quadrigo"));
    EXPECT_EQ(program->clientsWindow().multipleNumberingCheck->text(), QStringLiteral("multinumerazione"));
    // The tax code field accepts at most 16 characters.
    EXPECT_EQ(program->clientsWindow().taxCodeEdit->maxLength(), 16);
    EXPECT_EQ(caption(program->conversionWindow().convertButton), QStringLiteral("Converti"));
    EXPECT_EQ(caption(program->conversionWindow().exitButton), QStringLiteral("Esci"));
    EXPECT_EQ(caption(program->conversionWindow().infoButton), QStringLiteral("Informazioni"));

    // The firm's navigator: edit, post, cancel and refresh only.
    RecordNavigator* firm = program->firmWindow().navigator;
    // The loop covers every button index up to kButtonCount, converting the int to Button; only
    // Edit, Post, Cancel and Refresh may be visible.
    for (int b = 0; b < RecordNavigator::kButtonCount; ++b) {
        bool shown = b == RecordNavigator::Edit || b == RecordNavigator::Post || b == RecordNavigator::Cancel || b == RecordNavigator::Refresh;
        // isVisibleTo checks visibility relative to the window, so the result does not depend on
        // whether the firm window itself is shown.
        EXPECT_EQ(firm->button(RecordNavigator::Button(b))->isVisibleTo(&program->firmWindow()), shown) << b;
    }
    EXPECT_EQ(firm->button(RecordNavigator::Refresh)->toolTip(), QStringLiteral("Aggiorna"));
    EXPECT_EQ(firm->button(RecordNavigator::Edit)->toolTip(), QStringLiteral("Modifica"));
    EXPECT_EQ(firm->button(RecordNavigator::Post)->toolTip(), QStringLiteral("Salva (Ctrl+S)"));  // Italian, with its key
    // Each listed button's text must contain '&', which gives it an Alt access key.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             program->desktopWindow().firmDataButton, program->desktopWindow().clientsButton, program->desktopWindow().manualButton, program->clientsWindow().conversionButton,
             program->conversionWindow().convertButton, program->conversionWindow().exitButton, program->conversionWindow().infoButton, program->conversionWindow().stopButton})
        EXPECT_TRUE(b->text().contains(QLatin1Char('&'))) << b->objectName().toStdString();
    // Unlike the firm's, the clients navigator shows every button.
    RecordNavigator* clients = program->clientsWindow().navigator;
    for (int b = 0; b < RecordNavigator::kButtonCount; ++b)
        EXPECT_TRUE(clients->button(RecordNavigator::Button(b))->isVisibleTo(&program->clientsWindow())) << b;

    // Splitting on '\n' must give exactly 19 lines; four of them are compared in full, trailing
    // spaces included.
    QStringList lines = program->concertoInfoWindow().infoText->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines[0], QStringLiteral("QUADRIGO permette di generare files idonei alla importazione in Velmo "));
    EXPECT_EQ(lines[4], QStringLiteral("- A ") + QChar(1) + QStringLiteral(" Attivo"));
    EXPECT_EQ(lines[8], QStringLiteral("ll nome del file da elaborare sarà così composto:"));
    EXPECT_EQ(lines[17], QStringLiteral("La cartella di destinazione conterrà i files da importare successivamente  in Velmo"));
    EXPECT_TRUE(program->concertoInfoWindow().infoText->isReadOnly());
    // The info text is read-only and uses a 13-pixel font.
    EXPECT_EQ(program->concertoInfoWindow().infoText->font().pixelSize(), 13);
}

}  // namespace
}  // namespace quadrigo::app::test
