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
inline constexpr std::size_t workTableCount = 8;

struct TableSchema {
    std::string fileName;  // e.g. "pnt.dbf"
    Level level;
    std::vector<Column> columns;
};

// The schemas of the eight work tables, in the order of WorkTableId.
const std::array<TableSchema, workTableCount>& workTableSchemas();
const TableSchema& workTableSchema(WorkTableId id);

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

    const std::string& name() const { return layout_.tableName(); }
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
    bool hasCurrent() const { return current_ != noRow || pending_.has_value(); }
    // Row number of the current saved row (the pending new row has none).
    std::optional<std::size_t> currentRow() const;
    void goTo(std::size_t row);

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
    bool isNull(FieldRef field) const;

    // Setting a field of a saved row starts editing it; with no current row it is an error.
    void setText(FieldRef field, std::string_view value);
    void setInteger(FieldRef field, std::int64_t value);
    void setNumber(FieldRef field, double value);
    void setDecimal(FieldRef field, std::string_view decimal_text);
    void setNull(FieldRef field);

    // Saves a pending row, then makes the first visible row whose field reads back as `value`
    // (letter case ignored) the current row. Not found: false, the current row does not move.
    bool locate(FieldRef field, std::string_view value);
    bool locate(FieldRef field, std::int64_t value);

    // Restricts first/next/last/prior/locate to the rows whose field equals `value` (case ignored).
    void setFilter(FieldRef field, std::string_view value);
    void clearFilter();
    bool filtered() const { return filter_.has_value(); }

    // Saved rows by number, without moving: for readers that walk the table by index.
    std::string textAt(std::size_t row, FieldRef field) const;
    std::int64_t integerAt(std::size_t row, FieldRef field) const;
    double numberAt(std::size_t row, FieldRef field) const;

private:
    static constexpr std::size_t noRow = static_cast<std::size_t>(-1);
    struct Pending {
        std::string record;
        bool isNew = false;
        bool changed = false;
    };
    struct Filter {
        int field;
        std::string key;
    };
    using Index = std::unordered_map<std::string, std::vector<std::size_t>>;

    const std::string& currentRecord() const;
    std::string& recordToChange();
    void savePendingBeforeMoving();
    std::string keyOf(const std::string& record, int field) const;
    std::string lookupKey(int field, std::string_view value) const;
    Index& indexFor(int field);
    void indexNewRow(std::size_t row);
    void reindexChangedRow(std::size_t row, const std::string& before);
    bool visible(std::size_t row) const;
    const std::vector<std::size_t>* filterRows();
    void moveTo(std::optional<std::size_t> row);

    RecordLayout layout_;
    std::vector<std::string> rows_;
    std::size_t current_ = noRow;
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

    // Creates each missing file, empties every file and holds them until endRun(); empties the staging.
    // A file held by another program is a TableError naming it.
    void beginRun();
    // Empties the staging and the files, and releases them.
    void endRun();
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
    void filterPniByCurrentPnt();
    void filterPnr2ByCurrentPnt();

private:
    std::filesystem::path folder_;
    std::array<std::unique_ptr<WorkTable>, workTableCount> tables_;
    std::vector<Table> files_;
};

// Creates or empties the eight work table files in `folder` (and releases them at once).
void emptyWorkTableFiles(const std::filesystem::path& folder);

}  // namespace quadrigo::tables
