#pragma once
// Workbooks spelled out in XML for the sheet tests, and the sheet text they export to.
#include <string>
#include <vector>

#include "sheets/sheet_export.hpp"
#include "sheets/xlsx_writer.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo::sheets::test {

// Styles of the hand-written workbooks, by the cell's s:
//   1 built-in date (14)          2 custom date and time        3 number with "mq" in quotes
//   4 elapsed hours [h]:mm:ss     5 colours in brackets only    6 [$-410] locale and a date
//   7 escaped \m and the pair _m  8 built-in date and time (22) 9 built-in mm:ss.0 (47)
//  10 text (49)
inline const std::string kStyles =
    "<numFmts>"
    "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00\\ &quot;mq&quot;\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"[h]:mm:ss\"/>"
    "<numFmt numFmtId=\"167\" formatCode=\"[Red]#,##0.00;[Blue]\\-#,##0.00\"/>"
    "<numFmt numFmtId=\"168\" formatCode=\"[$-410]d\\ mmmm\\ yyyy\"/>"
    "<numFmt numFmtId=\"169\" formatCode=\"0.00_m;\\m0\"/>"
    "</numFmts>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
    "<xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"168\"/><xf numFmtId=\"169\"/>"
    "<xf numFmtId=\"22\"/><xf numFmtId=\"47\"/><xf numFmtId=\"49\"/></cellXfs>";

struct Book {
    std::vector<std::string> sheets{};  // the rows inside each sheet's <sheetData>
    std::string strings{};              // the <si> items of the string table; no table when empty
    std::string styles = kStyles;       // inside <styleSheet>
    std::string workbookPr{};           // attributes of <workbookPr>, e.g. date1904="1"
    std::vector<std::string> states{};  // state of each sheet ("hidden"), when given
};

// The package parts of `book`.
std::vector<ZipPart> bookParts(const Book& book);

// Writes `book` as `name` in `dir` and returns its path.
std::string writeBook(const quadrigo::test::TempDir& dir, const Book& book, const std::string& name = "book.xlsx");

// Row 1 of a sheet holding `cell` (the XML of one or more <c>).
std::string oneCell(const std::string& cell);

// content.xml of an .ods up to its first table, and after its last one.
extern const std::string kOdsContentStart;
extern const std::string kOdsContentEnd;

// The parts of an .ods whose tables are `tables` (the XML of each <table:table>).
std::vector<ZipPart> odsParts(const std::string& tables,
                              const std::string& mimetype = "application/vnd.oasis.opendocument.spreadsheet");

// A <table:table> named `name` of `rows`, and a <table:table-row> of `cells`.
std::string odsTable(const std::string& name, const std::string& rows);
std::string odsRow(const std::string& cells, const std::string& attributes = "");

// The bytes of the export of `sheet` of the workbook at `path` into `dir` (a stop fails the test).
std::string exportText(const quadrigo::test::TempDir& dir, const std::string& path, CellMode mode = CellMode::Raw,
                       std::size_t sheet = 1, bool flatten = false);

// The same export read back as its lines (each checked to end in CR LF).
std::vector<std::string> exportLines(const quadrigo::test::TempDir& dir, const std::string& path,
                                     CellMode mode = CellMode::Raw, std::size_t sheet = 1, bool flatten = false);

// The message of the export that must stop, or "" when it did not stop.
std::string exportFailure(const quadrigo::test::TempDir& dir, const std::string& path, std::size_t sheet = 1,
                          const Limits& limits = {});

// How many files this process holds open: a reader that stops must close what it opened.
std::size_t openDescriptors();

}  // namespace quadrigo::sheets::test
