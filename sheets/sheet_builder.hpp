#pragma once
// Collects the cells of one worksheet as a format's reader finds them, within the limits, and
// makes the Sheet: the used range, the cells in row and column order. Used by the readers of
// .xlsx, .xls and .ods alike, so that the three read by the same rules.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/workbook.hpp"

namespace quadrigo::sheets {

inline constexpr std::uint32_t kMaxRow = 1'048'576;
inline constexpr std::uint32_t kMaxColumn = 16'384;  // XFD

class SheetBuilder {
public:
    SheetBuilder(const std::string& workbook, std::string sheetName, const Limits& limits);

    const std::string& workbook() const { return workbook_; }
    const std::string& sheetName() const { return sheet_.name_; }
    const Limits& limits() const { return limits_; }

    // A cell the sheet file lists, with or without a value: it counts towards the used range
    // and towards the limit of cells. Row and column from 1, at most kMaxRow and kMaxColumn.
    void touch(std::uint32_t row, std::uint32_t column);

    // A cell with a value (touched here). Cells may come in any order: of two with the same
    // reference the later one is kept.
    void add(Cell&& cell);

    // Stops with a message naming the workbook, the sheet and `cell` (left out when empty).
    [[noreturn]] void fail(std::string_view cell, const std::string& problem) const;

    // The sheet, once every cell is in.
    Sheet finish();

private:
    static bool before(const Cell& a, const Cell& b) {
        return a.row < b.row || (a.row == b.row && a.column < b.column);
    }
    void sortKeepingLast();

    std::string workbook_;
    const Limits& limits_;
    Sheet sheet_;
    std::uint64_t elements_ = 0;
    std::uint64_t text_ = 0;
    bool sorted_ = true;
};

}  // namespace quadrigo::sheets
