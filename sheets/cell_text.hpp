#pragma once
// How a cell becomes text in a sheet text file, under Italian regional settings: decimal
// comma, day-first dates, "True"/"False". The workbook reader also asks here which number
// formats show dates.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/workbook.hpp"

namespace quadrigo::sheets {

// Formatted: number cells rewritten with at most two decimals. Raw: every cell's own text.
enum class CellMode { Formatted, Raw };

// The number at 15 significant digits (correctly rounded), trailing zeros dropped, decimal
// comma, no thousands separator: "1234,5", "0,3", "-2", "0". Scientific notation ("1E20",
// "1,5E20", "1E-6", "1,23456789012346E15") past 15 integer digits or below 0,00001.
std::string numberText(double value);

// Formatted mode: the 15-digit value rounded to two decimals half away from zero, in decimal
// arithmetic (2.675 gives "2,68"); no trailing decimal zeros, no lone comma, no zero before the
// comma (",5", "-,5"), every integer digit and no exponent; a value that rounds to 0 is "".
std::string formattedNumberText(double value);

// A date serial of the 1900 calendar as "dd/mm/yyyy", with " hh:nn:ss" (24 hours) when the
// time of day, rounded to the millisecond and shown without it, is not midnight; a time
// rounding to 24:00:00 is midnight of the next day. Serial 0 is 30/12/1899 (times alone are
// shown on that day) and 60 the 29/02/1900 of that calendar.
std::string dateText(double serial);

// The cell's text in `mode`, appended to `out`. An error cell gives its error ("#DIV/0!"):
// the sheet export stops before that. `source` is a number's own text in the file, when the
// reader has it: a plain decimal gives its digits, rounded to 15, without going through the
// double when they are sure to be the same. A Text cell whose text is left empty gives
// `source` (see CellSink::add()).
void appendCellText(std::string& out, const Cell& cell, CellMode mode, std::string_view source = {});

// One row of a worksheet as text, cell by cell: the text of each column of the used range in
// `mode`, as the sheet export writes it, each CR and LF a space when `flatten`. A ";" inside a
// cell stays in its cell.
class RowTexts {
public:
    RowTexts(CellMode mode, bool flatten) : mode_(mode), flatten_(flatten) {}

    // Reads row `r` (from 1) of `sheet`. An error cell reads as its error ("#DIV/0!"):
    // stopAtErrorCell() first.
    void read(const Sheet& sheet, std::uint32_t r);

    std::uint32_t row() const { return row_; }
    // The columns of the used range.
    std::uint32_t columns() const { return static_cast<std::uint32_t>(texts_.size()); }
    // Column `c` (from 1, A = 1); empty past the used range.
    std::string_view operator[](std::uint32_t c) const {
        return c >= 1 && c <= texts_.size() ? std::string_view(texts_[c - 1]) : std::string_view();
    }

private:
    CellMode mode_;
    bool flatten_;
    std::uint32_t row_ = 0;
    std::vector<std::string> texts_;
};

// Stops at the first cell holding an error (#DIV/0!, #N/A...) of `sheet` from row `firstRow`
// on, row by row, naming the workbook, the sheet and the cell, as the sheet export does.
void stopAtErrorCell(const std::string& workbook, const Sheet& sheet, std::uint32_t firstRow = 1);

// The serial of a day and time of day (in seconds) in the 1900 calendar: 30/12/1899 and
// 31/12/1899 are 0 (Excel writes its serial 0 as the latter), 01/01/1900 is 1, 28/02/1900 is
// 59, the 29/02/1900 that calendar counts is 60, 01/03/1900 is 61.
double dateSerial(int year, int month, int day, double seconds = 0);

// Whether a number format shows a date or a time: the built-in formats 14-22, 27-36, 45-47,
// 50-58, and a format code that still holds d, m, y, h or s once quoted text, escapes, the
// pairs _x and *x, bracketed parts (except elapsed times such as [h], [mm], [ss]) and the
// word General are taken out.
bool isBuiltInDateFormat(int id);
bool isDateFormat(std::string_view code);

}  // namespace quadrigo::sheets
