// dBase table files: dBase IV (level 4) and Visual dBase 7 (level 7).
//
// A table is read whole into memory, kept as raw records (so bytes of values we never touch are written
// back unchanged) and written back whole through a new file renamed into place, so that a write that
// fails midway leaves the previous content readable. The firm's tables are shared by the desks of the
// firm: a save locks the file only while it writes and merges what other desks saved meanwhile, row by
// row and field by field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/amount.hpp"
#include "core/tables/dbf_field.hpp"
#include "core/tables/table_file.hpp"

namespace quadrigo::tables {

// A save that met rows another desk changed (or deleted) since they were read here, in fields this
// program changed too. Nothing was written. The table now holds what the other desk saved for those
// rows, and keeps the other unsaved changes of this program.
class RowConflict : public TableError {
public:
    RowConflict(const std::string& message, std::vector<std::size_t> rows)
        : TableError(message), rows_(std::move(rows)) {}
    // The rows concerned that are still there, as numbered after the save.
    const std::vector<std::size_t>& rows() const { return rows_; }

private:
    std::vector<std::size_t> rows_;
};

// An open table file. Rows are numbered 0..rowCount()-1 and exclude rows flagged as deleted, which stay
// in the file. A table shares its file with other desks and programs: it is read whole when opened,
// with no lock held; save() locks the file while it writes (waiting up to lockWait() for another
// writer) and keeps what other desks saved since the table was read.
class Table {
public:
    // Reads an existing table. A missing, damaged or foreign file, or one another program keeps
    // locked, is a TableError naming the file.
    static Table open(const std::filesystem::path& path);
    // Creates (or replaces) the file as an empty table with these columns. A file held by another
    // program is not replaced.
    static Table create(const std::filesystem::path& path, Level level, const std::vector<Column>& columns);
    // Opens the table, or creates it empty when there is no such file; `created` tells which. When two
    // desks create it at once, one creates it and the other opens it.
    static Table openOrCreate(const std::filesystem::path& path, Level level, const std::vector<Column>& columns,
                              bool& created);

    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table();

    const std::filesystem::path& path() const { return path_; }
    std::string fileName() const { return layout_.tableName(); }
    Level level() const { return level_; }
    const RecordLayout& layout() const { return layout_; }
    const std::vector<Field>& fields() const { return layout_.fields(); }
    int fieldIndex(std::string_view name) const { return layout_.index(name); }

    std::size_t rowCount() const { return live_.size(); }

    std::string text(std::size_t row, std::string_view field) const;
    std::int64_t integer(std::size_t row, std::string_view field) const;
    Amount amount(std::size_t row, std::string_view field) const;
    bool logical(std::size_t row, std::string_view field) const;
    bool isNull(std::size_t row, std::string_view field) const;

    // Counter fields are read-only: the table hands out their values on append.
    void setText(std::size_t row, std::string_view field, std::string_view value);
    void setInteger(std::size_t row, std::string_view field, std::int64_t value);
    void setAmount(std::size_t row, std::string_view field, Amount value);
    void setLogical(std::size_t row, std::string_view field, bool value);
    void setNull(std::size_t row, std::string_view field);

    // Appends an empty row (counters take their next value) and returns its number.
    std::size_t append();
    // Appends an empty row whose `field` holds `value` (a row put back with the code it had). A
    // counter field takes the value instead of its next one, and goes on after the largest value it
    // has handed out; the value stays when the row is saved after rows other desks added. Other
    // counters take their next value.
    std::size_t appendWithValue(std::string_view field, std::int64_t value);
    // Flags the row as deleted; it disappears from the rows, counters are not lowered.
    void remove(std::size_t row);
    // Drops every row, deleted ones too (counters keep their next value).
    void clear();

    // Writes the table to its file (new file, then renamed into place). A shared table first reads the
    // file again under the lock and keeps what other desks saved meanwhile: rows they added (ours come
    // after them, with new counter values), and fields they changed that this program did not. A field
    // both changed, or a row one side deleted and the other changed, is a RowConflict.
    void save();
    // Reads the file again under the lock, lets `change` alter the rows and writes them, so that no other
    // desk writes in between (for example: add a row unless another desk already added it).
    void update(const std::function<void(Table&)>& change);
    // Discards unsaved changes and reads the file again.
    void reload();

    // The value the next appended row gets in this counter field.
    std::uint32_t nextCounter(std::string_view field) const;

private:
    // A table file as parsed.
    struct Image {
        Level level = Level::Dbase7;
        std::string header;
        RecordLayout layout;
        std::vector<std::string> records;
    };

    Table() = default;
    std::size_t appendRecord(int givenField, std::int64_t givenValue);
    bool givenCounter(std::size_t record, int field) const;
    std::string& recordForUpdate(std::size_t row, std::string_view field, int& index);
    const std::string& record(std::size_t row) const;
    static Image parse(std::string_view bytes, const std::filesystem::path& path);
    void load(std::string_view bytes);
    void adopt(Image image);
    void rebuildLive();
    std::string image() const;
    void saveShared(const std::function<void(Table&)>& change);
    void rebaseOnto(Image disk);

    std::filesystem::path path_;
    Level level_ = Level::Dbase7;
    std::string header_;  // as read or as created; count, date and counters are refreshed on save
    RecordLayout layout_;
    std::vector<std::string> records_;  // every record, deleted ones included
    std::vector<std::size_t> live_;     // indexes into records_ of the rows not deleted
    std::vector<std::string> base_;     // the records as last read or written
    bool cleared_ = false;              // clear() since then: the file gets our rows only
    // Rows appended here with a counter value of their own (record, field), until they are saved.
    std::vector<std::pair<std::size_t, int>> givenCounters_;
};

// The bytes of a new empty table file (header dated today, end mark), as Table::create writes it.
std::string emptyTableImage(const std::string& tableName, Level level, const std::vector<Column>& columns);

// Test hook: called while a table file is being rewritten, after half of the new file is written and
// before it replaces the old one. Used to simulate a program killed (or a disk full) midway.
void setRewriteHookForTests(std::function<void()> hook);

}  // namespace quadrigo::tables
