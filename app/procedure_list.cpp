/*
 * Lists the procedures a client can be given. The converters' procedures come first, in the order
 * given. Then come the codes found in the table's "codice" column that have no converter, sorted
 * and labelled with the table's "descrizione". The whole list is rebuilt on every reset,
 * insertion, removal or data change of the table model. Entries without a converter are shown but
 * disabled. procedureCodeOf turns a cell value into a code.
 */
#include "app/procedure_list.hpp"

#include <algorithm>
#include <climits>

#include "app/data_source.hpp"
#include "app/text.hpp"
#include "core/job.hpp"

namespace quadrigo::app {

// An invalid QVariant means no procedure. QVariant("12") gives 12, and QVariant("abc") gives
// INT_MIN.
int procedureCodeOf(const QVariant& code) {
    if (!code.isValid()) return kNoProcedure;
    bool ok = false;
    int value = code.toInt(&ok);
    // A number no code can be (from another program) is a code without a converter, never "none".
    return ok ? value : INT_MIN;
}

ProcedureListModel::ProcedureListModel(DataSource* table, std::span<const Procedure> procedures, QObject* parent)
    : QAbstractListModel(parent), table_(table), procedures_(procedures) {
    // Any change to the table resets this model completely, through rebuild.
    TableModel* model = &table->model();
    connect(model, &QAbstractItemModel::modelReset, this, &ProcedureListModel::rebuild);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ProcedureListModel::rebuild);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ProcedureListModel::rebuild);
    connect(model, &QAbstractItemModel::dataChanged, this, &ProcedureListModel::rebuild);
    rebuild();
}

// The description from the first row whose code matches. It is empty without a table, without
// either column, or without a match.
std::string ProcedureListModel::tableText(int code) const {
    if (!table_) return {};
    const TableModel& table = table_->model();
    // column() returns a negative value for a missing heading.
    int key = table.column(u"codice"), name = table.column(u"descrizione");
    if (key < 0 || name < 0) return {};
    for (int r = 0; r < table.rowCount(); ++r) {
        QVariant value = table.data(table.index(r, key), Qt::EditRole);
        if (value.isValid() && procedureCodeOf(value) == code)
            return toBytes(table.data(table.index(r, name), Qt::EditRole).toString());
    }
    return {};
}

void ProcedureListModel::rebuild() {
    beginResetModel();
    entries_.clear();
    // Every converter procedure is offered, whether or not a client uses it.
    for (const Procedure& p : procedures_) entries_.append({p.code, fromBytes(p.description), true});
    QVector<int> others;
    if (table_) {
        const TableModel& table = table_->model();
        int key = table.column(u"codice");
        // A missing "codice" column ends the loop at once, so only the converters are listed.
        for (int r = 0; key >= 0 && r < table.rowCount(); ++r) {
            QVariant value = table.data(table.index(r, key), Qt::EditRole);
            // Empty cells are skipped, so they add no entry.
            if (!value.isValid()) continue;
            int code = procedureCodeOf(value);
            // Each code without a converter is kept once; every unreadable value shares INT_MIN.
            if (!procedureByCode(procedures_, code) && !others.contains(code)) others.append(code);
        }
    }
    // Ascending order, so an INT_MIN entry comes first among them.
    std::sort(others.begin(), others.end());
    // tableText scans the table again for each code to find its description.
    for (int code : others) entries_.append({code, fromBytes(procedureLabel(procedures_, code, tableText(code))), false});
    endResetModel();
}

QString ProcedureListModel::label(const QVariant& code) const {
    int value = procedureCodeOf(code);
    // The table is read only for a code without a converter.
    if (value == kNoProcedure || procedureByCode(procedures_, value)) return fromBytes(procedureLabel(procedures_, value, {}));
    return fromBytes(procedureLabel(procedures_, value, tableText(value)));
}

QString ProcedureListModel::refusal(const QString& client, const QVariant& code) const {
    int value = procedureCodeOf(code);
    // The table's description is always looked up here, whether or not the code has a converter.
    return fromBytes(procedureRefusal(procedures_, toBytes(client), value, tableText(value)));
}

int ProcedureListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant ProcedureListModel::data(const QModelIndex& index, int role) const {
    // Checks the row against the list, because the view may ask about a row that a rebuild
    // removed.
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    const Entry& entry = entries_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return entry.label;
    // Lets the view read the code back from the selected entry.
    case CodeRole: return entry.code;
    default: return {};
    }
}

Qt::ItemFlags ProcedureListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= entries_.size()) return Qt::NoItemFlags;
    // A code without a converter is shown for the client that has it, never offered.
    return entries_[index.row()].convertible ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                                             : Qt::ItemNeverHasChildren;
}

}  // namespace quadrigo::app
