#include "app/form3.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/activation.hpp"
#include "app/form1.hpp"
#include "app/form2.hpp"
#include "app/mdanea.hpp"
#include "app/message_presenter.hpp"

namespace quadrigo::app {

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
    DBNavigator1->setConfirmDelete(
        [this] { return app_.presenter.confirm(this, QStringLiteral("Eliminare il cliente?")); });
    layout->addWidget(DBNavigator1);

    GroupBox1 = new QGroupBox(QStringLiteral("DATI CLIENTI"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(GroupBox1);
    grid->setColumnStretch(1, 1);
    int row = 0;
    int labelNumber = 0;
    auto addRow = [&](const char* label, QWidget* control) {
        QLabel* caption = nullptr;
        if (label) {
            caption = new QLabel(QString::fromUtf8(label), GroupBox1);
            caption->setObjectName(QStringLiteral("Label%1").arg(++labelNumber));
            caption->setBuddy(control);
            grid->addWidget(caption, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        grid->addWidget(control, row++, 1);
    };
    auto makeEdit = [&](const char* name, const char* field, int chars) {
        auto* edit = new DBEdit(GroupBox1);
        edit->setObjectName(QLatin1String(name));
        edit->bind(clients, QLatin1String(field));
        if (chars > 0) {
            edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16);
        }
        return edit;
    };
    DBEdit8 = makeEdit("DBEdit8", "RAGSOC", 0);
    DBEdit9 = makeEdit("DBEdit9", "INDIRIZZO", 0);
    DBEdit10 = makeEdit("DBEdit10", "CAP", 6);
    DBEdit11 = makeEdit("DBEdit11", "CITTA", 0);
    DBEdit12 = makeEdit("DBEdit12", "PROV", 3);
    DBEdit13 = makeEdit("DBEdit13", "PIVA", 12);
    DBEdit14 = makeEdit("DBEdit14", "codice_fiscale", 17);
    DBEdit14->setMaxLength(16);
    DBLookupComboBox1 = new DBLookupComboBox(GroupBox1);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->bind(clients, QStringLiteral("procedura"), form1->dbfSource2, QStringLiteral("codice"),
                            QStringLiteral("descrizione"));
    DBCheckBox1 = new DBCheckBox(GroupBox1);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setText(QStringLiteral("multinumerazione"));
    DBCheckBox1->bind(clients, QStringLiteral("MULTINUM"));
    DBEdit2 = makeEdit("DBEdit2", "path_leggo", 0);
    DBEdit3 = makeEdit("DBEdit3", "path_scrivo", 0);

    addRow("Ragione sociale", DBEdit8);
    addRow("Indirizzo", DBEdit9);
    addRow("Cap", DBEdit10);
    addRow("Citta'", DBEdit11);
    addRow("Provincia", DBEdit12);
    addRow("P. iva", DBEdit13);
    addRow("Codice fiscale", DBEdit14);
    addRow("Procedura", DBLookupComboBox1);
    addRow(nullptr, DBCheckBox1);
    addRow("File da elaborare", DBEdit2);
    addRow("Cartella destinazione", DBEdit3);
    layout->addWidget(GroupBox1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    Button3 = new QPushButton(QStringLiteral("Quadrigo"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setToolTip(QStringLiteral("Genera i file per Velmo del cliente selezionato"));
    Button3->setMinimumSize(120, 34);
    bottom->addWidget(Button3);
    layout->addLayout(bottom);
    resize(620, sizeHint().height());

    connect(DBEdit13, &DBEdit::exited, this, &TForm3::DBEdit13Exit);
    connect(DBNavigator1, &DBNavigator::clicked, this, &TForm3::DBNavigator1Click);
    connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
}

bool TForm3::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && isFormActivation(this))
        QTimer::singleShot(0, this, &TForm3::FormActivate);
    return QWidget::event(event);
}

void TForm3::FormActivate() {
    TForm1* form1 = app_.forms.Form1;
    if (form1->dbfsource->isOpen()) {
        form1->dbfsource->last();
        form1->dbfsource->first();
    }
    // The clients table is read again from its file; what was being typed is saved first and
    // the selected client stays selected.
    if (form1->dbfsource1->isOpen()) form1->dbfsource1->refresh();
    if (!form1->dbfSource2->isOpen() && form1->localTables().is_open())
        form1->dbfSource2->open(form1->localTables().procedures());
}

void TForm3::DBEdit13Exit() { checkVatNumber(app_, DBEdit13); }

void TForm3::DBNavigator1Click(DBNavigator::Button) {
    if (!isNewEmptyRow(*app_.forms.Form1->dbfsource1, DBEdit13)) checkVatNumber(app_, DBEdit13);
}

void TForm3::Button3Click() { showForm(app_.forms.MDANEA); }

}  // namespace quadrigo::app
