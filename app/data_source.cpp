#include "app/data_source.hpp"

#include <algorithm>

#include "app/text.hpp"

namespace quadrigo::app {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

void DataSource::open(tables::Table& table) {
    typed_.clear();
    model_.setTable(&table);
    row_ = rowCount() > 0 ? 0 : -1;
    setState(State::Browse);
    emit recordChanged();
}

void DataSource::close() {
    typed_.clear();
    model_.setTable(nullptr);
    row_ = -1;
    setState(State::Inactive);
    emit recordChanged();
}

void DataSource::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged();
}

QVariant DataSource::value(QStringView field) const {
    int column = model_.column(field);
    if (column < 0) return {};
    if (auto it = typed_.find(column); it != typed_.end()) return it.value();
    if (state_ == State::Insert || row_ < 0) return {};
    return model_.data(model_.index(row_, column), Qt::EditRole);
}

bool DataSource::isChanged(QStringView field) const {
    int column = model_.column(field);
    auto it = typed_.find(column);
    if (column < 0 || it == typed_.end()) return false;
    if (state_ == State::Insert || row_ < 0) return true;
    return it.value() != model_.data(model_.index(row_, column), Qt::EditRole);
}

QString DataSource::text(QStringView field) const {
    QVariant v = value(field);
    return v.isValid() ? v.toString() : QString();
}

void DataSource::setValue(QStringView field, const QVariant& value) {
    int column = model_.column(field);
    if (!isOpen() || column < 0) return;
    // Without a current row, what is typed is a new row: never a change to no row.
    if (state_ == State::Browse) setState(row_ < 0 ? State::Insert : State::Edit);
    typed_.insert(column, value);
    emit recordChanged();
}

bool DataSource::leaveRow() {
    if (!editing()) return true;
    if (beforeLeave_ && !beforeLeave_()) return false;
    return post();  // nothing left when the question settled it
}

bool DataSource::moveTo(int row) {
    if (!isOpen() || !leaveRow()) return false;
    if (rowCount() == 0) return true;
    row_ = std::clamp(row, 0, rowCount() - 1);
    emit recordChanged();
    return true;
}

bool DataSource::clearRow() {
    if (!isOpen() || !leaveRow()) return false;
    row_ = -1;
    emit recordChanged();
    return true;
}

void DataSource::setRowFilter(std::function<bool(int)> accepts) {
    accepts_ = std::move(accepts);
    refilter();
}

int DataSource::nextVisible(int from) const {
    for (int r = std::max(from + 1, 0); r < rowCount(); ++r)
        if (visible(r)) return r;
    return -1;
}

int DataSource::priorVisible(int from) const {
    for (int r = std::min(from, rowCount()) - 1; r >= 0; --r)
        if (visible(r)) return r;
    return -1;
}

// A move to a row the moves visit; none there: the row being typed is settled and the current
// row stays.
bool DataSource::moveToVisible(int row) {
    if (row < 0) return isOpen() && leaveRow();
    return moveTo(row);
}

bool DataSource::first() { return moveToVisible(nextVisible(-1)); }
bool DataSource::prior() { return moveToVisible(priorVisible(row_)); }
bool DataSource::next() { return moveToVisible(nextVisible(row_)); }
bool DataSource::last() { return moveToVisible(priorVisible(rowCount())); }

bool DataSource::locate(QStringView field, const QVariant& value) {
    int column = model_.column(field);
    if (!isOpen() || column < 0 || !leaveRow()) return false;
    for (int r = 0; r < rowCount(); ++r) {
        if (model_.data(model_.index(r, column), Qt::EditRole) == value) {
            row_ = r;
            emit recordChanged();
            return true;
        }
    }
    return false;
}

void DataSource::insert() {
    if (!isOpen() || !leaveRow()) return;
    setState(State::Insert);
    emit recordChanged();
}

void DataSource::edit() {
    if (state_ != State::Browse) return;
    setState(row_ < 0 ? State::Insert : State::Edit);
    emit recordChanged();
}

bool DataSource::post() {
    if (!editing()) return true;
    if (beforePost_ && !beforePost_()) return false;
    bool inserting = state_ == State::Insert;
    QVariant current = key();
    try {
        if (inserting) {
            model_.insertRows(rowCount(), 1);
            for (auto it = typed_.cbegin(); it != typed_.cend(); ++it)
                model_.setData(model_.index(rowCount() - 1, it.key()), it.value());
        } else {
            for (auto it = typed_.cbegin(); it != typed_.cend(); ++it)
                model_.setData(model_.index(row_, it.key()), it.value());
        }
        model_.save();
    } catch (const tables::RowConflict& e) {
        // Another desk changed this row meanwhile: its values are shown, ours were not written.
        typed_.clear();
        model_.resync();
        restoreRow(current, row_);
        setState(State::Browse);
        emit recordChanged();
        emit tableError(fromBytes(e.what()));
        return false;
    } catch (const std::exception& e) {
        // Nothing half-done stays in memory: the file still has the table as it was.
        try {
            model_.reload();
        } catch (const std::exception&) {
        }
        row_ = std::min(row_, rowCount() - 1);
        emit tableError(fromBytes(e.what()));
        return false;
    }
    typed_.clear();
    // The save brought in what other desks saved meanwhile: a new row is the last one, a changed row
    // is found again by its counter.
    if (inserting) row_ = rowCount() - 1;
    else restoreRow(current, row_);
    setState(State::Browse);
    emit recordChanged();
    return true;
}

void DataSource::cancel() {
    if (!editing()) return;
    typed_.clear();
    setState(State::Browse);
    emit recordChanged();
}

bool DataSource::remove() {
    if (state_ == State::Insert) {
        cancel();
        return true;
    }
    if (!isOpen() || row_ < 0) return false;
    typed_.clear();
    setState(State::Browse);
    try {
        model_.removeRows(row_, 1);
        model_.save();
    } catch (const tables::RowConflict& e) {
        model_.resync();  // the row is back, with the values another desk gave it
        emit tableError(fromBytes(e.what()));
    } catch (const std::exception& e) {
        try {
            model_.reload();
        } catch (const std::exception&) {
        }
        emit tableError(fromBytes(e.what()));
    }
    row_ = std::min(row_, rowCount() - 1);
    emit recordChanged();
    return true;
}

QVariant DataSource::key() const {
    int column = model_.counterColumn();
    if (column < 0 || row_ < 0) return {};
    return model_.data(model_.index(row_, column), Qt::EditRole);
}

void DataSource::restoreRow(const QVariant& key, int fallbackRow) {
    int column = model_.counterColumn();
    if (key.isValid() && column >= 0) {
        for (int r = 0; r < rowCount(); ++r)
            if (model_.data(model_.index(r, column), Qt::EditRole) == key) {
                row_ = r;
                return;
            }
    }
    row_ = rowCount() == 0 ? -1 : std::clamp(fallbackRow, 0, rowCount() - 1);
}

bool DataSource::refresh() {
    if (!isOpen() || !leaveRow()) return false;
    QVariant current = key();
    bool none = row_ < 0 && rowCount() > 0;  // no row was chosen: none is still
    try {
        model_.reload();
    } catch (const std::exception& e) {
        emit tableError(fromBytes(e.what()));
    }
    if (none)
        row_ = -1;
    else
        restoreRow(current, row_);
    emit recordChanged();
    return true;
}

void DataSource::resync() {
    if (!isOpen()) return;
    QVariant current = key();
    bool none = row_ < 0 && rowCount() > 0;
    model_.resync();
    if (none)
        row_ = -1;
    else
        restoreRow(current, row_);
    emit recordChanged();
}

}  // namespace quadrigo::app
