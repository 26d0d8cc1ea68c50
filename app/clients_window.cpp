#include "app/clients_window.hpp"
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
#include <QShowEvent>
#include <QSignalBlocker>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/activation.hpp"
#include "app/client_list.hpp"
#include "app/desktop_window.hpp"
#include "app/firm_window.hpp"
#include "app/conversion_window.hpp"
#include "app/message_presenter.hpp"
#include "app/path_dialogs.hpp"
#include "app/text.hpp"
#include "app/window_placement.hpp"
#include "core/procedures.hpp"
#include "core/vat.hpp"

namespace quadrigo::app {

ClientsWindow::ClientsWindow(AppContext& app, ConversionWindow& conversionWindow)
    : QWidget(nullptr), app_(app), conversionWindow_(conversionWindow) {
    setObjectName(QStringLiteral("clientsWindow"));
    setWindowTitle(QStringLiteral("CLIENTI STUDIO"));
    registerForm(this);
    DataSource* clients = app.data.clients;

    auto* layout = new QVBoxLayout(this);
    navigator = new RecordNavigator(this);
    navigator->setObjectName(QStringLiteral("navigator"));
    navigator->bind(clients);
    navigator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    navigator->setConfirmDelete([this, clients] {
        QString name = clients->text(u"RAGSOC").trimmed();
        QString question = name.isEmpty() ? QStringLiteral("Eliminare il cliente senza ragione sociale?")
                                          : QStringLiteral("Eliminare il cliente \"%1\"?").arg(name);
        return app_.presenter.confirm(this, question);
    });
    layout->addWidget(navigator);

    // The list of the clients, searched as one types.
    auto* listPanel = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    Search = new QLineEdit(listPanel);
    Search->setObjectName(QStringLiteral("Search"));
    Search->setPlaceholderText(QStringLiteral("Cerca per ragione sociale, procedura o partita IVA"));
    Search->setClearButtonEnabled(true);
    list_ = new ClientListModel(clients, app.data.procedureList, this);
    ClientList = new QTableView(listPanel);
    ClientList->setObjectName(QStringLiteral("ClientList"));
    ClientList->setModel(list_);
    ClientList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ClientList->setSelectionMode(QAbstractItemView::SingleSelection);
    ClientList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next control: it never moves from cell to cell, which would
    // select another client.
    ClientList->setTabKeyNavigation(false);
    ClientList->setAlternatingRowColors(true);
    ClientList->verticalHeader()->hide();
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

    clientBox = new QGroupBox(QStringLiteral("DATI CLIENTI"), this);
    clientBox->setObjectName(QStringLiteral("clientBox"));
    auto* grid = new QGridLayout(clientBox);
    grid->setColumnStretch(1, 1);
    int row = 0;
    auto addRow = [&](const char* label, QWidget* control, QWidget* browse = nullptr) {
        // Messages name the field by the caption the user reads beside it.
        QString field, caption = label ? QString::fromUtf8(label) : QString();
        if (auto* edit = qobject_cast<FieldEdit*>(control)) field = edit->dataField();
        if (auto* combo = qobject_cast<FieldLookupComboBox*>(control)) field = combo->dataField();
        if (auto* check = qobject_cast<FieldCheckBox*>(control)) {
            field = check->dataField();
            caption = check->text();
        }
        clients->setFieldLabel(field, caption);
        if (label) {
            auto* caption = new QLabel(QString::fromUtf8(label), clientBox);
            caption->setObjectName(control->objectName() + QStringLiteral("Label"));
            caption->setBuddy(control);
            grid->addWidget(caption, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        grid->addWidget(control, row, 1);
        if (browse) grid->addWidget(browse, row, 2);
        ++row;
    };
    auto makeEdit = [&](const char* name, const char* field, int chars) {
        auto* edit = new FieldEdit(clientBox);
        edit->setObjectName(QLatin1String(name));
        edit->bind(clients, QLatin1String(field));
        if (chars > 0) edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16);
        return edit;
    };
    nameEdit = makeEdit("nameEdit", "RAGSOC", 0);
    addressEdit = makeEdit("addressEdit", "INDIRIZZO", 0);
    postcodeEdit = makeEdit("postcodeEdit", "CAP", 6);
    cityEdit = makeEdit("cityEdit", "CITTA", 0);
    // Names and addresses are never cut as they arrive: one too long is refused when saved.
    for (FieldEdit* edit : {nameEdit, addressEdit, cityEdit}) edit->setAnyLength(true);
    provinceEdit = makeEdit("provinceEdit", "PROV", 3);
    vatNumberEdit = makeEdit("vatNumberEdit", "PIVA", 12);
    taxCodeEdit = makeEdit("taxCodeEdit", "codice_fiscale", 17);
    taxCodeEdit->setMaxLength(16);
    procedureCombo = new FieldLookupComboBox(clientBox);
    procedureCombo->setObjectName(QStringLiteral("procedureCombo"));
    // The list's entries never widen the window: the field takes the width of the form's column.
    procedureCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    procedureCombo->setMinimumContentsLength(12);
    // Listed by code, each with its converter's description.
    procedureCombo->bind(clients, QStringLiteral("procedura"), app.data.procedureList, ProcedureListModel::CodeRole);
    procedureCombo->setUnlistedText([list = app.data.procedureList](const QVariant& code) { return list->label(code); });
    multipleNumberingCheck = new FieldCheckBox(clientBox);
    multipleNumberingCheck->setObjectName(QStringLiteral("multipleNumberingCheck"));
    multipleNumberingCheck->setText(QStringLiteral("multinumerazione"));
    multipleNumberingCheck->bind(clients, QStringLiteral("MULTINUM"));
    inputEdit = makeEdit("inputEdit", "path_leggo", 0);
    destinationEdit = makeEdit("destinationEdit", "path_scrivo", 0);
    // A path is never cut as it arrives: one too long for the table is refused when saved.
    inputEdit->setAnyLength(true);
    destinationEdit->setAnyLength(true);
    inputBrowseButton = browseButton(clientBox, "inputBrowseButton", QStringLiteral("Scegli il file (o la cartella) da elaborare"));
    destinationBrowseButton = browseButton(clientBox, "destinationBrowseButton", QStringLiteral("Scegli la cartella destinazione"));
    inputDialog = pathDialog(this, "inputDialog", QStringLiteral("Scegli il file da elaborare"));
    destinationDialog = pathDialog(this, "destinationDialog", QStringLiteral("Scegli la cartella destinazione"));
    destinationDialog->setFileMode(QFileDialog::Directory);
    destinationDialog->setOption(QFileDialog::ShowDirsOnly);

    addRow("Ragione sociale", nameEdit);
    addRow("Indirizzo", addressEdit);
    addRow("Cap", postcodeEdit);
    addRow("Citta'", cityEdit);
    addRow("Provincia", provinceEdit);
    addRow("P. iva", vatNumberEdit);
    addRow("Codice fiscale", taxCodeEdit);
    addRow("Procedura", procedureCombo);
    addRow(nullptr, multipleNumberingCheck);
    addRow("File da elaborare", inputEdit, inputBrowseButton);
    addRow("Cartella destinazione", destinationEdit, destinationBrowseButton);
    grid->setRowStretch(row, 1);  // the fields stay at the top of a tall window
    // Tab goes from the search to the list, then down the form, each path followed by its button.
    const QList<QWidget*> tabOrder = {Search, ClientList, nameEdit, addressEdit, postcodeEdit, cityEdit, provinceEdit,
                                      vatNumberEdit, taxCodeEdit, procedureCombo, multipleNumberingCheck, inputEdit,
                                      inputBrowseButton, destinationEdit, destinationBrowseButton};
    for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(listPanel);
    splitter->addWidget(clientBox);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({470, 530});
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    conversionButton = new QPushButton(QStringLiteral("&Quadrigo"), this);
    conversionButton->setObjectName(QStringLiteral("conversionButton"));
    conversionButton->setToolTip(QStringLiteral("Genera i file per Velmo del cliente selezionato"));
    conversionButton->setMinimumSize(120, 34);
    // Pressing it leaves the focus where it is: the VAT number being typed is checked by the
    // button itself, once.
    conversionButton->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(conversionButton);
    layout->addLayout(bottom);
    resize(1040, 500);
    addRecordKeys(this, navigator);
    rememberPlacement(this);

    // A client is saved with its name, its procedure and a valid VAT number.
    clients->setBeforePost([this] { return checkRequiredFields(); });
    // Moving to another client with something typed asks, as closing does.
    clients->setBeforeLeave([this, clients] { return settlePendingChanges(app_, clients, this); });
    // The navigator moves through the clients the list shows.
    clients->setRowFilter([this](int row) { return list_->listRow(row) >= 0; });
    sayTableErrors(app_, clients, this);

    connect(vatNumberEdit, &FieldEdit::exited, this, &ClientsWindow::vatNumberExited);
    connect(navigator, &RecordNavigator::clicked, this, &ClientsWindow::navigatorClicked);
    connect(conversionButton, &QPushButton::clicked, this, &ClientsWindow::openConversion);
    connect(inputBrowseButton, &QToolButton::clicked, this, &ClientsWindow::browseInput);
    connect(destinationBrowseButton, &QToolButton::clicked, this, &ClientsWindow::browseDestination);
    connect(inputDialog, &QFileDialog::fileSelected, this, [clients](const QString& path) {
        if (!path.isEmpty()) clients->setValue(u"path_leggo", path);
    });
    connect(destinationDialog, &QFileDialog::fileSelected, this, [clients](const QString& path) {
        if (!path.isEmpty()) clients->setValue(u"path_scrivo", path);
    });

    connect(Search, &QLineEdit::textChanged, this, &ClientsWindow::applySearch);
    Search->installEventFilter(this);
    ClientList->installEventFilter(this);
    connect(list_, &QAbstractItemModel::modelReset, this, &ClientsWindow::showCurrentInList);
    connect(clients, &DataSource::recordChanged, this, &ClientsWindow::showCurrentInList);
    connect(clients, &DataSource::recordChanged, this, &ClientsWindow::updateFormState);
    connect(clients, &DataSource::stateChanged, this, &ClientsWindow::updateFormState);
    connect(ClientList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, clients](const QModelIndex& current) {
                if (following_ || !current.isValid()) return;
                int target = list_->tableRow(current.row());
                // Staying (the user kept what was typed): the list goes back once the click is over.
                if (target >= 0 && target != clients->row() && !clients->moveTo(target))
                    QTimer::singleShot(0, this, &ClientsWindow::showCurrentInList);
            });
    connect(ClientList, &QTableView::doubleClicked, this, [this, clients](const QModelIndex& index) {
        int target = list_->tableRow(index.row());
        if (target >= 0 && (target == clients->row() || clients->moveTo(target))) openConversion();
    });
    showCurrentInList();
    updateFormState();
}

ClientsWindow::~ClientsWindow() {
    // The clients' data source outlives this window.
    DataSource* clients = app_.data.clients;
    clients->setBeforePost({});
    clients->setBeforeLeave({});
    clients->setRowFilter({});
}

void ClientsWindow::applySearch(const QString& text) {
    DataSource* clients = app_.data.clients;
    // The search may show another client: what is typed is settled first, as for a move.
    if (clients->editing() && !settlePendingChanges(app_, clients, this)) {
        QSignalBlocker quiet(Search);
        Search->setText(list_->search());
        return;
    }
    searching_ = true;
    list_->setSearch(text);
    clients->refilter();
    // The form shows the client selected in the list: the current one when it is listed, else
    // the first one listed, else none.
    if (clients->isOpen() && list_->listRow(clients->row()) < 0) {
        if (list_->rowCount() > 0)
            clients->moveTo(list_->tableRow(0));
        else
            clients->clearRow();
    }
    searching_ = false;
    showCurrentInList();
}

bool ClientsWindow::eventFilter(QObject* watched, QEvent* event) {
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
    // Enter in the list takes the client selected there into the form, from its name.
    if (watched == ClientList && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (clientBox->isEnabled()) nameEdit->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClientsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opened, the window starts from the search.
    if (!event->spontaneous()) Search->setFocus(Qt::OtherFocusReason);
}

void ClientsWindow::updateFormState() {
    DataSource* clients = app_.data.clients;
    // Nothing found by the search: no client is shown, none can be changed or converted.
    bool none = clients->isOpen() && clients->state() == DataSource::State::Browse && clients->row() < 0 &&
                clients->rowCount() > 0;
    clientBox->setEnabled(!none);
    conversionButton->setEnabled(!none);
}

void ClientsWindow::showCurrentInList() {
    DataSource* clients = app_.data.clients;
    int current = list_->listRow(clients->row());
    // A saved client the search leaves out (just saved, or chosen elsewhere): the search gives way.
    if (current < 0 && clients->row() >= 0 && !searching_ && !list_->search().isEmpty()) {
        Search->clear();
        return;
    }
    following_ = true;
    if (current >= 0) {
        ClientList->selectionModel()->setCurrentIndex(list_->index(current, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ClientList->scrollTo(list_->index(current, 0));
    } else {
        ClientList->selectionModel()->clearSelection();
        ClientList->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    following_ = false;
    updateCount();
}

void ClientsWindow::updateCount() {
    int shown = list_->rowCount(), total = list_->total();
    int current = list_->listRow(app_.data.clients->row());
    QString text = QStringLiteral("%1 di %2").arg(current >= 0 ? QString::number(current + 1) : QStringLiteral("-")).arg(shown);
    if (shown != total) text += QStringLiteral(" (clienti in tutto: %1)").arg(total);
    ListCount->setText(text);
}

bool ClientsWindow::checkRequiredFields() {
    DataSource* clients = app_.data.clients;
    if (clients->text(u"RAGSOC").trimmed().isEmpty()) {
        app_.presenter.showMessage(this, QStringLiteral("Indicare la ragione sociale del cliente."), QMessageBox::Warning);
        nameEdit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!clients->value(u"PROCEDURA").isValid()) {
        app_.presenter.showMessage(this, QStringLiteral("Scegliere la procedura del cliente."), QMessageBox::Warning);
        procedureCombo->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!checkVatNumber(app_, vatNumberEdit)) return false;
    // A number another client has is kept only when the user says so (one firm may be two
    // clients, one per program); asked when the number is typed, not at every later save.
    if (clients->isChanged(u"PIVA")) {
        QString vat = clients->text(u"PIVA").trimmed();
        const TableModel& table = clients->model();
        int column = table.column(u"PIVA"), name = table.column(u"RAGSOC");
        for (int r = 0; r < table.rowCount(); ++r) {
            if (r == clients->row() || table.data(table.index(r, column), Qt::EditRole).toString().trimmed() != vat) continue;
            QString other = table.data(table.index(r, name), Qt::EditRole).toString().trimmed();
            if (!app_.presenter.confirm(this, QStringLiteral("La partita IVA %1 è già del cliente \"%2\".\nSalvarla anche per "
                                                             "questo cliente?")
                                                  .arg(vat, other))) {
                vatNumberEdit->setFocus(Qt::OtherFocusReason);
                return false;
            }
            break;
        }
    }
    return true;
}

bool ClientsWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && isFormActivation(this))
        QTimer::singleShot(0, this, &ClientsWindow::rereadTables);
    return QWidget::event(event);
}

void ClientsWindow::rereadTables() {
    FirmData& data = app_.data;
    // The tables are read again as the other windows left them, unless the user is changing
    // a row: what is typed stays pending until the user saves or drops it.
    if (data.firm->isOpen() && !data.firm->editing()) {
        data.firm->last();
        data.firm->first();
    }
    // The selected client stays selected.
    if (data.clients->isOpen() && !data.clients->editing()) data.clients->refresh();
    if (!data.procedures->isOpen() && data.tables().is_open())
        data.procedures->open(data.tables().procedures());
}

void ClientsWindow::closeEvent(QCloseEvent* event) {
    if (settlePendingChanges(app_, app_.data.clients, this))
        event->accept();
    else
        event->ignore();
}

void ClientsWindow::vatNumberExited() { checkVatNumber(app_, vatNumberEdit); }

void ClientsWindow::navigatorClicked(RecordNavigator::Button button) {
    DataSource* clients = app_.data.clients;
    // A new client starts from its name.
    if (button == RecordNavigator::Insert && clients->state() == DataSource::State::Insert) {
        nameEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (clients->row() < 0 && clients->state() == DataSource::State::Browse) return;  // no client shown
    if (!isNewEmptyRow(*clients, vatNumberEdit)) checkVatNumber(app_, vatNumberEdit);
}

void ClientsWindow::openConversion() {
    // The conversion never starts from a VAT number that is not valid, typed or stored.
    if (!checkVatNumber(app_, vatNumberEdit)) return;
    // Nor for a client whose procedure code has no converter: no other converter stands in.
    DataSource* clients = app_.data.clients;
    QString refusal = app_.data.procedureList->refusal(clients->text(u"RAGSOC").trimmed(), clients->value(u"PROCEDURA"));
    if (!refusal.isEmpty()) {
        app_.presenter.messageBox(this, refusal, QMessageBox::Warning);
        procedureCombo->setFocus(Qt::OtherFocusReason);
        return;
    }
    showForm(&conversionWindow_);
}

void ClientsWindow::browseInput() {
    askForInput(inputDialog, procedureByCode(conversionWindow_.procedureCode()), inputEdit->text(), inputBrowseButton);
}

void ClientsWindow::browseDestination() {
    askForFolder(destinationDialog, destinationEdit->text());
}

}  // namespace quadrigo::app
