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
    // The current saved row, -1 without one (an empty table, or a new row pending).
    int row() const { return state_ == State::Insert ? -1 : row_; }
    int rowCount() const { return model_.rowCount(); }
    bool bof() const { return rowCount() == 0 || row_ <= 0; }
    bool eof() const { return rowCount() == 0 || row_ >= rowCount() - 1; }

    // A field of the current row (or of the row being typed), by name with case ignored.
    QVariant value(QStringView field) const;
    QString text(QStringView field) const;
    bool isNull(QStringView field) const { return !value(field).isValid(); }
    // Changing a value starts changing the current row, or a new row when there is none.
    void setValue(QStringView field, const QVariant& value);

    // Moving saves the row being typed first; when that fails the current row stays.
    bool first();
    bool prior();
    bool next();
    bool last();
    bool moveTo(int row);
    // Makes current the first row whose field equals `value`; false (no move) without one.
    bool locate(QStringView field, const QVariant& value);

    // Asked before typed values are written; false refuses the post (the asker says why).
    void setBeforePost(std::function<bool()> check) { beforePost_ = std::move(check); }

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

private:
    void setState(State state);
    void restoreRow(const QVariant& key, int fallbackRow);
    QVariant key() const;

    TableModel model_;
    State state_ = State::Inactive;
    int row_ = -1;
    QHash<int, QVariant> typed_;  // by column
    std::function<bool()> beforePost_;
};

}  // namespace quadrigo::app
