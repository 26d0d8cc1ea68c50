#include "sheets/sheet_builder.hpp"

#include <algorithm>

#include "sheets/package.hpp"

namespace quadrigo::sheets {

SheetBuilder::SheetBuilder(const std::string& workbook, std::string sheetName, const Limits& limits)
    : workbook_(workbook), limits_(limits) {
    sheet_.name_ = std::move(sheetName);
}

void SheetBuilder::fail(std::string_view cell, const std::string& problem) const {
    failIn(workbook_, sheet_.name_, cell, problem);
}

void SheetBuilder::touch(std::uint32_t row, std::uint32_t column) {
    if (++elements_ > limits_.cells)
        fail({}, "il foglio supera il limite di " + std::to_string(limits_.cells) + " celle");
    std::uint32_t& rows = sheet_.rows_;
    std::uint32_t& columns = sheet_.columns_;
    if (row <= rows && column <= columns) return;
    rows = std::max(rows, row);
    columns = std::max(columns, column);
    std::uint64_t area = std::uint64_t{rows} * columns;
    if (area > limits_.rangeCells)
        fail({}, "l'area usata del foglio (A1:" + columnName(columns) + std::to_string(rows) + ") ha " +
                     std::to_string(area) + " celle, oltre il limite di " + std::to_string(limits_.rangeCells));
}

void SheetBuilder::add(Cell&& cell) {
    touch(cell.row, cell.column);
    text_ += cell.text.size();
    if (text_ > limits_.textBytes) fail({}, "il testo delle celle supera il limite di " + sizeText(limits_.textBytes));
    std::vector<Cell>& cells = sheet_.cells_;
    if (!cells.empty() && !before(cells.back(), cell)) sorted_ = false;
    cells.push_back(std::move(cell));
}

// Cells out of order are put in order; of two cells with the same reference the later wins.
void SheetBuilder::sortKeepingLast() {
    std::vector<Cell>& cells = sheet_.cells_;
    std::stable_sort(cells.begin(), cells.end(), before);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        bool sameAsNext =
            i + 1 < cells.size() && cells[i + 1].row == cells[i].row && cells[i + 1].column == cells[i].column;
        if (sameAsNext) continue;
        // A cell moved onto itself would lose its text: only cells that move are moved.
        if (kept != i) cells[kept] = std::move(cells[i]);
        ++kept;
    }
    cells.resize(kept);
}

Sheet SheetBuilder::finish() {
    if (!sorted_) sortKeepingLast();
    const std::vector<Cell>& cells = sheet_.cells_;
    const std::uint32_t rows = sheet_.rows_;
    sheet_.rowStart_.resize(std::size_t{rows} + 1);
    std::size_t at = 0;
    for (std::uint32_t r = 1; r <= rows; ++r) {
        sheet_.rowStart_[r - 1] = at;
        while (at < cells.size() && cells[at].row == r) ++at;
    }
    sheet_.rowStart_[rows] = at;
    return std::move(sheet_);
}

}  // namespace quadrigo::sheets
