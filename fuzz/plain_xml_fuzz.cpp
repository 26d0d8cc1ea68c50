// The readers that take rows and string items written the plain way straight, against pugixml,
// which reads any other: the input is XML placed in a workbook by its first byte (the rows of
// an .xlsx sheet, the items of its string table, or the rows of an .ods table). The export must
// give the same text in both modes, or stop with the same message, whether the plain readers
// are on or off. A difference is a finding, as is a crash, a hang or a leak.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/errors.hpp"
#include "fuzz/fuzz_support.hpp"
#include "sheets/sheet_export.hpp"
#include "sheets/xlsx_writer.hpp"
#include "sheets/xml_stream.hpp"

namespace {

using namespace quadrigo::sheets;

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRelations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Rows that use the string table, and a table for rows to use.
const std::string kRowsOfStrings = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                                   "<c r=\"C1\" t=\"s\"><v>2</v></c></row>";
const std::string kStrings = "<si><t>Rossi</t></si><si><t xml:space=\"preserve\"> a b </t></si><si><t>x&amp;y</t></si>";

// A workbook of one sheet: `rows` inside its <sheetData>, `strings` inside its <sst>; style 1
// shows dates.
std::vector<ZipPart> xlsxParts(const std::string& rows, const std::string& strings) {
    const std::string relation = "<Relationship Type=\"" + kRelations;
    return {
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                            relation + "/officeDocument\" Id=\"rId1\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelations +
                                "\"><sheets><sheet name=\"Foglio1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + relation +
             "/worksheet\" Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>" + relation +
             "/styles\" Id=\"rId2\" Target=\"styles.xml\"/>" + relation +
             "/sharedStrings\" Id=\"rId3\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + kMain +
                              "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
        {"xl/sharedStrings.xml", "<sst xmlns=\"" + kMain + "\">" + strings + "</sst>"},
        {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>"},
    };
}

// A spreadsheet of one table whose rows are `rows`.
std::vector<ZipPart> odsParts(const std::string& rows) {
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
            {"content.xml",
             "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
             "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
             "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
             "<office:body><office:spreadsheet><table:table table:name=\"Foglio1\">" +
                 rows + "</table:table></office:spreadsheet></office:body></office:document-content>"}};
}

const std::string& folder() { return quadrigo::fuzz::privateFolder(); }

// The export's text in both modes, or the message that stopped it.
std::string outcome(const std::string& workbook) {
    Limits limits;  // smaller than a user's, so that one input stays well under a second
    limits.partBytes = limits.documentBytes = limits.textBytes = 4u << 20;
    limits.cells = 50'000;
    limits.rangeCells = 100'000;
    const std::string output = (std::filesystem::path(folder()) / "sheet.txt").string();
    std::string text;
    for (CellMode mode : {CellMode::Raw, CellMode::Formatted}) {
        try {
            exportSheet({workbook, 1, output, 1, mode, false, limits});
        } catch (const quadrigo::RunStopped& e) {
            return "stop: " + e.message().text;
        }
        text += quadrigo::fuzz::readBytes(output) + "|";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Rows and items as producers write them: plain, with formulas, inline and rich text,
    // attributes in other orders, entities; .ods cells as LibreOffice writes them.
    quadrigo::fuzz::writeSeedsIfAsked({
        std::string("\0", 1) +
            "<row r=\"1\" spans=\"1:4\"><c r=\"A1\" s=\"1\"><v>45366</v></c><c r=\"B1\" t=\"s\"><v>2</v></c>"
            "<c r=\"C1\"><v>1481.1499999999999</v></c><c r=\"D1\" t=\"b\"><v>1</v></c></row>"
            "<row r=\"2\"><c r=\"A2\"><f>B2*2</f><v>4</v></c><c r=\"B2\" t=\"str\"><v>a_x000D_b</v></c>"
            "<c t=\"s\" s='0' r=\"C2\"><v>0</v></c><c r=\"D2\" t=\"inlineStr\"><is><r><t>ri</t></r><r><t>ch</t></r></is></c></row>"
            "<row r=\"4\"><c r=\"A4\" t=\"e\"><v>#DIV/0!</v></c></row>",
        "\1<si><t>Rossi Mario</t></si><si><t xml:space=\"preserve\"> a </t></si><si><r><t>x</t></r><r><t>y</t></r></si>"
        "<si><t>&#8364; &amp; _x005F_x000D_</t></si>",
        "\2<table:table-row table:style-name=\"ro1\"><table:table-cell table:style-name=\"ce1\" office:value-type=\"float\" "
        "office:value=\"1214.06\" calcext:value-type=\"float\"><text:p>1.214,06</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-15\"/>"
        "<table:table-cell office:value-type=\"string\"><text:p>a &amp; b</text:p><text:p>c</text:p></table:table-cell>"
        "<table:covered-table-cell table:number-columns-repeated=\"2\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"true\"/></table:table-row>",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string xml(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool ods = data[0] % 3 == 2;
    const std::string workbook = (std::filesystem::path(folder()) / (ods ? "book.ods" : "book.xlsx")).string();
    switch (data[0] % 3) {
    case 0: writeZip(workbook, xlsxParts(xml, kStrings)); break;
    case 1: writeZip(workbook, xlsxParts(kRowsOfStrings, xml)); break;
    default: writeZip(workbook, odsParts(xml)); break;
    }
    const std::string plain = outcome(workbook);
    ElementStream::setPlainReadingForTests(false);
    const std::string general = outcome(workbook);
    ElementStream::setPlainReadingForTests(true);
    if (plain != general) {
        std::fprintf(stderr, "Lettura diretta e pugixml differiscono:\n--- diretta\n%s\n--- pugixml\n%s\n", plain.c_str(),
                     general.c_str());
        std::abort();
    }
    return 0;
}
