#pragma once
// Fatture in cloud: the sales documents of a client as a workbook, one document per row of
// the first worksheet. A document carries one amount, its total, booked as taxable amount
// without VAT; a paid invoice is followed by its receipt, a paid credit note by its refund.
//
// The cells are read as the sheet export writes them (formatted numbers, dates as
// dd/mm/yyyy, line breaks as spaces), but straight from the worksheet, cell by cell: a ";"
// inside a cell never moves the fields that follow it.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/document.hpp"
#include "core/errors.hpp"
#include "core/records.hpp"
#include "sheets/workbook.hpp"

namespace quadrigo::fattureincloud {

// Columns A to T of a row, each cell's text as the formatted, flattened sheet export gives it.
inline constexpr std::size_t kColumns = 20;
struct Row {
    std::uint32_t number = 0;  // the worksheet row, from 1
    std::array<std::string, kColumns> cells;

    // Column `c` (from 1, A = 1).
    const std::string& operator[](std::size_t c) const { return cells[c - 1]; }
};

// Fills `row` with row `r` of `sheet`. An error cell anywhere in the row (#DIV/0!, #N/A...)
// stops the run, naming the workbook, the sheet and the cell.
void readRow(const sheets::Sheet& sheet, const std::string& workbook, std::uint32_t r, Row& row);

// The date of a document row as ddmmyyyy: column A read as a real date dd/mm/yyyy, a time of
// day after a space allowed. None for the heading and any row that has no date there.
std::optional<std::string> documentDate(std::string_view columnA);

// The causale of a document type: "Fattura" is "001", a type beginning with "Nota di
// credito" is "002" (letter case and surrounding blanks ignored); none for any other type.
std::optional<std::string> causaleOf(std::string_view type);

// The location of column `c` of `row`, for messages: the workbook, the row and the field by
// name and cell ("totale documento (T5)").
Location at(const std::string& workbook, const Row& row, std::size_t c, std::string_view name);

// Whether the row says the document is paid: column F exactly "SI".
inline bool isPaid(const Row& row) { return row[6] == "SI"; }

// Columns A to T into a fresh document: date, number, the customer, the total (also taxable
// amount and taxable amount of VAT line 1), the customer code (VAT number, or tax code
// without one) and kind "C". A number that is not a whole number above 0 and a total that
// does not convert stop the run; an empty total is 0. Codes a workbook turned into numbers
// get their leading zeros back (VAT number and numeric tax code to 11, postal code to 5).
Document rowDocument(const Row& row, const std::string& workbook, std::string date,
                                 std::string causale);

// The receipt of a paid invoice ("001") or the refund of a paid credit note ("002"), dated as
// the document: a header "MC " with the total, the customer line (with its filler line) and
// the cash line on "CINCAS", on opposite sides.
DocumentRecords paymentRecords(const Document& doc, const ConversionJob& job);

// The converter: every row of the first worksheet of the job's input workbook.
void convert(Conversion& run);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::fattureincloud
