/*
 * Builds the clients window: a searchable client list beside edits bound to Form1's clients data
 * source, and a button that opens the MDANEA window. The list model, the source's row filter and
 * the table view's selection are kept in step. applySearch changes the search and moves the
 * current row into the list. showCurrentInList mirrors the source's current row in the view. A
 * selection change in the view moves the source, and the following_ and searching_ flags stop
 * these steps from feeding back into each other. The hooks set on the shared source check the
 * required fields before a post, ask about typed changes before a move, and limit navigation to
 * listed rows; the destructor removes them.
 */
#include "app/form3.hpp"
#include "sources/registry.hpp"

#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/activation.hpp"
#include "app/client_list.hpp"
#include "app/form1.hpp"
#include "app/form2.hpp"
#include "app/mdanea.hpp"
#include "app/message_presenter.hpp"
#include "app/path_dialogs.hpp"
#include "app/text.hpp"
#include "app/window_placement.hpp"
#include "core/procedures.hpp"
#include "core/vat.hpp"

namespace quadrigo::app {

// Needs Form1 and its data sources: the clients source for the edits and the list, and dbfSource2
// for the procedures.
TForm3::TForm3(AppContext& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("CLIENTI STUDIO"));
    registerForm(this);
    TForm1* form1 = app.forms.Form1;
    DataSource* clients = form1->dbfsource1;

    auto* layout = new QVBoxLayout(this);
    DBNavigator1 = new DBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->bind(clients);
    DBNavigator1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The question names the client by its trimmed RAGSOC, with its own wording when the name is
    // blank. The presenter's answer is handed back to the navigator.
    DBNavigator1->setConfirmDelete([this, clients] {
        QString name = clients->text(u"RAGSOC").trimmed();
        QString question = name.isEmpty() ? QStringLiteral("Eliminare il cliente senza ragione sociale?")
                                          : QStringLiteral("Eliminare il cliente \"%1\"?").arg(name);
        return app_.presenter.confirm(this, question);
    });
    layout->addWidget(DBNavigator1);

    // The list of the clients, searched as one types.
    auto* listPanel = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    Search = new QLineEdit(listPanel);
    Search->setObjectName(QStringLiteral("Search"));
    Search->setPlaceholderText(QStringLiteral("Cerca per ragione sociale, procedura o partita IVA"));
    Search->setClearButtonEnabled(true);
    // listRow maps a row of the clients table to its place in the list, and tableRow maps back. A
    // negative value means the row is not listed.
    list_ = new ClientListModel(clients, form1->dbfSource2, this);
    ClientList = new QTableView(listPanel);
    ClientList->setObjectName(QStringLiteral("ClientList"));
    ClientList->setModel(list_);
    ClientList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ClientList->setSelectionMode(QAbstractItemView::SingleSelection);
    ClientList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ClientList->setAlternatingRowColors(true);
    ClientList->verticalHeader()->hide();
    // Each row is the font height plus 8 pixels, for every row.
    ClientList->verticalHeader()->setDefaultSectionSize(ClientList->fontMetrics().height() + 8);
    ClientList->setWordWrap(false);
    ClientList->setTextElideMode(Qt::ElideRight);
    ClientList->setMinimumWidth(300);
    ClientList->horizontalHeader()->setSectionResizeMode(ClientListModel::Name, QHeaderView::Stretch);
    ClientList->horizontalHeader()->setSectionResizeMode(ClientListModel::Procedure, QHeaderView::ResizeToContents);
    ClientList->horizontalHeader()->setSectionResizeMode(ClientListModel::VatNumber, QHeaderView::ResizeToContents);
    ClientList->setToolTip(QStringLiteral("Doppio clic: apre la conversione del cliente"));
    ListCount = new QLabel(listPanel);
    ListCount->setObjectName(QStringLiteral("ListCount"));
    listLayout->addWidget(Search);
    listLayout->addWidget(ClientList, 1);
    listLayout->addWidget(ListCount);

    GroupBox1 = new QGroupBox(QStringLiteral("DATI CLIENTI"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(GroupBox1);
    grid->setColumnStretch(1, 1);
    int row = 0;
    int labelNumber = 0;
    // A null label, used for the check box row, adds no caption and does not use up a Label
    // number. The optional browse button takes column 2, and each call moves to the next grid row.
    auto addRow = [&](const char* label, QWidget* control, QWidget* browse = nullptr) {
        if (label) {
            auto* caption = new QLabel(QString::fromUtf8(label), GroupBox1);
            caption->setObjectName(QStringLiteral("Label%1").arg(++labelNumber));
            caption->setBuddy(control);
            grid->addWidget(caption, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        grid->addWidget(control, row, 1);
        if (browse) grid->addWidget(browse, row, 2);
        ++row;
    };
    // A chars value of 0 leaves the width free. Otherwise the width is capped at chars digit
    // widths plus 16 pixels, so CAP with 6 and a digit 8 pixels wide gets 64 pixels.
    auto makeEdit = [&](const char* name, const char* field, int chars) {
        auto* edit = new DBEdit(GroupBox1);
        edit->setObjectName(QLatin1String(name));
        edit->bind(clients, QLatin1String(field));
        if (chars > 0) edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16);
        return edit;
    };
    DBEdit8 = makeEdit("DBEdit8", "RAGSOC", 0);
    DBEdit9 = makeEdit("DBEdit9", "INDIRIZZO", 0);
    DBEdit10 = makeEdit("DBEdit10", "CAP", 6);
    DBEdit11 = makeEdit("DBEdit11", "CITTA", 0);
    // Names and addresses are never cut as they arrive: one too long is refused when saved.
    for (DBEdit* edit : {DBEdit8, DBEdit9, DBEdit11}) edit->setAnyLength(true);
    DBEdit12 = makeEdit("DBEdit12", "PROV", 3);
    DBEdit13 = makeEdit("DBEdit13", "PIVA", 12);
    DBEdit14 = makeEdit("DBEdit14", "codice_fiscale", 17);
    // Sized for 17 characters but takes at most 16.
    DBEdit14->setMaxLength(16);
    DBLookupComboBox1 = new DBLookupComboBox(GroupBox1);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    // The client's procedura field stores a procedure's codice, and the list shows its
    // descrizione.
    DBLookupComboBox1->bind(clients, QStringLiteral("procedura"), form1->dbfSource2, QStringLiteral("codice"),
                            QStringLiteral("descrizione"));
    DBCheckBox1 = new DBCheckBox(GroupBox1);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setText(QStringLiteral("multinumerazione"));
    DBCheckBox1->bind(clients, QStringLiteral("MULTINUM"));
    DBEdit2 = makeEdit("DBEdit2", "path_leggo", 0);
    DBEdit3 = makeEdit("DBEdit3", "path_scrivo", 0);
    // A path is never cut as it arrives: one too long for the table is refused when saved.
    DBEdit2->setAnyLength(true);
    DBEdit3->setAnyLength(true);
    SpeedButton1 = browseButton(GroupBox1, "SpeedButton1", QStringLiteral("Scegli il file (o la cartella) da elaborare"));
    SpeedButton2 = browseButton(GroupBox1, "SpeedButton2", QStringLiteral("Scegli la cartella destinazione"));
    InputDialog = pathDialog(this, "InputDialog", QStringLiteral("Scegli il file da elaborare"));
    OutputDialog = pathDialog(this, "OutputDialog", QStringLiteral("Scegli la cartella destinazione"));
    // The destination dialog picks folders only.
    OutputDialog->setFileMode(QFileDialog::Directory);
    OutputDialog->setOption(QFileDialog::ShowDirsOnly);

    addRow("Ragione sociale", DBEdit8);
    addRow("Indirizzo", DBEdit9);
    addRow("Cap", DBEdit10);
    addRow("Citta'", DBEdit11);
    addRow("Provincia", DBEdit12);
    addRow("P. iva", DBEdit13);
    addRow("Codice fiscale", DBEdit14);
    addRow("Procedura", DBLookupComboBox1);
    addRow(nullptr, DBCheckBox1);
    addRow("File da elaborare", DBEdit2, SpeedButton1);
    addRow("Cartella destinazione", DBEdit3, SpeedButton2);
    grid->setRowStretch(row, 1);  // the fields stay at the top of a tall window

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(listPanel);
    splitter->addWidget(GroupBox1);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // The starting split in pixels; the equal stretch factors share any later resize.
    splitter->setSizes({470, 530});
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    Button3 = new QPushButton(QStringLiteral("&Quadrigo"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setToolTip(QStringLiteral("Genera i file per Velmo del cliente selezionato"));
    Button3->setMinimumSize(120, 34);
    // Pressing it leaves the focus where it is: the VAT number being typed is checked by the
    // button itself, once.
    Button3->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(Button3);
    layout->addLayout(bottom);
    resize(1040, 500);
    // Same record keys and Esc handling as the firm window.
    addRecordKeys(this, DBNavigator1);
    rememberPlacement(this);

    // A client is saved with its name, its procedure and a valid VAT number.
    clients->setBeforePost([this] { return checkRequiredFields(); });
    // Moving to another client with something typed asks, as closing does.
    clients->setBeforeLeave([this, clients] { return settlePendingChanges(app_, clients, this); });
    // The navigator moves through the clients the list shows.
    clients->setRowFilter([this](int row) { return list_->listRow(row) >= 0; });

    connect(DBEdit13, &DBEdit::exited, this, &TForm3::DBEdit13Exit);
    connect(DBNavigator1, &DBNavigator::clicked, this, &TForm3::DBNavigator1Click);
    connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm3::SpeedButton2Click);
    // A chosen path is written into the client's field through the source, so the bound edit shows
    // it. An empty selection leaves the field unchanged.
    connect(InputDialog, &QFileDialog::fileSelected, this, [clients](const QString& path) {
        if (!path.isEmpty()) clients->setValue(u"path_leggo", path);
    });
    connect(OutputDialog, &QFileDialog::fileSelected, this, [clients](const QString& path) {
        if (!path.isEmpty()) clients->setValue(u"path_scrivo", path);
    });

    connect(Search, &QLineEdit::textChanged, this, &TForm3::applySearch);
    // See eventFilter for the keys taken from the search box.
    Search->installEventFilter(this);
    connect(list_, &QAbstractItemModel::modelReset, this, &TForm3::showCurrentInList);
    connect(clients, &DataSource::recordChanged, this, &TForm3::showCurrentInList);
    connect(clients, &DataSource::recordChanged, this, &TForm3::updateFormState);
    connect(clients, &DataSource::stateChanged, this, &TForm3::updateFormState);
    connect(ClientList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, clients](const QModelIndex& current) {
                // following_ is true only while showCurrentInList moves the selection itself;
                // those changes must not move the source again.
                if (following_ || !current.isValid()) return;
                int target = list_->tableRow(current.row());
                // Staying (the user kept what was typed): the list goes back once the click is over.
                if (target >= 0 && target != clients->row() && !clients->moveTo(target))
                    QTimer::singleShot(0, this, &TForm3::showCurrentInList);
            });
    // Converts only once the double-clicked client is current: it already was, or the move
    // succeeded. A refused move, such as Cancel on the save question, converts nothing.
    connect(ClientList, &QTableView::doubleClicked, this, [this, clients](const QModelIndex& index) {
        int target = list_->tableRow(index.row());
        if (target >= 0 && (target == clients->row() || clients->moveTo(target))) Button3Click();
    });
    // Brings the list, the counter and the enabled state in line with the source's starting row.
    showCurrentInList();
    updateFormState();
}

TForm3::~TForm3() {
    // The clients' data source outlives this window.
    if (DataSource* clients = app_.forms.Form1 ? app_.forms.Form1->dbfsource1 : nullptr) {
        clients->setBeforePost({});
        clients->setBeforeLeave({});
        clients->setRowFilter({});
    }
}

// When the user cancels the save question, the box goes back to the search the model still uses.
// Signals are blocked while the text is restored, so this method does not run again.
void TForm3::applySearch(const QString& text) {
    DataSource* clients = app_.forms.Form1->dbfsource1;
    // The search may show another client: what is typed is settled first, as for a move.
    if (clients->editing() && !settlePendingChanges(app_, clients, this)) {
        QSignalBlocker quiet(Search);
        Search->setText(list_->search());
        return;
    }
    // Keeps showCurrentInList from clearing the search while the current row is moved into the new
    // list.
    searching_ = true;
    list_->setSearch(text);
    // Refiltering after setSearch makes the navigator's row filter use the new list.
    clients->refilter();
    // The form shows the client selected in the list: the current one when it is listed, else
    // the first one listed, else none.
    if (clients->isOpen() && list_->listRow(clients->row()) < 0) {
        // Example: a search that hides the current client moves to the first listed one. When
        // nothing matches, clearRow leaves no current row, and updateFormState then disables the
        // fields.
        if (list_->rowCount() > 0)
            clients->moveTo(list_->tableRow(0));
        else
            clients->clearRow();
    }
    searching_ = false;
    showCurrentInList();
}

// Down, Return and Enter are consumed even when the list is empty; they move the focus only when
// there are rows. The first row becomes current only when the view has no current index.
bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    // Down or Enter in the search goes on into the list.
    if (watched == Search && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (list_->rowCount() > 0) {
                ClientList->setFocus(Qt::OtherFocusReason);
                if (!ClientList->currentIndex().isValid()) ClientList->setCurrentIndex(list_->index(0, 0));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// none holds only for an open source, browsing, with no current row while the table has rows,
// which is what an empty search result produces. An empty table leaves the fields and the button
// enabled.
void TForm3::updateFormState() {
    DataSource* clients = app_.forms.Form1->dbfsource1;
    // Nothing found by the search: no client is shown, none can be changed or converted.
    bool none = clients->isOpen() && clients->state() == DataSource::State::Browse && clients->row() < 0 &&
                clients->rowCount() > 0;
    GroupBox1->setEnabled(!none);
    Button3->setEnabled(!none);
}

// Clearing the search fires textChanged, which runs applySearch; that lists the client again and
// calls this method back. Returning at once is enough.
void TForm3::showCurrentInList() {
    DataSource* clients = app_.forms.Form1->dbfsource1;
    int current = list_->listRow(clients->row());
    // A saved client the search leaves out (just saved, or chosen elsewhere): the search gives way.
    if (current < 0 && clients->row() >= 0 && !searching_ && !list_->search().isEmpty()) {
        Search->clear();
        return;
    }
    // Set while the selection is moved here, so the currentRowChanged handler does not move the
    // source.
    following_ = true;
    if (current >= 0) {
        ClientList->selectionModel()->setCurrentIndex(list_->index(current, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ClientList->scrollTo(list_->index(current, 0));
    } else {
        ClientList->selectionModel()->clearSelection();
        // NoUpdate clears the current index without selecting anything.
        ClientList->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    following_ = false;
    updateCount();
}

// Example: the third of 12 listed clients out of 40 shows "3 di 12 (clienti in tutto: 40)". A
// current client that is not listed shows "-" in place of the number.
void TForm3::updateCount() {
    int shown = list_->rowCount(), total = list_->total();
    int current = list_->listRow(app_.forms.Form1->dbfsource1->row());
    QString text = QStringLiteral("%1 di %2").arg(current >= 0 ? QString::number(current + 1) : QStringLiteral("-")).arg(shown);
    if (shown != total) text += QStringLiteral(" (clienti in tutto: %1)").arg(total);
    ListCount->setText(text);
}

// Checks run in this order: name, procedure, VAT validity, then a VAT number shared with another
// client. The first failure warns or asks, puts the focus on that field and returns false, which
// stops the post.
bool TForm3::checkRequiredFields() {
    DataSource* clients = app_.forms.Form1->dbfsource1;
    if (clients->text(u"RAGSOC").trimmed().isEmpty()) {
        app_.presenter.showMessage(this, QStringLiteral("Indicare la ragione sociale del cliente."), QMessageBox::Warning);
        DBEdit8->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // An invalid value means no procedure has been chosen.
    if (!clients->value(u"PROCEDURA").isValid()) {
        app_.presenter.showMessage(this, QStringLiteral("Scegliere la procedura del cliente."), QMessageBox::Warning);
        DBLookupComboBox1->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!checkVatNumber(app_, DBEdit13)) return false;
    // A number another client has is kept only when the user says so (one firm may be two
    // clients, one per program); asked when the number is typed, not at every later save.
    if (clients->isChanged(u"PIVA")) {
        QString vat = clients->text(u"PIVA").trimmed();
        const TableModel& table = clients->model();
        int column = table.column(u"PIVA"), name = table.column(u"RAGSOC");
        // Scans every row of the table, not only the listed ones, skipping the current row and
        // comparing trimmed text. It asks at the first match only and stops there.
        for (int r = 0; r < table.rowCount(); ++r) {
            if (r == clients->row() || table.data(table.index(r, column), Qt::EditRole).toString().trimmed() != vat) continue;
            QString other = table.data(table.index(r, name), Qt::EditRole).toString().trimmed();
            if (!app_.presenter.confirm(this, QStringLiteral("La partita IVA %1 è già del cliente \"%2\".\nSalvarla anche per "
                                                             "questo cliente?")
                                                  .arg(vat, other))) {
                DBEdit13->setFocus(Qt::OtherFocusReason);
                return false;
            }
            break;
        }
    }
    return true;
}

bool TForm3::event(QEvent* event) {
    // FormActivate runs after the activation event has been handled, and only when
    // isFormActivation agrees.
    if (event->type() == QEvent::WindowActivate && isFormActivation(this))
        QTimer::singleShot(0, this, &TForm3::FormActivate);
    return QWidget::event(event);
}

void TForm3::FormActivate() {
    TForm1* form1 = app_.forms.Form1;
    // The tables are read again as the other windows left them, unless the user is changing
    // a row: what is typed stays pending until the user saves or drops it.
    if (form1->dbfsource->isOpen() && !form1->dbfsource->editing()) {
        // Going to the last row and then the first leaves the firm source on its first row.
        form1->dbfsource->last();
        form1->dbfsource->first();
    }
    // The selected client stays selected.
    if (form1->dbfsource1->isOpen() && !form1->dbfsource1->editing()) form1->dbfsource1->refresh();
    // The procedures source is opened here only when it is still closed and Form1's local tables
    // are open.
    if (!form1->dbfSource2->isOpen() && form1->localTables().is_open())
        form1->dbfSource2->open(form1->localTables().procedures());
}

void TForm3::closeEvent(QCloseEvent* event) {
    if (settlePendingChanges(app_, app_.forms.Form1->dbfsource1, this))
        event->accept();
    else
        event->ignore();
}

void TForm3::DBEdit13Exit() { checkVatNumber(app_, DBEdit13); }

// Insert in insert state only focuses the name, with no VAT check. With no client shown while
// browsing, nothing is checked.
void TForm3::DBNavigator1Click(DBNavigator::Button button) {
    DataSource* clients = app_.forms.Form1->dbfsource1;
    // A new client starts from its name.
    if (button == DBNavigator::Insert && clients->state() == DataSource::State::Insert) {
        DBEdit8->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (clients->row() < 0 && clients->state() == DataSource::State::Browse) return;  // no client shown
    if (!isNewEmptyRow(*clients, DBEdit13)) checkVatNumber(app_, DBEdit13);
}

void TForm3::Button3Click() {
    // The conversion never starts from a VAT number that is not valid, typed or stored.
    if (!checkVatNumber(app_, DBEdit13)) return;
    // Opens the conversion window without a modal loop and brings it to the front.
    showForm(app_.forms.MDANEA);
}

void TForm3::SpeedButton1Click() {
    // The input dialog is prepared for the procedure whose code the MDANEA window currently holds,
    // starting from the path now in the edit.
    askForInput(InputDialog, procedureByCode(app_.forms.MDANEA->procedureCode()), DBEdit2->text(), SpeedButton1);
}

void TForm3::SpeedButton2Click() {
    // The folder dialog starts from the destination currently in the edit.
    askForFolder(OutputDialog, DBEdit3->text());
}

}  // namespace quadrigo::app
