#pragma once
// Where a format's reader puts the cells of one worksheet, as it finds them: the sink keeps
// the limits and the used range the same for .xlsx, .xls and .ods, and hands each cell on. The
// SheetBuilder keeps them all and makes the Sheet; the sheet export writes each row as soon as
// it is whole (sheet_export.cpp).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/workbook.hpp"

namespace quadrigo::sheets {

inline constexpr std::uint32_t kMaxRow = 1'048'576;
inline constexpr std::uint32_t kMaxColumn = 16'384;  // XFD

class CellSink {
public:
    CellSink(const std::string& workbook, const Limits& limits) : workbook_(workbook), limits_(limits) {}
    virtual ~CellSink() = default;
    CellSink(const CellSink&) = delete;
    CellSink& operator=(const CellSink&) = delete;

    // The sheet, before its first cell: its name and, when the file tells it, its last row
    // (0 when it does not), for the progress.
    void begin(std::string sheetName, std::uint32_t lastRow = 0) {
        sheet_ = std::move(sheetName);
        lastRow_ = lastRow;
    }

    const std::string& workbook() const { return workbook_; }
    const std::string& sheetName() const { return sheet_; }
    const Limits& limits() const { return limits_; }

    // A cell the sheet file lists, with or without a value: it counts towards the used range
    // and towards the limit of cells. Row and column from 1, at most kMaxRow and kMaxColumn.
    void touch(std::uint32_t row, std::uint32_t column) {
        if (++elements_ > limits_.cells) tooManyCells();
        if (row > rows_ || column > columns_) widen(row, column);
    }

    // A cell with a value (touched here), in the file's order. `source` is the cell's own text
    // in the file, valid during the call: a number's digits ("1234.5"), when the file has
    // them; or the text of a Text cell whose `text` is left empty, so that a reader need not
    // copy what it holds already (a shared string, a row's text).
    void add(Cell&& cell, std::string_view source = {}) {
        touch(cell.row, cell.column);
        text_ += cell.type == CellType::Text && cell.text.empty() ? source.size() : cell.text.size();
        if (text_ > limits_.textBytes) tooMuchText();
        put(std::move(cell), source);
    }

    // How much of the sheet's file is read (0 to 1), when the reader can tell.
    virtual void read(double /*fraction*/) {}

    // Stops with a message naming the workbook, the sheet and `cell` (left out when empty).
    [[noreturn]] void fail(std::string_view cell, const std::string& problem) const;

    // The used range so far: from A1 to the farthest cell listed.
    std::uint32_t rows() const { return rows_; }
    std::uint32_t columns() const { return columns_; }
    std::uint32_t lastRow() const { return lastRow_; }

protected:
    virtual void put(Cell&& cell, std::string_view source) = 0;

private:
    [[noreturn]] void tooManyCells() const;
    [[noreturn]] void tooMuchText() const;
    void widen(std::uint32_t row, std::uint32_t column);

    std::string workbook_;
    std::string sheet_;
    const Limits& limits_;
    std::uint32_t lastRow_ = 0;
    std::uint32_t rows_ = 1;
    std::uint32_t columns_ = 1;
    std::uint64_t elements_ = 0;
    std::uint64_t text_ = 0;
};

// Keeps every cell and makes the Sheet.
class SheetBuilder final : public CellSink {
public:
    using CellSink::CellSink;
    Sheet finish();

private:
    void put(Cell&& cell, std::string_view source) override;
    static bool before(const Cell& a, const Cell& b) {
        return a.row < b.row || (a.row == b.row && a.column < b.column);
    }
    void sortKeepingLast();

    std::vector<Cell> cells_;
    bool sorted_ = true;
};

}  // namespace quadrigo::sheets
