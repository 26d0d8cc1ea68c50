#pragma once
// The sheet export: one worksheet of a workbook as a sheet text file, each cell's text as the
// spreadsheet sources read it (they read the cells themselves, RowTexts). UTF-8, one line per
// row of the used range (from A1), every cell's text followed by ";" (the last too; a ";"
// inside a cell is written as it is), CR LF after each row.
#include <functional>
#include <string>
#include <string_view>

#include "sheets/cell_text.hpp"
#include "sheets/workbook.hpp"

namespace quadrigo::sheets {

struct SheetExport {
    std::string workbook{};      // the workbook (.xlsx, .xlsm, .xls or .ods)
    std::size_t sheet = 1;       // worksheet number in tab order, from 1, hidden sheets included
    std::string output{};        // the text file, created anew (e.g. workdir + "/contab.txt")
    std::uint32_t firstRow = 1;  // 2 leaves out the heading row
    CellMode mode = CellMode::Formatted;
    bool flatten = false;  // each CR and each LF inside the line becomes one space
    Limits limits{};
};

// Told, row by row, characters 4 to 13 of the row's line in formatted mode and the part of
// the sheet written so far (0 to 1): by rows when the file gives its last row, otherwise by
// the part of the file read.
using ExportProgress = std::function<void(std::string_view text, double fraction)>;

// Writes the file and returns the number of lines written. Each row is written as it is read,
// so memory does not grow with the sheet. A cell holding an error (#DIV/0!, #N/A...) stops the
// export with a message naming the sheet and the cell, as does any problem with the workbook;
// the file then keeps every whole line written before it.
long exportSheet(const SheetExport& job, const ExportProgress& progress = {});

}  // namespace quadrigo::sheets
