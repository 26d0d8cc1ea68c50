// Reading workbooks: cell values as the XML holds them, the used range, the sheets in tab
// order.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <random>

#include "sheets/reading.hpp"
#include "sheets/workbook.hpp"
#include "tests/support/sheets.hpp"

namespace quadrigo::sheets {
namespace {

using quadrigo::test::readFile;
using quadrigo::test::TempDir;
using quadrigo::test::writeFile;
using test::Book;
using test::bookParts;
using test::exportFailure;
using test::exportLines;
using test::exportText;
using test::oneCell;
using test::writeBook;

// One text case: `cell` is the cell XML, `strings` is the string table it may point into, and
// `text` is the field expected in the exported line.
struct TextCase {
    const char* name;
    std::string strings;  // the string table
    std::string cell;
    std::string text;     // the cell's text in the sheet file
};

// A number as the file spells it reads as from_chars reads it: the same double, bit for bit,
// and the same refusals.
TEST(SheetReader, NumbersReadAsTheirSpellingSays) {
    // from_chars does not accept a leading '+', so the reference drops one '+' after trimming
    // before it parses.
    auto reference = [](std::string_view s) -> std::optional<double> {
        s = trimmed(s);
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        double value = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        // The reference refuses an empty string, a parse error (such as "1e400", which is out of
        // range), a parse that stops early (such as "0x10", which stops after the 0) and a result
        // that is not finite (from_chars accepts "inf" and "nan", and this check drops them).
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    };
    auto same = [&](const std::string& s) {
        std::optional<double> got = parseNumber(s), want = reference(s);
        ASSERT_EQ(got.has_value(), want.has_value()) << s;
        if (got) {
            // Comparing the bits instead of the doubles tells -0 apart from 0, which == would
            // treat as equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*want)) << s;
        }
    };
    // The fixed list covers signs, spaces, lone and doubled points, exponents, hex, infinity, NaN,
    // decimal commas and values at the edge of double precision such as 9007199254740993, one more
    // than 2^53.
    for (const char* s : {"0", "-0", "-0.0", "1", "+7", " 12 ", "1234.5", "-1234.50", "0.1", "0.30000000000000004",
                          "999999999999999", "9999999999999999", "123456789012345.6", "0.000000000000001",
                          "0.0000000000000001", "1.", ".5", "-.5", "1..2", "1.2.3", "-", "", ".", "1e5", "1E-6",
                          "--1", "+-1", "1-", "0x10", "inf", "nan", "1,5", "12a", "4503599627370497",
                          "9007199254740993", "9007199254740992", "5372.650000000001", "0.1234567890123456789",
                          "00000000000000000001.5", "1e400"})
        same(s);
    // The random strings have 1 to 20 digits, a minus sign on about a third of them, and at most
    // one point that is never first or last: a point drawn at 0 or at `count` is not written.
    std::mt19937_64 rng(11);
    for (int i = 0; i < 100'000; ++i) {
        const int count = 1 + static_cast<int>(rng() % 20);
        std::string s = rng() % 3 ? "" : "-";
        const int point = static_cast<int>(rng() % (count + 1));
        for (int k = 0; k < count; ++k) {
            if (k == point && k > 0) s += '.';
            s += static_cast<char>('0' + rng() % 10);
        }
        same(s);
    }
}

TEST(SheetReader, TextCellsAsWritten) {
    // An escape of the form _xHHHH_ stands for one UTF-16 unit: _x000D_ gives CR, the case of the
    // hex digits does not matter, two escapes that form a pair give one character, and _x005F_
    // escapes the underscore so that the text after it stays literal.
    const TextCase cases[] = {
        {"shared", "<si><t>Rossi Mario</t></si>", "<c r=\"A1\" t=\"s\"><v>0</v></c>", "Rossi Mario"},
        {"inline", "", "<c r=\"A1\" t=\"inlineStr\"><is><t>Bianchi</t></is></c>", "Bianchi"},
        {"rich text shared, phonetic run left out",
         "<si><t>x</t></si><si><r><rPr><b/></rPr><t>Ros</t></r><r><t xml:space=\"preserve\">si </t></r>"
         "<rPh sb=\"0\" eb=\"1\"><t>ロッシ</t></rPh><phoneticPr fontId=\"1\"/></si>",
         "<c r=\"A1\" t=\"s\"><v>1</v></c>", "Rossi "},
        {"rich text inline", "", "<c r=\"A1\" t=\"inlineStr\"><is><r><t>Ver</t></r><r><rPr><i/></rPr><t>di</t></r>"
         "<rPh><t>x</t></rPh></is></c>", "Verdi"},
        {"CR written as _x000D_", "<si><t>riga1_x000D_\nriga2</t></si>", "<c r=\"A1\" t=\"s\"><v>0</v></c>",
         "riga1\r\nriga2"},
        {"escaped underscore keeps the escape text", "<si><t>_x005F_x000D_</t></si>",
         "<c r=\"A1\" t=\"s\"><v>0</v></c>", "_x000D_"},
        {"escapes in either case", "", "<c r=\"A1\" t=\"inlineStr\"><is><t>_x00e8_ e _x00E8_</t></is></c>", "è e è"},
        {"a UTF-16 pair of escapes", "", "<c r=\"A1\" t=\"inlineStr\"><is><t>_xD83D__xDE00_</t></is></c>", "😀"},
        {"a lone half of a pair", "", "<c r=\"A1\" t=\"inlineStr\"><is><t>_xD83D_x</t></is></c>", "\xEF\xBF\xBDx"},
        {"not escapes", "", "<c r=\"A1\" t=\"inlineStr\"><is><t>_x00G0_ _x12_ x000D_</t></is></c>",
         "_x00G0_ _x12_ x000D_"},
        {"formula text", "", "<c r=\"A1\" t=\"str\"><f>A2&amp;\"x\"</f><v>totale_x000A_x</v></c>", "totale\nx"},
        {"entities", "", "<c r=\"A1\" t=\"inlineStr\"><is><t>A &amp; B &lt;C&gt; &#8364; &#x20AC;</t></is></c>",
         "A & B <C> € €"},
        {"CDATA", "", "<c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[<b>]]></t></is></c>", "<b>"},
        {"a semicolon inside", "<si><t>a;b</t></si>", "<c r=\"A1\" t=\"s\"><v>0</v></c>", "a;b"},
        {"a single space", "<si><t xml:space=\"preserve\"> </t></si>", "<c r=\"A1\" t=\"s\"><v>0</v></c>", " "},
        {"LF kept; a raw CR LF is LF in XML", "", "<c r=\"A1\" t=\"inlineStr\"><is><t>a\nb\r\nc</t></is></c>",
         "a\nb\nc"},
        {"character reference CR kept", "", "<c r=\"A1\" t=\"inlineStr\"><is><t>a&#13;&#10;b</t></is></c>",
         "a\r\nb"},
        {"UTF-8 unchanged", "<si><t>Città – «più» 東京</t></si>", "<c r=\"A1\" t=\"s\"><v>0</v></c>",
         "Città – «più» 東京"},
    };
    // Each text must come out the same in Raw and Formatted modes, as a one-field line ending in
    // ";" and CR LF.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = writeBook(dir, {.sheets = {oneCell(c.cell)}, .strings = c.strings});
        EXPECT_EQ(exportText(dir, path, CellMode::Raw), c.text + ";\r\n");
        EXPECT_EQ(exportText(dir, path, CellMode::Formatted), c.text + ";\r\n");
    }
}

// `raw` and `formatted` are the field expected for the one cell in each CellMode.
struct ValueCase {
    std::string cell;
    const char* raw;
    const char* formatted;
};

TEST(SheetReader, NumbersDatesBooleansAndEmptyCells) {
    // Raw writes numbers with a decimal comma and up to 15 significant digits, e.g.
    // 1234567890123456 as 1,23456789012346E15; Formatted shows at most two decimals, drops the
    // zero before the comma and leaves the field empty when the value rounds to zero, as it does
    // for 0.004 and -0.
    const ValueCase cases[] = {
        {"<c r=\"A1\"><v>1234.5</v></c>", "1234,5", "1234,5"},
        {"<c r=\"A1\" t=\"n\"><v>0.30000000000000004</v></c>", "0,3", ",3"},
        {"<c r=\"A1\"><v>42</v></c>", "42", "42"},
        {"<c r=\"A1\"><v>-0</v></c>", "0", ""},
        {"<c r=\"A1\"><v>1E+20</v></c>", "1E20", "100000000000000000000"},
        {"<c r=\"A1\"><v>1.5E20</v></c>", "1,5E20", "150000000000000000000"},
        {"<c r=\"A1\"><v>1E-6</v></c>", "1E-6", ""},
        {"<c r=\"A1\"><v>1234567890123456</v></c>", "1,23456789012346E15", "1234567890123460"},
        {"<c r=\"A1\"><v>2.675</v></c>", "2,675", "2,68"},
        {"<c r=\"A1\"><v>0.5</v></c>", "0,5", ",5"},
        {"<c r=\"A1\"><v>-0.5</v></c>", "-0,5", "-,5"},
        {"<c r=\"A1\"><v>0.004</v></c>", "0,004", ""},
        {"<c r=\"A1\"><v> +7 </v></c>", "7", "7"},
        // Dates by the cell's format.
        {"<c r=\"A1\" s=\"1\"><v>45366</v></c>", "15/03/2024", "15/03/2024"},
        {"<c r=\"A1\" s=\"2\"><v>45366.5</v></c>", "15/03/2024 12:00:00", "15/03/2024 12:00:00"},
        {"<c r=\"A1\" s=\"1\"><v>60</v></c>", "29/02/1900", "29/02/1900"},
        {"<c r=\"A1\" s=\"2\"><v>0.75</v></c>", "30/12/1899 18:00:00", "30/12/1899 18:00:00"},
        {"<c r=\"A1\" s=\"2\"><v>45366.999999995</v></c>", "16/03/2024", "16/03/2024"},
        {"<c r=\"A1\"><v>45366</v></c>", "45366", "45366"},
        {"<c r=\"A1\" s=\"3\"><v>45366</v></c>", "45366", "45366"},
        {"<c r=\"A1\" s=\"4\"><v>0.5</v></c>", "30/12/1899 12:00:00", "30/12/1899 12:00:00"},
        {"<c r=\"A1\" s=\"5\"><v>45366</v></c>", "45366", "45366"},
        {"<c r=\"A1\" s=\"6\"><v>45366</v></c>", "15/03/2024", "15/03/2024"},
        {"<c r=\"A1\" s=\"7\"><v>45366</v></c>", "45366", "45366"},
        {"<c r=\"A1\" s=\"8\"><v>45366.25</v></c>", "15/03/2024 06:00:00", "15/03/2024 06:00:00"},
        {"<c r=\"A1\" s=\"9\"><v>0.001</v></c>", "30/12/1899 00:01:26", "30/12/1899 00:01:26"},
        {"<c r=\"A1\" s=\"10\"><v>45366</v></c>", "45366", "45366"},
        {"<c r=\"A1\" s=\"99\"><v>45366</v></c>", "45366", "45366"},  // no such style: General
        {"<c r=\"A1\" s=\"1\"><v>-1</v></c>", "-1", "-1"},            // before the calendar: a number
        // Booleans, ISO dates, formulas, empty cells.
        {"<c r=\"A1\" t=\"b\"><v>1</v></c>", "True", "True"},
        {"<c r=\"A1\" t=\"b\"><v>0</v></c>", "False", "False"},
        {"<c r=\"A1\" t=\"d\" s=\"1\"><v>2024-03-15T00:00:00</v></c>", "15/03/2024", "15/03/2024"},
        {"<c r=\"A1\" t=\"d\" s=\"2\"><v>2024-03-15T10:30:00Z</v></c>", "15/03/2024 10:30:00", "15/03/2024 10:30:00"},
        {"<c r=\"A1\" t=\"d\" s=\"2\"><v>2024-03-15T10:30:00.25+01:00</v></c>", "15/03/2024 10:30:00",
         "15/03/2024 10:30:00"},
        {"<c r=\"A1\" t=\"d\"><v>2024-03-15</v></c>", "45366", "45366"},
        {"<c r=\"A1\" t=\"d\" s=\"2\"><v>10:30:00</v></c>", "30/12/1899 10:30:00", "30/12/1899 10:30:00"},
        {"<c r=\"A1\" t=\"d\" s=\"1\"><v>1900-02-28</v></c>", "28/02/1900", "28/02/1900"},
        // Durations (strict files keep [h]:mm cells so) are their length in days.
        {"<c r=\"A1\" t=\"d\" s=\"4\"><v>PT24H0M0.000S</v></c>", "01/01/1900", "01/01/1900"},
        {"<c r=\"A1\" t=\"d\" s=\"4\"><v>PT1H30M</v></c>", "30/12/1899 01:30:00", "30/12/1899 01:30:00"},
        {"<c r=\"A1\" t=\"d\" s=\"4\"><v>PT0H1M0.5S</v></c>", "30/12/1899 00:01:00", "30/12/1899 00:01:00"},
        {"<c r=\"A1\" t=\"d\" s=\"4\"><v>P1DT12H</v></c>", "01/01/1900 12:00:00", "01/01/1900 12:00:00"},
        {"<c r=\"A1\" t=\"d\"><v>PT36H</v></c>", "1,5", "1,5"},
        {"<c r=\"A1\" t=\"d\"><v>P2W</v></c>", "14", "14"},
        {"<c r=\"A1\" t=\"d\"><v>P0Y0M1D</v></c>", "1", "1"},
        {"<c r=\"A1\" t=\"d\" s=\"4\"><v>-PT12H</v></c>", "-0,5", "-,5"},
        {"<c r=\"A1\"><f>1+1</f><v>2</v></c>", "2", "2"},
        {"<c r=\"A1\"><f>1+1</f></c>", "", ""},
        {"<c r=\"A1\" t=\"str\"><f>B1</f></c>", "", ""},
        {"<c r=\"A1\"/>", "", ""},
        {"<c r=\"A1\" s=\"1\"/>", "", ""},
        {"<c r=\"A1\"><v></v></c>", "", ""},
        {"<c r=\"A1\" t=\"e\"/>", "", ""},
        {"<c r=\"A1\" t=\"e\"><v> </v></c>", "", ""},
        {"<c r=\"A1\" t=\"s\"><v></v></c>", "", ""},
        {"<c r=\"A1\" t=\"b\"><v/></c>", "", ""},
        // Text that looks like a number stays as it is.
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>00184</t></is></c>", "00184", "00184"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>01234567890</t></is></c>", "01234567890", "01234567890"},
        {"<c r=\"A1\" t=\"str\"><v>2,675</v></c>", "2,675", "2,675"},
    };
    // In these expectations s=1 and s=6 show a date, s=2, 4, 8 and 9 show a date and time, and the
    // other styles show a number; 0.001 days is 86.4 seconds, shown as 00:01:26, and
    // 45366.999999995 is less than a millisecond before midnight, so it shows the next day.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.cell);
        TempDir dir;
        // Durations become their length in days: PT24H is 1, which a date style shows as
        // 01/01/1900, and -PT12H is -0.5, which comes before the calendar and so stays a number.
        std::string path = writeBook(dir, {.sheets = {oneCell(c.cell)}});
        EXPECT_EQ(exportText(dir, path, CellMode::Raw), std::string(c.raw) + ";\r\n");
        EXPECT_EQ(exportText(dir, path, CellMode::Formatted), std::string(c.formatted) + ";\r\n");
    }
}

TEST(SheetReader, Workbooks1904CountFromTheirOwnFirstDay) {
    TempDir dir;
    // In the 1904 calendar, serial 0 is 01/01/1904 and 2024-03-15 reads as 43904, which is 1462
    // less than its 45366 in the 1900 calendar; B1 and D1 have no style, so they show the bare
    // serials.
    std::string path = writeBook(
        dir, {.sheets = {oneCell("<c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\"><v>0</v></c>"
                                 "<c r=\"C1\" t=\"d\" s=\"1\"><v>2024-03-15</v></c><c r=\"D1\" t=\"d\"><v>2024-03-15</v></c>"
                                 "<c r=\"E1\" s=\"2\"><v>43904.5</v></c>")},
              .workbookPr = "date1904=\"1\""});
    EXPECT_EQ(exportLines(dir, path), std::vector<std::string>{"01/01/1904;0;15/03/2024;43904;15/03/2024 12:00:00;"});
    EXPECT_TRUE(Workbook(path).uses1904Calendar());
}

// A custom format of the workbook replaces the built-in one of the same id.
TEST(SheetReader, CustomFormatsReplaceBuiltInOnes) {
    TempDir dir;
    // Id 14, which is a date format when built in, is redefined as "0.000", and its cell exports
    // as the plain 45366; id 3 is redefined as "yyyy", and its cell now exports as a date.
    std::string path = writeBook(
        dir, {.sheets = {oneCell("<c r=\"A1\" s=\"1\"><v>45366</v></c><c r=\"B1\" s=\"2\"><v>45366</v></c>")},
              .styles = "<numFmts><numFmt numFmtId=\"14\" formatCode=\"0.000\"/>"
                        "<numFmt numFmtId=\"3\" formatCode=\"yyyy\"/></numFmts>"
                        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"3\"/></cellXfs>"});
    EXPECT_EQ(exportLines(dir, path), std::vector<std::string>{"45366;15/03/2024;"});
}

// `rows` is the content of sheetData, and `lines` holds the exported lines in order.
struct RangeCase {
    const char* name;
    std::string rows;
    std::vector<std::string> lines;
};

TEST(SheetReader, UsedRangeFromA1ToTheFarthestCell) {
    // Each line has one field per column of the used range, each ended by ';', so a farthest cell
    // at D4 gives four lines of four fields, and an empty sheet gives one line with one empty
    // field.
    const RangeCase cases[] = {
        {"data not starting at A1 keeps its rows and columns",
         "<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>x</t></is></c></row><row r=\"4\"><c r=\"D4\"><v>1</v></c></row>",
         {";;;;", ";;;;", ";;x;;", ";;;1;"}},
        {"a formatted empty cell extends the range",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"3\"><c r=\"E3\" s=\"1\"/></row>",
         {"1;;;;;", ";;;;;", ";;;;;"}},
        {"rows without cells do not count",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row><row r=\"5\" spans=\"1:9\" s=\"1\" customFormat=\"1\"/>",
         {"1;2;"}},
        {"an empty sheet is one line", "", {";"}},
        {"a sheet of empty rows is one line", "<row r=\"7\"/><row r=\"8\"></row>", {";"}},
        {"cells and rows without references follow the previous ones",
         "<row><c><v>1</v></c><c><v>2</v></c></row><row><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>",
         {"1;2;;;", ";;3;4;"}},
        {"cells out of order are put in order; the later of two with one reference wins",
         "<row r=\"2\"><c r=\"B2\"><v>2</v></c><c r=\"A2\"><v>1</v></c></row><row r=\"1\"><c r=\"A1\"><v>0</v></c></row>"
         "<row r=\"2\"><c r=\"B2\"><v>9</v></c></row>",
         {"0;;", "1;9;"}},
        {"lower-case references", "<row r=\"2\"><c r=\"b2\"><v>5</v></c></row>", {";;", ";5;"}},
        // Sorting must not lose the text of a cell that stays where it is.
        {"text cells keep their text when row 2 comes before row 1",
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>due</t></is></c></row>"
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>uno</t></is></c><c r=\"B1\" t=\"str\"><v>bis</v></c></row>",
         {"uno;bis;", "due;;"}},
        {"text cells keep their text when a cell is given twice",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>prima</t></is></c>"
         "<c r=\"C1\" t=\"inlineStr\"><is><t>c</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>dopo</t></is></c></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x</t></is></c></row>",
         {"a;dopo;c;", "x;;;"}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Each case is a one-sheet book, exported in the default mode.
        std::string path = writeBook(dir, {.sheets = {c.rows}});
        EXPECT_EQ(exportLines(dir, path), c.lines);
    }
}

// Only the rows of <sheetData> are cells; names may carry a namespace prefix, and whatever
// else the part holds (a dimension, comments, extensions) is passed over.
TEST(SheetReader, RowsOnlyFromSheetDataWithAnyPrefix) {
    TempDir dir;
    std::vector<ZipPart> parts = bookParts({.sheets = {""}});
    // The replacement starts with a UTF-8 byte order mark and adds a comment, a processing
    // instruction, a '>' inside a quoted attribute and a row inside extLst; none of these may be
    // taken for cell data.
    for (ZipPart& p : parts)
        if (p.name == "xl/worksheets/sheet1.xml")
            p.bytes =
                "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<!-- a comment with <row> in it -->"
                "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                "<x:dimension ref=\"A1:Z99\"/><x:sheetViews><x:sheetView workbookViewId=\"0\"/></x:sheetViews>"
                "<x:sheetData><x:row r=\"2\" x:attr='a>b'><x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t>a&gt;b</x:t></x:is></x:c>"
                "<?pi row?><x:c r=\"C2\"><x:v>1.5</x:v></x:c></x:row></x:sheetData>"
                "<x:mergeCells count=\"1\"><x:mergeCell ref=\"B2:C2\"/></x:mergeCells>"
                "<x:extLst><x:ext uri=\"{x}\"><row r=\"99\"><c r=\"Z99\"><v>1</v></c></row></x:ext></x:extLst>"
                "</x:worksheet>\n";
    writeZip(dir.file("prefix.xlsx"), parts);
    // The dimension A1:Z99 and the merge of B2:C2 change nothing, so the used range ends at C2 and
    // both values come out on their own.
    EXPECT_EQ(exportLines(dir, dir.file("prefix.xlsx")), (std::vector<std::string>{";;;", ";a>b;1,5;"}));
}

TEST(SheetReader, SheetsInTabOrderHiddenIncludedChartSheetsLeftOut) {
    TempDir dir;
    std::vector<ZipPart> parts =
        bookParts({.sheets = {oneCell("<c r=\"A1\"><v>1</v></c>"), oneCell("<c r=\"A1\"><v>2</v></c>"),
                              oneCell("<c r=\"A1\"><v>3</v></c>")},
                   .states = {"", "hidden", "veryHidden"}});
    // A chart sheet before the second worksheet.
    for (ZipPart& p : parts) {
        // The chart sheet entry goes in before Foglio2, so a reader that counted it would move
        // Foglio2 and Foglio3 back by one position.
        if (p.name == "xl/workbook.xml")
            p.bytes.replace(p.bytes.find("<sheet name=\"Foglio2\""), 0, "<sheet name=\"Grafico1\" sheetId=\"9\" r:id=\"rIdC\"/>");
        // Its relationship has the chartsheet type, and that type is what leaves it out of the
        // sheet count.
        if (p.name == "xl/_rels/workbook.xml.rels")
            p.bytes.replace(p.bytes.find("</Relationships>"), 0,
                            "<Relationship Id=\"rIdC\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>");
    }
    writeZip(dir.file("tabs.xlsx"), parts);
    Workbook book(dir.file("tabs.xlsx"));
    ASSERT_EQ(book.sheetCount(), 3u);
    EXPECT_EQ(book.sheetName(1), "Foglio1");
    EXPECT_EQ(book.sheetName(2), "Foglio2");
    EXPECT_EQ(book.sheetName(3), "Foglio3");
    // Sheet n holds n in A1, so each export checks the order as well as the count.
    for (std::size_t n = 1; n <= 3; ++n)
        EXPECT_EQ(exportLines(dir, dir.file("tabs.xlsx"), CellMode::Raw, n), std::vector<std::string>{std::to_string(n) + ";"});
}

TEST(SheetReader, CellsKeepTheirTypeAndReference) {
    TempDir dir;
    std::string path = writeBook(
        dir, {.sheets = {"<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\" s=\"1\"><v>45366</v></c>"
                         "<c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" t=\"e\"><v>#N/A</v></c><c r=\"F2\"/></row>"
                         "<row r=\"30\"><c r=\"AA30\"><v>-3.5</v></c></row>"},
              .strings = "<si><t>testo</t></si>"});
    Workbook book(path);
    Sheet sheet = book.sheet(1);
    EXPECT_EQ(sheet.name(), "Foglio1");
    // AA is column 27 and the cell in row 30 is the farthest one, so the used range runs to AA30
    // even though row 1 is empty.
    EXPECT_EQ(sheet.rows(), 30u);
    EXPECT_EQ(sheet.columns(), 27u);
    EXPECT_TRUE(sheet.row(1).empty());
    // row(n) holds only the cells that have a value, so F2 is left out and find(2, 6) returns
    // nullptr.
    ASSERT_EQ(sheet.row(2).size(), 4u);  // F2 has no value
    const Cell& text = sheet.row(2)[0];
    EXPECT_EQ(text.type, CellType::Text);
    EXPECT_EQ(text.text, "testo");
    EXPECT_EQ(text.reference(), "B2");
    // find takes a 1-based row and column, so C2 is (2, 3); the date style gives the numeric cell
    // the Date type, while `number` keeps the serial.
    EXPECT_EQ(sheet.find(2, 3)->type, CellType::Date);
    EXPECT_EQ(sheet.find(2, 3)->number, 45366);
    EXPECT_EQ(sheet.find(2, 4)->type, CellType::Boolean);
    EXPECT_EQ(sheet.find(2, 5)->type, CellType::Error);
    EXPECT_EQ(sheet.find(2, 5)->text, "#N/A");
    EXPECT_EQ(sheet.find(2, 6), nullptr);
    EXPECT_EQ(sheet.find(30, 27)->reference(), "AA30");
    EXPECT_EQ(sheet.find(30, 27)->number, -3.5);
    EXPECT_EQ(sheet.find(31, 1), nullptr);
    // 16384 columns end at XFD, and 703 is the first three-letter column, because 26 one-letter
    // and 676 two-letter columns come before it.
    EXPECT_EQ(columnName(16384), "XFD");
    EXPECT_EQ(columnName(703), "AAA");
}

}  // namespace
}  // namespace quadrigo::sheets
