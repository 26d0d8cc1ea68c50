#pragma once
// "Anteprima": the documents of a pair of import files before Velmo reads them, one row each
// (date, number, causale, party, taxable, VAT, total, balance), read through the same check as
// `quadrigo-convert --check`. Sortable; a box keeps only the entries with faults; a double click
// shows a document's records and its faults.
#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

#include "core/import_check.hpp"

class QCheckBox;
class QLabel;
class QSortFilterProxyModel;
class QTableView;

namespace quadrigo::app {

class PreviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Date, Number, Causale, PartyCode, PartyName, Taxable, Vat, Total, Balance, ColumnCount };
    static constexpr int SortRole = Qt::UserRole;  // numbers for dates and amounts
    static constexpr int FaultyRole = Qt::UserRole + 1;

    explicit PreviewModel(std::vector<CheckedDocument> documents, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const CheckedDocument& document(int row) const { return documents_[static_cast<std::size_t>(row)]; }

private:
    std::vector<CheckedDocument> documents_;
};

class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    // Reads the import files of `folder` (the destination folder of a run).
    explicit PreviewWindow(const QString& folder, QWidget* parent = nullptr);
    // The documents of `check`, read from the files of `folder`.
    PreviewWindow(const QString& folder, ImportCheck check, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    QCheckBox* faultyOnly() const { return faultyOnly_; }
    QLabel* status() const { return status_; }
    QSortFilterProxyModel* rows() const { return proxy_; }
    const ImportCheck& check() const { return check_; }

    // The records of the document on row `row` of the table as the file holds them, and its faults.
    QString recordsText(int row) const;
    void showDocument(const QModelIndex& index);

private:
    QString folder_;
    ImportCheck check_;
    PreviewModel* model_;
    QSortFilterProxyModel* proxy_;
    QTableView* table_;
    QCheckBox* faultyOnly_;
    QLabel* status_;
};

// The check the preview reads the files with: every fault but the fillers' (which would read every
// byte of the records' blank tails).
ImportCheck previewCheck(const QString& folder);

// Opens the preview of `folder` as a window of its own.
PreviewWindow* openPreview(const QString& folder, QWidget* parent = nullptr);

}  // namespace quadrigo::app
