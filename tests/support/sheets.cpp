/*
 * Builds spreadsheet packages in memory for the sheet tests and runs the exporter on them.
 * bookParts turns a Book into the parts of an XLSX package: one worksheet per entry, styles, an
 * optional string table, the workbook and both relationship files. writeBook zips those parts into
 * the test folder, and odsParts, odsTable and odsRow build an ODS package around caller XML in the
 * same way. exportText, exportLines and exportFailure run exportSheet on a written file into
 * sheet.txt of the same folder, and openDescriptors lets a test compare how many files are open
 * before and after a run.
 */
#include "tests/support/sheets.hpp"

#include <filesystem>
#include <iterator>

namespace quadrigo::sheets::test {

namespace {
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kPackageRel = "http://schemas.openxmlformats.org/package/2006/relationships";
}  // namespace

std::vector<ZipPart> bookParts(const Book& book) {
    std::string sheets;
    std::string rels = "<Relationships xmlns=\"" + kPackageRel + "\">";
    std::vector<ZipPart> parts;
    // Sheet i gets the number n = i + 1 in every place it appears: the name FoglioN, sheetId N,
    // the relation rIdN and the part worksheets/sheetN.xml.
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        // A state attribute is written only where states has a non-empty entry at this index, so
        // states {"", "hidden"} hides just the second sheet, and a shorter or empty vector leaves
        // every sheet without a state.
        std::string state = i < book.states.size() && !book.states[i].empty() ? " state=\"" + book.states[i] + "\"" : "";
        sheets += "<sheet name=\"Foglio" + n + "\" sheetId=\"" + n + "\"" + state + " r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"" + kMain + "\"><sheetData>" +
                             book.sheets[i] + "</sheetData></worksheet>"});
    }
    // The styles and string table relations use the ids rIdS and rIdT, which cannot collide with
    // the numbered rIdN of the sheets.
    rels += "<Relationship Id=\"rIdS\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/>";
    parts.push_back({"xl/styles.xml", "<styleSheet xmlns=\"" + kMain + "\">" + book.styles + "</styleSheet>"});
    // The string table part and its relation appear only when the Book has string items.
    if (!book.strings.empty()) {
        rels += "<Relationship Id=\"rIdT\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.push_back({"xl/sharedStrings.xml", "<sst xmlns=\"" + kMain + "\">" + book.strings + "</sst>"});
    }
    rels += "</Relationships>";
    // The workbook part is built after the loop because it needs the whole sheets list; workbookPr
    // goes in as raw attributes.
    parts.push_back({"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook xmlns=\"" + kMain +
                                            "\" xmlns:r=\"" + kRel + "\"><workbookPr " + book.workbookPr +
                                            "/><sheets>" + sheets + "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels});
    parts.push_back({"_rels/.rels", "<Relationships xmlns=\"" + kPackageRel + "\"><Relationship Id=\"rId1\" Type=\"" +
                                        kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    return parts;
}

std::string writeBook(const quadrigo::test::TempDir& dir, const Book& book, const std::string& name) {
    std::string path = dir.file(name);
    writeZip(path, bookParts(book));
    return path;
}

std::string oneCell(const std::string& cell) { return "<row r=\"1\">" + cell + "</row>"; }

const std::string kOdsContentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" office:version=\"1.3\">"
    "<office:body><office:spreadsheet>"
    "<table:calculation-settings><table:null-date table:date-value=\"1899-12-30\"/></table:calculation-settings>";
const std::string kOdsContentEnd = "<table:named-expressions/></office:spreadsheet></office:body></office:document-content>";

std::vector<ZipPart> odsParts(const std::string& tables, const std::string& mimetype) {
    return {{"mimetype", mimetype},
            {"content.xml", kOdsContentStart + tables + kOdsContentEnd},
            {"META-INF/manifest.xml", "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"/>"}};
}

std::string odsTable(const std::string& name, const std::string& rows) {
    return "<table:table table:name=\"" + name + "\"><table:table-column table:number-columns-repeated=\"3\"/>" + rows +
           "</table:table>";
}

std::string odsRow(const std::string& cells, const std::string& attributes) {
    return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}

std::string exportText(const quadrigo::test::TempDir& dir, const std::string& path, CellMode mode, std::size_t sheet,
                       bool flatten) {
    // Every export goes to the same sheet.txt in dir, so a later call overwrites the output of an
    // earlier one.
    SheetExport job{.workbook = path, .sheet = sheet, .output = dir.file("sheet.txt"), .mode = mode, .flatten = flatten};
    try {
        exportSheet(job);
    } catch (const RunStopped& e) {
        // A stop fails the test with its message, and the output file is still read back
        // afterwards.
        ADD_FAILURE() << e.message().text;
    }
    return quadrigo::test::readFile(job.output);
}

std::vector<std::string> exportLines(const quadrigo::test::TempDir& dir, const std::string& path, CellMode mode,
                                     std::size_t sheet, bool flatten) {
    return quadrigo::test::crlfLines(exportText(dir, path, mode, sheet, flatten));
}

std::string exportFailure(const quadrigo::test::TempDir& dir, const std::string& path, std::size_t sheet,
                          const Limits& limits) {
    try {
        exportSheet({.workbook = path, .sheet = sheet, .output = dir.file("sheet.txt"), .limits = limits});
    } catch (const RunStopped& e) {
        return e.message().text;
    }
    return "";
}

std::size_t openDescriptors() {
    // Counts the entries of /proc/self/fd, so this works only where that Linux folder exists; the
    // iterator's own descriptor appears in every count, so counts taken before and after a run
    // still compare evenly.
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

}  // namespace quadrigo::sheets::test
