#pragma once
// Reading workbooks: the worksheets in tab order and the typed cells of one of them. Excel's
// .xlsx and .xlsm, its older .xls (97 to 2003) and OpenDocument's .ods are read into the same
// cells; the format is told by the file's first bytes, not by its name.
//
//   sheets::Workbook book("fatture.xlsx");
//   sheets::Sheet sheet = book.sheet(1);
//   for (std::uint32_t r = 1; r <= sheet.rows(); ++r)
//       for (const sheets::Cell& c : sheet.row(r)) ...
//
// Every problem (not a workbook, a missing or damaged part, a value that does not read, a
// workbook past one of the limits) stops the run with an Italian message naming the
// workbook, and the sheet and the cell where it applies. Hostile files never crash or hang.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quadrigo::sheets {

class Book;
class CellSink;

// Bounds on what a workbook may make us read; past one of them the reading stops with a message.
// The defaults are far above any real export; at the limits a sheet takes well under 1 GB.
struct Limits {
    std::uint64_t entries = 10'000;             // files in the zip package
    std::uint64_t partBytes = 1ull << 30;       // a worksheet, the string table, an .ods's content
                                                // (uncompressed); an .xls file
    std::uint64_t documentBytes = 32ull << 20;  // workbook.xml, relationships and styles, uncompressed
    std::uint64_t elementBytes = 16ull << 20;   // the XML of one row, or of one string of the table
    std::uint64_t cells = 5'000'000;            // cells a sheet lists; strings of the string table
    std::uint64_t rangeCells = 50'000'000;      // rows x columns of the used range (the export writes them all)
    std::uint64_t textBytes = 128ull << 20;     // text of the cells of a sheet; of the string table
    // Unpacked bytes per packed byte of a part past its first `ratioFreeBytes`: far more than
    // XML ever compresses, the sign of a package built to blow up.
    std::uint64_t ratio = 1'000;
    std::uint64_t ratioFreeBytes = 16ull << 20;
};

enum class CellType : std::uint8_t { Empty, Number, Date, Text, Boolean, Error };

struct Cell {
    CellType type = CellType::Empty;
    std::uint32_t row = 0;     // from 1
    std::uint32_t column = 0;  // from 1 (A)
    // Number: the value. Date: the serial in the 1900 calendar (1 is 01/01/1900, 60 the
    // 29/02/1900 that calendar counts, the fraction the time of day), whatever the workbook's
    // own calendar. Boolean: 1 or 0.
    double number = 0;
    std::string text;  // Text: the text (UTF-8). Error: the error as shown, e.g. "#DIV/0!".

    std::string reference() const;  // "C7"
};

// "A", "Z", "AA", ... for a column from 1.
std::string columnName(std::uint32_t column);

// One worksheet, read whole. Only cells with a value are kept; every other cell of the used
// range is empty.
class Sheet {
public:
    const std::string& name() const { return name_; }

    // The used range always starts at A1 and reaches the highest row and column of any cell
    // the sheet file lists, even one without a value (a formatted empty cell). An empty
    // sheet has the range A1.
    std::uint32_t rows() const { return rows_; }
    std::uint32_t columns() const { return columns_; }

    // The cells of row `r` (from 1) that have a value, in column order.
    std::span<const Cell> row(std::uint32_t r) const;

    // The cell at (`r`, `column`), or nullptr when it has no value.
    const Cell* find(std::uint32_t r, std::uint32_t column) const;

private:
    friend class SheetBuilder;
    std::string name_;
    std::uint32_t rows_ = 1;
    std::uint32_t columns_ = 1;
    std::vector<Cell> cells_;            // by row, then column
    std::vector<std::size_t> rowStart_;  // cells of row r: [rowStart_[r-1], rowStart_[r])
};

class Workbook {
public:
    // Opens the file and reads the list of sheets (an .ods lists them as its content is read).
    // The string table and the styles are read once, with the first sheet.
    explicit Workbook(std::string path, Limits limits = {});
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    const std::string& path() const { return path_; }

    // The worksheets in tab order, hidden ones included; chart sheets are not worksheets.
    std::size_t sheetCount() const;
    const std::string& sheetName(std::size_t number) const;  // from 1

    // Reads worksheet `number` (from 1). A number that does not exist stops with a message.
    Sheet sheet(std::size_t number);

    // Hands the cells of worksheet `number` to `out` as the file has them, without keeping
    // them: the sheet export writes each row as it comes.
    void read(std::size_t number, CellSink& out);

    bool uses1904Calendar() const;

private:
    std::string path_;
    Limits limits_;
    std::unique_ptr<Book> book_;
};

}  // namespace quadrigo::sheets
