// The work tables some sources stage rows in while they read an export (Passpartout, Domusmedia
// and Bollicine): `pnt` (entries), `pconti` (accounts and parties), `pnr` and `pnr_1` (entry
// rows), `pni` (VAT lines) and `pnr_2` (document totals). They are the way those sources gather a
// document from lines of several files or far apart in one file before writing it.
//
// They live in memory only, one set per run, empty when the run starts: no file is ever written,
// so no run sees rows of another. Each row is a record laid out as the dBase file of its table
// would hold it, so values are kept as those tables keep them (text cut to the field's width,
// amounts to the field's decimals). A work table is a dataset the readers move through: a
// current row moved by first/next, a pending row started by append() or by setting a field,
// saved before any move, append or lookup (and dropped when it is new and no field was set),
// case-insensitive lookup by one field through a hash index, and a record filter restricting
// the visited rows to one value of a field.
//
// Fields are named by each table's enum (`Pnt::CAUSALE`), so a field of another table does not compile.
// Amounts go in and out as exact decimals (`Amount`).
#pragma once

#include "core/amount.hpp"
#include "core/tables/dbf.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quadrigo::tables {

// The fields of each table, in the order of the file.
enum class Pnt { PROGRESSIV, CAUSALE, REGISTRO, PROTOCOLLO, DESCAU, TOTDOC, DATA, CLIENTE, NTOTDOC, TOTIMPON, TOTIMPOS };
enum class Pconti { TIPO, DESCRIZION, PIVA, CODICE };
enum class Pnr { PROGRESSIV, DATA_FATTU, IMPORTO, SEGNO, DESAGG, CONTO };
enum class Pnr1 { PROGRESSIV, DATA_FATTU, CONTO, IMPORTO, SEGNO, DESAGG, CHIAVE };
enum class Pni {
    PROGRESSIV, DATA_FATTU, CONTO, IMPORTO,
    IMPON1, IMPOS1, CODIVA1, IMPON2, IMPOS2, CODIVA2, IMPON3, IMPOS3, CODIVA3, IMPON4, IMPOS4, CODIVA4,
    IMPON1N, IMPOS1N, IMPON2N, IMPOS2N, IMPON3N, IMPOS3N, IMPON4N, IMPOS4N
};
enum class Pnr2 { PROGRESS, DATA, NUMERO, RAGSOC, CF, IMPON, IVA, BOLLO, SCONTO, IMPORTO, PIVA };

enum class WorkTableId { pnt, pconti, pnr, pnr_1, pni, pnr_2 };
inline constexpr std::size_t kWorkTableCount = 6;

struct TableSchema {
    std::string fileName;  // e.g. "pnt.dbf"
    Level level;
    std::vector<Column> columns;
};

// The schemas of the work tables, in the order of WorkTableId.
const std::array<TableSchema, kWorkTableCount>& workTableSchemas();
const TableSchema& workTableSchema(WorkTableId id);

// A work table whose fields are given by their index in the file. Readers use WorkTable<F>.
class WorkTableBase {
public:
    explicit WorkTableBase(const TableSchema& schema);

    const std::string& name() const { return layout_.tableName(); }
    const RecordLayout& layout() const { return layout_; }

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
    bool hasCurrent() const { return current_ != kNoRow || pending_.has_value(); }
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
    // Whether the pending row is a new one (started by append()).
    bool appending() const { return pending_ && pending_->isNew; }

    void clearFilter();
    bool filtered() const { return filter_.has_value(); }

protected:
    // Fields of the current row (of the pending row while there is one). No current row reads as empty.
    std::string text(int field) const;
    std::int64_t integer(int field) const;
    Amount amount(int field) const;
    bool isNull(int field) const;

    // Setting a field of a saved row starts editing it; with no current row it is an error.
    void setText(int field, std::string_view value);
    void setInteger(int field, std::int64_t value);
    void setAmount(int field, Amount value);
    void setNull(int field);

    bool locate(int field, std::string_view value);
    void setFilter(int field, std::string_view value);

    std::string textAt(std::size_t row, int field) const;
    std::int64_t integerAt(std::size_t row, int field) const;
    Amount amountAt(std::size_t row, int field) const;

private:
    static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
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
    std::string blank_;            // a new row
    mutable std::string scratch_;  // a row to put a looked-up value in its field's form
    std::vector<std::string> rows_;
    std::size_t current_ = kNoRow;
    bool eof_ = true;
    std::optional<Pending> pending_;
    std::unordered_map<int, Index> indexes_;
    std::optional<Filter> filter_;
};

// A work table with the fields of enum `F`.
template <class F>
class WorkTable : public WorkTableBase {
public:
    using Field = F;
    using WorkTableBase::WorkTableBase;

    // Fields of the current row. A text field read as an amount must hold decimal text ("1234,5");
    // anything else is a TableError naming the table, the field and the value.
    std::string text(F f) const { return WorkTableBase::text(index(f)); }
    std::int64_t integer(F f) const { return WorkTableBase::integer(index(f)); }
    Amount amount(F f) const { return WorkTableBase::amount(index(f)); }
    bool isNull(F f) const { return WorkTableBase::isNull(index(f)); }

    // Text is cut to the field's width (never inside a UTF-8 character); an amount given to a text
    // field is stored as its shortest decimal text ("1234,5"); a value that does not fit a numeric
    // field is a TableError.
    void setText(F f, std::string_view value) { WorkTableBase::setText(index(f), value); }
    void setInteger(F f, std::int64_t value) { WorkTableBase::setInteger(index(f), value); }
    void setAmount(F f, Amount value) { WorkTableBase::setAmount(index(f), value); }
    void setNull(F f) { WorkTableBase::setNull(index(f)); }

    // Saves a pending row, then makes the first visible row whose field reads back as `value` (letter
    // case ignored; numbers in any form, "007" finds 7) the current row. Not found: false, the current
    // row does not move.
    bool locate(F f, std::string_view value) { return WorkTableBase::locate(index(f), value); }
    bool locate(F f, std::int64_t value) { return WorkTableBase::locate(index(f), std::to_string(value)); }

    // Restricts first/next/last/prior/locate to the rows whose field equals `value` (case ignored).
    void setFilter(F f, std::string_view value) { WorkTableBase::setFilter(index(f), value); }

    // Saved rows by number, without moving: for readers that walk the table by index.
    std::string textAt(std::size_t row, F f) const { return WorkTableBase::textAt(row, index(f)); }
    std::int64_t integerAt(std::size_t row, F f) const { return WorkTableBase::integerAt(row, index(f)); }
    Amount amountAt(std::size_t row, F f) const { return WorkTableBase::amountAt(row, index(f)); }

private:
    static int index(F f) { return static_cast<int>(f); }
};

// The work tables of one conversion, empty when made. Each run has its own: no file, so any
// number of runs stage their rows at the same time.
class WorkTables {
public:
    WorkTables();
    WorkTables(const WorkTables&) = delete;
    WorkTables& operator=(const WorkTables&) = delete;

    WorkTable<Pnt>& pnt() { return pnt_; }
    WorkTable<Pconti>& pconti() { return pconti_; }
    WorkTable<Pnr>& pnr() { return pnr_; }
    WorkTable<Pnr1>& pnr_1() { return pnr_1_; }
    WorkTable<Pni>& pni() { return pni_; }
    WorkTable<Pnr2>& pnr_2() { return pnr_2_; }

    // The record filters: `pni` rows whose PROGRESSIV, `pnr_2` rows whose PROGRESS equals the
    // PROGRESSIV of the current `pnt` row. Re-apply them after moving `pnt`.
    void filterPniByCurrentPnt();
    void filterPnr2ByCurrentPnt();

private:
    WorkTable<Pnt> pnt_;
    WorkTable<Pconti> pconti_;
    WorkTable<Pnr> pnr_;
    WorkTable<Pnr1> pnr_1_;
    WorkTable<Pni> pni_;
    WorkTable<Pnr2> pnr_2_;
};

}  // namespace quadrigo::tables
