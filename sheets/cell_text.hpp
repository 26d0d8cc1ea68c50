#pragma once
// How a cell becomes text in a sheet text file, under Italian regional settings: decimal
// comma, day-first dates, "True"/"False". The workbook reader also asks here which number
// formats show dates.
#include <string>
#include <string_view>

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
