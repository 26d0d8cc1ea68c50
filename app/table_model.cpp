/*
 * Presents a tables::Table owned by the caller as a Qt table model. The table's fields are its
 * columns, in order, and its rows are the model's rows. Every read and write goes through the
 * field's name, and its type letter picks logical, whole-number or text access. Row changes, saves
 * and reloads are wrapped in Qt's begin/end notifications. Each reset is closed even when the
 * table throws, so views never stay mid-reset.
 */
#include "app/table_model.hpp"

#include <QCursor>
#include <QGuiApplication>

#include "app/text.hpp"

namespace quadrigo::app {
namespace {

bool isWholeNumber(const tables::Field& f) {
    // Fields N and F with decimals are not whole numbers, so they read and write as text, for
    // example "12.50".
    return f.type == 'I' || f.type == '+' || ((f.type == 'N' || f.type == 'F') && f.decimals == 0);
}

// The bytes of a text for a text field. A value is never stored cut (a path cut short names
// another file): one that does not fit is refused with the field and its width named.
std::string fittingText(const tables::Table& table, const tables::Field& f, const QString& text) {
    std::string bytes = toBytes(text);
    // The width is compared in bytes as toBytes produces them, not in characters.
    if (bytes.size() <= static_cast<std::size_t>(f.size)) return bytes;
    throw tables::TableError("Il valore \"" + bytes + "\" è troppo lungo per il campo " + f.name + " della tabella " +
                             table.fileName() + ": il campo contiene al massimo " + std::to_string(f.size) +
                             " caratteri e il valore non viene salvato troncato.");
}

}  // namespace

TableModel::TableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TableModel::setTable(tables::Table* table) {
    beginResetModel();
    // The reset makes views drop every index into the previous table.
    table_ = table;
    endResetModel();
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !table_ ? 0 : static_cast<int>(table_->rowCount());
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !table_ ? 0 : static_cast<int>(table_->fields().size());
}

const tables::Field* TableModel::field(int column) const {
    // The range check returns nullptr for any bad column, which data, flags and setData use to
    // reject the index.
    if (!table_ || column < 0 || column >= static_cast<int>(table_->fields().size())) return nullptr;
    return &table_->fields()[static_cast<std::size_t>(column)];
}

int TableModel::column(QStringView name) const {
    if (!table_) return -1;
    return table_->layout().find(toBytes(name.toString()));
}

int TableModel::textWidth(int column) const {
    const tables::Field* f = field(column);
    // Only 'C' fields report a width. Every other type gives -1.
    return f && f->type == 'C' ? f->size : -1;
}

int TableModel::counterColumn() const {
    if (!table_) return -1;
    for (std::size_t i = 0; i < table_->fields().size(); ++i)
        if (table_->fields()[i].type == '+') return static_cast<int>(i);
    return -1;
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    const tables::Field* f = field(index.column());
    // Only the display and edit roles carry values. Alignment, font and the other roles stay
    // empty.
    if (!f || index.row() < 0 || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    auto row = static_cast<std::size_t>(index.row());
    // Nulls are checked first, so a NULL logical or number reads as invalid rather than false or
    // 0.
    if (table_->isNull(row, f->name)) return {};
    if (f->type == 'L') return table_->logical(row, f->name);
    if (isWholeNumber(*f)) return static_cast<qlonglong>(table_->integer(row, f->name));
    return fromBytes(table_->text(row, f->name));
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Row headers are numbered from 1.
    if (orientation == Qt::Vertical) return section + 1;
    const tables::Field* f = field(section);
    return f ? QVariant(QString::fromStdString(f->name)) : QVariant();
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    const tables::Field* f = field(index.column());
    if (!f) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Counter fields stay selectable but cannot be edited.
    return f->type == '+' ? flags : flags | Qt::ItemIsEditable;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const tables::Field* f = field(index.column());
    if (!f || role != Qt::EditRole || f->type == '+' || index.row() < 0 || index.row() >= rowCount())
        return false;
    auto row = static_cast<std::size_t>(index.row());
    if (!value.isValid() || value.isNull())
        table_->setNull(row, f->name);
    else if (f->type == 'L')
        table_->setLogical(row, f->name, value.toBool());
    else if (isWholeNumber(*f))
        table_->setInteger(row, f->name, value.toLongLong());
    else if (f->type == 'C')
        table_->setText(row, f->name, fittingText(*table_, *f, value.toString()));
    else
        table_->setText(row, f->name, toBytes(value.toString()));
    // A throw from fittingText leaves the field unchanged and emits no signal.
    emit dataChanged(index, index);
    return true;
}

bool TableModel::insertRows(int row, int count, const QModelIndex& parent) {
    // Rows are only appended: row must equal the current count, so with 5 rows only row 5 is
    // accepted.
    if (!table_ || parent.isValid() || row != rowCount() || count < 1) return false;
    beginInsertRows({}, row, row + count - 1);
    for (int i = 0; i < count; ++i) table_->append();
    endInsertRows();
    return true;
}

bool TableModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (!table_ || parent.isValid() || row < 0 || count < 1 || row + count > rowCount()) return false;
    beginRemoveRows({}, row, row + count - 1);
    // The same index is removed count times because later rows shift down: removing rows 2 to 4
    // removes row 2 three times.
    for (int i = 0; i < count; ++i) table_->remove(static_cast<std::size_t>(row));
    endRemoveRows();
    return true;
}

// A save of a shared table also brings in the rows other desks saved meanwhile. It may wait a
// moment for another desk's write: the pointer says so.
void TableModel::save() {
    if (!table_) return;
    // Restore puts the cursor back on every exit from save, including a throw.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    struct Restore {
        ~Restore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    beginResetModel();
    try {
        table_->save();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void TableModel::reload() {
    beginResetModel();
    try {
        // Even without a table the reset is emitted, so views are refreshed either way.
        if (table_) table_->reload();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void TableModel::resync() {
    // An empty reset makes views re-read row counts and values that changed directly in the table.
    beginResetModel();
    endResetModel();
}

}  // namespace quadrigo::app
