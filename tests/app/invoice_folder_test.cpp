// Electronic invoices in the windows: their input is a file or a folder, and the browse buttons
// ask which; a client set up in the window with a folder of invoices converts there as the command
// line does, and the closing message and the summary name what was left out.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "app/data_controls.hpp"
#include "app/desktop_window.hpp"
#include "app/clients_window.hpp"
#include "app/conversion_window.hpp"
#include "bench/generators.hpp"
#include "tests/support/windows.hpp"
#include "tests/support/files.hpp"

namespace quadrigo::app::test {
namespace {

namespace fs = std::filesystem;
using Kind = Shown::Kind;

// Adds choose, which drives the menu shown by the browse buttons that ask whether the input is a
// file or a folder.
class InvoiceFolderTest : public AppTest {
protected:
    // Presses `button` and picks the menu's entry `entry` ("Un file...", "Una cartella...").
    void choose(QToolButton* button, int entry) {
        // A click on the browse button opens the menu, which is looked for below.
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu* menu = nullptr;
        // The menu is found by its object name among the window's children; it must also be
        // visible, since a hidden one may exist.
        ASSERT_TRUE(waitFor([&] {
            menu = button->window()->findChild<QMenu*>(QStringLiteral("inputKindMenu"));
            return menu && menu->isVisible();
        }));
        // Exactly two entries: index 0 asks for a file, index 1 for a folder.
        ASSERT_EQ(menu->actions().size(), 2);
        QAction* action = menu->actions()[entry];
        // A click at the centre of the entry's rectangle triggers it as a user's click would.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        // Waits until the menu is gone from the window's children, so the next choose cannot find
        // a stale one.
        EXPECT_TRUE(waitFor([&] { return button->window()->findChild<QMenu*>(QStringLiteral("inputKindMenu")) == nullptr; }));
    }
};

TEST_F(InvoiceFolderTest, TheBrowseButtonsAskForAFileOrAFolder) {
    fs::create_directories(path("fatture"));
    // The client's input is the invoice folder, so the dialog can be checked to open there.
    seedTables("Studio Esposito",
               {{"Ferramenta Rossi", "01234567897", kFatturaPA, path("fatture"), path("out"), false}});
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    // The label names both kinds of input the button can ask for.
    EXPECT_EQ(w.inputLabel->text(), QStringLiteral("File o cartella da elaborare"));

    choose(w.inputBrowseButton, 1);
    ASSERT_TRUE(w.inputDialog->isVisible());
    // The folder entry opens the dialog in Directory mode, starting in the client's stored input
    // folder.
    EXPECT_EQ(w.inputDialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(w.inputDialog->directory().absolutePath(), QString::fromStdString(path("fatture")));
    emit w.inputDialog->currentChanged(QString::fromStdString(path("fatture/2024")));
    w.inputDialog->reject();
    // The current item was taken into the edit although the dialog was then rejected, so the edit
    // follows the dialog's current item and not only a confirmed choice.
    EXPECT_EQ(w.inputEdit->text(), QString::fromStdString(path("fatture/2024")));

    choose(w.inputBrowseButton, 0);
    ASSERT_TRUE(w.inputDialog->isVisible());
    // The file entry asks for one existing file; the filter lists each extension in both lower and
    // upper case.
    EXPECT_EQ(w.inputDialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(w.inputDialog->nameFilters().value(0),
              QStringLiteral("Fatture elettroniche (*.xml *.p7m *.zip *.XML *.P7M *.ZIP)"));
    w.inputDialog->reject();
    w.close();

    // The clients window asks the same, for the client's procedure.
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);
    choose(clients.inputBrowseButton, 1);
    ASSERT_TRUE(clients.inputDialog->isVisible());
    EXPECT_EQ(clients.inputDialog->fileMode(), QFileDialog::Directory);
    // A selected folder is written into the client's input edit.
    emit clients.inputDialog->fileSelected(QString::fromStdString(path("fatture")));
    clients.inputDialog->reject();
    EXPECT_EQ(clients.inputEdit->text().toStdString(), path("fatture"));
}

// A new client of procedure 11, set up in the clients window with a folder of invoices and
// converted there: the bytes the command line writes, and the closing message and the summary
// name what was not converted and why.
TEST_F(InvoiceFolderTest, ANewClientsFolderOfInvoicesConvertsAsOnTheCommandLine) {
    fs::create_directories(path("in"));
    fs::create_directories(path("out"));
    // A fixed seed makes the generated invoices repeatable, so the counts in the closing message
    // stay the same from run to run.
    bench::Rng rng(3);
    // The generated job carries the input folder and the VAT number, used both in the window and
    // on the command line.
    ConversionJob generated = bench::generateFatturaPA(path("in"), 120, rng);
    seedTables("Studio Esposito");
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);
    clients.navigator->press(RecordNavigator::Insert);
    QTest::keyClicks(clients.nameEdit, "Rossi Forniture Industriali Srl");
    clients.procedureCombo->setCurrentIndex(kFatturaPA);
    // As before, activated is emitted by hand, because setCurrentIndex does not send it.
    emit clients.procedureCombo->activated(kFatturaPA);
    QTest::keyClicks(clients.vatNumberEdit, generated.vatNumber.c_str());
    choose(clients.inputBrowseButton, 1);
    ASSERT_TRUE(clients.inputDialog->isVisible());
    emit clients.inputDialog->fileSelected(QString::fromStdString(generated.input));
    clients.inputDialog->reject();
    // The destination button has no menu: a plain click opens its dialog.
    QTest::mouseClick(clients.destinationBrowseButton, Qt::LeftButton);
    emit clients.destinationDialog->fileSelected(QString::fromStdString(path("out")));
    clients.destinationDialog->reject();
    presenter.shown.clear();
    // Ctrl+S posts the new client; if a message appears, the first one is printed with the
    // failure.
    QTest::keyClick(&clients, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(presenter.shown.empty()) << presenter.shown[0].text.toStdString();

    // Opens the conversion for the client in row 0, the one just posted.
    ConversionWindow& w = openConversion(0);
    EXPECT_EQ(w.inputEdit->text().toStdString(), generated.input);
    presenter.shown.clear();
    ASSERT_TRUE(convert(w));
    const Shown& closing = presenter.shown.at(0);
    EXPECT_TRUE(closing.text.contains(QStringLiteral("fatture elettroniche: 125 file letti, 121 documenti convertiti, 7 saltati")))
        << closing.text.toStdString();
    EXPECT_TRUE(closing.text.contains(QStringLiteral("TD17: non convertito, da registrare a mano"))) << closing.text.toStdString();
    EXPECT_TRUE(closing.text.contains(QStringLiteral("non è una fattura elettronica"))) << closing.text.toStdString();
    // The last message of kind Summary is kept; the closing message is the first one shown.
    int summary = -1;
    for (std::size_t i = 0; i < presenter.shown.size(); ++i)
        if (presenter.shown[i].kind == Kind::Summary) summary = int(i);
    ASSERT_GE(summary, 0);
    EXPECT_TRUE(presenter.shown[summary].text.contains(QStringLiteral("Nota: Non convertito: file \"")))
        << presenter.shown[summary].text.toStdString();
    EXPECT_TRUE(presenter.shown[summary].text.contains(QStringLiteral("(stesso nome SDI): non letto")));

    fs::create_directories(path("cli-out"));
    fs::create_directories(path("cli-work"));
    QProcess cli;
    // The command line gets the same input, VAT number and year as the window, but its own output
    // and work folders, so the files can be compared.
    cli.start(QStringLiteral(QUADRIGO_CLI),
              {QStringLiteral("--procedure"), QStringLiteral("fatturapa"), QStringLiteral("--input"),
               QString::fromStdString(generated.input), QStringLiteral("--dest"), QString::fromStdString(path("cli-out")),
               QStringLiteral("--vat"), QString::fromStdString(generated.vatNumber), QStringLiteral("--year"),
               w.yearEdit->text(), QStringLiteral("--workdir"), QString::fromStdString(path("cli-work"))});
    // The program may run for up to 60 seconds; its error output is printed if the exit code is
    // not zero.
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    // Both output files must match the command line's byte for byte.
    EXPECT_TRUE(quadrigo::test::readFile(path("out/IMPVLM.TXT")) == quadrigo::test::readFile(path("cli-out/IMPVLM.TXT")));
    EXPECT_TRUE(quadrigo::test::readFile(path("out/IMPCFVLM.TXT")) == quadrigo::test::readFile(path("cli-out/IMPCFVLM.TXT")));
}

}  // namespace
}  // namespace quadrigo::app::test
