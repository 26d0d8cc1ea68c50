#pragma once
// What a run wrote, shown after its closing message as a record of the conversion: for whom,
// with what procedure, from what input to what folder, when and for what year; documents and
// totals by causale (with their names), VAT by code and its total, the entries that do not
// balance and what the run left out, one table each, with a button to save it all (CSV for a
// spreadsheet, or PDF). It does not hold the program: its preview and the other windows stay
// usable beside it.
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

    // The rows from `row` on are a total: in bold.
    void setTotalFrom(int row) { totalFrom_ = row; }

private:
    int totalFrom_ = -1;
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

    // The details of the run and what it wrote in short.
    QLabel* heading() const { return heading_; }
    QTabWidget* tables() const { return tabs_; }

private:
    void save();

    RunSummary summary_;
    QString previewFolder_;
    QLabel* heading_;
    QTabWidget* tabs_;
};

// The summary as a document (the PDF): the same heading and tables.
QString summaryHtml(const RunSummary& summary);

}  // namespace quadrigo::app
