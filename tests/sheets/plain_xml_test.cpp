// The readers take rows and strings written the plain way straight and hand any other to
// pugixml: on every shape, plain or not, both ways give the same text or the same stop.
#include <gtest/gtest.h>

#include "sheets/xml_stream.hpp"
#include "tests/support/sheets.hpp"

namespace quadrigo::sheets {
namespace {

using quadrigo::test::readFile;
using quadrigo::test::TempDir;
using test::Book;
using test::odsParts;
using test::odsRow;
using test::odsTable;
using test::writeBook;

// What the export of `path` gives: its text in both modes, or the message that stopped it.
std::string outcome(const TempDir& dir, const std::string& path) {
    // Exports the sheet in raw mode and then in formatted mode to the same file, appending each
    // text followed by '|'; a clean run gives "1;\r\n|1;\r\n|". The first stop returns at once, so
    // a stop in raw mode skips formatted mode and the outcome is just "stop: " and the message.
    std::string text;
    for (CellMode mode : {CellMode::Raw, CellMode::Formatted}) {
        SheetExport job{.workbook = path, .output = dir.file("sheet.txt"), .mode = mode};
        try {
            exportSheet(job);
        } catch (const RunStopped& e) {
            return "stop: " + e.message().text;
        }
        text += readFile(job.output) + "|";
    }
    return text;
}

// The outcome with the plain readers, checked against pugixml's.
std::string sameBothWays(const TempDir& dir, const std::string& path) {
    // Turns the plain reading off for its lifetime and back on when it is destroyed. The flag is
    // set through a static member of ElementStream, and the destructor restores it even if outcome
    // throws something other than RunStopped.
    struct GeneralReading {
        GeneralReading() { ElementStream::setPlainReadingForTests(false); }
        ~GeneralReading() { ElementStream::setPlainReadingForTests(true); }
    };
    // The plain outcome is taken first, while plain reading is on.
    const std::string plain = outcome(dir, path);
    std::string general;
    {
        GeneralReading off;
        general = outcome(dir, path);
    }
    // The whole outcome is compared, so when both ways stop, their messages must match too, not
    // just the fact of stopping.
    EXPECT_EQ(plain, general);
    return plain;
}

// With text left null, a case checks only that both ways agree, whether the export stops or not.
struct Case {
    const char* name;
    std::string xml;  // the rows of the sheet, or the items of the string table
    const char* text = nullptr;  // the raw export, when it does not stop
};

// Items 0, 1 and 2, which the sheet cases reach through t="s". Item 1 keeps its spaces, so string
// 1 exports as " a b ", and item 2 decodes to A & B <C> "'.
const std::string kStrings =
    "<si><t>Rossi</t></si><si><t xml:space=\"preserve\"> a b </t></si><si><t>A &amp; B &lt;C&gt; &quot;&apos;</t></si>";

// Each case is the sheet's rows, with kStrings as the string table. Only the raw export, the text
// before the first '|', is checked against text. In "no references" a cell without r takes the
// next column and a row without r takes the next row. In "cells out of order" rows are placed by
// r, so row 2 written first still exports second. In "numbers" 15 digits are kept as written, but
// 1234567890123456 becomes 1,23456789012346E15. In "a comment", a </row> inside the comment must
// not end the row.
TEST(PlainXml, SheetRowsGiveWhatPugixmlGives) {
    const Case cases[] = {
        {"plain", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45366</v></c><c r=\"B1\" t=\"s\"><v>2</v></c><c r=\"C1\"><v>1234.5</v></c></row>",
         "15/03/2024;A & B <C> \"';1234,5;\r\n"},
        {"attributes in other orders and quotes", "<row r='1'><c t=\"s\" s='0' r=\"A1\"><v>0</v></c><c s=\"1\" r=\"B1\"><v>1</v></c></row>",
         "Rossi;01/01/1900;\r\n"},
        {"other attributes", "<row r=\"1\" spans=\"1:2\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" cm=\"1\" vm=\"1\"><v>1</v></c></row>",
         "1;\r\n"},
        {"prefixed names", "<x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c></x:row>", "Rossi;\r\n"},
        {"self-closing cells and rows", "<row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"C1\"><v>2</v></c></row><row r=\"2\"/><row r=\"3\"><c r=\"D3\"/></row>",
         ";;2;;\r\n;;;;\r\n;;;;\r\n"},
        {"no references", "<row><c><v>1</v></c><c/><c><v>3</v></c></row><row><c t=\"s\"><v>1</v></c></row>",
         "1;;3;\r\n a b ;;;\r\n"},
        {"formulas", "<row r=\"1\"><c r=\"A1\"><f>B1&amp;\"x\"</f><v>1</v></c><c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>2</v></c>"
                     "<c r=\"C1\" t=\"str\"><f>A1</f><v>a&amp;b</v></c><c r=\"D1\"><f>1/0</f></c></row>",
         "1;2;a&b;;\r\n"},
        {"entities and CDATA in values", "<row r=\"1\"><c r=\"A1\"><v>1&#46;5</v></c><c r=\"B1\"><v><![CDATA[12]]></v></c>"
                                         "<c r=\"C1\" t=\"str\"><v>&lt;x&gt;</v></c></row>",
         "1,5;12;<x>;\r\n"},
        {"space between tags", "<row r=\"1\">\n  <c r=\"A1\" >\n    <v> 12 </v>\n  </c>\n</row>\n<row r=\"2\" ><c r=\"A2\"><v>3</v></c ></row >",
         "12;\r\n3;\r\n"},
        {"CR and tab", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\r\nb\tc</v></c><c r=\"B1\"\tt=\"str\"><v>x</v></c></row>",
         "a\nb\tc;x;\r\n"},
        {"numbers", "<row r=\"1\"><c r=\"A1\"><v>1E20</v></c><c r=\"B1\"><v>1.5e-7</v></c><c r=\"C1\"><v>-0</v></c>"
                    "<c r=\"D1\"><v>123456789012345</v></c><c r=\"E1\"><v>1234567890123456</v></c>"
                    "<c r=\"F1\"><v>0.30000000000000004</v></c><c r=\"G1\"><v>1481.1499999999999</v></c>"
                    "<c r=\"H1\"><v>+7</v></c><c r=\"I1\"><v>.5</v></c><c r=\"J1\"><v>5.</v></c><c r=\"K1\"><v>-0.0</v></c></row>",
         "1E20;1,5E-7;0;123456789012345;1,23456789012346E15;0,3;1481,15;7;0,5;5;0;\r\n"},
        {"styles spelled otherwise", "<row r=\"1\"><c r=\"A1\" s=\"01\"><v>1</v></c><c r=\"B1\" s=\" 1\"><v>1</v></c>"
                                     "<c r=\"C1\" s=\"x\"><v>1</v></c><c r=\"D1\" s=\"1\" s=\"0\"><v>1</v></c>"
                                     "<c r=\"E1\" s=\"99\"><v>1</v></c></row>"},
        {"inline and rich text", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>in</t></is></c>"
                                 "<c r=\"B1\" t=\"inlineStr\"><is><r><t>ri</t></r><r><rPr><b/></rPr><t>ch</t></r></is></c></row>",
         "in;rich;\r\n"},
        {"another element in a cell", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v><extLst/></c></row>", "Rossi;\r\n"},
        {"booleans, dates and errors", "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"d\"><v>2024-03-15</v></c>"
                                       "<c r=\"C1\" t=\"e\"><v>#DIV/0!</v></c></row>"},
        {"names pugixml refuses", "<row r=\"1\"><c 1=\"x\"><v>1</v></c></row>"},
        {"a NUL in a value", "<row r=\"1\"><c r=\"A1\"><v>1" + std::string(1, '\0') + "</v></c></row>"},
        {"a value that is no number", "<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row>"},
        {"a string that does not exist", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>9</v></c></row>"},
        {"a bad reference", "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"},
        {"references spelled otherwise", "<row r=\"1\"><c r=\"a1\"><v>1</v></c><c r=\"B01\"><v>2</v></c>"
                                         "<c r=\"C1\" r=\"D1\"><v>3</v></c><c r=\"XFE1\"><v>4</v></c></row>"},
        {"a reference past the last row", "<row r=\"1\"><c r=\"A1048577\"><v>1</v></c></row>"},
        {"a bad row number", "<row r=\"x\"><c><v>1</v></c></row>"},
        {"cells out of order", "<row r=\"2\"><c r=\"B2\"><v>1</v></c></row><row r=\"1\"><c r=\"A1\"><v>2</v></c></row>",
         "2;;\r\n;1;\r\n"},
        {"malformed", "<row r=\"1\"><c r=\"A1\"><v>1</v></row>"},
        {"a cell not closed", "<row r=\"1\"><c r=\"A1\"><v>1</v></row></c>"},
        {"a comment", "<row r=\"1\"><c r=\"A1\"><!-- </row> --><v>1</v></c></row>", "1;\r\n"},
    };
    // Each case gets a fresh directory and a trace with its name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The workbook has one sheet built from the case's XML, with kStrings as its string table.
        std::string text = sameBothWays(dir, writeBook(dir, {.sheets = {c.xml}, .strings = kStrings}));
        if (c.text) {
            EXPECT_EQ(text.substr(0, text.find('|')), c.text);
        }
    }
}

// The sheet is the single cell A1 pointing at string 0, so the export shows the case's first item.
// &#0013; survives as a CR and U+1F600 comes out as four UTF-8 bytes. _x000D_ decodes to a CR,
// while _x005F_ stands for the underscore itself, leaving "_x000D_" as literal text. A literal CR
// LF becomes LF, and a phonetic run adds nothing.
TEST(PlainXml, StringItemsGiveWhatPugixmlGives) {
    const Case cases[] = {
        {"plain", "<si><t>Rossi Mario</t></si>", "Rossi Mario;\r\n"},
        {"preserved spaces", "<si><t xml:space=\"preserve\">  a  </t></si>", "  a  ;\r\n"},
        {"empty", "<si><t/></si>", ";\r\n"},
        {"empty item", "<si/>", ";\r\n"},
        {"predefined entities", "<si><t>A &amp; B &lt;C&gt; &quot;x&apos;</t></si>", "A & B <C> \"x';\r\n"},
        {"character references", "<si><t>&#8364; &#x20AC; &#xe9;&#65;&#0013;&#x1F600;&#1114111;</t></si>",
         "€ € éA\r\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF;\r\n"},
        {"references pugixml reads its own way", "<si><t>&#X41; &#65 &#; &#x; &#0; &#xD800; &#1114112; &#123456789;</t></si>"},
        {"an unknown entity", "<si><t>a &foo; b</t></si>"},
        {"a lone ampersand", "<si><t>a & b</t></si>"},
        {"CDATA", "<si><t><![CDATA[<b>&amp;]]></t></si>", "<b>&amp;;\r\n"},
        {"rich text", "<si><r><t>Ros</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">si </t></r></si>", "Rossi ;\r\n"},
        {"a phonetic run", "<si><t>a</t><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si>", "a;\r\n"},
        {"escapes", "<si><t>riga1_x000D_\nriga2 _x005F_x000D_</t></si>", "riga1\r\nriga2 _x000D_;\r\n"},
        {"CR and LF", "<si><t>a\r\nb\nc</t></si>", "a\nb\nc;\r\n"},
        {"prefixed names", "<x:si><x:t>p</x:t></x:si>", "p;\r\n"},
        {"space between tags", "<si> <t>a</t>\n</si>", "a;\r\n"},
        {"attributes of <si>", "<si a=\"1\"><t>a</t></si>", "a;\r\n"},
        {"malformed", "<si><t>a</si>"},
    };
    // Each case gets a fresh directory and a trace with its name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string text = sameBothWays(
            dir, writeBook(dir, {.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}, .strings = c.xml}));
        if (c.text) {
            EXPECT_EQ(text.substr(0, text.find('|')), c.text);
        }
    }
}

// Each case is the rows of table Foglio1. In "a CR written as a reference", &#13; survives as a CR
// while a literal CR LF in "CR in text" becomes LF. Paragraphs, including an empty one and a
// heading, are joined with LF. In "rows repeated under another prefix", the repeat takes effect
// through a prefix bound to the table namespace. A styled repeated row widens the sheet to 4
// columns.
TEST(PlainXml, OdsRowsGiveWhatPugixmlGives) {
    const std::string p = "<text:p>", endP = "</text:p>";
    const Case cases[] = {
        {"plain", odsRow("<table:table-cell office:value-type=\"float\" office:value=\"1234.5\"/>"
                         "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-15\"/>"
                         "<table:table-cell office:value-type=\"string\"><text:p>Rossi</text:p></table:table-cell>"
                         "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"),
         "1234,5;15/03/2024;Rossi;True;\r\n"},
        {"attributes in other orders and quotes",
         odsRow("<table:table-cell office:value='2' table:style-name=\"ce1\" office:value-type='float' calcext:value-type=\"float\"/>"),
         "2;\r\n"},
        {"attributes as LibreOffice writes them",
         odsRow("<table:table-cell table:style-name=\"ce2\" office:value-type=\"float\" office:value=\"1214.06\" "
                "calcext:value-type=\"float\"><text:p>1.214,06</text:p></table:table-cell>"
                "<table:table-cell office:value-type=\"float\" office:value=\"1&#46;5\"/>"
                "<table:table-cell office:value-type=\"string\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p>"
                "</table:table-cell>")},
        {"entities", odsRow("<table:table-cell office:value-type=\"string\"><text:p>A &amp; B &lt;C&gt; &quot;&apos;</text:p></table:table-cell>"
                            "<table:table-cell office:value-type=\"string\"><text:p>&#8364;</text:p></table:table-cell>"),
         "A & B <C> \"';€;\r\n"},
        {"a CR written as a reference", odsRow("<table:table-cell office:value-type=\"string\"><text:p>consegna&#13;</text:p>"
                                               "<text:p>urgente&#x9;&#x0041;</text:p></table:table-cell>"),
         "consegna\r\nurgente\tA;\r\n"},
        {"references pugixml reads its own way",
         odsRow("<table:table-cell office:value-type=\"string\"><text:p>&#X41;&#65 &#;&#x;&#0;x&#xDC00;&#x110000;</text:p></table:table-cell>")},
        {"CDATA", odsRow("<table:table-cell office:value-type=\"string\"><text:p><![CDATA[<b>]]></text:p></table:table-cell>"),
         "<b>;\r\n"},
        {"paragraphs", odsRow("<table:table-cell office:value-type=\"string\"><text:p>a</text:p><text:p/>"
                              "<text:p text:style-name=\"P1\">b</text:p><text:h>c</text:h></table:table-cell>"),
         "a\n\nb\nc;\r\n"},
        {"spans, spaces and breaks", odsRow("<table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"3\"/>b"
                                            "<text:span text:style-name=\"T1\">c</text:span><text:line-break/>d<text:tab/>e"
                                            "</text:p></table:table-cell>"),
         "a   bc\nd\te;\r\n"},
        {"an annotation", odsRow("<table:table-cell office:value-type=\"string\"><office:annotation><text:p>nota</text:p>"
                                 "</office:annotation><text:p>x</text:p></table:table-cell>"),
         "x;\r\n"},
        {"string value attribute", odsRow("<table:table-cell office:value-type=\"string\" office:string-value=\"sv\"><text:p>p</text:p></table:table-cell>"),
         "sv;\r\n"},
        {"repeated rows and cells",
         odsRow("<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" office:value=\"1\"/>"
                "<table:covered-table-cell office:value-type=\"float\" office:value=\"3\"/>",
                " table:number-rows-repeated=\"2\"") + odsRow("<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"4\"/>"),
         "1;1;3;;\r\n1;1;3;;\r\n;;;;\r\n"},
        {"self-closing rows", "<table:table-row/>" + odsRow("<table:table-cell office:value-type=\"float\" office:value=\"1\"/>"),
         ";\r\n1;\r\n"},
        {"other prefixes", "<t:table-row xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><t:table-cell "
                           "o:value-type=\"float\" o:value=\"5\" xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>"
                           "</t:table-row>",
         "5;\r\n"},
        {"rows repeated under another prefix",
         "<table:table-row xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" t:number-rows-repeated=\"2\">"
         "<table:table-cell office:value-type=\"float\" office:value=\"5\"/></table:table-row>",
         "5;\r\n5;\r\n"},
        {"space between tags", odsRow("\n<table:table-cell office:value-type=\"string\">\n<text:p>a</text:p>\n</table:table-cell>\n"),
         "a;\r\n"},
        {"CR in text", odsRow("<table:table-cell office:value-type=\"string\"><text:p>a\r\nb</text:p></table:table-cell>"),
         "a\nb;\r\n"},
        {"numbers", odsRow("<table:table-cell office:value-type=\"float\" office:value=\"-0\"/>"
                           "<table:table-cell office:value-type=\"float\" office:value=\"1E-6\"/>"
                           "<table:table-cell office:value-type=\"float\" office:value=\"1234567890123456\"/>"
                           "<table:table-cell office:value-type=\"percentage\" office:value=\"0.30000000000000004\"/>"),
         "0;1E-6;1,23456789012346E15;0,3;\r\n"},
        {"an error", odsRow("<table:table-cell office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\">"
                            "<text:p>#DIV/0!</text:p></table:table-cell>")},
        {"a number that does not read", odsRow("<table:table-cell office:value-type=\"float\" office:value=\"1,5\"/>")},
        {"names pugixml refuses", odsRow("<table:table-cell 1=\"x\"/>")},
        {"malformed", odsRow("<table:table-cell><text:p>a</table:table-cell>")},
    };
    // Each case gets a fresh directory and is written as the only table of an .ods file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeZip(dir.file("book.ods"), odsParts(odsTable("Foglio1", c.xml)));
        std::string text = sameBothWays(dir, dir.file("book.ods"));
        if (c.text) {
            EXPECT_EQ(text.substr(0, text.find('|')), c.text);
        }
    }
}

// Rows and strings that straddle the pieces the parts are read in: thousands of them, of
// every length, in the three kinds of element.
TEST(PlainXml, ElementsAcrossPiecesOfThePart) {
    // Word lengths run through r % 97, 0 to 96 letters, so rows and strings end at every offset of
    // the pieces. Every 7th row adds a formula cell in column C, and every 5th string is a rich
    // run without the "&" and the number. Row r shows string r - 1, the item built in the same
    // round, so row 3000 shows a rich run of 90 'k' (3000 % 97 = 90, 3000 % 26 = 10). 3000 % 7 =
    // 4, so that row has no C, and its third field is empty because earlier rows widen the sheet
    // to three columns.
    std::string rows, strings, odsRows, last;
    for (int r = 1; r <= 3000; ++r) {
        std::string n = std::to_string(r), word(static_cast<std::size_t>(r % 97), static_cast<char>('a' + r % 26));
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r - 1) + "</v></c><c r=\"B" + n +
                "\"><v>" + n + ".25</v></c>" + (r % 7 ? "" : "<c r=\"C" + n + "\"><f>B1</f><v>&#49;</v></c>") + "</row>";
        strings += r % 5 ? "<si><t>" + word + " &amp; " + n + "</t></si>" : "<si><r><t>" + word + "</t></r></si>";
        odsRows += odsRow("<table:table-cell office:value-type=\"string\"><text:p>" + word + (r % 5 ? "&amp;" : "&#38;") +
                          "</text:p></table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"" + n +
                          ".25\"/>");
        last = word;
    }
    TempDir dir;
    // The leading "\n" and the trailing "|" make the match the whole last line of the raw export.
    EXPECT_NE(sameBothWays(dir, writeBook(dir, {.sheets = {rows}, .strings = strings})).find("\n" + last + ";3000,25;;\r\n|"),
              std::string::npos);
    // In the .ods rows, every 5th word uses &#38; rather than &amp;, and both must export as "&".
    // With no third cell the lines have two fields.
    writeZip(dir.file("book.ods"), odsParts(odsTable("Foglio1", odsRows)));
    EXPECT_NE(sameBothWays(dir, dir.file("book.ods")).find("\n" + last + "&;3000,25;\r\n|"), std::string::npos);
}

}  // namespace
}  // namespace quadrigo::sheets
