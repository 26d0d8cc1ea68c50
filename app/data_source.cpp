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

QString DataSource::fieldLabel(QStringView field) const {
    QString name = field.toString();
    return labels_.value(name.toUpper(), name);
}

namespace {

// A value as the user reads it in a message, and as two values are compared: a text field's trailing
// spaces are not part of it (the table pads with them).
QString valueText(const QVariant& value) {
    if (!value.isValid()) return {};
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("sì") : QStringLiteral("no");
    QString text = value.toString();
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    return text;
}

bool sameValue(const QVariant& a, const QVariant& b) { return valueText(a) == valueText(b); }

QString quoted(const QVariant& value) {
    QString text = valueText(value);
    return text.isEmpty() ? QStringLiteral("(vuoto)") : QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

QString DataSource::widthProblem() const {
    for (int column = 0; column < model_.columnCount(); ++column) {
        auto it = typed_.find(column);
        int width = model_.textWidth(column);
        if (it == typed_.end() || width <= 0 || !it.value().isValid()) continue;
        QString text = it.value().toString();
        if (toBytes(text).size() <= static_cast<std::size_t>(width)) continue;
        return QStringLiteral("Il valore \"%1\" è troppo lungo per il campo \"%2\": il campo contiene al massimo %3 "
                              "caratteri e il valore non viene salvato troncato.")
            .arg(text, fieldLabel(QString::fromStdString(model_.field(column)->name)))
            .arg(width);
    }
    return {};
}

QString DataSource::rowName() const {
    if (state_ == State::Insert || row_ < 0) return {};
    for (int column = 0; column < model_.columnCount(); ++column)
        if (model_.textWidth(column) > 0) return valueText(model_.data(model_.index(row_, column), Qt::EditRole));
    return {};
}

// What a post that met another desk's change of the same row tells the user, field by field by
// their labels: the value the other desk saved and the one typed here. Typed values of fields the
// other desk left alone go back into typed_, to be saved.
QString DataSource::conflictMessage(const tables::RowConflict& conflict, const QHash<int, QVariant>& typed,
                                    const QHash<int, QVariant>& saved, const QString& name, bool stillThere) {
    QString row = name.isEmpty() ? QStringLiteral("La riga") : QStringLiteral("La riga \"%1\"").arg(name);
    QString lines;
    bool kept = false;
    for (int column = 0; column < model_.columnCount(); ++column) {
        auto it = typed.find(column);
        if (it == typed.end()) continue;
        const QVariant& mine = it.value();
        QVariant before = saved.value(column);
        if (sameValue(mine, before)) continue;  // typed as it was: no change
        QString label = fieldLabel(QString::fromStdString(model_.field(column)->name));
        if (!stillThere) {
            lines += QStringLiteral("\n%1: %2.").arg(label, quoted(mine));
            continue;
        }
        QVariant theirs = model_.data(model_.index(row_, column), Qt::EditRole);
        if (sameValue(theirs, mine)) continue;  // both wrote the same: nothing is lost
        if (sameValue(theirs, before)) {
            typed_.insert(column, mine);
            kept = true;
            continue;
        }
        lines += QStringLiteral("\n%1: salvato dall'altra postazione %2, scritto da voi %3.")
                     .arg(label, quoted(theirs), quoted(mine));
    }
    QString message;
    if (!stillThere)
        message = row + QStringLiteral(" è stata cancellata da un'altra postazione mentre la modificavate: quello che "
                                       "avevate scritto non è stato salvato.");
    else if (!lines.isEmpty())
        message = row + QStringLiteral(" è stata cambiata da un'altra postazione mentre la modificavate: questi valori "
                                       "non sono stati salvati e ora vedete quelli dell'altra postazione.");
    else
        message = fromBytes(conflict.what());
    message += lines;
    if (kept) message += QStringLiteral("\nLe altre modifiche restano da salvare.");
    return message;
}

bool DataSource::post() {
    if (!editing()) return true;
    if (beforePost_ && !beforePost_()) return false;
    // A value the table cannot hold is refused before anything is written: never stored cut.
    if (QString problem = widthProblem(); !problem.isEmpty()) {
        emit refused(problem);
        return false;
    }
    bool inserting = state_ == State::Insert;
    QVariant current = key();
    // The row as it was, to tell what a conflict kept of it.
    QHash<int, QVariant> saved;
    if (!inserting && row_ >= 0)
        for (auto it = typed_.cbegin(); it != typed_.cend(); ++it)
            saved.insert(it.key(), model_.data(model_.index(row_, it.key()), Qt::EditRole));
    QString name = rowName();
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
        // Another desk changed (or deleted) this row meanwhile and nothing was written: the row shows
        // the other desk's values, and what was typed in the fields it left alone stays typed.
        QHash<int, QVariant> typed = std::move(typed_);
        typed_.clear();
        model_.resync();
        bool stillThere = restoreRow(current, row_);
        if (!current.isValid() && !e.rows().empty()) {  // a table without a counter: the row the save names
            row_ = static_cast<int>(e.rows().front());
            stillThere = true;
        }
        QString message = conflictMessage(e, typed, saved, name, stillThere);
        setState(typed_.isEmpty() ? State::Browse : State::Edit);
        emit recordChanged();
        emit tableError(message);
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

bool DataSource::restoreRow(const QVariant& key, int fallbackRow) {
    int column = model_.counterColumn();
    if (key.isValid() && column >= 0) {
        for (int r = 0; r < rowCount(); ++r)
            if (model_.data(model_.index(r, column), Qt::EditRole) == key) {
                row_ = r;
                return true;
            }
    }
    row_ = rowCount() == 0 ? -1 : std::clamp(fallbackRow, 0, rowCount() - 1);
    return false;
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
