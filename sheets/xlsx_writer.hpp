#pragma once
// Writes workbooks (.xlsx, and the same rows as .xls and .ods), for tests, input generators
// and the benchmark (never for users' files).
//
//   writeXlsx(dir + "/fatture.xlsx", {{"Foglio1", {
//       {"Numero", "Data", "Totale"},
//       {1, XlsxCell::date(2024, 3, 15), 1220.5},
//       {2, XlsxCell::date(2024, 3, 16), XlsxCell::empty()},
//   }}});
//
// Texts go to the shared string table (as most spreadsheet programs write them, with CR as
// _x000D_), numbers are written exactly, dates are serials with a date style (with the time
// when it is not midnight), booleans as 1/0. Row n of `rows` is row n of the sheet, from A.
// writeZip packs hand-written parts as they are, for workbooks a test spells out in XML.
#include <string>
#include <utility>
#include <vector>

namespace quadrigo::sheets {

struct XlsxCell {
    enum class Kind { Empty, Number, Text, Date, Boolean };

    XlsxCell() = default;
    XlsxCell(double v) : kind(Kind::Number), number(v) {}
    XlsxCell(int v) : kind(Kind::Number), number(v) {}
    XlsxCell(long long v) : kind(Kind::Number), number(static_cast<double>(v)) {}
    XlsxCell(const char* s) : kind(Kind::Text), text(s) {}
    XlsxCell(std::string s) : kind(Kind::Text), text(std::move(s)) {}

    static XlsxCell empty() { return {}; }
    static XlsxCell boolean(bool b);
    // A date (and time of day) of the 1900 calendar.
    static XlsxCell date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    static XlsxCell serial(double dateSerial);  // a date given by its serial

    Kind kind = Kind::Empty;
    double number = 0;
    std::string text;
};

using XlsxRow = std::vector<XlsxCell>;

struct XlsxSheet {
    std::string name;
    std::vector<XlsxRow> rows;
    bool hidden = false;
};

// Writes the workbook; a failure stops with a message naming the file.
void writeXlsx(const std::string& path, const std::vector<XlsxSheet>& sheets);

// The same sheets as an Excel 97-2003 workbook (BIFF8: shared strings, numbers, dates with a
// date format, booleans) and as an OpenDocument spreadsheet. A text keeps its line breaks.
void writeXls(const std::string& path, const std::vector<XlsxSheet>& sheets);
void writeOds(const std::string& path, const std::vector<XlsxSheet>& sheets);

// A compound file (the container of .xls) holding `streams`, by name; streams under 4096 bytes
// go in its mini stream, as the format wants.
void writeCompoundFile(const std::string& path, const std::vector<std::pair<std::u16string, std::string>>& streams);

struct ZipPart {
    std::string name;   // e.g. "xl/worksheets/sheet1.xml"
    std::string bytes;
};

// A zip package of the given parts, compressed, in this order.
void writeZip(const std::string& path, const std::vector<ZipPart>& parts);

// The same package as writers that stream their parts make it: each part's CRC and sizes
// follow its data in a data descriptor, and its local header holds what the writer knew
// before the data. The directory at the end has them all.
enum class StreamedHeader {
    Zeros,             // CRC and sizes 0
    Zip64Placeholder,  // sizes 0xFFFFFFFF and a Zip64 field to fill (Java writers)
    CrcKnown,          // the CRC, sizes 0
};
void writeStreamedZip(const std::string& path, const std::vector<ZipPart>& parts, StreamedHeader header);

}  // namespace quadrigo::sheets
