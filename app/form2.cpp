/*
 * Builds the firm data window and the helpers it shares with the clients window: a VAT check on an
 * edit, the question about typed changes, record shortcut keys and Esc to cancel. TForm2 binds a
 * navigator and seven edits to the firm data source held by Form1. It also sets a before-leave
 * hook on that source, so moving or rereading with typed changes first asks whether to save them.
 * The destructor removes that hook. The VAT number is checked when its edit is left and after
 * every navigator click, except on a new row whose VAT edit is still empty.
 */
#include "app/form2.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QFormLayout>
#include <QShortcut>
#include <QToolButton>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/activation.hpp"
#include "app/form1.hpp"
#include "app/message_presenter.hpp"
#include "app/text.hpp"
#include "app/window_placement.hpp"
#include "core/vat.hpp"

namespace quadrigo::app {

// An empty problem string from the core check means the number is valid, and the edit's problem is
// cleared. Otherwise the warning pops up only when setProblem returns true, and the focus goes
// back to the edit. The false result lets callers stop a save, a move or a conversion.
bool checkVatNumber(AppContext& app, DBEdit* edit) {
    std::string problem = quadrigo::checkVatNumber(toBytes(edit->text()));
    if (problem.empty()) {
        edit->setProblem({});
        return true;
    }
    QString text = messageText(problem);
    if (edit->setProblem(text)) app.presenter.showMessage(edit->window(), text, QMessageBox::Warning);
    edit->setFocus(Qt::OtherFocusReason);
    return false;
}

const QString kRunningNotice =
    QStringLiteral("Elaborazione in corso: attendere la fine della conversione oppure premere \"Interrompi\".");

// Returns true when nothing is being edited, after No drops the changes, or after Yes when post
// succeeds. Returns false on Cancel or on a failed post, which callers treat as staying where they
// are. A hidden window is shown first so the question appears over the data it is about.
bool settlePendingChanges(AppContext& app, DataSource* source, QWidget* window) {
    if (!source || !source->editing()) return true;
    if (window && window->isHidden()) showForm(window);
    switch (app.presenter.ask(window, QStringLiteral("Salvare le modifiche?"))) {
    case MessagePresenter::Answer::Yes: return source->post();
    case MessagePresenter::Answer::No: source->cancel(); return true;
    case MessagePresenter::Answer::Cancel: return false;
    }
    // An answer matching none of the three cases keeps the changes pending, as Cancel does.
    return false;
}

namespace {

// Shortcuts go only to buttons the window shows and enables. For example, Insert does nothing on
// the firm window, whose visible buttons are Edit, Post, Cancel and Refresh.
void pressIfShown(DBNavigator* navigator, DBNavigator::Button button) {
    QToolButton* b = navigator->button(button);
    if (!b->isHidden() && b->isEnabled()) navigator->press(button);
}

// Esc drops what was typed when no control of the window took it: an open list (a combo box's,
// a completer's) closes with it, and nothing more.
class CancelOnEscape : public QObject {
public:
    CancelOnEscape(QWidget* window, DBNavigator* navigator) : QObject(window), navigator_(navigator) {}

    // Only a plain Esc is taken; Esc with a modifier and every other key pass on. Esc is consumed
    // even when Cancel cannot be pressed, so it never goes further.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        pressIfShown(navigator_, DBNavigator::Cancel);
        return true;
    }

private:
    DBNavigator* navigator_;
};

}  // namespace

// The shortcuts belong to the window, and each connection uses the navigator as its context.
// Ctrl+S (Save) maps to Post, PageUp and PageDown to Prior and Next, and both New and the Insert
// key to Insert.
void addRecordKeys(QWidget* window, DBNavigator* navigator) {
    auto key = [&](QKeySequence sequence, DBNavigator::Button button) {
        auto* shortcut = new QShortcut(sequence, window);
        QObject::connect(shortcut, &QShortcut::activated, navigator, [navigator, button] { pressIfShown(navigator, button); });
    };
    key(QKeySequence::Save, DBNavigator::Post);
    key(QKeySequence(Qt::Key_PageUp), DBNavigator::Prior);
    key(QKeySequence(Qt::Key_PageDown), DBNavigator::Next);
    key(QKeySequence::New, DBNavigator::Insert);
    key(QKeySequence(Qt::Key_Insert), DBNavigator::Insert);
    // The key reaches the window only when the control with the focus left it alone.
    window->installEventFilter(new CancelOnEscape(window, navigator));
}

// True for a row being inserted while the VAT edit is still empty. In that case the navigator
// handlers skip the VAT check, so a fresh blank record does not warn.
bool isNewEmptyRow(const DataSource& source, const QLineEdit* vat) {
    return source.state() == DataSource::State::Insert && vat->text().isEmpty();
}

// Binds to Form1's firm source, so Form1 and its data sources must exist before this window is
// built.
TForm2::TForm2(AppContext& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("DATI STUDIO "));
    registerForm(this);
    DataSource* source = app.forms.Form1->dbfsource;

    auto* layout = new QVBoxLayout(this);
    DBNavigator2 = new DBNavigator(this);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    DBNavigator2->bind(source);
    DBNavigator2->setVisibleButtons({DBNavigator::Edit, DBNavigator::Post, DBNavigator::Cancel, DBNavigator::Refresh});
    DBNavigator2->setHints({{DBNavigator::Refresh, QStringLiteral("Aggiorna")},
                            {DBNavigator::Insert, QStringLiteral("Inserimento")},
                            {DBNavigator::Edit, QStringLiteral("Modifica")},
                            {DBNavigator::Post, QStringLiteral("Salva (Ctrl+S)")}});
    // Room for the four visible buttons at 44 pixels each.
    DBNavigator2->setMaximumWidth(4 * 44);
    layout->addWidget(DBNavigator2);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* form = new QFormLayout(GroupBox1);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    struct Row {
        DBEdit** edit;
        const char* name;
        const char* label;
        const char* field;
        int width;  // in characters, for the edit's size
        bool freeText;  // a name or an address: never cut as it arrives, refused when too long
    };
    // One row per firm field: the pointer receives the edit, and the field names the column of the
    // firm table. Captions are named Label1 to Label7 in this order.
    const Row rows[] = {
        {&DBEdit1, "DBEdit1", "Ragione sociale", "RAGSOC", 30, true},
        {&DBEdit2, "DBEdit2", "Indirizzo", "INDIRIZZO", 40, true},
        {&DBEdit3, "DBEdit3", "Cap", "CAP", 6, false},
        {&DBEdit4, "DBEdit4", "Citta'", "CITTA", 30, true},
        {&DBEdit5, "DBEdit5", "Provincia", "PROV", 3, false},
        {&DBEdit6, "DBEdit6", "P. iva", "PIVA", 12, false},
        {&DBEdit7, "DBEdit7", "Codice fiscale", "codice_fiscale", 17, false},
    };
    int number = 0;
    for (const Row& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.label), GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(++number));
        auto* edit = new DBEdit(GroupBox1);
        edit->setObjectName(QLatin1String(row.name));
        edit->bind(source, QLatin1String(row.field));
        edit->setAnyLength(row.freeText);
        // The edit is as wide as row.width letters 'N', scaled by 4/5, plus 16 pixels. For
        // example, with 'N' 10 pixels wide, the 30-character name gets 300 * 4 / 5 + 16 = 256
        // pixels.
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(row.width, QLatin1Char('N'))) * 4 / 5 + 16);
        label->setBuddy(edit);
        form->addRow(label, edit);
        *row.edit = edit;
    }
    layout->addWidget(GroupBox1);
    layout->addStretch();

    addRecordKeys(this, DBNavigator2);
    rememberPlacement(this);
    // Reading the row again with something typed asks, as closing does.
    source->setBeforeLeave([this, source] { return settlePendingChanges(app_, source, this); });

    connect(DBEdit6, &DBEdit::exited, this, &TForm2::DBEdit6Exit);
    connect(DBNavigator2, &DBNavigator::clicked, this, &TForm2::DBNavigator2Click);
}

TForm2::~TForm2() {
    // The firm's data source outlives this window.
    if (app_.forms.Form1) app_.forms.Form1->dbfsource->setBeforeLeave({});
}

// The window stays open when the user answers Cancel or the save fails.
void TForm2::closeEvent(QCloseEvent* event) {
    if (settlePendingChanges(app_, app_.forms.Form1->dbfsource, this))
        event->accept();
    else
        event->ignore();
}

void TForm2::DBEdit6Exit() { checkVatNumber(app_, DBEdit6); }

// Any click, whether Post, Edit, Cancel or Refresh, checks the VAT number again, except on a new
// empty row.
void TForm2::DBNavigator2Click(DBNavigator::Button) {
    if (!isNewEmptyRow(*app_.forms.Form1->dbfsource, DBEdit6)) checkVatNumber(app_, DBEdit6);
}

}  // namespace quadrigo::app
