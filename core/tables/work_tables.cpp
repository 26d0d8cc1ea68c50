/*
 * Declares the six work tables, checking their columns against the field enums at compile time,
 * and keeps each one in memory as a cursor-driven table. WorkTableBase stores rows as fixed-layout
 * record strings and reads and writes fields through the layout. Changes go to a pending copy of a
 * record until post(), and any move first posts or drops that copy. Lookups and filters use
 * per-field indexes from folded key text to ascending row numbers, built on first use and updated
 * by post(). WorkTables owns one table of each schema and filters pni and pnr_2 by the current pnt
 * row.
 */
#include "core/tables/work_tables.hpp"

#include <algorithm>
#include <span>

namespace quadrigo::tables {

namespace {

// A column of a work table, declared with the enum value that names it: the declarations below are
// checked at compile time to stand in the order of their enum.
struct ColumnSpec {
    // The enum value as an int, compared with the column's position by inEnumOrder.
    int field;
    std::string_view name;
    Kind kind;
    int length = 0;
};

// The helpers turn any field enum into an int, so one ColumnSpec type serves all six tables. Only
// text columns carry a length.
template <class F>
constexpr ColumnSpec text(F f, std::string_view name, int length) { return {static_cast<int>(f), name, Kind::Text, length}; }
template <class F>
constexpr ColumnSpec integer(F f, std::string_view name) { return {static_cast<int>(f), name, Kind::Integer}; }
template <class F>
constexpr ColumnSpec largeInteger(F f, std::string_view name) { return {static_cast<int>(f), name, Kind::LargeInteger}; }
template <class F>
constexpr ColumnSpec floating(F f, std::string_view name) { return {static_cast<int>(f), name, Kind::Floating}; }

// True only when every column's field equals its position, so a column placed out of order or
// under the wrong enum value stops compilation.
template <std::size_t N>
constexpr bool inEnumOrder(const ColumnSpec (&columns)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (columns[i].field != static_cast<int>(i)) return false;
    return true;
}

constexpr ColumnSpec kPnt[] = {
    integer(Pnt::PROGRESSIV, "PROGRESSIV"), text(Pnt::CAUSALE, "CAUSALE", 5), text(Pnt::REGISTRO, "REGISTRO", 5),
    integer(Pnt::PROTOCOLLO, "PROTOCOLLO"), text(Pnt::DESCAU, "DESCAU", 50),  text(Pnt::TOTDOC, "TOTDOC", 20),
    text(Pnt::DATA, "DATA", 10),            text(Pnt::CLIENTE, "CLIENTE", 20), floating(Pnt::NTOTDOC, "NTOTDOC"),
    floating(Pnt::TOTIMPON, "TOTIMPON"),    floating(Pnt::TOTIMPOS, "TOTIMPOS"),
};
constexpr ColumnSpec kPconti[] = {
    text(Pconti::TIPO, "TIPO", 1), text(Pconti::DESCRIZION, "DESCRIZION", 200), text(Pconti::PIVA, "PIVA", 16),
    text(Pconti::CODICE, "CODICE", 20),
};
constexpr ColumnSpec kPnr[] = {
    integer(Pnr::PROGRESSIV, "PROGRESSIV"), text(Pnr::DATA_FATTU, "DATA_FATTU", 10), text(Pnr::IMPORTO, "IMPORTO", 13),
    text(Pnr::SEGNO, "SEGNO", 1),           text(Pnr::DESAGG, "DESAGG", 50),        text(Pnr::CONTO, "CONTO", 20),
};
constexpr ColumnSpec kPnr1[] = {
    integer(Pnr1::PROGRESSIV, "PROGRESSIV"), text(Pnr1::DATA_FATTU, "DATA_FATTU", 10), text(Pnr1::CONTO, "CONTO", 20),
    text(Pnr1::IMPORTO, "IMPORTO", 13),      text(Pnr1::SEGNO, "SEGNO", 1),           text(Pnr1::DESAGG, "DESAGG", 50),
    text(Pnr1::CHIAVE, "CHIAVE", 30),
};
// CODIVA2 has 13 characters where the other three VAT code fields have 5.
constexpr ColumnSpec kPni[] = {
    integer(Pni::PROGRESSIV, "PROGRESSIV"), text(Pni::DATA_FATTU, "DATA_FATTU", 10), text(Pni::CONTO, "CONTO", 8),
    text(Pni::IMPORTO, "IMPORTO", 13),      text(Pni::IMPON1, "IMPON1", 13),        text(Pni::IMPOS1, "IMPOS1", 13),
    text(Pni::CODIVA1, "CODIVA1", 5),       text(Pni::IMPON2, "IMPON2", 13),        text(Pni::IMPOS2, "IMPOS2", 13),
    text(Pni::CODIVA2, "CODIVA2", 13),      text(Pni::IMPON3, "IMPON3", 13),        text(Pni::IMPOS3, "IMPOS3", 13),
    text(Pni::CODIVA3, "CODIVA3", 5),       text(Pni::IMPON4, "IMPON4", 13),        text(Pni::IMPOS4, "IMPOS4", 13),
    text(Pni::CODIVA4, "CODIVA4", 5),       floating(Pni::IMPON1N, "IMPON1N"),      floating(Pni::IMPOS1N, "IMPOS1N"),
    floating(Pni::IMPON2N, "IMPON2N"),      floating(Pni::IMPOS2N, "IMPOS2N"),      floating(Pni::IMPON3N, "IMPON3N"),
    floating(Pni::IMPOS3N, "IMPOS3N"),      floating(Pni::IMPON4N, "IMPON4N"),      floating(Pni::IMPOS4N, "IMPOS4N"),
};
constexpr ColumnSpec kPnr2[] = {
    largeInteger(Pnr2::PROGRESS, "PROGRESS"), text(Pnr2::DATA, "DATA", 10),       largeInteger(Pnr2::NUMERO, "NUMERO"),
    text(Pnr2::RAGSOC, "RAGSOC", 100),        text(Pnr2::CF, "CF", 16),           floating(Pnr2::IMPON, "IMPON"),
    floating(Pnr2::IVA, "IVA"),               floating(Pnr2::BOLLO, "BOLLO"),     floating(Pnr2::SCONTO, "SCONTO"),
    floating(Pnr2::IMPORTO, "IMPORTO"),       largeInteger(Pnr2::PIVA, "PIVA"),
};
// Order alone does not catch a missing trailing column, so the second check also makes each
// array's length equal its last enumerator plus one. Together they give exactly one column per
// enum value, in order.
static_assert(inEnumOrder(kPnt) && inEnumOrder(kPconti) && inEnumOrder(kPnr) && inEnumOrder(kPnr1) &&
              inEnumOrder(kPni) && inEnumOrder(kPnr2));
static_assert(std::size(kPnt) == static_cast<std::size_t>(Pnt::TOTIMPOS) + 1 &&
              std::size(kPconti) == static_cast<std::size_t>(Pconti::CODICE) + 1 &&
              std::size(kPnr) == static_cast<std::size_t>(Pnr::CONTO) + 1 &&
              std::size(kPnr1) == static_cast<std::size_t>(Pnr1::CHIAVE) + 1 &&
              std::size(kPni) == static_cast<std::size_t>(Pni::IMPOS4N) + 1 &&
              std::size(kPnr2) == static_cast<std::size_t>(Pnr2::PIVA) + 1);

std::vector<Column> columnsOf(std::span<const ColumnSpec> specs) {
    std::vector<Column> columns;
    for (const ColumnSpec& c : specs) columns.push_back({std::string(c.name), c.kind, c.length});
    return columns;
}

// workTableSchema indexes this array by WorkTableId, so the entries must follow that enum's order.
// Only pnt.dbf is written at the dBase 7 level.
std::array<TableSchema, kWorkTableCount> makeSchemas() {
    return {{
        {"pnt.dbf", Level::Dbase7, columnsOf(kPnt)},
        {"pconti.dbf", Level::Dbase4, columnsOf(kPconti)},
        {"pnr.dbf", Level::Dbase4, columnsOf(kPnr)},
        {"pnr_1.dbf", Level::Dbase4, columnsOf(kPnr1)},
        {"pni.dbf", Level::Dbase4, columnsOf(kPni)},
        {"pnr_2.dbf", Level::Dbase4, columnsOf(kPnr2)},
    }};
}

std::vector<Field> physicalFields(const TableSchema& schema) {
    std::vector<Field> fields;
    // Each logical column becomes the file field that the table's dBase level uses for it.
    for (const auto& column : schema.columns) fields.push_back(physicalField(column, schema.level));
    return fields;
}

}  // namespace

const std::array<TableSchema, kWorkTableCount>& workTableSchemas() {
    // The schemas are built on the first call and shared afterwards.
    static const auto schemas = makeSchemas();
    return schemas;
}

const TableSchema& workTableSchema(WorkTableId id) { return workTableSchemas()[static_cast<std::size_t>(id)]; }

// ---------------------------------------------------------------------------------------------------
// WorkTable

WorkTableBase::WorkTableBase(const TableSchema& schema)
    : layout_(schema.fileName, physicalFields(schema)), blank_(layout_.blankRecord()), scratch_(blank_) {}

// Clears every row, index, pending record and filter, and leaves the cursor at end of file with no
// current row.
void WorkTableBase::empty() {
    rows_.clear();
    indexes_.clear();
    pending_.reset();
    filter_.reset();
    current_ = kNoRow;
    eof_ = true;
}

std::optional<std::size_t> WorkTableBase::currentRow() const {
    // A pending appended record has no row number until post(), so none is reported for it.
    if (current_ == kNoRow || (pending_ && pending_->isNew)) return std::nullopt;
    return current_;
}

const std::string& WorkTableBase::currentRecord() const {
    if (pending_) return pending_->record;
    static const std::string none;
    // A pending record shadows the stored row, so readers see changes not yet posted. With no row
    // at all the empty string stands for "no record".
    return current_ == kNoRow ? none : rows_[current_];
}

bool WorkTableBase::visible(std::size_t row) const {
    // Under a filter, only rows whose folded key equals the filter key are visible.
    return !filter_ || keyOf(rows_[row], filter_->field) == filter_->key;
}

const std::vector<std::size_t>* WorkTableBase::filterRows() {
    auto& index = indexFor(filter_->field);
    auto found = index.find(filter_->key);
    // nullptr when no row has the key. Otherwise the row numbers are in ascending order.
    return found == index.end() ? nullptr : &found->second;
}

void WorkTableBase::moveTo(std::optional<std::size_t> row) {
    // A move to nothing sets end of file but keeps current_. With 3 rows at row 2, next() sets
    // eof_ and prior() returns to row 1.
    eof_ = !row.has_value();
    if (row) current_ = *row;
}

void WorkTableBase::first() {
    savePendingBeforeMoving();
    if (!filter_) return moveTo(rows_.empty() ? std::nullopt : std::optional<std::size_t>(0));
    auto rows = filterRows();
    moveTo(rows && !rows->empty() ? std::optional<std::size_t>(rows->front()) : std::nullopt);
}

void WorkTableBase::last() {
    savePendingBeforeMoving();
    if (!filter_) return moveTo(rows_.empty() ? std::nullopt : std::optional<std::size_t>(rows_.size() - 1));
    auto rows = filterRows();
    moveTo(rows && !rows->empty() ? std::optional<std::size_t>(rows->back()) : std::nullopt);
}

void WorkTableBase::next() {
    savePendingBeforeMoving();
    if (current_ == kNoRow) return moveTo(std::nullopt);
    // Without a filter, next() steps one row and reaches end of file after the last row.
    if (!filter_) return moveTo(current_ + 1 < rows_.size() ? std::optional<std::size_t>(current_ + 1) : std::nullopt);
    auto rows = filterRows();
    if (!rows) return moveTo(std::nullopt);
    // upper_bound finds the first filtered row after current_, even when current_ itself does not
    // match the filter.
    auto after = std::upper_bound(rows->begin(), rows->end(), current_);
    moveTo(after == rows->end() ? std::nullopt : std::optional<std::size_t>(*after));
}

void WorkTableBase::prior() {
    savePendingBeforeMoving();
    // prior() always clears end of file and never signals a start. At the first visible row the
    // cursor stays put.
    eof_ = false;
    if (current_ == kNoRow) return;
    if (!filter_) {
        if (current_ > 0) --current_;
        return;
    }
    auto rows = filterRows();
    if (!rows) return;
    // The filtered row just before current_ is the one preceding the first row not below it.
    auto before = std::lower_bound(rows->begin(), rows->end(), current_);
    if (before != rows->begin()) current_ = *std::prev(before);
}

void WorkTableBase::goTo(std::size_t row) {
    savePendingBeforeMoving();
    // Rows are counted from 1 in the message, so goTo(4) on 4 rows reports row 5.
    if (row >= rows_.size())
        throw TableError("La tabella " + name() + " non ha la riga " + std::to_string(row + 1) + ".");
    moveTo(row);
}

void WorkTableBase::append() {
    savePendingBeforeMoving();
    // The blank record waits in pending_ and joins rows_ only when post() runs.
    pending_ = Pending{blank_, true, false};
    eof_ = false;
}

void WorkTableBase::edit() {
    // A pending record is kept as it is, so repeated setters collect into one edit.
    if (pending_) return;
    if (current_ == kNoRow) throw TableError("La tabella " + name() + " non ha una riga corrente da modificare.");
    pending_ = Pending{rows_[current_], false, false};
}

std::string& WorkTableBase::recordToChange() {
    edit();
    // Marking the record as changed makes post() write it back, and keeps an appended record from
    // being dropped as unused.
    pending_->changed = true;
    return pending_->record;
}

void WorkTableBase::post() {
    if (!pending_) return;
    // pending_ is cleared before the row is stored, so the reads during reindexing see the stored
    // rows.
    Pending saved = std::move(*pending_);
    pending_.reset();
    if (saved.isNew) {
        rows_.push_back(std::move(saved.record));
        current_ = rows_.size() - 1;
        // A new row always goes last and becomes current. It is added only to indexes already
        // built.
        indexNewRow(current_);
    } else if (saved.changed) {
        std::string before = std::move(rows_[current_]);
        rows_[current_] = std::move(saved.record);
        // The old record is kept so that keys which moved can be taken out of their previous
        // lists.
        reindexChangedRow(current_, before);
    }
    eof_ = false;
}

void WorkTableBase::cancel() { pending_.reset(); }

void WorkTableBase::savePendingBeforeMoving() {
    if (!pending_) return;
    // An appended record that no setter touched is dropped, so append() followed by a move leaves
    // no empty row. Any other pending record is posted.
    if (pending_->isNew && !pending_->changed) return cancel();
    post();
}

std::string WorkTableBase::text(int field) const {
    auto& record = currentRecord();
    // With no record, text reads "", integer 0, amount the default Amount, and isNull true.
    return record.empty() ? std::string() : layout_.text(record, field);
}
std::int64_t WorkTableBase::integer(int field) const {
    auto& record = currentRecord();
    return record.empty() ? 0 : layout_.integer(record, field);
}
Amount WorkTableBase::amount(int field) const {
    auto& record = currentRecord();
    return record.empty() ? Amount() : layout_.amount(record, field);
}
bool WorkTableBase::isNull(int field) const {
    auto& record = currentRecord();
    return record.empty() || layout_.isNull(record, field);
}

// Each setter starts an edit on the current row when none is pending. It throws a TableError when
// there is neither a pending record nor a current row.
void WorkTableBase::setText(int field, std::string_view value) { layout_.setText(recordToChange(), field, value); }
void WorkTableBase::setInteger(int field, std::int64_t value) { layout_.setInteger(recordToChange(), field, value); }
void WorkTableBase::setAmount(int field, Amount value) { layout_.setAmount(recordToChange(), field, value); }
void WorkTableBase::setNull(int field) { layout_.setNull(recordToChange(), field); }

// The *At readers see only stored rows, ignoring the cursor and any pending record. A row out of
// range makes vector::at throw std::out_of_range.
std::string WorkTableBase::textAt(std::size_t row, int field) const { return layout_.text(rows_.at(row), field); }
std::int64_t WorkTableBase::integerAt(std::size_t row, int field) const {
    return layout_.integer(rows_.at(row), field);
}
Amount WorkTableBase::amountAt(std::size_t row, int field) const { return layout_.amount(rows_.at(row), field); }

namespace {

// Digits without leading zeros, a "-" before all but 0, at most 18 digits: the text a whole
// number reads back as, and one that fits any integer field or none whatever its spelling.
bool isCanonicalWholeNumber(std::string_view value) {
    // "-12" passes. "007", "-0", "", "-" and any text of 19 or more digits do not.
    const bool negative = !value.empty() && value.front() == '-';
    if (negative) value.remove_prefix(1);
    if (value.empty() || value.size() > 18 || (value.front() == '0' && (value.size() > 1 || negative))) return false;
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Lookup and filter: one hash index per field asked for, built on first use and kept up to date by
// post(), so lookups inside a reader's loops cost no scan.

std::string WorkTableBase::keyOf(const std::string& record, int field) const {
    // Keys are compared after folding case, so lookups and filters on text ignore case.
    return foldCase(layout_.text(record, field));
}

// Numeric fields read back in one canonical form ("7", "12,5"): a value asked for is put in that
// form too, so "007" or "12.50" find them.
std::string WorkTableBase::lookupKey(int field, std::string_view value) const {
    // The field's type letter picks numeric handling: 'N', 'F', 'I' and '+'. Every other type
    // falls through to plain case folding.
    const Field& f = layout_.fields()[field];
    if (f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == '+') {
        // A whole number already written as text() writes it ("7", "-12") is its own key.
        if ((f.type == 'I' || f.type == '+' || f.decimals == 0) && isCanonicalWholeNumber(value))
            return std::string(value);
        // Otherwise the same canonical form as text() gives: a whole number in decimal, an
        // amount as its shortest text.
        try {
            // scratch_ is a spare blank record, so converting the value leaves the current row and
            // any pending record untouched.
            layout_.setText(scratch_, field, value);
            return layout_.text(scratch_, field);
        } catch (const TableError&) {
            // Not a number: it can match no row.
        }
    }
    return foldCase(value);
}

WorkTableBase::Index& WorkTableBase::indexFor(int field) {
    // try_emplace creates the index only once. The first call fills it by scanning the rows in
    // order, so each list of row numbers comes out ascending.
    auto [entry, created] = indexes_.try_emplace(field);
    if (created) {
        for (std::size_t row = 0; row < rows_.size(); ++row) entry->second[keyOf(rows_[row], field)].push_back(row);
    }
    return entry->second;
}

void WorkTableBase::indexNewRow(std::size_t row) {
    // The new row has the highest number, so push_back keeps every list ascending.
    for (auto& [field, index] : indexes_) index[keyOf(rows_[row], field)].push_back(row);
}

void WorkTableBase::reindexChangedRow(std::size_t row, const std::string& before) {
    for (auto& [field, index] : indexes_) {
        std::string oldKey = keyOf(before, field);
        std::string newKey = keyOf(rows_[row], field);
        // An index whose key did not change for this field is left untouched.
        if (oldKey == newKey) continue;
        auto& oldRows = index[oldKey];
        oldRows.erase(std::lower_bound(oldRows.begin(), oldRows.end(), row));
        // An empty list is erased, so a key with no rows left is reported as absent by find.
        if (oldRows.empty()) index.erase(oldKey);
        auto& newRows = index[newKey];
        // The row goes back at its sorted place, keeping the binary searches of next, prior and
        // this function valid.
        newRows.insert(std::lower_bound(newRows.begin(), newRows.end(), row), row);
    }
}

bool WorkTableBase::locate(int field, std::string_view value) {
    savePendingBeforeMoving();
    std::string key = lookupKey(field, value);
    auto& rows = indexFor(field);
    auto found = rows.find(key);
    if (found == rows.end()) return false;
    // The first row with the key that also passes the filter becomes current. When no row does,
    // the cursor and end-of-file flag stay as they were.
    for (std::size_t row : found->second) {
        if (!visible(row)) continue;
        moveTo(row);
        return true;
    }
    return false;
}

void WorkTableBase::setFilter(int field, std::string_view value) {
    savePendingBeforeMoving();
    // The filter key is built like a lookup key, so a filter on a numeric field matches "007" as
    // well as "7". The cursor moves to the first matching row, or to end of file when none
    // matches.
    filter_ = Filter{field, lookupKey(field, value)};
    first();
}

void WorkTableBase::clearFilter() {
    savePendingBeforeMoving();
    // The current row is kept even if the filter had hidden other rows around it.
    filter_.reset();
}

// ---------------------------------------------------------------------------------------------------
// WorkTables

WorkTables::WorkTables()
    : pnt_(workTableSchema(WorkTableId::pnt)),
      pconti_(workTableSchema(WorkTableId::pconti)),
      pnr_(workTableSchema(WorkTableId::pnr)),
      pnr_1_(workTableSchema(WorkTableId::pnr_1)),
      pni_(workTableSchema(WorkTableId::pni)),
      pnr_2_(workTableSchema(WorkTableId::pnr_2)) {}

// Limits pni to the rows whose PROGRESSIV equals that of pnt's current row, and moves pni to the
// first of them.
void WorkTables::filterPniByCurrentPnt() { pni_.setFilter(Pni::PROGRESSIV, pnt_.text(Pnt::PROGRESSIV)); }

void WorkTables::filterPnr2ByCurrentPnt() { pnr_2_.setFilter(Pnr2::PROGRESS, pnt_.text(Pnt::PROGRESSIV)); }

}  // namespace quadrigo::tables
