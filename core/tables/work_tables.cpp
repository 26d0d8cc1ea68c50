#include "core/tables/work_tables.hpp"

#include "core/tables/decimal_text.hpp"

#include <algorithm>
#include <exception>

namespace quadrigo::tables {

namespace {

Column text(const char* name, int length) { return {name, Kind::text, length}; }
Column integer(const char* name) { return {name, Kind::integer, 0}; }
Column largeInteger(const char* name) { return {name, Kind::largeInteger, 0}; }
Column floating(const char* name) { return {name, Kind::floating, 0}; }

std::vector<Column> movconColumns(bool purchases) {
    std::vector<Column> columns{largeInteger("NUODOC"), text("DATADOC", 10), text("CODCLI", 10),
                                text("TIPODOC", 1),      text("RAGSOC", 50),  text("PIVA", 11),
                                text("CAP", 5),          text("INDIRIZZO", 50), text("CITTA", 50),
                                text("NAZIONE", 3)};
    for (int n = 1; n <= 4; ++n) {
        auto numbered = [n](const char* name) { return std::string(name) + std::to_string(n); };
        columns.push_back({numbered("CODIVA"), Kind::text, 5});
        columns.push_back({numbered("DESIVA"), Kind::text, 50});
        columns.push_back({numbered("IMPON"), Kind::floating, 0});
        columns.push_back({numbered("IMPOS"), Kind::floating, 0});
        columns.push_back({numbered("ALIQUO"), Kind::text, 10});
    }
    if (purchases) columns.push_back(text("DATADOC1", 10));
    return columns;
}

std::array<TableSchema, workTableCount> makeSchemas() {
    return {{
        {"pnt.dbf", Level::dbase7,
         {integer("PROGRESSIV"), text("CAUSALE", 5), text("REGISTRO", 5), integer("PROTOCOLLO"), text("DESCAU", 50),
          text("TOTDOC", 20), text("DATA", 10), text("CLIENTE", 20), floating("NTOTDOC"), floating("TOTIMPON"),
          floating("TOTIMPOS")}},
        {"pconti.dbf", Level::dbase4, {text("TIPO", 1), text("DESCRIZION", 200), text("PIVA", 16), text("CODICE", 20)}},
        {"pnr.dbf", Level::dbase4,
         {integer("PROGRESSIV"), text("DATA_FATTU", 10), text("IMPORTO", 13), text("SEGNO", 1), text("DESAGG", 50),
          text("CONTO", 20)}},
        {"pnr_1.dbf", Level::dbase4,
         {integer("PROGRESSIV"), text("DATA_FATTU", 10), text("CONTO", 20), text("IMPORTO", 13), text("SEGNO", 1),
          text("DESAGG", 50), text("CHIAVE", 30)}},
        {"pni.dbf", Level::dbase4,
         {integer("PROGRESSIV"), text("DATA_FATTU", 10), text("CONTO", 8),  text("IMPORTO", 13), text("IMPON1", 13),
          text("IMPOS1", 13),    text("CODIVA1", 5),     text("IMPON2", 13), text("IMPOS2", 13), text("CODIVA2", 13),
          text("IMPON3", 13),    text("IMPOS3", 13),     text("CODIVA3", 5), text("IMPON4", 13), text("IMPOS4", 13),
          text("CODIVA4", 5),    floating("IMPON1N"),    floating("IMPOS1N"), floating("IMPON2N"), floating("IMPOS2N"),
          floating("IMPON3N"),   floating("IMPOS3N"),    floating("IMPON4N"), floating("IMPOS4N")}},
        {"pnr_2.dbf", Level::dbase4,
         {largeInteger("PROGRESS"), text("DATA", 10), largeInteger("NUMERO"), text("RAGSOC", 100), text("CF", 16),
          floating("IMPON"), floating("IVA"), floating("BOLLO"), floating("SCONTO"), floating("IMPORTO"),
          largeInteger("PIVA")}},
        {"movcon.dbf", Level::dbase4, movconColumns(false)},
        {"movcon_acq.dbf", Level::dbase4, movconColumns(true)},
    }};
}

std::vector<Field> physicalFields(const TableSchema& schema) {
    std::vector<Field> fields;
    for (const auto& column : schema.columns) fields.push_back(physicalField(column, schema.level));
    return fields;
}

}  // namespace

const std::array<TableSchema, workTableCount>& workTableSchemas() {
    static const auto schemas = makeSchemas();
    return schemas;
}

const TableSchema& workTableSchema(WorkTableId id) { return workTableSchemas()[static_cast<std::size_t>(id)]; }

// ---------------------------------------------------------------------------------------------------
// WorkTable

WorkTable::WorkTable(const TableSchema& schema) : layout_(schema.fileName, physicalFields(schema)) {}

void WorkTable::empty() {
    rows_.clear();
    indexes_.clear();
    pending_.reset();
    filter_.reset();
    current_ = noRow;
    eof_ = true;
}

std::optional<std::size_t> WorkTable::currentRow() const {
    if (current_ == noRow || (pending_ && pending_->isNew)) return std::nullopt;
    return current_;
}

const std::string& WorkTable::currentRecord() const {
    if (pending_) return pending_->record;
    static const std::string none;
    return current_ == noRow ? none : rows_[current_];
}

bool WorkTable::visible(std::size_t row) const {
    return !filter_ || keyOf(rows_[row], filter_->field) == filter_->key;
}

const std::vector<std::size_t>* WorkTable::filterRows() {
    auto& index = indexFor(filter_->field);
    auto found = index.find(filter_->key);
    return found == index.end() ? nullptr : &found->second;
}

void WorkTable::moveTo(std::optional<std::size_t> row) {
    eof_ = !row.has_value();
    if (row) current_ = *row;
}

void WorkTable::first() {
    savePendingBeforeMoving();
    if (!filter_) return moveTo(rows_.empty() ? std::nullopt : std::optional<std::size_t>(0));
    auto rows = filterRows();
    moveTo(rows && !rows->empty() ? std::optional<std::size_t>(rows->front()) : std::nullopt);
}

void WorkTable::last() {
    savePendingBeforeMoving();
    if (!filter_) return moveTo(rows_.empty() ? std::nullopt : std::optional<std::size_t>(rows_.size() - 1));
    auto rows = filterRows();
    moveTo(rows && !rows->empty() ? std::optional<std::size_t>(rows->back()) : std::nullopt);
}

void WorkTable::next() {
    savePendingBeforeMoving();
    if (current_ == noRow) return moveTo(std::nullopt);
    if (!filter_) return moveTo(current_ + 1 < rows_.size() ? std::optional<std::size_t>(current_ + 1) : std::nullopt);
    auto rows = filterRows();
    if (!rows) return moveTo(std::nullopt);
    auto after = std::upper_bound(rows->begin(), rows->end(), current_);
    moveTo(after == rows->end() ? std::nullopt : std::optional<std::size_t>(*after));
}

void WorkTable::prior() {
    savePendingBeforeMoving();
    eof_ = false;
    if (current_ == noRow) return;
    if (!filter_) {
        if (current_ > 0) --current_;
        return;
    }
    auto rows = filterRows();
    if (!rows) return;
    auto before = std::lower_bound(rows->begin(), rows->end(), current_);
    if (before != rows->begin()) current_ = *std::prev(before);
}

void WorkTable::goTo(std::size_t row) {
    savePendingBeforeMoving();
    if (row >= rows_.size())
        throw TableError("La tabella " + name() + " non ha la riga " + std::to_string(row + 1) + ".");
    moveTo(row);
}

void WorkTable::append() {
    savePendingBeforeMoving();
    pending_ = Pending{layout_.blankRecord(), true, false};
    eof_ = false;
}

void WorkTable::edit() {
    if (pending_) return;
    if (current_ == noRow) throw TableError("La tabella " + name() + " non ha una riga corrente da modificare.");
    pending_ = Pending{rows_[current_], false, false};
}

std::string& WorkTable::recordToChange() {
    edit();
    pending_->changed = true;
    return pending_->record;
}

void WorkTable::post() {
    if (!pending_) return;
    Pending saved = std::move(*pending_);
    pending_.reset();
    if (saved.isNew) {
        rows_.push_back(std::move(saved.record));
        current_ = rows_.size() - 1;
        indexNewRow(current_);
    } else if (saved.changed) {
        std::string before = std::move(rows_[current_]);
        rows_[current_] = std::move(saved.record);
        reindexChangedRow(current_, before);
    }
    eof_ = false;
}

void WorkTable::cancel() { pending_.reset(); }

void WorkTable::savePendingBeforeMoving() {
    if (!pending_) return;
    if (pending_->isNew && !pending_->changed) return cancel();
    post();
}

std::string WorkTable::text(FieldRef field) const {
    auto& record = currentRecord();
    return record.empty() ? std::string() : layout_.text(record, field.resolve(layout_));
}
std::int64_t WorkTable::integer(FieldRef field) const {
    auto& record = currentRecord();
    return record.empty() ? 0 : layout_.integer(record, field.resolve(layout_));
}
double WorkTable::number(FieldRef field) const {
    auto& record = currentRecord();
    return record.empty() ? 0 : layout_.number(record, field.resolve(layout_));
}
bool WorkTable::isNull(FieldRef field) const {
    auto& record = currentRecord();
    return record.empty() || layout_.isNull(record, field.resolve(layout_));
}

void WorkTable::setText(FieldRef field, std::string_view value) {
    int index = field.resolve(layout_);
    layout_.setText(recordToChange(), index, value);
}
void WorkTable::setInteger(FieldRef field, std::int64_t value) {
    int index = field.resolve(layout_);
    layout_.setInteger(recordToChange(), index, value);
}
void WorkTable::setNumber(FieldRef field, double value) {
    int index = field.resolve(layout_);
    layout_.setNumber(recordToChange(), index, value);
}
void WorkTable::setDecimal(FieldRef field, std::string_view decimal_text) {
    int index = field.resolve(layout_);
    layout_.setDecimal(recordToChange(), index, decimal_text);
}
void WorkTable::setNull(FieldRef field) {
    int index = field.resolve(layout_);
    layout_.setNull(recordToChange(), index);
}

std::string WorkTable::textAt(std::size_t row, FieldRef field) const {
    return layout_.text(rows_.at(row), field.resolve(layout_));
}
std::int64_t WorkTable::integerAt(std::size_t row, FieldRef field) const {
    return layout_.integer(rows_.at(row), field.resolve(layout_));
}
double WorkTable::numberAt(std::size_t row, FieldRef field) const {
    return layout_.number(rows_.at(row), field.resolve(layout_));
}

// ---------------------------------------------------------------------------------------------------
// Lookup and filter: one hash index per field asked for, built on first use and kept up to date by
// post(), so lookups inside a reader's loops cost no scan.

std::string WorkTable::keyOf(const std::string& record, int field) const {
    return foldCase(layout_.text(record, field));
}

// Numeric fields read back in one canonical form ("7", "12,5"): a value asked for is put in that
// form too, so "007" or "12.50" find them.
std::string WorkTable::lookupKey(int field, std::string_view value) const {
    char type = layout_.fields()[field].type;
    if (type == 'N' || type == 'F' || type == 'I' || type == '+') {
        if (auto number = parseDecimalText(value)) return shortestDecimalText(*number);
    }
    return foldCase(value);
}

WorkTable::Index& WorkTable::indexFor(int field) {
    auto [entry, created] = indexes_.try_emplace(field);
    if (created) {
        for (std::size_t row = 0; row < rows_.size(); ++row) entry->second[keyOf(rows_[row], field)].push_back(row);
    }
    return entry->second;
}

void WorkTable::indexNewRow(std::size_t row) {
    for (auto& [field, index] : indexes_) index[keyOf(rows_[row], field)].push_back(row);
}

void WorkTable::reindexChangedRow(std::size_t row, const std::string& before) {
    for (auto& [field, index] : indexes_) {
        std::string oldKey = keyOf(before, field);
        std::string newKey = keyOf(rows_[row], field);
        if (oldKey == newKey) continue;
        auto& oldRows = index[oldKey];
        oldRows.erase(std::lower_bound(oldRows.begin(), oldRows.end(), row));
        if (oldRows.empty()) index.erase(oldKey);
        auto& newRows = index[newKey];
        newRows.insert(std::lower_bound(newRows.begin(), newRows.end(), row), row);
    }
}

bool WorkTable::locate(FieldRef field, std::string_view value) {
    savePendingBeforeMoving();
    int index = field.resolve(layout_);
    std::string key = lookupKey(index, value);
    auto& rows = indexFor(index);
    auto found = rows.find(key);
    if (found == rows.end()) return false;
    for (std::size_t row : found->second) {
        if (!visible(row)) continue;
        moveTo(row);
        return true;
    }
    return false;
}

bool WorkTable::locate(FieldRef field, std::int64_t value) { return locate(field, std::to_string(value)); }

void WorkTable::setFilter(FieldRef field, std::string_view value) {
    savePendingBeforeMoving();
    int index = field.resolve(layout_);
    filter_ = Filter{index, lookupKey(index, value)};
    first();
}

void WorkTable::clearFilter() {
    savePendingBeforeMoving();
    filter_.reset();
}

// ---------------------------------------------------------------------------------------------------
// WorkTables

WorkTables::WorkTables(std::filesystem::path folder) : folder_(std::move(folder)) {
    for (std::size_t i = 0; i < workTableCount; ++i)
        tables_[i] = std::make_unique<WorkTable>(workTableSchemas()[i]);
}

WorkTables::~WorkTables() {
    try {
        endRun();
    } catch (...) {
        // A destructor cannot report; the next run empties the files again.
    }
}

void WorkTables::beginRun() {
    endRun();
    std::vector<Table> files;
    for (const auto& schema : workTableSchemas())
        files.push_back(Table::create(folder_ / schema.fileName, schema.level, schema.columns));
    files_ = std::move(files);
    for (auto& table : tables_) table->empty();
}

void WorkTables::endRun() {
    for (auto& table : tables_) table->empty();
    std::vector<Table> files = std::move(files_);
    files_.clear();
    // Every file is emptied even when one of them fails; the first failure is reported.
    std::exception_ptr firstFailure;
    for (auto& file : files) {
        try {
            file.clear();
            file.save();
        } catch (...) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
}

void WorkTables::filterPniByCurrentPnt() { pni().setFilter("PROGRESSIV", pnt().text("PROGRESSIV")); }

void WorkTables::filterPnr2ByCurrentPnt() { pnr_2().setFilter("PROGRESS", pnt().text("PROGRESSIV")); }

void emptyWorkTableFiles(const std::filesystem::path& folder) {
    for (const auto& schema : workTableSchemas()) Table::create(folder / schema.fileName, schema.level, schema.columns);
}

}  // namespace quadrigo::tables
