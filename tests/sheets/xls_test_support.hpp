#pragma once
// .xls workbooks spelled out in BIFF8 records, for the tests of the .xls reader: a compound
// file holding a "Workbook" stream made of the globals and one substream per sheet.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quadrigo::sheets::test::xls {

struct Record {
    std::uint16_t type;
    std::string body;
};

std::string le16(unsigned v);
std::string le32(std::uint32_t v);
std::string le64(double v);

// Records of the globals.
Record bof(std::uint16_t kind = 0x0005);  // 0x0005 globals, 0x0010 worksheet, 0x0020 chart
Record eof();
Record dateMode1904();
Record filePass();
Record format(std::uint16_t id, const std::string& code);
Record xf(std::uint16_t formatId);
// The shared strings, in one SST record (Latin-1 or, when `wide`, UTF-16 characters).
Record sst(const std::vector<std::string>& strings, bool wide = false);
Record continued(std::string body);  // a CONTINUE record

// Records of a sheet. Rows and columns count from 0, as the file has them.
Record number(unsigned row, unsigned column, unsigned xf, double value);
Record rk(unsigned row, unsigned column, unsigned xf, std::uint32_t rk);
Record mulRk(unsigned row, unsigned firstColumn, const std::vector<std::pair<unsigned, std::uint32_t>>& xfAndRk);
Record labelSst(unsigned row, unsigned column, unsigned xf, std::uint32_t index);
Record label(unsigned row, unsigned column, unsigned xf, const std::u16string& text, bool wide);
// Rich text: a label followed by `runs` formatting runs (where each font starts).
Record richText(unsigned row, unsigned column, unsigned xf, const std::u16string& text, bool wide, unsigned runs);
Record boolErr(unsigned row, unsigned column, unsigned xf, std::uint8_t value, bool error);
Record formulaNumber(unsigned row, unsigned column, unsigned xf, double value);
// A formula whose result is not a number: 0 text (in the STRING record after it), 1 boolean,
// 2 error, 3 empty text; `value` is the boolean or the error code.
Record formulaOther(unsigned row, unsigned column, unsigned xf, std::uint8_t kind, std::uint8_t value = 0);
Record string(const std::u16string& text);
Record blank(unsigned row, unsigned column, unsigned xf);
Record mulBlank(unsigned row, unsigned firstColumn, unsigned lastColumn);

struct Sheet {
    std::string name;
    std::vector<Record> records;  // between its BOF and EOF
    std::uint8_t kind = 0;        // 0 worksheet, 2 chart
    std::uint8_t visibility = 0;  // 1 hidden, 2 very hidden
};

// The workbook stream: BOF, `globals` (formats, XFs, strings...), one BOUNDSHEET per sheet,
// EOF, then each sheet's substream. Without XF records of its own, 16 XFs of format 0 (General)
// come first, then XF 16 with format 14 (a date) and XF 17 with format 22 (date and time).
std::string workbookStream(const std::vector<Record>& globals, const std::vector<Sheet>& sheets);

// An .xls of `sheets`: the workbook stream in a compound file (sheets::writeCompoundFile).
void writeXls(const std::string& path, const std::vector<Record>& globals, const std::vector<Sheet>& sheets);

}  // namespace quadrigo::sheets::test::xls
