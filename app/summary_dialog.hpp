#pragma once
// What a run wrote, shown after its closing message: documents and totals by causale, VAT by
// code, the entries that do not balance and what the run left out, one table each, with a
// button to save it all (CSV for a spreadsheet, or PDF).
#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>
#include <vector>

#include "core/summary.hpp"

class QLabel;
class QTabWidget;

namespace quadrigo::app {

// Rows of text under a heading; the columns in `numeric` are right-aligned.
class TextRowsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    TextRowsModel(QStringList headings, std::vector<QStringList> rows, std::vector<int> numeric = {},
                  QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList headings_;
    std::vector<QStringList> rows_;
    std::vector<int> numeric_;
};

class SummaryDialog : public QDialog {
    Q_OBJECT

public:
    // With a `previewFolder`, a button opens the preview of the import files written there.
    explicit SummaryDialog(RunSummary summary, QWidget* parent = nullptr, QString previewFolder = {});

    // Writes the summary to `path`: PDF when the name ends in ".pdf", otherwise CSV. False, with
    // a message to the user, when the file cannot be written.
    bool saveTo(const QString& path);

    QLabel* heading() const { return heading_; }
    QTabWidget* tables() const { return tabs_; }

private:
    void save();

    RunSummary summary_;
    QString previewFolder_;
    QLabel* heading_;
    QTabWidget* tabs_;
};

}  // namespace quadrigo::app
