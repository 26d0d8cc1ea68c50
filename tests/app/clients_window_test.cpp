// The clients window from the keyboard and the mouse: moving away from what was typed asks, the
// search is finished from the keyboard and the form always shows the client selected in the list,
// an open list closes with Esc, the keys that add a client, and what a save refuses or asks.
#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/client_list.hpp"
#include "app/data_controls.hpp"
#include "app/desktop_window.hpp"
#include "app/firm_window.hpp"
#include "app/clients_window.hpp"
#include "app/conversion_window.hpp"
#include "core/tables/dbf.hpp"
#include "sources/registry.hpp"
#include "tests/support/windows.hpp"

namespace quadrigo::app::test {
namespace {

using Kind = Shown::Kind;
using Answer = MessagePresenter::Answer;

const QString kCheckDigitMessage =
    QString::fromUtf8("La partita IVA non è valida: il codice di controllo non corrisponde.");

std::string wrongVat(const std::string& first10) {
    std::string vat = validVat(first10);
    vat.back() = vat.back() == '9' ? '0' : static_cast<char>(vat.back() + 1);
    return vat;
}

class ClientsWindowTest : public AppTest {
protected:
    void seedThree() {
        seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), kAlyante, "", "", false},
                                       {"Enoteca Verdi", validVat("0345678901"), kConcerto, "", "", false},
                                       {"Pasticceria Gallo", validVat("0234567890"), kFattureInCloud, "", "", false}});
    }
    ClientsWindow& clients() { return program->clientsWindow(); }
    DataSource* source() { return program->firmData().clients; }
    // A click on the row of the list that shows `name`.
    void clickInList(const QString& name) {
        ClientListModel* list = clients().clientList();
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->index(r, ClientListModel::Name).data().toString() == name) {
                QTableView* view = clients().ClientList;
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->index(r, 0)).center());
                QCoreApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "not listed: " << name.toStdString();
    }
    // The name in the form, and the name of the row selected in the list ("" for none).
    QString formName() { return clients().nameEdit->text(); }
    QString selectedName() {
        QModelIndexList rows = clients().ClientList->selectionModel()->selectedRows(ClientListModel::Name);
        return rows.size() == 1 ? rows[0].data().toString() : QString();
    }
    int count(const QString& text) const {
        int n = 0;
        for (const Shown& s : presenter.shown) n += s.text == text;
        return n;
    }
};

// Moving to another client with what was typed still pending asks, as closing does.
TEST_F(ClientsWindowTest, MovingToAnotherClientAsksWhatBecomesOfWhatWasTyped) {
    seedThree();
    startAndActivate();
    showActive(&clients());
    clients().cityEdit->setFocus();
    QTest::keyClicks(clients().cityEdit, "Milano");

    struct Move {
        const char* how;
        std::function<void()> move;
    };
    const Move moves[] = {
        {"PgDn", [&] { QTest::keyClick(clients().cityEdit, Qt::Key_PageDown); }},
        {"a click in the list", [&] { clickInList(QStringLiteral("Pasticceria Gallo")); }},
        {"the navigator", [&] { clients().navigator->press(RecordNavigator::Last); }},
    };
    presenter.threeWay = Answer::Cancel;  // Annulla: nothing moves, the typing stays
    for (const Move& m : moves) {
        SCOPED_TRACE(m.how);
        presenter.shown.clear();
        m.move();
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].kind, Kind::Question);
        EXPECT_EQ(presenter.shown[0].text, QStringLiteral("Salvare le modifiche?"));
        EXPECT_EQ(formName(), QStringLiteral("Ferramenta Rossi"));
        EXPECT_EQ(selectedName(), QStringLiteral("Ferramenta Rossi"));
        EXPECT_EQ(clients().cityEdit->text(), QStringLiteral("Milano"));
        EXPECT_EQ(source()->state(), DataSource::State::Edit);
    }

    presenter.threeWay = Answer::No;  // No: the typing is dropped, the move goes on
    QTest::keyClick(clients().cityEdit, Qt::Key_PageDown);
    EXPECT_EQ(formName(), QStringLiteral("Enoteca Verdi"));
    EXPECT_EQ(source()->state(), DataSource::State::Browse);

    QTest::keyClicks(clients().cityEdit, "Verona");
    presenter.threeWay = Answer::Yes;  // Sì: saved, then moved
    clickInList(QStringLiteral("Pasticceria Gallo"));
    EXPECT_EQ(formName(), QStringLiteral("Pasticceria Gallo"));
    EXPECT_EQ(selectedName(), QStringLiteral("Pasticceria Gallo"));
    program.reset();
    tables::Table table = tables::Table::open(path("clientistudio.dbf"));
    EXPECT_EQ(table.text(0, "CITTA"), "");
    EXPECT_EQ(table.text(1, "CITTA"), "Verona");
}

// A wrong VAT number being typed is said once; every later try to move or save finds the field
// still marked and puts the cursor back in it, without the message again.
TEST_F(ClientsWindowTest, AWrongVatNumberIsSaidOnceAndStaysMarked) {
    seedThree();
    startAndActivate();
    showActive(&clients());
    clients().vatNumberEdit->setFocus();
    clients().vatNumberEdit->selectAll();
    QTest::keyClicks(clients().vatNumberEdit, wrongVat("0123456789").c_str());
    presenter.threeWay = Answer::Yes;
    for (int i = 0; i < 3; ++i) {
        clickInList(QStringLiteral("Enoteca Verdi"));
        QTest::qWait(20);  // leaving the field is noticed once the focus has settled
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QTest::keyClick(&clients(), Qt::Key_S, Qt::ControlModifier);
    }
    EXPECT_EQ(count(kCheckDigitMessage), 1);
    EXPECT_EQ(formName(), QStringLiteral("Ferramenta Rossi"));
    EXPECT_EQ(QApplication::focusWidget(), clients().vatNumberEdit);
    EXPECT_EQ(clients().vatNumberEdit->problem(), kCheckDigitMessage);
    EXPECT_EQ(clients().vatNumberEdit->toolTip(), kCheckDigitMessage);

    // Corrected, the mark goes; another wrong number is said again.
    clients().vatNumberEdit->selectAll();
    QTest::keyClicks(clients().vatNumberEdit, validVat("0123456789").c_str());
    QTest::keyClick(&clients(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(source()->state(), DataSource::State::Browse);
    EXPECT_TRUE(clients().vatNumberEdit->problem().isEmpty());
    clients().vatNumberEdit->selectAll();
    QTest::keyClicks(clients().vatNumberEdit, wrongVat("0555555555").c_str());
    QTest::keyClick(&clients(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(count(kCheckDigitMessage), 2);
}

// Esc on the open "Procedura" list closes the list only: the new client stays as typed.
TEST_F(ClientsWindowTest, EscOnAnOpenListClosesOnlyTheList) {
    seedThree();
    startAndActivate();
    showActive(&clients());
    clients().navigator->press(RecordNavigator::Insert);
    QTest::keyClicks(clients().nameEdit, "Macelleria Bruno");
    clients().procedureCombo->setFocus();
    clients().procedureCombo->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : popup;
    QTest::keyClick(target, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(source()->state(), DataSource::State::Insert);
    EXPECT_EQ(clients().nameEdit->text(), QStringLiteral("Macelleria Bruno"));

    // Esc with no list open still drops what was typed.
    QTest::keyClick(clients().procedureCombo, Qt::Key_Escape);
    EXPECT_EQ(source()->state(), DataSource::State::Browse);
}

// The search is finished from the keyboard, and the form shows the client selected in the list
// (or none when nothing is found).
TEST_F(ClientsWindowTest, TheSearchEndsFromTheKeyboardAndTheFormShowsTheSelectedClient) {
    seedThree();
    startAndActivate();
    showActive(&clients());
    QLineEdit* search = clients().Search;
    search->setFocus();

    struct Step {
        const char* typed;
        int listed;
        const char* shown;  // in the form and selected in the list; "" none
    };
    const Step steps[] = {
        {"verdi", 1, "Enoteca Verdi"},     // a single match is selected and shown
        {"23", 2, "Ferramenta Rossi"},     // the VAT numbers of Rossi and Gallo: the first of them
        {"nessuno", 0, ""},                // nothing found: no client in the form
        {"", 3, "Ferramenta Rossi"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        search->clear();
        QTest::keyClicks(search, s.typed);
        EXPECT_EQ(clients().clientList()->rowCount(), s.listed);
        EXPECT_EQ(formName(), selectedName());
        EXPECT_EQ(formName(), QString::fromUtf8(s.shown));
        if (s.listed == 0) {
            EXPECT_EQ(formName(), QString());
            EXPECT_FALSE(clients().clientBox->isEnabled());
            EXPECT_FALSE(clients().conversionButton->isEnabled());
        } else {
            EXPECT_FALSE(formName().isEmpty());
            EXPECT_TRUE(clients().clientBox->isEnabled());
        }
    }

    // Down or Enter moves into the list; the arrows then choose, and the form follows.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Return}) {
        search->setFocus();
        search->clear();
        QTest::keyClicks(search, "a");
        QTest::keyClick(search, key);
        EXPECT_EQ(QApplication::focusWidget(), clients().ClientList);
        EXPECT_FALSE(selectedName().isEmpty());
        EXPECT_EQ(formName(), selectedName());
    }
    QString before = formName();
    QTest::keyClick(clients().ClientList, Qt::Key_Down);
    EXPECT_NE(formName(), before);
    EXPECT_EQ(formName(), selectedName());

    // The navigator moves through the clients listed.
    search->clear();
    QTest::keyClicks(search, "23");
    clients().navigator->press(RecordNavigator::First);
    EXPECT_EQ(formName(), QStringLiteral("Ferramenta Rossi"));
    clients().navigator->press(RecordNavigator::Next);
    EXPECT_EQ(formName(), QStringLiteral("Pasticceria Gallo"));
    EXPECT_EQ(formName(), selectedName());
    EXPECT_FALSE(clients().navigator->button(RecordNavigator::Next)->isEnabled());
}

// "+", Ctrl+N and Insert add a client with the cursor in "Ragione sociale", whatever control had
// it, and without a word about the new client's empty VAT number.
TEST_F(ClientsWindowTest, TheKeysThatAddAClientPutTheCursorInTheName) {
    seedThree();
    startAndActivate();
    showActive(&clients());
    struct Add {
        const char* how;
        std::function<void(QWidget* focused)> add;
    };
    const Add adds[] = {
        {"+", [&](QWidget*) { QTest::mouseClick(clients().navigator->button(RecordNavigator::Insert), Qt::LeftButton); }},
        {"Ctrl+N", [&](QWidget* focused) { QTest::keyClick(focused, Qt::Key_N, Qt::ControlModifier); }},
        {"Insert", [&](QWidget* focused) { QTest::keyClick(focused, Qt::Key_Insert); }},
    };
    QWidget* const starts[] = {clients().cityEdit, clients().vatNumberEdit, clients().taxCodeEdit, clients().Search,
                               clients().ClientList};
    for (QWidget* start : starts) {
        for (const Add& a : adds) {
            SCOPED_TRACE(start->objectName().toStdString() + " " + a.how);
            start->setFocus();
            a.add(start);
            QTest::qWait(20);  // leaving a field is noticed once the focus has settled
            EXPECT_EQ(source()->state(), DataSource::State::Insert);
            EXPECT_EQ(QApplication::focusWidget(), clients().nameEdit);
            QTest::keyClicks(QApplication::focusWidget(), "Macelleria Bruno");
            EXPECT_EQ(clients().nameEdit->text(), QStringLiteral("Macelleria Bruno"));
            EXPECT_EQ(clients().vatNumberEdit->text(), QString());
            clients().navigator->press(RecordNavigator::Cancel);
        }
    }
    EXPECT_TRUE(presenter.shown.empty());
}

// Tab and Shift+Tab go from control to control, all round the window, and never change the client
// selected; the window opens with the cursor in the search; Enter in the list takes the selected
// client into the form.
TEST_F(ClientsWindowTest, TabMovesBetweenControlsAndEnterInTheListGoesToTheForm) {
    seedThree();
    startAndActivate();
    showActive(&clients());
    EXPECT_EQ(QApplication::focusWidget(), clients().Search);

    ClientsWindow& w = clients();
    const std::vector<QWidget*> order = {w.Search, w.ClientList, w.nameEdit, w.addressEdit, w.postcodeEdit,
                                         w.cityEdit, w.provinceEdit, w.vatNumberEdit, w.taxCodeEdit, w.procedureCombo,
                                         w.multipleNumberingCheck, w.inputEdit, w.inputBrowseButton,
                                         w.destinationEdit, w.destinationBrowseButton};
    auto names = [](const std::vector<QWidget*>& widgets) {
        std::string text;
        for (QWidget* widget : widgets) text += (widget ? widget->objectName().toStdString() : "(none)") + " ";
        return text;
    };
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        std::vector<QWidget*> visited;
        for (std::size_t i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            QTest::qWait(10);
            visited.push_back(QApplication::focusWidget());
        }
        std::vector<QWidget*> expected;
        for (std::size_t i = 1; i <= order.size(); ++i)
            expected.push_back(forward ? order[i % order.size()] : order[order.size() - i]);
        EXPECT_EQ(names(visited), names(expected));
        EXPECT_EQ(selectedName(), QStringLiteral("Ferramenta Rossi"));
        EXPECT_EQ(formName(), QStringLiteral("Ferramenta Rossi"));
    }
    // Shift+Tab from the name reaches the list, then the search, still on the same client.
    w.nameEdit->setFocus();
    QTest::keyClick(w.nameEdit, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.ClientList);
    QTest::keyClick(w.ClientList, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.Search);
    EXPECT_EQ(selectedName(), QStringLiteral("Ferramenta Rossi"));

    // Enter in the list: the form, on the client chosen there.
    QTest::keyClick(w.Search, Qt::Key_Down);
    QTest::keyClick(w.ClientList, Qt::Key_Down);
    EXPECT_EQ(selectedName(), QStringLiteral("Enoteca Verdi"));
    QTest::keyClick(w.ClientList, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.nameEdit);
    EXPECT_EQ(formName(), QStringLiteral("Enoteca Verdi"));
    EXPECT_EQ(selectedName(), QStringLiteral("Enoteca Verdi"));
    EXPECT_FALSE(program->conversionWindow().isVisible());
    EXPECT_TRUE(presenter.shown.empty());

    // Opened again, the window has the cursor in the search.
    w.cityEdit->setFocus();
    w.close();
    showActive(&w);
    EXPECT_EQ(QApplication::focusWidget(), w.Search);
}

// A VAT number that another client has is saved only once the user says so; the question names
// that client.
TEST_F(ClientsWindowTest, AVatNumberOfAnotherClientIsSavedOnlyAfterAQuestion) {
    seedThree();
    startAndActivate();
    showActive(&clients());
    clients().navigator->press(RecordNavigator::Insert);
    QTest::keyClicks(clients().nameEdit, "Ferramenta Rossi - acquisti");
    clients().procedureCombo->setCurrentIndex(0);
    emit clients().procedureCombo->activated(0);
    QTest::keyClicks(clients().vatNumberEdit, validVat("0123456789").c_str());
    const QString question = QStringLiteral("La partita IVA %1 è già del cliente \"Ferramenta Rossi\".\nSalvarla anche per "
                                            "questo cliente?")
                                 .arg(QString::fromStdString(validVat("0123456789")));
    presenter.answer = false;
    QTest::keyClick(&clients(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].kind, Kind::Question);
    EXPECT_EQ(presenter.shown[0].text, question);
    EXPECT_EQ(source()->state(), DataSource::State::Insert);
    EXPECT_EQ(QApplication::focusWidget(), clients().vatNumberEdit);

    presenter.answer = true;
    QTest::keyClick(&clients(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(source()->state(), DataSource::State::Browse);
    EXPECT_EQ(source()->rowCount(), 4);

    // Changing another field of either client does not ask again.
    QTest::keyClicks(clients().cityEdit, "Milano");
    QTest::keyClick(&clients(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(source()->state(), DataSource::State::Browse);
}

// A name longer than its field is refused with the field's width, never cut, in both windows.
TEST_F(ClientsWindowTest, ANameLongerThanItsFieldIsRefusedNeverCut) {
    seedThree();
    startAndActivate();
    const QString name = QStringLiteral("Studio Associato Esposito e Partners");  // 36 characters
    struct Case {
        QWidget* window;
        FieldEdit* edit;
        RecordNavigator* navigator;
        DataSource* source;
        const char* table;
    };
    const Case cases[] = {
        {&program->firmWindow(), program->firmWindow().nameEdit, program->firmWindow().navigator, program->firmData().firm, "attiva.dbf"},
        {&clients(), clients().nameEdit, clients().navigator, source(), "clientistudio.dbf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        presenter.shown.clear();
        showActive(c.window);
        c.edit->setFocus();
        c.edit->selectAll();
        QTest::keyClicks(c.edit, name);
        EXPECT_EQ(c.edit->text(), name);  // not cut as it is typed
        EXPECT_EQ(c.edit->problem(), QStringLiteral("Troppo lungo: il campo \"Ragione sociale\" contiene al massimo 30 caratteri."));
        c.navigator->press(RecordNavigator::Post);
        ASSERT_FALSE(presenter.shown.empty());
        const Shown& refused = presenter.shown.front();  // (the firm has no VAT number yet: said after)
        // The field by its label, over the window being typed in.
        EXPECT_EQ(refused.text, QStringLiteral("Il valore \"%1\" è troppo lungo per il campo \"Ragione sociale\": il campo "
                                               "contiene al massimo 30 caratteri e il valore non viene salvato troncato.")
                                    .arg(name));
        EXPECT_EQ(refused.parent, c.window);
        EXPECT_TRUE(c.source->editing());
        EXPECT_EQ(c.edit->text(), name);
        c.navigator->press(RecordNavigator::Cancel);
        c.window->hide();
    }
    program.reset();
    EXPECT_EQ(tables::Table::open(path("attiva.dbf")).text(0, "RAGSOC"), "Studio Esposito");
    EXPECT_EQ(tables::Table::open(path("clientistudio.dbf")).text(0, "RAGSOC"), "Ferramenta Rossi");
}

// A client points at its converter by its procedure code: the lists show the converter's own
// description for a code whatever procedure.dbf calls it, a code without a converter shows as such
// and cannot be chosen, and a client with such a code (or none) is refused when its conversion is
// opened, with a message that names it; no other converter stands in.
TEST_F(ClientsWindowTest, AClientWhoseCodeHasNoConverterIsRefusedWhenItsConversionIsOpened) {
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), kDomusmedia, "", "", false},
                                   {"Enoteca Verdi", validVat("0345678901"), 12, "", "", false},
                                   {"Pasticceria Gallo", validVat("0234567890"), -1, "", "", false},
                                   {"Cantina Blu", validVat("0567890123"), kFatturaPA, "", "", false}});
    {
        // procedure.dbf as another program left it: a row of its own (12), Domusmedia renamed, the
        // electronic invoices' row deleted.
        tables::Table table = tables::Table::open(path("procedure.dbf"));
        table.setText(table.append(), "DESCRIZIONE", "Gestionale Rossi");
        table.setText(kDomusmedia, "DESCRIZIONE", "Domus (vecchio)");
        table.remove(kFatturaPA);
        table.save();
    }
    startAndActivate();
    showActive(&clients());
    const QString foreign = QStringLiteral("Gestionale Rossi (codice 12: Quadrigo non la converte)");
    ClientListModel* list = clients().clientList();
    const QString listed[] = {QStringLiteral("Domusmedia"), foreign, QString(), QStringLiteral("Fatture elettroniche (XML)")};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(list->index(r, ClientListModel::Procedure).data().toString(), listed[r]) << r;

    FieldLookupComboBox* combo = clients().procedureCombo;
    EXPECT_EQ(combo->count(), static_cast<int>(procedures().size()) + 1);
    EXPECT_EQ(combo->findText(QStringLiteral("Domus (vecchio)")), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Domusmedia"));
    int foreignRow = combo->findText(foreign);
    ASSERT_GE(foreignRow, 0);
    EXPECT_FALSE(combo->model()->flags(combo->model()->index(foreignRow, 0)) & Qt::ItemIsEnabled);
    emit combo->activated(foreignRow);  // cannot be chosen
    EXPECT_EQ(source()->value(u"PROCEDURA").toInt(), kDomusmedia);
    EXPECT_FALSE(source()->editing());

    struct Case {
        int row;
        QString refusal;  // empty: the conversion opens
    };
    const Case cases[] = {
        {1, QStringLiteral("Il cliente \"Enoteca Verdi\" ha la procedura \"Gestionale Rossi\" (codice 12), che Quadrigo "
                           "non converte: scegliere in Clienti studio la procedura del cliente.")},
        {2, QStringLiteral("Il cliente \"Pasticceria Gallo\" non ha una procedura: sceglierla in Clienti studio prima di "
                           "convertire.")},
        {0, QString()},
        {3, QString()},
    };
    ConversionWindow& conversion = program->conversionWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        conversion.close();
        presenter.shown.clear();
        source()->moveTo(c.row);
        showActive(&clients());
        if (c.row == 1) {
            EXPECT_EQ(combo->currentText(), foreign);
        }
        QTest::mouseClick(clients().conversionButton, Qt::LeftButton);
        QTest::qWait(20);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&conversion));  // and its activation reads the client
            QCoreApplication::processEvents();
            EXPECT_TRUE(conversion.isVisible());
            EXPECT_TRUE(presenter.shown.empty());
            continue;
        }
        EXPECT_FALSE(conversion.isVisible());
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].kind, Kind::Box);
        EXPECT_EQ(presenter.shown[0].icon, QMessageBox::Warning);
        EXPECT_EQ(presenter.shown[0].text, c.refusal);
        EXPECT_EQ(QApplication::focusWidget(), combo);
    }

    // A conversion window left open while the client is given such a code refuses to convert.
    ASSERT_TRUE(conversion.isVisible());
    source()->setValue(u"PROCEDURA", 12);
    presenter.shown.clear();
    QTest::mouseClick(conversion.convertButton, Qt::LeftButton);
    EXPECT_FALSE(conversion.isRunning());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text,
              QStringLiteral("Il cliente \"Cantina Blu\" ha la procedura \"Gestionale Rossi\" (codice 12), che Quadrigo "
                             "non converte: scegliere in Clienti studio la procedura del cliente."));
    source()->cancel();
}

}  // namespace
}  // namespace quadrigo::app::test
