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
#include "app/form1.hpp"
#include "app/form3.hpp"
#include "app/mdanea.hpp"
#include "bench/generators.hpp"
#include "tests/app/app_test_support.hpp"
#include "tests/support/files.hpp"

namespace quadrigo::app::test {
namespace {

namespace fs = std::filesystem;
using Kind = Shown::Kind;

class InvoiceFolderTest : public AppTest {
protected:
    // Presses `button` and picks the menu's entry `entry` ("Un file...", "Una cartella...").
    void choose(QToolButton* button, int entry) {
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitFor([&] {
            menu = button->window()->findChild<QMenu*>(QStringLiteral("inputKindMenu"));
            return menu && menu->isVisible();
        }));
        ASSERT_EQ(menu->actions().size(), 2);
        QAction* action = menu->actions()[entry];
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        EXPECT_TRUE(waitFor([&] { return button->window()->findChild<QMenu*>(QStringLiteral("inputKindMenu")) == nullptr; }));
    }
};

TEST_F(InvoiceFolderTest, TheBrowseButtonsAskForAFileOrAFolder) {
    fs::create_directories(path("fatture"));
    seedTables("Studio Esposito",
               {{"Ferramenta Rossi", "01234567897", kFatturaPA, path("fatture"), path("out"), false}});
    startAndActivate();
    TMDANEA& w = openConversion(0);
    EXPECT_EQ(w.LabelFile->text(), QStringLiteral("File o cartella da elaborare"));

    choose(w.SpeedButton1, 1);
    ASSERT_TRUE(w.OpenDialog1->isVisible());
    EXPECT_EQ(w.OpenDialog1->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(w.OpenDialog1->directory().absolutePath(), QString::fromStdString(path("fatture")));
    emit w.OpenDialog1->currentChanged(QString::fromStdString(path("fatture/2024")));
    w.OpenDialog1->reject();
    EXPECT_EQ(w.EditFile->text(), QString::fromStdString(path("fatture/2024")));

    choose(w.SpeedButton1, 0);
    ASSERT_TRUE(w.OpenDialog1->isVisible());
    EXPECT_EQ(w.OpenDialog1->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(w.OpenDialog1->nameFilters().value(0),
              QStringLiteral("Fatture elettroniche (*.xml *.p7m *.zip *.XML *.P7M *.ZIP)"));
    w.OpenDialog1->reject();
    w.close();

    // The clients window asks the same, for the client's procedure.
    TForm3& clients = program->form3();
    showActive(&clients);
    choose(clients.SpeedButton1, 1);
    ASSERT_TRUE(clients.InputDialog->isVisible());
    EXPECT_EQ(clients.InputDialog->fileMode(), QFileDialog::Directory);
    emit clients.InputDialog->fileSelected(QString::fromStdString(path("fatture")));
    clients.InputDialog->reject();
    EXPECT_EQ(clients.DBEdit2->text().toStdString(), path("fatture"));
}

// A new client of procedure 11, set up in the clients window with a folder of invoices and
// converted there: the bytes the command line writes, and the closing message and the summary
// name what was not converted and why.
TEST_F(InvoiceFolderTest, ANewClientsFolderOfInvoicesConvertsAsOnTheCommandLine) {
    fs::create_directories(path("in"));
    fs::create_directories(path("out"));
    bench::Rng rng(3);
    ConversionJob generated = bench::generateFatturaPA(path("in"), 120, rng);
    seedTables("Studio Esposito");
    startAndActivate();
    TForm3& clients = program->form3();
    showActive(&clients);
    clients.DBNavigator1->press(DBNavigator::Insert);
    QTest::keyClicks(clients.DBEdit8, "Rossi Forniture Industriali Srl");
    clients.DBLookupComboBox1->setCurrentIndex(kFatturaPA);
    emit clients.DBLookupComboBox1->activated(kFatturaPA);
    QTest::keyClicks(clients.DBEdit13, generated.vatNumber.c_str());
    choose(clients.SpeedButton1, 1);
    ASSERT_TRUE(clients.InputDialog->isVisible());
    emit clients.InputDialog->fileSelected(QString::fromStdString(generated.input));
    clients.InputDialog->reject();
    QTest::mouseClick(clients.SpeedButton2, Qt::LeftButton);
    emit clients.OutputDialog->fileSelected(QString::fromStdString(path("out")));
    clients.OutputDialog->reject();
    presenter.shown.clear();
    QTest::keyClick(&clients, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(presenter.shown.empty()) << presenter.shown[0].text.toStdString();

    TMDANEA& w = openConversion(0);
    EXPECT_EQ(w.EditFile->text().toStdString(), generated.input);
    presenter.shown.clear();
    ASSERT_TRUE(convert(w));
    const Shown& closing = presenter.shown.at(0);
    EXPECT_TRUE(closing.text.contains(QStringLiteral("fatture elettroniche: 125 file letti, 121 documenti convertiti, 7 saltati")))
        << closing.text.toStdString();
    EXPECT_TRUE(closing.text.contains(QStringLiteral("TD17: non convertito, da registrare a mano"))) << closing.text.toStdString();
    EXPECT_TRUE(closing.text.contains(QStringLiteral("non e' una fattura elettronica"))) << closing.text.toStdString();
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
    cli.start(QStringLiteral(QUADRIGO_CLI),
              {QStringLiteral("--procedure"), QStringLiteral("fatturapa"), QStringLiteral("--input"),
               QString::fromStdString(generated.input), QStringLiteral("--dest"), QString::fromStdString(path("cli-out")),
               QStringLiteral("--vat"), QString::fromStdString(generated.vatNumber), QStringLiteral("--year"),
               w.EditAnno->text(), QStringLiteral("--workdir"), QString::fromStdString(path("cli-work"))});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(quadrigo::test::readFile(path("out/IMPVLM.TXT")) == quadrigo::test::readFile(path("cli-out/IMPVLM.TXT")));
    EXPECT_TRUE(quadrigo::test::readFile(path("out/IMPCFVLM.TXT")) == quadrigo::test::readFile(path("cli-out/IMPCFVLM.TXT")));
}

}  // namespace
}  // namespace quadrigo::app::test
