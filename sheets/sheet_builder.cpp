/*
 * CellSink applies a sheet's limits of cells, text and used area the same way for every format,
 * then hands each cell to put(). SheetBuilder stores the cells and notes whether they arrived in
 * row and column order. finish() sorts them when they did not, keeps the last of any duplicates,
 * and builds the index of where each row starts. A reader calls begin(), then add() or touch() for
 * each cell, and finish() once.
 */
#include "sheets/sheet_builder.hpp"

#include <algorithm>

#include "sheets/package.hpp"

namespace quadrigo::sheets {

void CellSink::fail(std::string_view cell, const std::string& problem) const {
    failIn(workbook_, sheet_, cell, problem);
}

void CellSink::tooManyCells() const {
    fail({}, "il foglio supera il limite di " + std::to_string(limits_.cells) + " celle");
}

void CellSink::tooMuchText() const {
    fail({}, "il testo delle celle supera il limite di " + sizeText(limits_.textBytes));
}

void CellSink::widen(std::uint32_t row, std::uint32_t column) {
    rows_ = std::max(rows_, row);
    columns_ = std::max(columns_, column);
    // The area is 64-bit: the largest range, 1048576 × 16384, is 2^34 cells, past 32 bits. The
    // range only ever grows.
    std::uint64_t area = std::uint64_t{rows_} * columns_;
    if (area > limits_.rangeCells)
        fail({}, "l'area usata del foglio (A1:" + columnName(columns_) + std::to_string(rows_) + ") ha " +
                     std::to_string(area) + " celle, oltre il limite di " + std::to_string(limits_.rangeCells));
}

void SheetBuilder::put(Cell&& cell, std::string_view source) {
    // `source` is valid only during the call, so the builder copies it into the cell it keeps.
    if (cell.type == CellType::Text && cell.text.empty()) cell.text = source;
    // A cell at or before the last one's reference clears `sorted_`, so finish() sorts.
    if (!cells_.empty() && !before(cells_.back(), cell)) sorted_ = false;
    cells_.push_back(std::move(cell));
}

// Cells out of order are put in order; of two cells with the same reference the later wins.
void SheetBuilder::sortKeepingLast() {
    // The stable sort keeps file order among cells with the same reference, so the last of each
    // run is the one the file listed later.
    std::stable_sort(cells_.begin(), cells_.end(), before);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        bool sameAsNext =
            i + 1 < cells_.size() && cells_[i + 1].row == cells_[i].row && cells_[i + 1].column == cells_[i].column;
        if (sameAsNext) continue;
        // A cell moved onto itself would lose its text: only cells that move are moved.
        if (kept != i) cells_[kept] = std::move(cells_[i]);
        ++kept;
    }
    cells_.resize(kept);
}

Sheet SheetBuilder::finish() {
    if (!sorted_) sortKeepingLast();
    Sheet sheet;
    sheet.name_ = sheetName();
    sheet.rows_ = rows();
    sheet.columns_ = columns();
    // The index has rows + 1 entries; row r holds cells [rowStart_[r - 1], rowStart_[r]). Traced:
    // cells in rows 1, 1, 3 of three rows give 0, 2, 2, 3.
    sheet.rowStart_.resize(std::size_t{sheet.rows_} + 1);
    std::size_t at = 0;
    for (std::uint32_t r = 1; r <= sheet.rows_; ++r) {
        sheet.rowStart_[r - 1] = at;
        while (at < cells_.size() && cells_[at].row == r) ++at;
    }
    sheet.rowStart_[sheet.rows_] = at;
    sheet.cells_ = std::move(cells_);
    return sheet;
}

}  // namespace quadrigo::sheets
