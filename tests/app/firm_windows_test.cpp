// The firm data and firm clients windows: data-bound editing and the VAT number check.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "app/data_controls.hpp"
#include "app/desktop_window.hpp"
#include "app/firm_window.hpp"
#include "app/clients_window.hpp"
#include "core/tables/dbf.hpp"
#include "tests/support/windows.hpp"

namespace quadrigo::app::test {
namespace {

using Kind = Shown::Kind;

// The windows' length message, compared character for character with what the presenter records,
// so any change to its wording in the windows must be made here too.
const QString kLengthMessage = QString::fromUtf8(
    "La lunghezza della partita IVA non è corretta: la partita IVA dovrebbe essere lunga esattamente 11 caratteri.");
// Expected when a number has the right length but its check digit does not match; the navigator
// test builds such a number by altering the last character of a valid one.
const QString kCheckDigitMessage =
    QString::fromUtf8("La partita IVA non è valida: il codice di controllo non corrisponde.");

// Adds nothing to AppTest; every test here uses its helpers (seedTables, startAndActivate,
// showActive, path) and its presenter, which records each message instead of showing it.
class FirmWindowsTest : public AppTest {};

// Leaving the VAT number edit for another edit of the same window.
void leave(FieldEdit* vat, QWidget* next) {
    // Giving the VAT edit the focus first makes the next setFocus a real focus change away from
    // it, which is what runs the check; processEvents delivers the first change before the second
    // is asked for.
    vat->setFocus();
    QCoreApplication::processEvents();
    next->setFocus();
    QTest::qWait(50);  // the check runs once the focus has settled
}

TEST_F(FirmWindowsTest, LeavingAnInvalidVatNumberShowsTheMessageAndKeepsTheFocus) {
    // The firm has a name and the only client has a valid number, so the cases below start with no
    // message of their own and every recorded message comes from the typing.
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false}});
    startAndActivate();
    struct Case {
        QWidget* window;
        FieldEdit* vat;
        QWidget* next;
    };
    // Both windows name their edits alike, so one table of cases runs the same steps on each; next
    // is the edit the focus is moved to.
    const Case cases[] = {
        {&program->firmWindow(), program->firmWindow().vatNumberEdit, program->firmWindow().taxCodeEdit},
        {&program->clientsWindow(), program->clientsWindow().vatNumberEdit, program->clientsWindow().taxCodeEdit},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the window's object name, so the failing case can be told
        // apart.
        SCOPED_TRACE(c.window->objectName().toStdString());
        // Cleared per case, so the size checks count only the messages this case causes.
        presenter.shown.clear();
        showActive(c.window);
        c.vat->setFocus();
        c.vat->selectAll();
        // Typed over the selected value: seven characters fail the length rule before any check
        // digit is looked at.
        QTest::keyClicks(c.vat, "1234567");
        leave(c.vat, c.next);
        // Exactly one message: the check must not also fire when the focus comes back to the edit.
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].kind, Kind::Message);
        EXPECT_EQ(presenter.shown[0].text, kLengthMessage);
        // The focus is given back to the VAT edit, so the user cannot leave until the number is
        // corrected.
        EXPECT_EQ(QApplication::focusWidget(), c.vat);
        EXPECT_EQ(c.vat->text(), QStringLiteral("1234567"));  // the value stays to be corrected

        // A valid number leaves quietly.
        c.vat->selectAll();
        // The focus is still in the VAT edit after the failure, so this typing replaces the wrong
        // number before leaving again.
        QTest::keyClicks(c.vat, validVat("0765432109").c_str());
        leave(c.vat, c.next);
        // Still one: the length message from the first half, with none added by the valid number.
        EXPECT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(QApplication::focusWidget(), c.next);
        // Hidden, so the next case's window is the only one shown and the focus checks concern it
        // alone.
        c.window->hide();
    }
}

TEST_F(FirmWindowsTest, EveryNavigatorButtonChecksTheVatNumberAndReturnsTheFocus) {
    std::string wrong = validVat("0123456789");
    // Changing only the last character keeps the length at 11 so only the check-digit message can
    // come; '9' wraps to '0' and any other digit goes up by one, for example a final '4' becomes
    // '5'.
    wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false},
                                   {"Bianchi Distribuzione", wrong, 1, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);
    // The focus starts on the name, so finding it later on the VAT edit shows that the check moved
    // it there.
    clients.nameEdit->setFocus();

    // Moving onto a client whose stored number is not valid.
    QTest::mouseClick(clients.navigator->button(RecordNavigator::Next), Qt::LeftButton);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, kCheckDigitMessage);
    EXPECT_EQ(QApplication::focusWidget(), clients.vatNumberEdit);
    // The move itself is not undone by the failed check: the second client's name is shown.
    EXPECT_EQ(clients.nameEdit->text(), QStringLiteral("Bianchi Distribuzione"));

    // Back to a valid client: nothing is said.
    presenter.shown.clear();
    // First goes back to the client with a valid number; no message shows the check follows the
    // record now shown.
    QTest::mouseClick(clients.navigator->button(RecordNavigator::First), Qt::LeftButton);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(clients.nameEdit->text(), QStringLiteral("Ferramenta Rossi"));

    // The firm window's navigator does the same on the firm's number.
    FirmWindow& firm = program->firmWindow();
    showActive(&firm);
    firm.nameEdit->setFocus();
    // Refresh does not change record, yet it runs the check too, on the firm's stored number.
    QTest::mouseClick(firm.navigator->button(RecordNavigator::Refresh), Qt::LeftButton);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, kLengthMessage);  // the firm has no VAT number yet
    EXPECT_EQ(QApplication::focusWidget(), firm.vatNumberEdit);
}

// Inserts a client from the window, choosing the combo entry at index 8, and reads the row back
// from the file to see the value 8 stored in PROCEDURA.
TEST_F(FirmWindowsTest, InsertingAClientWithFattureInCloudStoresCode8) {
    seedTables("Studio Esposito");
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    showActive(&clients);

    // Insert starts a new empty row; the empty number is not checked at this point.
    QTest::mouseClick(clients.navigator->button(RecordNavigator::Insert), Qt::LeftButton);
    EXPECT_TRUE(presenter.shown.empty());  // a new row's empty number is not checked yet
    QTest::keyClicks(clients.nameEdit, "Pasticceria Gallo");
    // Cleared first, so the typed digits are not added after any value the new row starts with.
    clients.vatNumberEdit->setText(QString());
    QTest::keyClicks(clients.vatNumberEdit, validVat("0234567890").c_str());
    int index = clients.procedureCombo->findText(QStringLiteral("Fatture in cloud"));
    // The test ties the combo's index to the stored PROCEDURA value, so this assertion pins the
    // order of the combo's entries.
    ASSERT_EQ(index, 8);
    clients.procedureCombo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so the test
    // emits it itself to run what the window does when a user picks an entry.
    emit clients.procedureCombo->activated(index);
    // The new row's box starts unchecked; one click makes MULTINUM true in the file.
    clients.multipleNumberingCheck->click();
    QTest::keyClicks(clients.inputEdit, "/dati/gallo.xlsx");
    // Post writes the row; no message means the VAT number passed and the save did not fail.
    QTest::mouseClick(clients.navigator->button(RecordNavigator::Post), Qt::LeftButton);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(clients.procedureCombo->currentText(), QStringLiteral("Fatture in cloud"));

    program.reset();  // the tables are released and can be read back
    // Opened straight from the file, so what is checked is what reached the disk, not the data
    // source's copy.
    tables::Table table = tables::Table::open(path("clientistudio.dbf"));
    ASSERT_EQ(table.rowCount(), 1u);
    EXPECT_EQ(table.text(0, "RAGSOC"), "Pasticceria Gallo");
    EXPECT_EQ(table.integer(0, "PROCEDURA"), 8);
    EXPECT_TRUE(table.logical(0, "MULTINUM"));
    EXPECT_EQ(table.text(0, "PATH_LEGGO"), "/dati/gallo.xlsx");
    // ID 0 is expected for the one row in a table that started empty.
    EXPECT_EQ(table.integer(0, "ID"), 0);
}

// An empty firm name makes the start show one reminder; the test types the firm's data, posts it
// and checks the reminder does not come back.
TEST_F(FirmWindowsTest, TheFirmsDataTypedAndPostedEndTheReminder) {
    seedTables("");
    startAndActivate();
    ASSERT_EQ(presenter.shown.size(), 1u);  // "VALORIZZARE DATI STUDIO"
    FirmWindow& firm = program->firmWindow();
    showActive(&firm);
    firm.nameEdit->setFocus();
    QTest::keyClicks(firm.nameEdit, "Studio Esposito");
    // Typing in a bound edit puts the source into editing, which enables Post.
    EXPECT_TRUE(firm.navigator->button(RecordNavigator::Post)->isEnabled());
    firm.vatNumberEdit->setText(QString());
    QTest::keyClicks(firm.vatNumberEdit, validVat("0765432109").c_str());
    QTest::mouseClick(firm.navigator->button(RecordNavigator::Post), Qt::LeftButton);
    // Post disabled again means the source is back to browsing after a successful save.
    EXPECT_FALSE(firm.navigator->button(RecordNavigator::Post)->isEnabled());
    // Still only the reminder shown at start: posting added no message.
    EXPECT_EQ(presenter.shown.size(), 1u);

    // Reading the tables again would show the reminder if the name were still empty; the count
    // staying at one shows it was saved.
    program->desktopWindow().openTables();
    EXPECT_EQ(presenter.shown.size(), 1u);
    // The name is read back from the tables layer, not from the edit.
    EXPECT_EQ(program->firmData().tables().firmName(), "Studio Esposito");
}

// Cancel puts back the stored value, and Delete removes a row only when the presenter's answer to
// its question is yes.
TEST_F(FirmWindowsTest, CancelDropsWhatWasTypedAndDeleteAsksFirst) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false},
                                   {"Enoteca Verdi", validVat("0345678901"), 4, "", "", true}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    DataSource* source = program->firmData().clients;
    // Typing alone puts the source into Edit; no explicit edit call is made.
    QTest::keyClicks(clients.addressEdit, "Via Nuova 1");
    EXPECT_EQ(source->state(), DataSource::State::Edit);
    clients.navigator->press(RecordNavigator::Cancel);
    // The seeded address was empty, so Cancel leaves the edit empty again.
    EXPECT_EQ(clients.addressEdit->text(), QString());

    // presenter.answer is the reply given to Delete's question: no keeps both rows.
    presenter.answer = false;
    clients.navigator->press(RecordNavigator::Delete);
    EXPECT_EQ(source->rowCount(), 2);
    presenter.answer = true;
    // Yes deletes the current row, the first client, leaving one.
    clients.navigator->press(RecordNavigator::Delete);
    EXPECT_EQ(source->rowCount(), 1);
    // The form moves to the remaining client, and the combo and box show its seeded values: code 4
    // and the flag set.
    EXPECT_EQ(clients.nameEdit->text(), QStringLiteral("Enoteca Verdi"));
    EXPECT_TRUE(clients.multipleNumberingCheck->isChecked());
    EXPECT_EQ(clients.procedureCombo->currentText(), QStringLiteral("Concerto (Doc. attivi e/o passivi)"));
}

// rereadTables, called here directly, reads the clients again but keeps the selected row and any
// edit in progress.
TEST_F(FirmWindowsTest, ActivationReadsTheClientsAgainAndKeepsTheSelectedOne) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false},
                                   {"Enoteca Verdi", validVat("0345678901"), 4, "", "", true}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    // Moving to the last row first makes the kept position visible: after a reread that lost it,
    // the first client would be shown.
    clients.navigator->press(RecordNavigator::Last);
    clients.rereadTables();
    EXPECT_EQ(clients.nameEdit->text(), QStringLiteral("Enoteca Verdi"));
    // What is being typed is neither saved nor lost by an activation.
    QTest::keyClicks(clients.cityEdit, "Verona");
    clients.rereadTables();
    EXPECT_EQ(clients.cityEdit->text(), QStringLiteral("Verona"));
    // The source stays in Edit, so a later Post still saves the typed city.
    EXPECT_EQ(program->firmData().clients->state(), DataSource::State::Edit);
}

TEST_F(FirmWindowsTest, AFailedSaveShowsWhyAndKeepsWhatWasTyped) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    DataSource* source = program->firmData().clients;
    QTest::keyClicks(clients.cityEdit, "Milano");
    // Installs, for its lifetime, a hook that throws a TableError on every table rewrite; the
    // destructor clears it even when the press throws, so the Post further down writes normally.
    struct FailingDisk {
        FailingDisk() {
            tables::setRewriteHookForTests(
                [] { throw tables::TableError("Impossibile scrivere la tabella clientistudio.dbf: disco pieno."); });
        }
        ~FailingDisk() { tables::setRewriteHookForTests({}); }
    };
    {
        FailingDisk full;
        // This Post hits the hook inside the scope and fails.
        clients.navigator->press(RecordNavigator::Post);
    }
    // One critical box, carrying the error's own text, over the clients window.
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].kind, Kind::Box);
    EXPECT_EQ(presenter.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(presenter.shown[0].text, QStringLiteral("Impossibile scrivere la tabella clientistudio.dbf: disco pieno."));
    EXPECT_EQ(presenter.shown[0].parent, &clients);  // over the form, never the desktop over it
    // After the failure the source stays in Edit and the typed city is kept, so the save can be
    // tried again.
    EXPECT_EQ(source->state(), DataSource::State::Edit);
    EXPECT_EQ(clients.cityEdit->text(), QStringLiteral("Milano"));

    // Outside the scope the hook is gone, so the same Post now succeeds and the source goes back
    // to browsing.
    clients.navigator->press(RecordNavigator::Post);
    EXPECT_EQ(source->state(), DataSource::State::Browse);
    program.reset();
    // program.reset releases the tables so the file can be opened and row 0 read back.
    EXPECT_EQ(tables::Table::open(path("clientistudio.dbf")).text(0, "CITTA"), "Milano");
}

// Another desk of the firm works on the same clients meanwhile: what it saved is kept, and a change to
// the same field of the same client is not written over it; the user is told and sees its values.
TEST_F(FirmWindowsTest, ASecondDeskOnTheSameFolder) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false}});
    startAndActivate();
    ClientsWindow& clients = program->clientsWindow();
    DataSource* source = program->firmData().clients;
    // Opens the same file on its own, changes it and saves, as another desk would; it does not go
    // through the program's data source.
    auto otherDesk = [&](const std::function<void(tables::Table&)>& change) {
        auto table = tables::Table::open(path("clientistudio.dbf"));
        change(table);
        table.save();
    };

    QTest::keyClicks(clients.addressEdit, "Via Nuova 1");
    // The other desk appends a new row and names it; append's return value is the new row's index.
    otherDesk([](tables::Table& t) { t.setText(t.append(), "RAGSOC", "Enoteca Verdi"); });
    // The rows differ, so there is no conflict: the save is silent, the other desk's row is
    // counted and the current record stays the first client.
    clients.navigator->press(RecordNavigator::Post);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(source->rowCount(), 2);
    EXPECT_EQ(clients.nameEdit->text(), QStringLiteral("Ferramenta Rossi"));

    QTest::keyClicks(clients.cityEdit, "Milano");
    // This time the other desk writes CITTA of row 0, the same field typed here.
    otherDesk([](tables::Table& t) { t.setText(0, "CITTA", "Roma"); });
    clients.navigator->press(RecordNavigator::Post);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text,
              QStringLiteral("La riga \"Ferramenta Rossi\" è stata cambiata da un'altra postazione mentre la "
                             "modificavate: questi valori non sono stati salvati e ora vedete quelli dell'altra "
                             "postazione.\nCitta': salvato dall'altra postazione \"Roma\", scritto da voi \"Milano\"."));
    EXPECT_EQ(presenter.shown[0].parent, &clients);
    // The address was already saved by the first Post, so nothing typed is left to save: the
    // source goes back to browsing and the city shows the other desk's value.
    EXPECT_EQ(source->state(), DataSource::State::Browse);
    EXPECT_EQ(clients.cityEdit->text(), QStringLiteral("Roma"));
    EXPECT_EQ(clients.addressEdit->text(), QStringLiteral("Via Nuova 1"));

    clients.cityEdit->clear();
    // Typed again after seeing the other desk's value, so this Post meets no conflict and adds no
    // message.
    QTest::keyClicks(clients.cityEdit, "Milano");  // decided again, over the value now seen
    clients.navigator->press(RecordNavigator::Post);
    EXPECT_EQ(presenter.shown.size(), 1u);
    program.reset();
    auto table = tables::Table::open(path("clientistudio.dbf"));
    EXPECT_EQ(table.text(0, "CITTA"), "Milano");
    EXPECT_EQ(table.text(0, "INDIRIZZO"), "Via Nuova 1");
    // The other desk's appended row survives every save made here.
    EXPECT_EQ(table.text(1, "RAGSOC"), "Enoteca Verdi");
}

// Both desks changed the same field: the message, over the form, names the field by its label and
// shows both values, the one the other desk saved (now in the field) and the one typed here; what
// else was typed stays, to be saved. In both windows.
TEST_F(FirmWindowsTest, AConflictShowsBothValuesOverTheForm) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false},
                                   {"Enoteca Verdi", validVat("0345678901"), 4, "", "", false}});
    {
        // Gives the firm row a valid VAT number before start, so the firm case does not begin with
        // the empty number that fails the length check.
        auto firm = tables::Table::open(path("attiva.dbf"));
        firm.setText(0, "PIVA", validVat("0765432109"));
        firm.save();
    }
    startAndActivate();
    FirmWindow& firm = program->firmWindow();
    ClientsWindow& clients = program->clientsWindow();
    // clashing is typed here and also changed on disk by the other desk; other is typed here only,
    // so it is still to be saved after the conflict.
    struct Case {
        QWidget* window;
        RecordNavigator* navigator;
        DataSource* source;
        const char* table;
        FieldEdit* clashing;
        const char* mine;
        const char* theirs;
        FieldEdit* other;  // typed too, changed by no one else
        const char* otherText;
        QString message;
    };
    // The client case's other-desk value is empty, so its message shows (vuoto) where the firm
    // case quotes a value.
    const Case cases[] = {
        {&firm, firm.navigator, program->firmData().firm, "attiva.dbf", firm.addressEdit, "Via Toledo 5",
         "Corso Umberto 1", firm.cityEdit, "Napoli",
         QStringLiteral("La riga \"Studio Esposito\" è stata cambiata da un'altra postazione mentre la modificavate: "
                        "questi valori non sono stati salvati e ora vedete quelli dell'altra postazione.\nIndirizzo: "
                        "salvato dall'altra postazione \"Corso Umberto 1\", scritto da voi \"Via Toledo 5\".\nLe altre "
                        "modifiche restano da salvare.")},
        {&clients, clients.navigator, program->firmData().clients, "clientistudio.dbf", clients.cityEdit, "Milano",
         "", clients.addressEdit, "Via Nuova 1",
         QStringLiteral("La riga \"Ferramenta Rossi\" è stata cambiata da un'altra postazione mentre la modificavate: "
                        "questi valori non sono stati salvati e ora vedete quelli dell'altra postazione.\nCitta': "
                        "salvato dall'altra postazione (vuoto), scritto da voi \"Milano\".\nLe altre modifiche restano "
                        "da salvare.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        presenter.shown.clear();
        // Setting CITTA to a value first makes the empty value the other desk writes later a real
        // change from what the form shows.
        if (c.source == program->firmData().clients) {  // the other desk empties a value the form shows
            auto table = tables::Table::open(path(c.table));
            table.setText(0, "CITTA", "Torino");
            table.save();
        }
        showActive(c.window);  // and reads the table
        c.clashing->setFocus();
        c.clashing->selectAll();
        QTest::keyClicks(c.clashing, c.mine);
        QTest::keyClicks(c.other, c.otherText);
        {
            auto table = tables::Table::open(path(c.table));
            // dataField gives the column the edit is bound to, so the disk change lands on exactly
            // the clashing field.
            table.setText(0, c.clashing->dataField().toStdString(), c.theirs);
            table.save();
        }
        c.navigator->press(RecordNavigator::Post);
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].kind, Kind::Box);
        EXPECT_EQ(presenter.shown[0].text, c.message);
        EXPECT_EQ(presenter.shown[0].parent, c.window);
        // The clashing edit now holds the other desk's value, while the other typed edit keeps its
        // text.
        EXPECT_EQ(c.clashing->text(), QString::fromUtf8(c.theirs));
        EXPECT_EQ(c.other->text(), QString::fromUtf8(c.otherText));
        // Unlike the previous test, something typed here is not in conflict, so the source stays
        // in Edit and the message adds that the other changes remain to be saved.
        EXPECT_EQ(c.source->state(), DataSource::State::Edit);

        c.navigator->press(RecordNavigator::Post);  // what was not in conflict
        EXPECT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(c.source->state(), DataSource::State::Browse);
        // Hidden before the next case, so only one window is shown at a time.
        c.window->hide();
    }

    // A client deleted at the other desk while it is changed here: what was typed is said.
    showActive(&clients);
    QTest::keyClicks(clients.cityEdit, "Bologna");
    {
        auto table = tables::Table::open(path("clientistudio.dbf"));
        // The other desk deletes the row being edited here.
        table.remove(0);
        table.save();
    }
    presenter.shown.clear();
    // The message lists the typed fields with their values, and the form moves to the remaining
    // client.
    clients.navigator->press(RecordNavigator::Post);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text,
              QStringLiteral("La riga \"Ferramenta Rossi\" è stata cancellata da un'altra postazione mentre la "
                             "modificavate: quello che avevate scritto non è stato salvato.\nCitta': \"Bologna\"."));
    EXPECT_EQ(presenter.shown[0].parent, &clients);
    EXPECT_EQ(clients.nameEdit->text(), QStringLiteral("Enoteca Verdi"));

    program.reset();
    auto attiva = tables::Table::open(path("attiva.dbf"));
    // The firm row keeps the other desk's address and the city typed here, saved by the second
    // Post of its case.
    EXPECT_EQ(attiva.text(0, "INDIRIZZO"), "Corso Umberto 1");
    EXPECT_EQ(attiva.text(0, "CITTA"), "Napoli");
    auto table = tables::Table::open(path("clientistudio.dbf"));
    // Only the second client is left, with its seeded empty city: the typed city was never
    // written.
    ASSERT_EQ(table.rowCount(), 1u);
    EXPECT_EQ(table.text(0, "RAGSOC"), "Enoteca Verdi");
    EXPECT_EQ(table.text(0, "CITTA"), "");
}

TEST_F(FirmWindowsTest, ClosingTheProgramAsksWhatBecomesOfWhatWasTyped) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), 0, "", "", false}});
    startAndActivate();
    QTest::keyClicks(program->clientsWindow().addressEdit, "Via Nuova 1");
    QTest::keyClicks(program->firmWindow().cityEdit, "Napoli");
    // Counts the desktop's closed signal, which is emitted only when the close goes ahead.
    QSignalSpy closed(&program->desktopWindow(), &DesktopWindow::closed);
    presenter.threeWay = MessagePresenter::Answer::Cancel;  // the program stays, the typing too
    program->desktopWindow().close();
    // With Cancel the desktop does not close.
    EXPECT_EQ(closed.count(), 0);
    // One question covers the edits in both windows, not one per window.
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, QStringLiteral("Salvare le modifiche?"));
    // The firm's typing is still in progress after the cancelled close.
    EXPECT_TRUE(program->firmData().firm->editing());

    presenter.threeWay = MessagePresenter::Answer::Yes;
    program->desktopWindow().close();
    // With Yes the close goes ahead, and both windows' edits are saved, as the file reads below
    // show.
    EXPECT_EQ(closed.count(), 1);
    program.reset();
    EXPECT_EQ(tables::Table::open(path("clientistudio.dbf")).text(0, "INDIRIZZO"), "Via Nuova 1");
    EXPECT_EQ(tables::Table::open(path("attiva.dbf")).text(0, "CITTA"), "Napoli");
}

}  // namespace
}  // namespace quadrigo::app::test
