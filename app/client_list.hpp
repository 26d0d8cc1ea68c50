#pragma once
// The list of clients beside the clients window's form: name, procedure and VAT number of each
// saved row of the clients table, in the table's order, narrowed by a search text.
#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

namespace quadrigo::app {

class DataSource;
class ProcedureListModel;

class ClientListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Name, Procedure, VatNumber, ColumnCount };

    ClientListModel(DataSource* clients, ProcedureListModel* procedures, QObject* parent = nullptr);

    // Rows whose name, procedure or VAT number holds `text` (letter case ignored); empty: all.
    void setSearch(const QString& text);
    const QString& search() const { return search_; }

    // The list row of a row of the clients table, -1 when it is not listed; and back.
    int listRow(int tableRow) const { return static_cast<int>(rows_.indexOf(tableRow)); }
    int tableRow(int listRow) const { return listRow >= 0 && listRow < rows_.size() ? rows_[listRow] : -1; }
    // Rows of the clients table, listed or not.
    int total() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rebuild();
    QString cell(int tableRow, int column) const;

    QPointer<DataSource> clients_;
    QPointer<ProcedureListModel> procedures_;
    QString search_;
    QVector<int> rows_;  // the table rows listed, in order
};

}  // namespace quadrigo::app
