#include "app/data_controls.hpp"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QTimer>

#include "app/text.hpp"

namespace quadrigo::app {

// --- FieldEdit ---

FieldEdit::FieldEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (source_) source_->setValue(field_, text);
        enteredRow_ = shownRow();  // typed in: the value of the row shown now is the one left
        setProblem({});
        checkWidth();
    });
}

bool FieldEdit::setProblem(const QString& problem) {
    int row = source_ ? source_->row() : -1;
    bool fresh = problem != problem_ || text() != problemValue_ || row != problemRow_;
    if (!fresh) return false;
    problem_ = problem;
    problemValue_ = text();
    problemRow_ = row;
    QPalette look;  // the window's
    if (!problem_.isEmpty()) look.setColor(QPalette::Base, QColor(255, 222, 222));
    setPalette(problem_.isEmpty() ? QPalette() : look);
    setToolTip(problem_);
    return !problem_.isEmpty();
}

void FieldEdit::checkWidth() {
    if (!anyLength_ || !source_ || !source_->isOpen()) return;
    int width = source_->model().textWidth(source_->model().column(field_));
    if (width > 0 && toBytes(text()).size() > static_cast<std::size_t>(width))
        setProblem(QStringLiteral("Troppo lungo: il campo \"%1\" contiene al massimo %2 caratteri.")
                       .arg(source_->fieldLabel(field_))
                       .arg(width));
}

void FieldEdit::bind(DataSource* source, const QString& field) {
    source_ = source;
    field_ = field;
    connect(source, &DataSource::recordChanged, this, &FieldEdit::showValue);
    showValue();
}

void FieldEdit::showValue() {
    bool open = source_ && source_->isOpen();
    setReadOnly(!open);
    if (open) {
        int width = anyLength_ ? -1 : source_->model().textWidth(source_->model().column(field_));
        setMaxLength(width > 0 ? width : 32767);
    }
    QString value = open ? source_->text(field_) : QString();
    if (text() != value) setText(value);
    // A mark is about a value of a row: another one shown takes it away.
    if (!problem_.isEmpty() && (text() != problemValue_ || (source_ && source_->row() != problemRow_))) setProblem({});
    if (problem_.isEmpty()) checkWidth();
}

int FieldEdit::shownRow() const {
    if (!source_ || !source_->isOpen() || source_->state() == DataSource::State::Insert) return -1;
    return source_->row();
}

void FieldEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    enteredRow_ = shownRow();
}

void FieldEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window or a dialog taking the focus is not leaving the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    // Nor is the cursor sent elsewhere by another row shown meanwhile (a new row started from
    // the keyboard takes it to its first field): the value left is not one typed or met here.
    if (shownRow() != enteredRow_) return;
    QTimer::singleShot(0, this, &FieldEdit::exited);
}

// --- FieldCheckBox ---

FieldCheckBox::FieldCheckBox(QWidget* parent) : QCheckBox(parent) {
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        if (source_) source_->setValue(field_, checked);
    });
}

void FieldCheckBox::bind(DataSource* source, const QString& field) {
    source_ = source;
    field_ = field;
    connect(source, &DataSource::recordChanged, this, &FieldCheckBox::showValue);
    showValue();
}

void FieldCheckBox::showValue() {
    bool open = source_ && source_->isOpen();
    setEnabled(open);
    setChecked(open && source_->value(field_).toBool());
}

// --- FieldLookupComboBox ---

FieldLookupComboBox::FieldLookupComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    // A row without a code shows this, never the first entry of the list.
    setPlaceholderText(QStringLiteral("(nessuna procedura)"));
    connect(this, &QComboBox::activated, this, &FieldLookupComboBox::choose);
}

void FieldLookupComboBox::bind(DataSource* source, const QString& field, QAbstractItemModel* list, int keyRole) {
    source_ = source;
    list_ = list;
    field_ = field;
    keyRole_ = keyRole;
    setModel(list);
    connect(source, &DataSource::recordChanged, this, &FieldLookupComboBox::showValue);
    connect(list, &QAbstractItemModel::modelReset, this, &FieldLookupComboBox::showValue);
    showValue();
}

void FieldLookupComboBox::showValue() {
    bool open = source_ && source_->isOpen() && list_;
    setEnabled(open);
    int shown = -1;
    QVariant key = open ? source_->value(field_) : QVariant();
    if (key.isValid()) {
        for (int r = 0; r < list_->rowCount() && shown < 0; ++r)
            if (list_->index(r, 0).data(keyRole_).toLongLong() == key.toLongLong()) shown = r;
    }
    // A value no row has is said as such, never shown as another row or as none.
    // (Never an empty text: the list would then show its first row.)
    QString unlisted = unlistedText_ && key.isValid() ? unlistedText_(key) : QString();
    setPlaceholderText(unlisted.isEmpty() ? QStringLiteral("(nessuna procedura)") : unlisted);
    if (currentIndex() != shown) setCurrentIndex(shown);
}

void FieldLookupComboBox::choose(int index) {
    if (!source_ || !list_ || index < 0) return;
    QModelIndex row = list_->index(index, 0);
    // A row that cannot be chosen (reached from the keyboard, say) leaves the value as it was.
    if (!(list_->flags(row) & Qt::ItemIsEnabled)) {
        showValue();
        return;
    }
    source_->setValue(field_, row.data(keyRole_));
}

// --- RecordNavigator ---

namespace {

struct ButtonLook {
    const char* glyph;
    const char* name;
    const char* hint;
};

// The glyphs of the usual record navigator; the hints are its Italian ones.
constexpr ButtonLook kLooks[RecordNavigator::kButtonCount] = {
    {"|\u25C0", "First", "Primo"},        {"\u25C0", "Prior", "Precedente (PgSu)"},
    {"\u25B6", "Next", "Successivo (PgGiù)"},     {"\u25B6|", "Last", "Ultimo"},
    {"+", "Insert", "Inserimento"},       {"\u2212", "Delete", "Elimina"},
    {"\u25B2", "Edit", "Modifica"},       {"\u2714", "Post", "Salva (Ctrl+S)"},
    {"\u2716", "Cancel", "Annulla (Esc)"},      {"\u21BB", "Refresh", "Aggiorna"},
};

}  // namespace

RecordNavigator::RecordNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("nb") + QLatin1String(kLooks[i].name));
        b->setText(QString::fromUtf8(kLooks[i].glyph));
        b->setToolTip(QString::fromUtf8(kLooks[i].hint));
        b->setFocusPolicy(Qt::NoFocus);  // the focus stays in the field being typed
        b->setMinimumSize(30, 26);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(b, &QToolButton::clicked, this, [this, i] { press(static_cast<Button>(i)); });
        layout->addWidget(b);
        buttons_[static_cast<std::size_t>(i)] = b;
    }
    updateButtons();
}

void RecordNavigator::bind(DataSource* source) {
    source_ = source;
    connect(source, &DataSource::recordChanged, this, &RecordNavigator::updateButtons);
    connect(source, &DataSource::stateChanged, this, &RecordNavigator::updateButtons);
    updateButtons();
}

void RecordNavigator::setVisibleButtons(const QList<Button>& visible) {
    for (int i = 0; i < kButtonCount; ++i) buttons_[static_cast<std::size_t>(i)]->setVisible(visible.contains(Button(i)));
}

void RecordNavigator::setHints(const QMap<Button, QString>& hints) {
    for (auto it = hints.cbegin(); it != hints.cend(); ++it) button(it.key())->setToolTip(it.value());
}

void RecordNavigator::press(Button b) {
    act(b);
    emit clicked(b);
}

void RecordNavigator::act(Button b) {
    if (!source_ || !source_->isOpen()) return;
    switch (b) {
    case First: source_->first(); break;
    case Prior: source_->prior(); break;
    case Next: source_->next(); break;
    case Last: source_->last(); break;
    case Insert: source_->insert(); break;
    case Delete:
        if (source_->rowCount() > 0 && (!confirmDelete_ || confirmDelete_())) source_->remove();
        break;
    case Edit: source_->edit(); break;
    case Post: source_->post(); break;
    case Cancel: source_->cancel(); break;
    case Refresh: source_->refresh(); break;
    }
}

void RecordNavigator::updateButtons() {
    bool open = source_ && source_->isOpen();
    bool editing = open && source_->editing();
    // No current row although there are rows (none is shown): a move shows one, and there is
    // nothing to change or delete.
    bool none = open && source_->row() < 0 && source_->state() != DataSource::State::Insert && source_->rowCount() > 0;
    auto enable = [this](Button b, bool on) { button(b)->setEnabled(on); };
    enable(First, open && (!source_->bof() || (none && !source_->eof())));
    enable(Prior, open && !source_->bof());
    enable(Next, open && !source_->eof());
    enable(Last, open && !source_->eof());
    enable(Insert, open);
    enable(Delete, open && source_->rowCount() > 0 && !none);
    enable(Edit, open && !editing && !none);
    enable(Post, editing);
    enable(Cancel, editing);
    enable(Refresh, open);
}

}  // namespace quadrigo::app
