/*
 * Keeps the clients table's row numbers that match a search, in table order, and shows each row's
 * name, procedure label and VAT number through those numbers. Every change to the clients table or
 * reset of the procedure list triggers a full model reset, so views lose their selection each
 * time.
 */
#include "app/client_list.hpp"

#include "app/data_source.hpp"
#include "app/procedure_list.hpp"

namespace quadrigo::app {

// The clients source must not be null, since its model is taken here. The procedure list's reset
// also rebuilds, because the Procedure column shows its labels. The first rebuild fills the list
// before any view asks.
ClientListModel::ClientListModel(DataSource* clients, ProcedureListModel* procedures, QObject* parent)
    : QAbstractTableModel(parent), clients_(clients), procedures_(procedures) {
    TableModel* model = &clients->model();
    connect(model, &QAbstractItemModel::modelReset, this, &ClientListModel::rebuild);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ClientListModel::rebuild);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ClientListModel::rebuild);
    connect(model, &QAbstractItemModel::dataChanged, this, &ClientListModel::rebuild);
    connect(procedures, &QAbstractItemModel::modelReset, this, &ClientListModel::rebuild);
    rebuild();
}

void ClientListModel::setSearch(const QString& text) {
    // An unchanged text skips the reset, and with it the loss of the view's selection.
    if (text == search_) return;
    search_ = text;
    rebuild();
}

int ClientListModel::total() const { return clients_ ? clients_->model().rowCount() : 0; }

void ClientListModel::rebuild() {
    beginResetModel();
    rows_.clear();
    QString wanted = search_.trimmed();
    // A row is listed when the trimmed search is empty or any shown column contains it. For
    // example, " ros " matches "Rossi srl" by name, and then the column loop stops.
    for (int r = 0; r < total(); ++r) {
        bool listed = wanted.isEmpty();
        // The match is against the displayed text, so a procedure is found by its label, not by
        // its stored code.
        for (int c = 0; c < ColumnCount && !listed; ++c) listed = cell(r, c).contains(wanted, Qt::CaseInsensitive);
        if (listed) rows_.append(r);
    }
    endResetModel();
}

QString ClientListModel::cell(int tableRow, int column) const {
    const TableModel& clients = clients_->model();
    auto value = [&](QStringView field) { return clients.data(clients.index(tableRow, clients.column(field)), Qt::EditRole); };
    switch (column) {
    case Name: return value(u"RAGSOC").toString();
    case VatNumber: return value(u"PIVA").toString();
    // With the procedure list gone, the column reads empty, so no search matches on it.
    case Procedure: return procedures_ ? procedures_->label(value(u"PROCEDURA")) : QString();
    }
    return {};
}

int ClientListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

int ClientListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ClientListModel::data(const QModelIndex& index, int role) const {
    // Only text for display is given; a row past the listed ones yields an empty value.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.size()) return {};
    return cell(rows_[index.row()], index.column());
}

QVariant ClientListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    switch (section) {
    case Name: return QStringLiteral("Ragione sociale");
    case Procedure: return QStringLiteral("Procedura");
    case VatNumber: return QStringLiteral("P. iva");
    }
    return {};
}

}  // namespace quadrigo::app
