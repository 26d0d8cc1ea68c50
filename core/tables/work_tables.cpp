#include "core/tables/work_tables.hpp"

#include "core/tables/decimal_text.hpp"

#include <algorithm>
#include <exception>

namespace quadrigo::tables {

namespace {

Column text(const char* name, int length) { return {name, Kind::text, length}; }
Column integer(const char* name) { return {name, Kind::integer, 0}; }
Column large_integer(const char* name) { return {name, Kind::large_integer, 0}; }
Column floating(const char* name) { return {name, Kind::floating, 0}; }

std::vector<Column> movcon_columns(bool purchases) {
    std::vector<Column> columns{large_integer("NUODOC"), text("DATADOC", 10), text("CODCLI", 10),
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

std::array<TableSchema, work_table_count> make_schemas() {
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
         {large_integer("PROGRESS"), text("DATA", 10), large_integer("NUMERO"), text("RAGSOC", 100), text("CF", 16),
          floating("IMPON"), floating("IVA"), floating("BOLLO"), floating("SCONTO"), floating("IMPORTO"),
          large_integer("PIVA")}},
        {"movcon.dbf", Level::dbase4, movcon_columns(false)},
        {"movcon_acq.dbf", Level::dbase4, movcon_columns(true)},
    }};
}

std::vector<Field> physical_fields(const TableSchema& schema) {
    std::vector<Field> fields;
    for (const auto& column : schema.columns) fields.push_back(physical_field(column, schema.level));
    return fields;
}

}  // namespace

const std::array<TableSchema, work_table_count>& work_table_schemas() {
    static const auto schemas = make_schemas();
    return schemas;
}

const TableSchema& work_table_schema(WorkTableId id) { return work_table_schemas()[static_cast<std::size_t>(id)]; }

// ---------------------------------------------------------------------------------------------------
// WorkTable

WorkTable::WorkTable(const TableSchema& schema) : layout_(schema.file_name, physical_fields(schema)) {}

void WorkTable::empty() {
    rows_.clear();
    indexes_.clear();
    pending_.reset();
    filter_.reset();
    current_ = no_row;
    eof_ = true;
}

std::optional<std::size_t> WorkTable::current_row() const {
    if (current_ == no_row || (pending_ && pending_->is_new)) return std::nullopt;
    return current_;
}

const std::string& WorkTable::current_record() const {
    if (pending_) return pending_->record;
    static const std::string none;
    return current_ == no_row ? none : rows_[current_];
}

bool WorkTable::visible(std::size_t row) const {
    return !filter_ || key_of(rows_[row], filter_->field) == filter_->key;
}

const std::vector<std::size_t>* WorkTable::filter_rows() {
    auto& index = index_for(filter_->field);
    auto found = index.find(filter_->key);
    return found == index.end() ? nullptr : &found->second;
}

void WorkTable::move_to(std::optional<std::size_t> row) {
    eof_ = !row.has_value();
    if (row) current_ = *row;
}

void WorkTable::first() {
    save_pending_before_moving();
    if (!filter_) return move_to(rows_.empty() ? std::nullopt : std::optional<std::size_t>(0));
    auto rows = filter_rows();
    move_to(rows && !rows->empty() ? std::optional<std::size_t>(rows->front()) : std::nullopt);
}

void WorkTable::last() {
    save_pending_before_moving();
    if (!filter_) return move_to(rows_.empty() ? std::nullopt : std::optional<std::size_t>(rows_.size() - 1));
    auto rows = filter_rows();
    move_to(rows && !rows->empty() ? std::optional<std::size_t>(rows->back()) : std::nullopt);
}

void WorkTable::next() {
    save_pending_before_moving();
    if (current_ == no_row) return move_to(std::nullopt);
    if (!filter_) return move_to(current_ + 1 < rows_.size() ? std::optional<std::size_t>(current_ + 1) : std::nullopt);
    auto rows = filter_rows();
    if (!rows) return move_to(std::nullopt);
    auto after = std::upper_bound(rows->begin(), rows->end(), current_);
    move_to(after == rows->end() ? std::nullopt : std::optional<std::size_t>(*after));
}

void WorkTable::prior() {
    save_pending_before_moving();
    eof_ = false;
    if (current_ == no_row) return;
    if (!filter_) {
        if (current_ > 0) --current_;
        return;
    }
    auto rows = filter_rows();
    if (!rows) return;
    auto before = std::lower_bound(rows->begin(), rows->end(), current_);
    if (before != rows->begin()) current_ = *std::prev(before);
}

void WorkTable::go_to(std::size_t row) {
    save_pending_before_moving();
    if (row >= rows_.size())
        throw TableError("La tabella " + name() + " non ha la riga " + std::to_string(row + 1) + ".");
    move_to(row);
}

void WorkTable::append() {
    save_pending_before_moving();
    pending_ = Pending{layout_.blank_record(), true, false};
    eof_ = false;
}

void WorkTable::edit() {
    if (pending_) return;
    if (current_ == no_row) throw TableError("La tabella " + name() + " non ha una riga corrente da modificare.");
    pending_ = Pending{rows_[current_], false, false};
}

std::string& WorkTable::record_to_change() {
    edit();
    pending_->changed = true;
    return pending_->record;
}

void WorkTable::post() {
    if (!pending_) return;
    Pending saved = std::move(*pending_);
    pending_.reset();
    if (saved.is_new) {
        rows_.push_back(std::move(saved.record));
        current_ = rows_.size() - 1;
        index_new_row(current_);
    } else if (saved.changed) {
        std::string before = std::move(rows_[current_]);
        rows_[current_] = std::move(saved.record);
        reindex_changed_row(current_, before);
    }
    eof_ = false;
}

void WorkTable::cancel() { pending_.reset(); }

void WorkTable::save_pending_before_moving() {
    if (!pending_) return;
    if (pending_->is_new && !pending_->changed) return cancel();
    post();
}

std::string WorkTable::text(FieldRef field) const {
    auto& record = current_record();
    return record.empty() ? std::string() : layout_.text(record, field.resolve(layout_));
}
std::int64_t WorkTable::integer(FieldRef field) const {
    auto& record = current_record();
    return record.empty() ? 0 : layout_.integer(record, field.resolve(layout_));
}
double WorkTable::number(FieldRef field) const {
    auto& record = current_record();
    return record.empty() ? 0 : layout_.number(record, field.resolve(layout_));
}
bool WorkTable::is_null(FieldRef field) const {
    auto& record = current_record();
    return record.empty() || layout_.is_null(record, field.resolve(layout_));
}

void WorkTable::set_text(FieldRef field, std::string_view value) {
    int index = field.resolve(layout_);
    layout_.set_text(record_to_change(), index, value);
}
void WorkTable::set_integer(FieldRef field, std::int64_t value) {
    int index = field.resolve(layout_);
    layout_.set_integer(record_to_change(), index, value);
}
void WorkTable::set_number(FieldRef field, double value) {
    int index = field.resolve(layout_);
    layout_.set_number(record_to_change(), index, value);
}
void WorkTable::set_decimal(FieldRef field, std::string_view decimal_text) {
    int index = field.resolve(layout_);
    layout_.set_decimal(record_to_change(), index, decimal_text);
}
void WorkTable::set_null(FieldRef field) {
    int index = field.resolve(layout_);
    layout_.set_null(record_to_change(), index);
}

std::string WorkTable::text_at(std::size_t row, FieldRef field) const {
    return layout_.text(rows_.at(row), field.resolve(layout_));
}
std::int64_t WorkTable::integer_at(std::size_t row, FieldRef field) const {
    return layout_.integer(rows_.at(row), field.resolve(layout_));
}
double WorkTable::number_at(std::size_t row, FieldRef field) const {
    return layout_.number(rows_.at(row), field.resolve(layout_));
}

// ---------------------------------------------------------------------------------------------------
// Lookup and filter: one hash index per field asked for, built on first use and kept up to date by
// post(), so lookups inside a reader's loops cost no scan.

std::string WorkTable::key_of(const std::string& record, int field) const {
    return fold_case(layout_.text(record, field));
}

// Numeric fields read back in one canonical form ("7", "12,5"): a value asked for is put in that
// form too, so "007" or "12.50" find them.
std::string WorkTable::lookup_key(int field, std::string_view value) const {
    char type = layout_.fields()[field].type;
    if (type == 'N' || type == 'F' || type == 'I' || type == '+') {
        if (auto number = parse_decimal_text(value)) return shortest_decimal_text(*number);
    }
    return fold_case(value);
}

WorkTable::Index& WorkTable::index_for(int field) {
    auto [entry, created] = indexes_.try_emplace(field);
    if (created) {
        for (std::size_t row = 0; row < rows_.size(); ++row) entry->second[key_of(rows_[row], field)].push_back(row);
    }
    return entry->second;
}

void WorkTable::index_new_row(std::size_t row) {
    for (auto& [field, index] : indexes_) index[key_of(rows_[row], field)].push_back(row);
}

void WorkTable::reindex_changed_row(std::size_t row, const std::string& before) {
    for (auto& [field, index] : indexes_) {
        std::string old_key = key_of(before, field);
        std::string new_key = key_of(rows_[row], field);
        if (old_key == new_key) continue;
        auto& old_rows = index[old_key];
        old_rows.erase(std::lower_bound(old_rows.begin(), old_rows.end(), row));
        if (old_rows.empty()) index.erase(old_key);
        auto& new_rows = index[new_key];
        new_rows.insert(std::lower_bound(new_rows.begin(), new_rows.end(), row), row);
    }
}

bool WorkTable::locate(FieldRef field, std::string_view value) {
    save_pending_before_moving();
    int index = field.resolve(layout_);
    std::string key = lookup_key(index, value);
    auto& rows = index_for(index);
    auto found = rows.find(key);
    if (found == rows.end()) return false;
    for (std::size_t row : found->second) {
        if (!visible(row)) continue;
        move_to(row);
        return true;
    }
    return false;
}

bool WorkTable::locate(FieldRef field, std::int64_t value) { return locate(field, std::to_string(value)); }

void WorkTable::set_filter(FieldRef field, std::string_view value) {
    save_pending_before_moving();
    int index = field.resolve(layout_);
    filter_ = Filter{index, lookup_key(index, value)};
    first();
}

void WorkTable::clear_filter() {
    save_pending_before_moving();
    filter_.reset();
}

// ---------------------------------------------------------------------------------------------------
// WorkTables

WorkTables::WorkTables(std::filesystem::path folder) : folder_(std::move(folder)) {
    for (std::size_t i = 0; i < work_table_count; ++i)
        tables_[i] = std::make_unique<WorkTable>(work_table_schemas()[i]);
}

WorkTables::~WorkTables() {
    try {
        end_run();
    } catch (...) {
        // A destructor cannot report; the next run empties the files again.
    }
}

void WorkTables::begin_run() {
    end_run();
    std::vector<Table> files;
    for (const auto& schema : work_table_schemas())
        files.push_back(Table::create(folder_ / schema.file_name, schema.level, schema.columns));
    files_ = std::move(files);
    for (auto& table : tables_) table->empty();
}

void WorkTables::end_run() {
    for (auto& table : tables_) table->empty();
    std::vector<Table> files = std::move(files_);
    files_.clear();
    // Every file is emptied even when one of them fails; the first failure is reported.
    std::exception_ptr first_failure;
    for (auto& file : files) {
        try {
            file.clear();
            file.save();
        } catch (...) {
            if (!first_failure) first_failure = std::current_exception();
        }
    }
    if (first_failure) std::rethrow_exception(first_failure);
}

void WorkTables::filter_pni_by_current_pnt() { pni().set_filter("PROGRESSIV", pnt().text("PROGRESSIV")); }

void WorkTables::filter_pnr_2_by_current_pnt() { pnr_2().set_filter("PROGRESS", pnt().text("PROGRESSIV")); }

void empty_work_table_files(const std::filesystem::path& folder) {
    for (const auto& schema : work_table_schemas()) Table::create(folder / schema.file_name, schema.level, schema.columns);
}

}  // namespace quadrigo::tables
