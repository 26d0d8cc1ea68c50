#pragma once
// A Qt model over one open dBase table: a row per table row, a column per field. Text fields
// read as QString, numbers as qlonglong or double, logical fields as bool; a NULL value reads
// as an invalid QVariant. Changes stay in memory until save().
#include <QAbstractTableModel>

#include "core/tables/dbf.hpp"

namespace quadrigo::app {

class TableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TableModel(QObject* parent = nullptr);

    // The table shown (nullptr: none). The table stays owned by the caller.
    void setTable(tables::Table* table);
    tables::Table* table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An invalid value stores NULL. Counters are read-only. A value the field cannot hold (a text
    // wider than the field included: it is never cut) throws tables::TableError.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // New rows are appended at the end (counter fields take their next value).
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    // Column of a field by name, letter case ignored; -1 when the table has no such field.
    int column(QStringView field) const;
    const tables::Field* field(int column) const;
    // The width a text field holds in bytes; -1 for other fields.
    int textWidth(int column) const;
    // The first automatic counter field, -1 without one: it identifies a row across reloads.
    int counterColumn() const;

    // Writes the table to its file; a failure throws tables::TableError.
    void save();
    // Drops unsaved changes and reads the file again.
    void reload();
    // The table changed behind the model's back (rows added by the start-up steps).
    void resync();

private:
    tables::Table* table_ = nullptr;
};

}  // namespace quadrigo::app
