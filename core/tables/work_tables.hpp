// The eight work tables of a conversion: `pnt.dbf`, `pconti.dbf`, `pnr.dbf`, `pnr_1.dbf`, `pni.dbf`,
// `pnr_2.dbf`, `movcon.dbf`, `movcon_acq.dbf`.
//
// During a run the rows are staged in memory; the files in the working folder are held by the run and
// are valid, empty dBase tables before and after it, so no run ever sees rows of an earlier one.
// A WorkTable behaves like the dataset the readers were written against: a current row moved by
// first/next, a pending row started by append() or by setting a field, saved before any move, append
// or lookup (and dropped when it is new and no field was set), case-insensitive lookup by one field
// through a hash index, and a record filter restricting the visited rows to one value of a field.
#pragma once

#include "core/tables/dbf.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quadrigo::tables {

enum class WorkTableId { pnt, pconti, pnr, pnr_1, pni, pnr_2, movcon, movcon_acq };
inline constexpr std::size_t work_table_count = 8;

struct TableSchema {
    std::string file_name;  // e.g. "pnt.dbf"
    Level level;
    std::vector<Column> columns;
};

// The schemas of the eight work tables, in the order of WorkTableId.
const std::array<TableSchema, work_table_count>& work_table_schemas();
const TableSchema& work_table_schema(WorkTableId id);

// A field given by name (case ignored) or by its index in the table (see WorkTable::field).
class FieldRef {
public:
    FieldRef(std::string_view name) : name_(name) {}
    FieldRef(const char* name) : name_(name) {}
    FieldRef(const std::string& name) : name_(name) {}
    FieldRef(int index) : index_(index) {}
    int resolve(const RecordLayout& layout) const { return index_ >= 0 ? index_ : layout.index(name_); }

private:
    std::string_view name_;
    int index_ = -1;
};

class WorkTable {
public:
    explicit WorkTable(const TableSchema& schema);

    const std::string& name() const { return layout_.table_name(); }
    const RecordLayout& layout() const { return layout_; }
    // Index of a field, for readers that address fields by index inside loops.
    int field(std::string_view name) const { return layout_.index(name); }

    // Drops every row (the pending one too) and switches the filter off.
    void empty();
    // Saved rows, all of them (the filter does not count here).
    std::size_t size() const { return rows_.size(); }

    // Moving saves a pending row first. eof() is true after next() went past the last visible row and
    // when there is no visible row; the current row then stays where it was.
    void first();
    void next();
    void last();
    void prior();
    bool eof() const { return eof_; }
    bool has_current() const { return current_ != no_row || pending_.has_value(); }
    // Row number of the current saved row (the pending new row has none).
    std::optional<std::size_t> current_row() const;
    void go_to(std::size_t row);

    // Starts a new row after saving a pending one; the new row is the current row.
    void append();
    // Starts changing the current row (setting a field does it too).
    void edit();
    // Saves the pending row, a new one even when no field was set.
    void post();
    // Drops the pending changes; a dropped new row leaves the previous current row current.
    void cancel();
    bool pending() const { return pending_.has_value(); }

    // Fields of the current row (of the pending row while there is one). No current row reads as empty.
    std::string text(FieldRef field) const;
    std::int64_t integer(FieldRef field) const;
    double number(FieldRef field) const;
    bool is_null(FieldRef field) const;

    // Setting a field of a saved row starts editing it; with no current row it is an error.
    void set_text(FieldRef field, std::string_view value);
    void set_integer(FieldRef field, std::int64_t value);
    void set_number(FieldRef field, double value);
    void set_decimal(FieldRef field, std::string_view decimal_text);
    void set_null(FieldRef field);

    // Saves a pending row, then makes the first visible row whose field reads back as `value`
    // (letter case ignored) the current row. Not found: false, the current row does not move.
    bool locate(FieldRef field, std::string_view value);
    bool locate(FieldRef field, std::int64_t value);

    // Restricts first/next/last/prior/locate to the rows whose field equals `value` (case ignored).
    void set_filter(FieldRef field, std::string_view value);
    void clear_filter();
    bool filtered() const { return filter_.has_value(); }

    // Saved rows by number, without moving: for readers that walk the table by index.
    std::string text_at(std::size_t row, FieldRef field) const;
    std::int64_t integer_at(std::size_t row, FieldRef field) const;
    double number_at(std::size_t row, FieldRef field) const;

private:
    static constexpr std::size_t no_row = static_cast<std::size_t>(-1);
    struct Pending {
        std::string record;
        bool is_new = false;
        bool changed = false;
    };
    struct Filter {
        int field;
        std::string key;
    };
    using Index = std::unordered_map<std::string, std::vector<std::size_t>>;

    const std::string& current_record() const;
    std::string& record_to_change();
    void save_pending_before_moving();
    std::string key_of(const std::string& record, int field) const;
    std::string lookup_key(int field, std::string_view value) const;
    Index& index_for(int field);
    void index_new_row(std::size_t row);
    void reindex_changed_row(std::size_t row, const std::string& before);
    bool visible(std::size_t row) const;
    const std::vector<std::size_t>* filter_rows();
    void move_to(std::optional<std::size_t> row);

    RecordLayout layout_;
    std::vector<std::string> rows_;
    std::size_t current_ = no_row;
    bool eof_ = true;
    std::optional<Pending> pending_;
    std::unordered_map<int, Index> indexes_;
    std::optional<Filter> filter_;
};

// The eight tables of one conversion and their files in the working folder.
class WorkTables {
public:
    explicit WorkTables(std::filesystem::path folder);
    // Ends a run still going on, leaving the files empty; errors are not thrown from here.
    ~WorkTables();
    WorkTables(const WorkTables&) = delete;
    WorkTables& operator=(const WorkTables&) = delete;

    // Creates each missing file, empties every file and holds them until end_run(); empties the staging.
    // A file held by another program is a TableError naming it.
    void begin_run();
    // Empties the staging and the files, and releases them.
    void end_run();
    bool running() const { return !files_.empty(); }

    WorkTable& table(WorkTableId id) { return *tables_[static_cast<std::size_t>(id)]; }
    WorkTable& pnt() { return table(WorkTableId::pnt); }
    WorkTable& pconti() { return table(WorkTableId::pconti); }
    WorkTable& pnr() { return table(WorkTableId::pnr); }
    WorkTable& pnr_1() { return table(WorkTableId::pnr_1); }
    WorkTable& pni() { return table(WorkTableId::pni); }
    WorkTable& pnr_2() { return table(WorkTableId::pnr_2); }
    WorkTable& movcon() { return table(WorkTableId::movcon); }
    WorkTable& movcon_acq() { return table(WorkTableId::movcon_acq); }

    // The record filters: `pni` rows whose PROGRESSIV, `pnr_2` rows whose PROGRESS equals the
    // PROGRESSIV of the current `pnt` row. Re-apply them after moving `pnt`.
    void filter_pni_by_current_pnt();
    void filter_pnr_2_by_current_pnt();

private:
    std::filesystem::path folder_;
    std::array<std::unique_ptr<WorkTable>, work_table_count> tables_;
    std::vector<Table> files_;
};

// Creates or empties the eight work table files in `folder` (and releases them at once).
void empty_work_table_files(const std::filesystem::path& folder);

}  // namespace quadrigo::tables
