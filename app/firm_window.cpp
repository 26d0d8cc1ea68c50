/*
 * Gives the data-bound windows their shared behaviour and builds the firm data window on top of
 * it. Free functions check the VAT number in an edit and ask about unsaved edits before a row is
 * left or a window closes. Others send a data source's errors to the right window and add keyboard
 * shortcuts that press navigator buttons only when those are shown and enabled. FirmWindow binds
 * seven FieldEdits to the shared firm data source from one row table and installs those keys and
 * error routes. It checks the VAT number when its field is left and after each navigator click,
 * and registers a before-leave callback on the source that its destructor removes.
 */
#include "app/firm_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFormLayout>
#include <QShortcut>
#include <QToolButton>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/activation.hpp"
#include "app/desktop_window.hpp"
#include "app/message_presenter.hpp"
#include "app/text.hpp"
#include "app/window_placement.hpp"
#include "core/vat.hpp"

namespace quadrigo::app {

bool checkVatNumber(AppContext& app, FieldEdit* edit) {
    // The core check returns an empty string for a valid number and the problem text otherwise.
    std::string problem = quadrigo::checkVatNumber(toBytes(edit->text()));
    if (problem.empty()) {
        edit->setProblem({});
        return true;
    }
    QString text = messageText(problem);
    // The message box appears only when setProblem returns true, while the focus goes back into
    // the edit on every failed check.
    if (edit->setProblem(text)) app.presenter.showMessage(edit->window(), text, QMessageBox::Warning);
    edit->setFocus(Qt::OtherFocusReason);
    return false;
}

const QString kRunningNotice =
    QStringLiteral("Elaborazione in corso: attendere la fine della conversione oppure premere \"Interrompi\".");

// When nothing is pending (a null source, or one not editing), the window may close with no
// question. A hidden window is shown first, so the question comes over something visible.
bool settlePendingChanges(AppContext& app, DataSource* source, QWidget* window) {
    if (!source || !source->editing()) return true;
    if (window && window->isHidden()) showForm(window);
    switch (app.presenter.ask(window, QStringLiteral("Salvare le modifiche?"))) {
    // Sì returns post()'s own result: a save the source refuses keeps the edits and the window
    // open.
    case MessagePresenter::Answer::Yes: return source->post();
    case MessagePresenter::Answer::No: source->cancel(); return true;
    case MessagePresenter::Answer::Cancel: return false;
    }
    // Reached only for an answer outside the three cases; it keeps the window open.
    return false;
}

void sayTableErrors(AppContext& app, DataSource* source, QWidget* form) {
    // The window is chosen when each message arrives, not when connecting. An active, visible
    // program window other than the form wins, unless it is the desktop; otherwise the message
    // goes over the form.
    auto over = [form]() -> QWidget* {
        QWidget* active = QApplication::activeWindow();
        if (active && active != form && active->isVisible() && !qobject_cast<DesktopWindow*>(active)) return active;
        return form;
    };
    // The form is the connection context, so these connections end when the form is destroyed. app
    // is captured by reference and must outlive the form.
    QObject::connect(source, &DataSource::tableError, form, [&app, over](const QString& text) {
        app.presenter.messageBox(over(), text, QMessageBox::Critical);
    });
    // Refused values come as warnings through showMessage; table errors come as critical message
    // boxes.
    QObject::connect(source, &DataSource::refused, form, [&app, over](const QString& text) {
        app.presenter.showMessage(over(), text, QMessageBox::Warning);
    });
}

namespace {

// Shortcuts go through here, so they follow the navigator's visible buttons. In the firm window,
// where Insert, Prior and Next are hidden, Ins, Ctrl+N, PgUp and PgDn do nothing.
void pressIfShown(RecordNavigator* navigator, RecordNavigator::Button button) {
    QToolButton* b = navigator->button(button);
    if (!b->isHidden() && b->isEnabled()) navigator->press(button);
}

// Esc drops what was typed when no control of the window took it: an open list (a combo box's,
// a completer's) closes with it, and nothing more.
class CancelOnEscape : public QObject {
public:
    // The filter's parent is the window, so it is deleted with it.
    CancelOnEscape(QWidget* window, RecordNavigator* navigator) : QObject(window), navigator_(navigator) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Esc counts; Shift+Esc or Ctrl+Esc pass through untouched.
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        pressIfShown(navigator_, RecordNavigator::Cancel);
        // The key is consumed even when Cancel is hidden or disabled, so the window itself never
        // handles a bare Esc that reaches it.
        return true;
    }

private:
    RecordNavigator* navigator_;
};

}  // namespace

void addRecordKeys(QWidget* window, RecordNavigator* navigator) {
    // Each shortcut's parent is the window, and the connection's context is the navigator, so it
    // ends when the navigator is destroyed.
    auto key = [&](QKeySequence sequence, RecordNavigator::Button button) {
        auto* shortcut = new QShortcut(sequence, window);
        QObject::connect(shortcut, &QShortcut::activated, navigator, [navigator, button] { pressIfShown(navigator, button); });
    };
    key(QKeySequence::Save, RecordNavigator::Post);
    key(QKeySequence(Qt::Key_PageUp), RecordNavigator::Prior);
    key(QKeySequence(Qt::Key_PageDown), RecordNavigator::Next);
    // Two keys lead to Insert: the platform's New sequence and the Ins key.
    key(QKeySequence::New, RecordNavigator::Insert);
    key(QKeySequence(Qt::Key_Insert), RecordNavigator::Insert);
    // The key reaches the window only when the control with the focus left it alone.
    window->installEventFilter(new CancelOnEscape(window, navigator));
}

bool isNewEmptyRow(const DataSource& source, const QLineEdit* vat) {
    // Only an inserted row still empty in the VAT field counts; an existing row whose VAT number
    // was erased is still checked.
    return source.state() == DataSource::State::Insert && vat->text().isEmpty();
}

FirmWindow::FirmWindow(AppContext& app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("firmWindow"));
    setWindowTitle(QStringLiteral("DATI STUDIO "));
    registerForm(this);
    DataSource* source = app.data.firm;

    auto* layout = new QVBoxLayout(this);
    navigator = new RecordNavigator(this);
    navigator->setObjectName(QStringLiteral("navigator"));
    navigator->bind(source);
    // Only Edit, Post, Cancel and Refresh are shown, so no row can be moved to or inserted from
    // this window. The Insert hint is set, but its button stays hidden.
    navigator->setVisibleButtons({RecordNavigator::Edit, RecordNavigator::Post, RecordNavigator::Cancel, RecordNavigator::Refresh});
    navigator->setHints({{RecordNavigator::Refresh, QStringLiteral("Aggiorna")},
                            {RecordNavigator::Insert, QStringLiteral("Inserimento")},
                            {RecordNavigator::Edit, QStringLiteral("Modifica")},
                            {RecordNavigator::Post, QStringLiteral("Salva (Ctrl+S)")}});
    // 176 px, the room for four buttons of 44 px each.
    navigator->setMaximumWidth(4 * 44);
    layout->addWidget(navigator);

    fieldsBox = new QGroupBox(this);
    fieldsBox->setObjectName(QStringLiteral("fieldsBox"));
    auto* form = new QFormLayout(fieldsBox);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    struct Row {
        FieldEdit** edit;
        const char* name;
        const char* label;
        const char* field;
        int width;  // in characters, for the edit's size
        bool freeText;  // a name or an address: never cut as it arrives, refused when too long
    };
    const Row rows[] = {
        {&nameEdit, "nameEdit", "Ragione sociale", "RAGSOC", 30, true},
        {&addressEdit, "addressEdit", "Indirizzo", "INDIRIZZO", 40, true},
        {&postcodeEdit, "postcodeEdit", "Cap", "CAP", 6, false},
        {&cityEdit, "cityEdit", "Citta'", "CITTA", 30, true},
        {&provinceEdit, "provinceEdit", "Provincia", "PROV", 3, false},
        {&vatNumberEdit, "vatNumberEdit", "P. iva", "PIVA", 12, false},
        {&taxCodeEdit, "taxCodeEdit", "Codice fiscale", "codice_fiscale", 17, false},
    };
    for (const Row& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.label), fieldsBox);
        label->setObjectName(QLatin1String(row.name) + QStringLiteral("Label"));
        auto* edit = new FieldEdit(fieldsBox);
        edit->setObjectName(QLatin1String(row.name));
        edit->bind(source, QLatin1String(row.field));
        // The visible label text is registered with the source under the field's column name.
        source->setFieldLabel(QLatin1String(row.field), label->text());
        edit->setAnyLength(row.freeText);
        // The width comes from a string of 'N' as long as the character count, taken at four
        // fifths, plus 16. If 'N' is 10 px wide, the 30-character name edit is 300 * 4 / 5 + 16 =
        // 256 px.
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(row.width, QLatin1Char('N'))) * 4 / 5 + 16);
        label->setBuddy(edit);
        form->addRow(label, edit);
        *row.edit = edit;
    }
    layout->addWidget(fieldsBox);
    layout->addStretch();

    addRecordKeys(this, navigator);
    rememberPlacement(this);
    // Reading the row again with something typed asks, as closing does.
    source->setBeforeLeave([this, source] { return settlePendingChanges(app_, source, this); });
    sayTableErrors(app_, source, this);

    // The VAT check runs when the field is left and after any navigator button.
    connect(vatNumberEdit, &FieldEdit::exited, this, &FirmWindow::vatNumberExited);
    connect(navigator, &RecordNavigator::clicked, this, &FirmWindow::navigatorClicked);
}

// The before-leave callback captures this, so it is cleared before the window goes away.
FirmWindow::~FirmWindow() {
    // The firm's data source outlives this window.
    app_.data.firm->setBeforeLeave({});
}

void FirmWindow::closeEvent(QCloseEvent* event) {
    // Only the firm source is settled here; Annulla keeps the window open.
    if (settlePendingChanges(app_, app_.data.firm, this))
        event->accept();
    else
        event->ignore();
}

void FirmWindow::vatNumberExited() { checkVatNumber(app_, vatNumberEdit); }

void FirmWindow::navigatorClicked(RecordNavigator::Button) {
    // Whichever button was pressed, the check runs. A row just inserted with no VAT number yet is
    // skipped, so pressing Insert does not complain at once.
    if (!isNewEmptyRow(*app_.data.firm, vatNumberEdit)) checkVatNumber(app_, vatNumberEdit);
}

}  // namespace quadrigo::app
