// A working day with the desktop program: what is typed stays pending until the user says,
// long paths, the VAT number before a conversion, each client's own series, closing during a
// run, progress at its edges, focus, the manual, wording and window places; and the list of
// clients, required fields, keys, the stop button and the closing message.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <filesystem>

#include "app/client_list.hpp"
#include "app/data_controls.hpp"
#include "app/desktop_window.hpp"
#include "app/firm_window.hpp"
#include "app/clients_window.hpp"
#include "app/conversion_window.hpp"
#include "app/user_manual.hpp"
#include "bench/generators.hpp"
#include "core/conversion.hpp"
#include "core/tables/local_tables.hpp"
#include "sources/registry.hpp"
#include "tests/support/windows.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo::app::test {
namespace {

using Kind = Shown::Kind;
using Answer = MessagePresenter::Answer;
namespace fs = std::filesystem;

// Expected wording when a VAT number fails its check digit; the conversion test and the
// required-fields test both compare the shown text against this same string.
const QString kCheckDigitMessage =
    QString::fromUtf8("La partita IVA non è valida: il codice di controllo non corrisponde.");

// Returns the valid number for these ten digits with only its last character stepped by one, 9
// wrapping to 0: a final '4' becomes '5' and a final '9' becomes '0'. Length and digits-only form
// stay as they were, so the tests expect the check-digit message and not some other complaint.
std::string wrongVat(const std::string& first10) {
    std::string vat = validVat(first10);
    vat.back() = vat.back() == '9' ? '0' : static_cast<char>(vat.back() + 1);
    return vat;
}

// Fixture over AppTest: it adds a lookup into the presenter's record of shown messages and a way
// to seed one Alyante client whose export is generated on disk.
class DailyWorkTest : public AppTest {
protected:
    // Index of the first recorded entry of this kind, or -1 if there is none. A null parent
    // matches any window, while a given one keeps only entries shown over it. Tests compare these
    // indexes to prove the order in which notices, dismissals and boxes appeared.
    int indexOf(Kind kind, QWidget* parent = nullptr) const {
        for (std::size_t i = 0; i < presenter.shown.size(); ++i)
            if (presenter.shown[i].kind == kind && (!parent || presenter.shown[i].parent == parent)) return int(i);
        return -1;
    }
    // An Alyante client with a generated export of `documents` documents.
    ConversionJob alyanteClient(int documents, unsigned seed = 5) {
        // Both folders must exist before generating and seeding, because the client's input file
        // is written into "in" and its destination is "out".
        fs::create_directories(path("in"));
        fs::create_directories(path("out"));
        // A fixed seed gives the same export on every run; the long-run tests pass 11 together
        // with 20000 documents, so the conversion is still busy when they act on it.
        bench::Rng rng(seed);
        ConversionJob generated = bench::generateAlyante(path("in"), documents, rng);
        // One client row whose VAT number is taken from the generated job, so the conversion
        // window finds the number that the export was built for.
        seedTables("Studio Esposito",
                   {{"Ferramenta Rossi", generated.vatNumber, kAlyante, generated.input, path("out"), false}});
        return generated;
    }
};

// 1. Typing is kept pending across windows, and closing a window with it asks.
TEST_F(DailyWorkTest, TypingStaysPendingUntilTheUserSavesOrDropsIt) {
    // One client with procedure 0 and empty paths; the last flag is false, which the series test
    // below shows leaves the series field disabled.
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);
    // Typing into a field puts the clients data source into Edit without any save.
    QTest::keyClicks(clients.cityEdit, "Milano");
    // Going to the desktop and the firm window and then coming back must neither post nor drop the
    // pending city.
    showActive(&program->desktopWindow());
    showActive(&program->firmWindow());
    showActive(&clients);
    EXPECT_EQ(program->firmData().clients->state(), DataSource::State::Edit);
    // Cancelling after all those switches still empties the field, which proves the edit was held
    // and never written.
    clients.navigator->press(RecordNavigator::Cancel);  // "Annulla" still undoes it
    EXPECT_EQ(clients.cityEdit->text(), QString());

    FirmWindow& firm = program->firmWindow();
    showActive(&firm);
    QTest::keyClicks(firm.cityEdit, "Napoli");
    // Cleared so the size check below counts only what closing the firm window shows.
    presenter.shown.clear();
    // Cancel to the save question keeps the window open with the typing intact.
    presenter.threeWay = Answer::Cancel;
    firm.close();
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].kind, Kind::Question);
    EXPECT_EQ(presenter.shown[0].text, QStringLiteral("Salvare le modifiche?"));
    EXPECT_TRUE(firm.isVisible());
    EXPECT_EQ(firm.cityEdit->text(), QStringLiteral("Napoli"));

    // "No" closes the window and drops the typed city.
    presenter.threeWay = Answer::No;
    firm.close();
    EXPECT_FALSE(firm.isVisible());
    EXPECT_EQ(firm.cityEdit->text(), QString());

    showActive(&firm);
    QTest::keyClicks(firm.cityEdit, "Salerno");
    // "Yes" closes and writes the firm record.
    presenter.threeWay = Answer::Yes;
    firm.close();
    EXPECT_FALSE(firm.isVisible());
    // Destroying the program comes before opening the tables directly, so the files are read as
    // the program left them when it ended.
    program.reset();
    EXPECT_EQ(tables::Table::open(path("attiva.dbf")).text(0, "CITTA"), "Salerno");
    // The clients table keeps an empty city, because the "Milano" typed earlier was cancelled.
    EXPECT_EQ(tables::Table::open(path("clientistudio.dbf")).text(0, "CITTA"), "");
}

// 2. A path longer than 50 characters is kept whole in a new table.
TEST_F(DailyWorkTest, LongPathsAreKeptWhole) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    const std::string longPath = path("esportazioni del gestionale/Ferramenta Rossi S.r.l./anno 2024/fatture.txt");
    // Guards the premise: the path must be longer than the width of an older table for this test
    // to mean anything.
    ASSERT_GT(longPath.size(), 60u);
    clients.inputEdit->setFocus();
    QTest::keyClicks(clients.inputEdit, longPath.c_str());
    EXPECT_EQ(clients.inputEdit->text().toStdString(), longPath);
    // Posting shows no message, so the whole path fits the current column.
    clients.navigator->press(RecordNavigator::Post);
    EXPECT_TRUE(presenter.shown.empty());
    program.reset();
    EXPECT_EQ(tables::Table::open(path("clientistudio.dbf")).text(0, "PATH_LEGGO"), longPath);
}

// 2. In a table of an earlier installation, a path that does not fit is refused, never cut.
TEST_F(DailyWorkTest, APathTooLongForAnOldTableIsRefusedWithTheFieldAndItsWidth) {
    // Copies the clients schema and narrows every column of path width to 50, giving a file laid
    // out as an older installation's.
    std::vector<tables::Column> columns = tables::clientsTableSchema().columns;
    for (tables::Column& column : columns)
        if (column.length == tables::kPathWidth) column.length = 50;
    // The narrowed file is created before seeding; the test then expects the 50-character width to
    // be the one the program checks.
    tables::Table::create(path("clientistudio.dbf"), tables::Level::Dbase7, columns);
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "/dati/rossi.txt", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    const QString longPath = QStringLiteral("/home/studio/clienti/Ferramenta Rossi S.r.l./2024/fatture_vendita.txt");
    clients.inputEdit->setFocus();
    // Selecting all first makes the typing replace the seeded "/dati/rossi.txt" rather than append
    // to it.
    clients.inputEdit->selectAll();
    QTest::keyClicks(clients.inputEdit, longPath);
    EXPECT_EQ(clients.inputEdit->text(), longPath);  // not cut as it is typed
    // The value is longer than 50 characters, so saving is refused with a warning that quotes the
    // value, the field's label and the width.
    clients.navigator->press(RecordNavigator::Post);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(presenter.shown[0].text, QStringLiteral("Il valore \"%1\" è troppo lungo per il campo \"File da elaborare\": il "
                                                      "campo contiene al massimo 50 caratteri e il valore non viene "
                                                      "salvato troncato.")
                                           .arg(longPath));
    EXPECT_EQ(presenter.shown[0].parent, &clients);
    // The record stays in Edit with the full text, so the user can shorten it and nothing is lost.
    EXPECT_EQ(program->firmData().clients->state(), DataSource::State::Edit);
    EXPECT_EQ(clients.inputEdit->text(), longPath);
    clients.navigator->press(RecordNavigator::Cancel);
    program.reset();
    // After cancelling, the stored path is still the seeded one, neither the long value nor a cut
    // copy of it.
    EXPECT_EQ(tables::Table::open(path("clientistudio.dbf")).text(0, "PATH_LEGGO"), "/dati/rossi.txt");
}

// 3. "Quadrigo" checks the number being typed before the conversion window opens.
TEST_F(DailyWorkTest, AnInvalidVatNumberNeverReachesTheConversionWindow) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);
    clients.vatNumberEdit->setFocus();
    clients.vatNumberEdit->selectAll();
    // The wrong number is typed over the seeded valid one, and it is only typed, never saved.
    QTest::keyClicks(clients.vatNumberEdit, wrongVat("0456789012").c_str());
    QTest::mouseClick(clients.conversionButton, Qt::LeftButton);
    // The short wait lets any queued opening of the window happen before the check that it stayed
    // hidden.
    QTest::qWait(50);
    EXPECT_FALSE(program->conversionWindow().isVisible());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, kCheckDigitMessage);
    // Focus goes back to the VAT field, so the user can correct the number on the spot.
    EXPECT_EQ(QApplication::focusWidget(), clients.vatNumberEdit);

    clients.vatNumberEdit->selectAll();
    QTest::keyClicks(clients.vatNumberEdit, validVat("0456789012").c_str());
    QTest::mouseClick(clients.conversionButton, Qt::LeftButton);
    // With a valid number typed the window opens and becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program->conversionWindow()));
    QTest::qWait(20);
    // The conversion window takes the number as typed in the form, even though the form was never
    // saved.
    EXPECT_EQ(program->conversionWindow().vatNumberEdit->text().toStdString(), validVat("0456789012"));
}

// 4. A series typed for one client is not shown for another.
TEST_F(DailyWorkTest, EachClientShowsItsOwnSeriesOrNone) {
    seedTables("Studio Esposito", {{"Alfa", validVat("0123456789"), 0, "", "", true},
                                   {"Beta", validVat("0234567890"), 0, "", "", true},
                                   {"Gamma", validVat("0345678901"), 0, "", "", false}});
    startAndActivate();
    // openConversion returns the same window object for every row, so `w` is reused as the
    // selected client changes.
    ConversionWindow& w = openConversion(0);
    QTest::keyClicks(w.seriesEdit, "A1");
    openConversion(1);
    // Beta's series field is empty, not left holding Alfa's "A1".
    EXPECT_EQ(w.seriesEdit->text(), QString());
    openConversion(2);
    EXPECT_EQ(w.seriesEdit->text(), QString());
    // Gamma's flag is false, so besides being empty its series field cannot be edited.
    EXPECT_FALSE(w.seriesEdit->isEnabled());
    openConversion(0);
    // Going back to Alfa brings back the "A1" typed for it.
    EXPECT_EQ(w.seriesEdit->text(), QStringLiteral("A1"));
}

// 5. Closing during a run says why, and what was said goes away when the run ends.
TEST_F(DailyWorkTest, ClosingDuringARunSaysWhyUntilTheRunEnds) {
    // 20000 documents keep the run going long enough that both close attempts below happen while
    // it is running.
    alyanteClient(20000, 11);
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    presenter.shown.clear();
    QSignalSpy ended(&w, &ConversionWindow::runEnded);
    QTest::mouseClick(w.convertButton, Qt::LeftButton);
    ASSERT_TRUE(w.isRunning());
    QSignalSpy programClosed(&program->desktopWindow(), &DesktopWindow::closed);
    // Both attempts come during the run; neither the conversion window nor the desktop may close.
    w.close();
    program->desktopWindow().close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(programClosed.count(), 0);
    // Waits up to 60 seconds for the run to finish before reading the presenter's record.
    ASSERT_TRUE(ended.wait(60000));
    // Each window must have shown its own notice; the desktop's notice begins "Elaborazione in
    // corso".
    int windowNotice = indexOf(Kind::Notice, &w), desktopNotice = indexOf(Kind::Notice, &program->desktopWindow());
    ASSERT_GE(windowNotice, 0);
    ASSERT_GE(desktopNotice, 0);
    EXPECT_TRUE(presenter.shown[std::size_t(desktopNotice)].text.startsWith(QStringLiteral("Elaborazione in corso")));
    int windowGone = indexOf(Kind::Dismissed, &w), desktopGone = indexOf(Kind::Dismissed, &program->desktopWindow());
    int closing = indexOf(Kind::Box);
    ASSERT_GE(closing, 0);
    EXPECT_TRUE(presenter.shown[std::size_t(closing)].text.startsWith(QStringLiteral("Fine elaborazione")));
    // Each notice is dismissed after it was shown and before the "Fine elaborazione" box, so no
    // stale notice sits under the closing message.
    EXPECT_TRUE(windowGone > windowNotice && windowGone < closing);
    EXPECT_TRUE(desktopGone > desktopNotice && desktopGone < closing);
}

// 6. The bar stays full under the closing message; a run that stops shows where.
TEST_F(DailyWorkTest, ProgressShowsTheEndAndWhereARunStopped) {
    ConversionJob generated = alyanteClient(300);
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    int barAtMessage = -1;
    QString titleAtMessage;
    // Records the bar's value and the window title at the moment any message is shown; the last
    // call is the one that counts.
    presenter.onShow = [&](const Shown&) {
        barAtMessage = w.progressBar->value();
        titleAtMessage = w.windowTitle();
    };
    ASSERT_TRUE(convert(w));
    // At the closing message of a finished run the bar stands at its maximum.
    EXPECT_EQ(barAtMessage, w.progressBar->maximum());

    // A causale that is not allowed in the 250th document of 300.
    std::string text = quadrigo::test::readFile(generated.input);
    std::size_t at = 0;
    // Each document here takes two lines, so document n starts after 2·(n−1) newlines: for the
    // 250th that is 498 newlines, and `at` ends at the start of its first line.
    for (int line = 0; line < 2 * 249; ++line) at = text.find('\n', at) + 1;
    // Three characters at offset 268 of that line become "009", the causale the run must refuse.
    text.replace(at + 268, 3, "009");
    quadrigo::test::writeFile(generated.input, text);
    openConversion(0);
    // Reopening the window resets the bar to zero before the next run.
    EXPECT_EQ(w.progressBar->value(), 0);
    EXPECT_FALSE(convert(w));
    // The run stops at document 250 of 300, about 83%, so the bar shown with the error must be
    // past 75%.
    EXPECT_GT(barAtMessage, w.progressBar->maximum() * 3 / 4);
    // The title at the error starts with a dd/mm/yyyy date, two spaces, a number, two spaces and
    // then text, which shows where the run stopped.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}  \\d+  \\S")).match(titleAtMessage).hasMatch())
        << titleAtMessage.toStdString();
}

// 7. The focus starts in the first field the user can change; the read-only one looks it.
TEST_F(DailyWorkTest, FocusStartsInTheFirstFieldTheUserCanChange) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), kAlyante, "", "", false}});
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    // The year field gets the focus, not the read-only VAT field that comes before it.
    EXPECT_EQ(QApplication::focusWidget(), w.yearEdit);
    // The VAT field is left out of the Tab order, and its background colour differs from an
    // editable field's.
    EXPECT_FALSE(w.vatNumberEdit->focusPolicy() & Qt::TabFocus);
    EXPECT_NE(w.vatNumberEdit->palette().color(QPalette::Base), w.yearEdit->palette().color(QPalette::Base));
}

// 8. Without a PDF viewer the help button says where the manual is.
TEST_F(DailyWorkTest, HelpWithoutAViewerShowsWhereTheManualIs) {
    seedTables("Studio Esposito");
    startAndActivate();
    // The presenter reports no viewer, so the attempt to open the manual must be followed by a
    // message.
    presenter.viewerInstalled = false;
    QTest::mouseClick(program->desktopWindow().manualButton, Qt::LeftButton);
    // Exactly two entries, in order: the attempt to open the document, then a box with the
    // manual's path in native separators.
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(presenter.shown[0].kind, Kind::Document);
    EXPECT_EQ(presenter.shown[1].kind, Kind::Box);
    EXPECT_TRUE(presenter.shown[1].text.contains(QDir::toNativeSeparators(program->desktopWindow().manualPath())));
}

// The manual says where the tables are: the working folder that "Informazioni" shows.
TEST(UserManualText, SaysTheTablesAreInTheWorkingFolderInformazioniShows) {
    QTextDocument document;
    document.setHtml(userManualHtml());
    // Whitespace is collapsed so phrases broken across lines in the HTML still match.
    QString text = document.toPlainText().simplified();
    EXPECT_FALSE(text.contains(QStringLiteral("cartella da cui si avvia"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("cartella di lavoro"))) << text.toStdString();
    // Locates the first mention of the tables file; the 400 characters from there are taken as its
    // paragraph.
    int tables = int(text.indexOf(QStringLiteral("clientistudio.dbf")));
    ASSERT_GE(tables, 0);
    QString paragraph = text.mid(tables, 400);
    // That paragraph must name both the «Informazioni» entry and the «Cartella...» button that
    // show the working folder.
    EXPECT_TRUE(paragraph.contains(QStringLiteral("«Informazioni»"))) << paragraph.toStdString();
    EXPECT_TRUE(paragraph.contains(QStringLiteral("«Cartella...»"))) << paragraph.toStdString();
}

// 8. The manual's last page is no pair of orphan lines.
TEST(UserManualText, TheLastPageHoldsMoreThanAFewLines) {
    QTextDocument document;
    // The manual is laid out into pages; its last page must hold at least six lines, not a short
    // leftover.
    layoutUserManual(document);
    EXPECT_GE(document.pageCount(), 2);
    EXPECT_GE(linesOnLastPage(document), 6) << document.pageCount();
}

// 10. Tall windows keep their controls at the top; windows reopen where they were left, on screen.
TEST_F(DailyWorkTest, WindowsStretchWellAndReopenWhereTheyWereLeftOnScreen) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);
    // A tall window must not spread its controls downward: the navigator stays within the top 40
    // pixels and the name field within the top 150.
    clients.resize(1100, 800);
    QTest::qWait(50);
    EXPECT_LT(clients.navigator->button(RecordNavigator::First)->mapTo(&clients, QPoint(0, 0)).y(), 40);
    EXPECT_LT(clients.nameEdit->mapTo(&clients, QPoint(0, 0)).y(), 150);

    // The place is chosen inside the screen's available area, 30 and 20 pixels from its corner, so
    // it is a spot the window may keep.
    QRect screen = clients.screen()->availableGeometry();
    clients.setGeometry(screen.x() + 30, screen.y() + 20, 700, 450);
    // Hiding the window and destroying the program come before the restart, so the place can be
    // restored from the previous session.
    clients.hide();
    program.reset();
    startAndActivate();
    showActive(&program->clientsWindow());
    // On restart the window comes back with exactly the same position and size.
    EXPECT_EQ(program->clientsWindow().geometry(), QRect(screen.x() + 30, screen.y() + 20, 700, 450));

    // A place off the screen (a monitor taken away) is brought back onto it.
    program->clientsWindow().move(screen.right() + 500, screen.bottom() + 500);
    program->clientsWindow().hide();
    program.reset();
    startAndActivate();
    showActive(&program->clientsWindow());
    // A place 500 pixels beyond the screen's bottom-right corner is brought back until the whole
    // frame, borders included, lies inside the available area.
    EXPECT_TRUE(screen.contains(program->clientsWindow().frameGeometry())) << program->clientsWindow().frameGeometry().x();
}

// The list of clients beside the form.
TEST_F(DailyWorkTest, TheListOfClientsFollowsTheFormAndIsSearchedAsOneTypes) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), kAlyante, "", "", false},
                                   {"Enoteca Verdi", validVat("0345678901"), kConcerto, "", "", false},
                                   {"Pasticceria Gallo", validVat("0234567890"), kFattureInCloud, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);
    ClientListModel* list = clients.clientList();
    // Rows follow the seeded order (Rossi, Verdi, Gallo), not alphabetical order, so row 1 is
    // Enoteca Verdi.
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->index(1, ClientListModel::Name).data().toString(), QStringLiteral("Enoteca Verdi"));
    EXPECT_EQ(list->index(1, ClientListModel::Procedure).data().toString(), QStringLiteral("Concerto (Doc. attivi e/o passivi)"));
    EXPECT_EQ(list->index(1, ClientListModel::VatNumber).data().toString().toStdString(), validVat("0345678901"));
    // The counter shows the current row and the total; the form starts on the first client.
    EXPECT_EQ(clients.ListCount->text(), QStringLiteral("1 di 3"));

    // Moving with the navigator moves the list's current row too: Last gives row 2 and "3 di 3".
    clients.navigator->press(RecordNavigator::Last);
    EXPECT_EQ(clients.ClientList->currentIndex().row(), 2);
    EXPECT_EQ(clients.ListCount->text(), QStringLiteral("3 di 3"));

    // Search also looks at the procedure's label: only Fatture in Cloud contains "cloud", and the
    // counter adds the total of all clients.
    QTest::keyClicks(clients.Search, "cloud");  // the procedure's name finds it too
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(clients.ListCount->text(), QStringLiteral("1 di 1 (clienti in tutto: 3)"));
    clients.Search->clear();
    // Uppercase "VERDI" still finds Enoteca Verdi, so the search ignores case.
    QTest::keyClicks(clients.Search, "VERDI");
    ASSERT_EQ(list->rowCount(), 1);
    // Setting the list's current row loads that client into the form.
    clients.ClientList->setCurrentIndex(list->index(0, 0));  // a click on the row selects the client
    EXPECT_EQ(clients.nameEdit->text(), QStringLiteral("Enoteca Verdi"));

    QModelIndex row = list->index(0, 0);
    QWidget* cells = clients.ClientList->viewport();
    QPoint at = clients.ClientList->visualRect(row).center();
    // A click and then a double click on the row's centre open the conversion window for that
    // client.
    QTest::mouseClick(cells, Qt::LeftButton, {}, at);
    QTest::mouseDClick(cells, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program->conversionWindow()));
    QTest::qWait(20);
    EXPECT_EQ(program->conversionWindow().inputLabel->text(), QStringLiteral("File da elaborare (testa)"));
}

// A client is saved with a name, a procedure and a valid VAT number; no procedure shows none.
TEST_F(DailyWorkTest, AClientNeedsNameProcedureAndAValidVatNumber) {
    // Procedure -1 leaves the combo with no entry selected instead of showing its first entry.
    seedTables("Studio Esposito", {{"Senza procedura", validVat("0123456789"), -1, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);
    EXPECT_EQ(clients.procedureCombo->currentIndex(), -1);
    EXPECT_NE(clients.procedureCombo->currentText(), QStringLiteral("Alyante"));

    // Inserting starts a blank record that the steps below fill one field at a time.
    clients.navigator->press(RecordNavigator::Insert);
    struct Step {
        std::function<void()> type;
        QString message;
        QWidget* focus;
    };
    // The steps add up: each fills one more field, and the next Ctrl+S must name the next missing
    // field and put the focus on it.
    const Step steps[] = {
        {[] {}, QStringLiteral("Indicare la ragione sociale del cliente."), clients.nameEdit},
        {[&] { QTest::keyClicks(clients.nameEdit, "Pasticceria Gallo"); }, QStringLiteral("Scegliere la procedura del cliente."),
         clients.procedureCombo},
        {[&] {
             // setCurrentIndex emits no activated signal, so it is emitted by hand to run the same
             // handler as a choice made by the user.
             clients.procedureCombo->setCurrentIndex(8);
             emit clients.procedureCombo->activated(8);
             QTest::keyClicks(clients.vatNumberEdit, wrongVat("0234567890").c_str());
         },
         kCheckDigitMessage, clients.vatNumberEdit},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message.toStdString());
        step.type();
        // Cleared before each save so that entry 0 is the message of this step.
        presenter.shown.clear();
        QTest::keyClick(&clients, Qt::Key_S, Qt::ControlModifier);  // Ctrl+S saves
        ASSERT_FALSE(presenter.shown.empty());
        EXPECT_EQ(presenter.shown[0].text, step.message);
        EXPECT_EQ(QApplication::focusWidget(), step.focus);
        // Every refused save leaves the record in Insert with what was typed so far.
        EXPECT_EQ(program->firmData().clients->state(), DataSource::State::Insert);
    }
    // With the VAT number corrected the save succeeds silently and the table holds two clients.
    clients.vatNumberEdit->selectAll();
    QTest::keyClicks(clients.vatNumberEdit, validVat("0234567890").c_str());
    presenter.shown.clear();
    QTest::keyClick(&clients, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(program->firmData().clients->rowCount(), 2);
}

// Esc drops what was typed, PgUp/PgDn move; the delete question names the client.
TEST_F(DailyWorkTest, KeysMoveAndCancelAndDeletingNamesTheClient) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false},
                                   {"Enoteca Verdi", validVat("0345678901"), 4, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);
    clients.addressEdit->setFocus();
    QTest::keyClicks(clients.addressEdit, "Via Nuova 1");
    // Esc drops the address just typed.
    QTest::keyClick(clients.addressEdit, Qt::Key_Escape);
    EXPECT_EQ(clients.addressEdit->text(), QString());
    // PgDn and PgUp move to the next and the previous client while the focus stays in the address
    // field.
    QTest::keyClick(clients.addressEdit, Qt::Key_PageDown);
    EXPECT_EQ(clients.nameEdit->text(), QStringLiteral("Enoteca Verdi"));
    QTest::keyClick(clients.addressEdit, Qt::Key_PageUp);
    EXPECT_EQ(clients.nameEdit->text(), QStringLiteral("Ferramenta Rossi"));

    presenter.shown.clear();
    // Declining keeps the client; the question alone is checked, and it must quote the client's
    // name.
    presenter.answer = false;
    clients.navigator->press(RecordNavigator::Delete);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, QStringLiteral("Eliminare il cliente \"Ferramenta Rossi\"?"));
}

// Browse buttons beside the client's two paths fill them (pending until saved).
TEST_F(DailyWorkTest, TheClientsPathsHaveBrowseButtons) {
    // The destination folder must exist for the folder choice to be used.
    fs::create_directories(path("out"));
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);
    QTest::mouseClick(clients.destinationBrowseButton, Qt::LeftButton);
    ASSERT_TRUE(clients.destinationDialog->isVisible());
    // Emitting fileSelected hands the dialog's choice to the window directly; rejecting afterwards
    // leaves the value in the field.
    emit clients.destinationDialog->fileSelected(QString::fromStdString(path("out")));
    clients.destinationDialog->reject();
    EXPECT_EQ(clients.destinationEdit->text().toStdString(), path("out"));
    QTest::mouseClick(clients.inputBrowseButton, Qt::LeftButton);
    ASSERT_TRUE(clients.inputDialog->isVisible());
    emit clients.inputDialog->fileSelected(QString::fromStdString(path("rossi.txt")));
    clients.inputDialog->reject();
    EXPECT_EQ(clients.inputEdit->text().toStdString(), path("rossi.txt"));
    // Both paths remain pending edits; the record is not saved until the user does so.
    EXPECT_EQ(program->firmData().clients->state(), DataSource::State::Edit);
}

// Enter converts; the closing message counts what was written and opens the folder; paths
// changed for the run are offered to the client.
TEST_F(DailyWorkTest, TheClosingMessageCountsOpensTheFolderAndOffersThePaths) {
    alyanteClient(300);
    fs::create_directories(path("altrove"));
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    // The destination is changed only in the conversion window, not in the client's record.
    w.destinationEdit->setText(QString::fromStdString(path("altrove")));
    // takeAction presses the closing message's extra button, and answer says yes to the question
    // about saving the paths.
    presenter.takeAction = true;
    presenter.answer = true;
    QSignalSpy ended(&w, &ConversionWindow::runEnded);
    // Return in the year field starts the conversion.
    QTest::keyClick(w.yearEdit, Qt::Key_Return);
    ASSERT_TRUE(ended.wait(60000));
    // The first argument of the first runEnded emission is true after this complete run and false
    // after the stop in the next test.
    ASSERT_TRUE(ended.constFirst().constFirst().toBool());
    // Four entries in order: closing box, folder opened, paths question, then the run summary.
    ASSERT_EQ(presenter.shown.size(), 4u);
    const Shown& closing = presenter.shown[0];
    EXPECT_EQ(closing.action, QStringLiteral("&Apri cartella"));
    EXPECT_TRUE(closing.text.contains(QStringLiteral("Documenti scritti (IMPVLM.TXT): 300"))) << closing.text.toStdString();
    // The count of clients and suppliers comes from the run's own result, since the generator
    // decides how many there are.
    EXPECT_TRUE(closing.text.contains(QStringLiteral("Clienti e fornitori scritti (IMPCFVLM.TXT): %1").arg(w.lastResult().summary.parties)));
    EXPECT_EQ(presenter.shown[1].kind, Kind::Document);
    EXPECT_EQ(presenter.shown[1].text.toStdString(), path("altrove"));
    EXPECT_EQ(presenter.shown[2].kind, Kind::Question);  // the paths, then what the run wrote
    EXPECT_TRUE(presenter.shown[2].text.startsWith(QStringLiteral("Salvare nella scheda del cliente i percorsi usati?")));
    EXPECT_EQ(presenter.shown[3].kind, Kind::Summary);
    // The summary names the client and what the run was.
    for (const QString& line : {QStringLiteral("  Cliente: Ferramenta Rossi\n"), QStringLiteral("  Procedura: Alyante\n"),
                                QStringLiteral("  Cartella destinazione: ") + QString::fromStdString(path("altrove")) + u'\n',
                                QStringLiteral("  Anno: ") + w.yearEdit->text() + u'\n', QStringLiteral("  Inizio: "),
                                QStringLiteral("  Fine: ")})
        EXPECT_TRUE(presenter.shown[3].text.contains(line)) << line.toStdString() << presenter.shown[3].text.toStdString();
    // Accepting the question saves the record, so the data source is back in Browse.
    EXPECT_EQ(program->firmData().clients->state(), DataSource::State::Browse);
    program.reset();
    // The destination used for the run is now stored in the client's record.
    EXPECT_EQ(tables::Table::open(path("clientistudio.dbf")).text(0, "PATH_SCRIVO"), path("altrove"));
}

// "Interrompi" stops a run between documents: the previous pair stays in place byte for byte,
// the message says so, and what the run wrote (whole documents only) is kept aside.
TEST_F(DailyWorkTest, InterrompiStopsTheRunAndKeepsThePreviousFiles) {
    alyanteClient(20000, 11);
    // Earlier outputs with CRLF endings, so a byte-for-byte comparison after the stop proves they
    // were left untouched.
    const std::string previousDocuments = "T documenti della conversione precedente\r\n";
    const std::string previousParties = "anagrafiche della conversione precedente\r\n";
    quadrigo::test::writeFile(path("out/IMPVLM.TXT"), previousDocuments);
    quadrigo::test::writeFile(path("out/IMPCFVLM.TXT"), previousParties);
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    presenter.shown.clear();
    // The stop button is hidden outside a run and appears only once conversion starts.
    EXPECT_FALSE(w.stopButton->isVisible());
    QSignalSpy ended(&w, &ConversionWindow::runEnded);
    QTest::mouseClick(w.convertButton, Qt::LeftButton);
    ASSERT_TRUE(w.stopButton->isVisible());
    QTest::mouseClick(w.stopButton, Qt::LeftButton);
    ASSERT_TRUE(ended.wait(60000));
    // A stopped run ends with false, and its single message is a warning.
    EXPECT_FALSE(ended.constFirst().constFirst().toBool());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(presenter.shown[0].text.startsWith(
        QString::fromUtf8(kStoppedByUserMessage) +
        QStringLiteral("\n\nI file nella cartella destinazione sono quelli della conversione precedente.")))
        << presenter.shown[0].text.toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.stopButton->isVisible());
    // Fewer than all 20000 documents were converted, so the stop landed mid-run.
    EXPECT_LT(w.lastResult().summary.documents, 20000);
    EXPECT_EQ(quadrigo::test::readFile(path("out/IMPVLM.TXT")), previousDocuments);
    EXPECT_EQ(quadrigo::test::readFile(path("out/IMPCFVLM.TXT")), previousParties);
    // What the stop left behind is kept in a ".incompleto" file beside the real one.
    std::string kept = quadrigo::test::readFile(path("out/IMPVLM.TXT.incompleto"));
    // It is either empty or ends with CRLF, so it never ends partway through a line.
    EXPECT_TRUE(kept.empty() || kept.ends_with("\r\n"));
}

}  // namespace
}  // namespace quadrigo::app::test
