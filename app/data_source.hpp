#pragma once
// A table as the data-bound windows see it: a current row, a state (browsing, changing the
// current row, a new row pending) and the values being typed before they are posted. The
// controls of data_controls.hpp show and change the current row through it; several windows
// share one data source, so they all show the same current row.
#include <QHash>
#include <QObject>
#include <QVariant>

#include <functional>

#include "app/table_model.hpp"

namespace quadrigo::app {

class DataSource : public QObject {
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit DataSource(QObject* parent = nullptr);

    TableModel& model() { return model_; }

    // Shows `table` from its first row; pending values of a table shown before are dropped.
    void open(tables::Table& table);
    void close();
    bool isOpen() const { return state_ != State::Inactive; }

    State state() const { return state_; }
    bool editing() const { return state_ == State::Edit || state_ == State::Insert; }
    // The current saved row, -1 without one (an empty table, a new row pending, or none chosen).
    int row() const { return state_ == State::Insert ? -1 : row_; }
    int rowCount() const { return model_.rowCount(); }
    // No row the moves visit before (after) the current one.
    bool bof() const { return priorVisible(row_) < 0; }
    bool eof() const { return nextVisible(row_) < 0; }

    // The rows first(), prior(), next() and last() visit: those `accepts` takes (every row without
    // it). refilter() tells that its answers changed.
    void setRowFilter(std::function<bool(int)> accepts);
    void refilter() { emit stateChanged(); }

    // A field of the current row (or of the row being typed), by name with case ignored.
    QVariant value(QStringView field) const;
    QString text(QStringView field) const;
    bool isNull(QStringView field) const { return !value(field).isValid(); }
    // A value typed for the row being changed that differs from the saved one (any typed value
    // of a new row).
    bool isChanged(QStringView field) const;
    // Changing a value starts changing the current row, or a new row when there is none.
    void setValue(QStringView field, const QVariant& value);

    // Moving first settles the row being typed (see setBeforeLeave); when that fails the current
    // row stays.
    bool first();
    bool prior();
    bool next();
    bool last();
    bool moveTo(int row);
    // Leaves the current row for none: the fields show nothing until a move or a new row.
    bool clearRow();
    // Makes current the first row whose field equals `value`; false (no move) without one.
    bool locate(QStringView field, const QVariant& value);

    // The name the user knows a field by (the caption of its control); messages name fields by it.
    // A field without one is named as the table names it.
    void setFieldLabel(const QString& field, const QString& label) { labels_.insert(field.toUpper(), label); }
    QString fieldLabel(QStringView field) const;

    // Asked before typed values are written; false refuses the post (the asker says why).
    void setBeforePost(std::function<bool()> check) { beforePost_ = std::move(check); }
    // Asked before a move, a new row or a new reading leaves the row being typed: it posts or cancels
    // the typed values and returns true, or returns false to stay. Without it they are posted.
    void setBeforeLeave(std::function<bool()> settle) { beforeLeave_ = std::move(settle); }

    void insert();     // a new row, saved by post()
    void edit();       // starts changing the current row (a new one when the table is empty)
    bool post();       // writes the typed values to the table file
    void cancel();     // drops the typed values
    bool remove();     // deletes the current row from the table file
    bool refresh();    // saves what is typed, reads the file again, keeps the current row
    void resync();     // the table gained rows behind our back: show them

signals:
    // The current row moved, was read again or one of its values changed.
    void recordChanged();
    void stateChanged();
    // A table operation failed; the text is the one to show.
    void tableError(const QString& message);
    // A post refused for a value the table cannot hold (a text wider than its field); nothing was
    // written and what is typed stays. The text is the one to show.
    void refused(const QString& message);

private:
    void setState(State state);
    // The first value a text field typed for the current row cannot hold, said; empty when all fit.
    QString widthProblem() const;
    QString conflictMessage(const tables::RowConflict& conflict, const QHash<int, QVariant>& typed,
                            const QHash<int, QVariant>& saved, const QString& name, bool stillThere);
    // The current saved row as the user knows it: its first text value.
    QString rowName() const;
    // Makes current the row with this counter value (true), else the row at `fallbackRow` as far as
    // there is one.
    bool restoreRow(const QVariant& key, int fallbackRow);
    QVariant key() const;
    bool leaveRow();
    bool moveToVisible(int row);
    int nextVisible(int from) const;
    int priorVisible(int from) const;
    bool visible(int row) const { return !accepts_ || accepts_(row); }

    TableModel model_;
    State state_ = State::Inactive;
    int row_ = -1;
    QHash<int, QVariant> typed_;  // by column
    std::function<bool()> beforePost_;
    std::function<bool()> beforeLeave_;
    std::function<bool(int)> accepts_;
    QHash<QString, QString> labels_;  // by field name in capitals
};

}  // namespace quadrigo::app
