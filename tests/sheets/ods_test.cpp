// The .ods reader: cells by their value type, repeated rows and cells, tables in document
// order, and damaged or hostile files.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "sheets/workbook.hpp"
#include "tests/support/sheets.hpp"

namespace quadrigo::sheets {
namespace {

using quadrigo::test::readFile;
using quadrigo::test::TempDir;
using quadrigo::test::writeFile;
using test::exportFailure;
using test::exportLines;
using test::kOdsContentEnd;
using test::kOdsContentStart;
using test::odsParts;
using test::odsRow;
using test::odsTable;

// Zips the given table XML as an .ods package inside the temporary directory and returns the
// file's path, so the cases can hand it straight to the export. Each case builds its own TempDir,
// so the shared default name never collides.
std::string writeOds(const TempDir& dir, const std::string& tables, const std::string& name = "book.ods") {
    writeZip(dir.file(name), odsParts(tables));
    return dir.file(name);
}

// One case: the XML of the cells of row 1, and the single exported line expected in raw and in
// formatted mode, with each cell closed by ';'.
struct CellCase {
    const char* name;
    std::string cells;  // of row 1
    const char* raw;
    const char* formatted;
};

// The value comes from the office attributes, not from the shown paragraph: "1234.5" exports as
// "1234,5" even though the paragraph reads "1.234,50". The expected strings also pin the modes
// apart. "0.30000000000000004" gives "0,3" raw but ",3" formatted, and currency -2.675 gives
// "-2,675" raw but "-2,68" formatted.
TEST(OdsReader, CellsByTheirValueType) {
    const CellCase cases[] = {
        {"float", "<table:table-cell office:value-type=\"float\" office:value=\"1234.5\"><text:p>1.234,50</text:p></table:table-cell>",
         "1234,5;", "1234,5;"},
        {"float at 15 digits", "<table:table-cell office:value-type=\"float\" office:value=\"0.30000000000000004\"/>",
         "0,3;", ",3;"},
        {"float in exponent notation", "<table:table-cell office:value-type=\"float\" office:value=\"1E+020\"/>", "1E20;",
         "100000000000000000000;"},
        {"percentage", "<table:table-cell office:value-type=\"percentage\" office:value=\"0.22\"><text:p>22%</text:p></table:table-cell>",
         "0,22;", ",22;"},
        {"currency", "<table:table-cell office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"-2.675\"/>",
         "-2,675;", "-2,68;"},
        {"date", "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-15\"/>", "15/03/2024;",
         "15/03/2024;"},
        {"date and time", "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-02-29T23:59:59.9996\"/>",
         "01/03/2024;", "01/03/2024;"},
        {"time", "<table:table-cell office:value-type=\"time\" office:time-value=\"PT10H30M00S\"/>",
         "30/12/1899 10:30:00;", "30/12/1899 10:30:00;"},
        {"time past a day", "<table:table-cell office:value-type=\"time\" office:time-value=\"PT36H15M00S\"/>",
         "01/01/1900 12:15:00;", "01/01/1900 12:15:00;"},
        {"booleans",
         "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
         "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/>",
         "True;False;", "True;False;"},
        {"text of one paragraph", "<table:table-cell office:value-type=\"string\"><text:p>00184</text:p></table:table-cell>",
         "00184;", "00184;"},
        {"paragraphs are lines; spaces, tabs, breaks, spans and links kept; annotations left out",
         "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>nota</text:p></office:annotation>"
         "<text:p>a<text:s/>b<text:s text:c=\"3\"/>c<text:tab/>d</text:p>"
         "<text:p><text:span text:style-name=\"T1\">Ros</text:span>si<text:line-break/>"
         "<text:a xlink:href=\"http://x\">link</text:a></text:p></table:table-cell>",
         "a b   c\td\nRossi\nlink;", "a b   c\td\nRossi\nlink;"},
        {"the text value comes before the paragraphs",
         "<table:table-cell table:formula=\"of:=&quot;ab&quot;\" office:value-type=\"string\" "
         "office:string-value=\"ab &amp; c\"><text:p>mostrato</text:p></table:table-cell>",
         "ab & c;", "ab & c;"},
        {"a formula's empty text", "<table:table-cell table:formula=\"of:=&quot;&quot;\"><text:p/></table:table-cell>",
         ";", ";"},
        {"repeated cells with a value",
         "<table:table-cell table:number-columns-repeated=\"2\"/>"
         "<table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"float\" office:value=\"7\"/>",
         ";;7;7;7;", ";;7;7;7;"},
        {"covered cells keep their place and their value",
         "<table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"string\"><text:p>unita</text:p></table:table-cell>"
         "<table:covered-table-cell/><table:covered-table-cell office:value-type=\"float\" office:value=\"3\"/>",
         "unita;;3;", "unita;;3;"},
        {"a formatted empty cell widens the range; one without a format does not",
         "<table:table-cell office:value-type=\"float\" office:value=\"1\"/><table:table-cell table:style-name=\"ce1\"/>"
         "<table:table-cell table:number-columns-repeated=\"1000\"/>",
         "1;;", "1;;"},
        {"void", "<table:table-cell office:value-type=\"void\"/>", ";", ";"},
        {"a prefix of its own",
         "<t:table-cell xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" o:value-type=\"float\" o:value=\"5\"/>",
         "5;", "5;"},
    };
    // Each case gets a fresh directory and a trace with its name, so a failure points at the case
    // and no file is left over from another.
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The cells become the only row of a single table named Foglio1.
        std::string path = writeOds(dir, odsTable("Foglio1", odsRow(c.cells)));
        // Each case must export as exactly one line in both modes. This is what shows that the
        // 1000 repeated cells with neither value nor style add no columns, while the styled empty
        // cell adds one.
        EXPECT_EQ(exportLines(dir, path, CellMode::Raw), std::vector<std::string>{c.raw});
        EXPECT_EQ(exportLines(dir, path, CellMode::Formatted), std::vector<std::string>{c.formatted});
    }
}

// Row 1 sits in header rows and the 7;7 rows sit in two nested row groups, yet all must export in
// sheet order. The width of two comes from the 7;7 cells and the styled second cell; the unstyled
// three-cell row does not widen it to three. The rows come to 1 + 2 + 3 + 1 = 7, and the trailing
// blocks of 1048568 + 1 empty rows bring the total to exactly 1048576. That is the row limit, so
// they must neither fail nor add lines.
TEST(OdsReader, RowsRepeatedGroupedAndTrailing) {
    TempDir dir;
    const std::string cell7 = "<table:table-cell office:value-type=\"float\" office:value=\"7\"/>";
    std::string rows =
        "<table:table-header-rows>" + odsRow("<table:table-cell office:value-type=\"string\"><text:p>Titolo</text:p></table:table-cell>") +
        "</table:table-header-rows>" + odsRow("<table:table-cell table:number-columns-repeated=\"3\"/>", " table:number-rows-repeated=\"2\"") +
        "<table:table-row-group><table:table-row-group>" + odsRow(cell7 + cell7, " table:number-rows-repeated=\"3\"") +
        "</table:table-row-group></table:table-row-group>" +
        "<table:table-rows>" + odsRow("<table:table-cell/><table:table-cell table:style-name=\"ce1\"/>") + "</table:table-rows>" +
        // What spreadsheet programs write to the end of the sheet: empty rows and cells.
        odsRow("<table:table-cell table:number-columns-repeated=\"1024\"/>", " table:number-rows-repeated=\"1048568\"") +
        odsRow("<table:table-cell table:number-columns-repeated=\"1024\"/>");
    // The rows go into one table named Foglio1.
    std::string path = writeOds(dir, odsTable("Foglio1", rows));
    EXPECT_EQ(exportLines(dir, path),
              (std::vector<std::string>{"Titolo;;", ";;", ";;", "7;7;", "7;7;", "7;7;", ";;"}));
}

// Sheets are numbered from 1 in the order their tables appear. A table with another style still
// counts, and a table with no rows still exports one line holding one empty field.
TEST(OdsReader, TablesInDocumentOrder) {
    TempDir dir;
    std::string tables = odsTable("Uno", odsRow("<table:table-cell office:value-type=\"float\" office:value=\"1\"/>")) +
                         "<table:table table:name=\"Nascosta\" table:style-name=\"ta2\">" +
                         odsRow("<table:table-cell office:value-type=\"float\" office:value=\"2\"/>") + "</table:table>" +
                         odsTable("Vuota", "") + odsTable("Città & Co", odsRow("<table:table-cell office:value-type=\"float\" office:value=\"4\"/>"));
    std::string path = writeOds(dir, tables);
    Workbook book(path);
    ASSERT_EQ(book.sheetCount(), 4u);
    EXPECT_EQ(book.sheetName(1), "Uno");
    EXPECT_EQ(book.sheetName(2), "Nascosta");
    EXPECT_EQ(book.sheetName(4), "Città & Co");
    // The test expects an .ods workbook never to report the 1904 calendar.
    EXPECT_FALSE(book.uses1904Calendar());
    EXPECT_EQ(exportLines(dir, path, CellMode::Raw, 1), std::vector<std::string>{"1;"});
    EXPECT_EQ(exportLines(dir, path, CellMode::Raw, 2), std::vector<std::string>{"2;"});
    EXPECT_EQ(exportLines(dir, path, CellMode::Raw, 3), std::vector<std::string>{";"});
    EXPECT_EQ(exportLines(dir, path, CellMode::Raw, 4), std::vector<std::string>{"4;"});
    // find takes a 1-based row and column and yields something dereferenced with ->. A float cell
    // reads back as CellType::Number.
    Sheet sheet = book.sheet(4);
    EXPECT_EQ(sheet.name(), "Città & Co");
    EXPECT_EQ(sheet.find(1, 1)->type, CellType::Number);
}

// A file that must make the export stop. make writes the file and returns its path, and expected
// lists substrings that must all appear in the message. sheet and limits keep their defaults
// unless a case sets them, and a case tightens one limit through a designated initializer.
struct BadCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // writes the file, returns its path
    std::vector<std::string> expected;                  // parts of the message
    std::size_t sheet = 1;
    Limits limits{};
};

// Puts a single row holding the given cells into a table named Foglio1.
std::string oneCell(const std::string& cell) { return odsTable("Foglio1", odsRow(cell)); }

// Builds a table of the given number of rows, each with one float cell worth seven times its row
// number; row 3 holds 21. The content grows with the count, which the part-size case relies on.
std::string manyRows(int rows) {
    std::string xml;
    for (int r = 1; r <= rows; ++r)
        xml += odsRow("<table:table-cell office:value-type=\"float\" office:value=\"" + std::to_string(r * 7) + "\"/>");
    return odsTable("Foglio1", xml);
}

// Every case must stop the export with a message that begins with the file's path, so a stop that
// fails to name the file also fails the case.
TEST(OdsReader, BadFilesStopWithAMessage) {
    const BadCase cases[] = {
        {"not a spreadsheet",
         [](const TempDir& d) {
             // A valid table, but the package declares the mimetype of a text document.
             writeZip(d.file("bad.ods"), odsParts(oneCell(""), "application/vnd.oasis.opendocument.text"));
             return d.file("bad.ods");
         },
         {"il file è un documento OpenDocument ma non un foglio di calcolo"}},
        {"no content",
         [](const TempDir& d) {
             // The package holds only the mimetype, with no content part.
             writeZip(d.file("bad.ods"), {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}});
             return d.file("bad.ods");
         },
         {"manca la parte content.xml"}},
        {"malformed content",
         [](const TempDir& d) { return writeOds(d, odsTable("Foglio1", "<table:table-row><table:table-cell></table:table-row>")); },
         {"foglio \"Foglio1\"", "la parte content.xml non è un XML valido"}},
        {"content cut short",
         [](const TempDir& d) {
             // The content ends inside an open row, so the XML is truncated rather than
             // mismatched.
             writeZip(d.file("bad.ods"), {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                          {"content.xml", kOdsContentStart + "<table:table table:name=\"F\"><table:table-row>"}});
             return d.file("bad.ods");
         },
         {"la parte content.xml non è un XML valido"}},
        {"entities declared",
         [](const TempDir& d) {
             // The DOCTYPE declares an entity that nothing uses: its mere presence must stop the
             // reading.
             writeZip(d.file("bad.ods"), {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                          {"content.xml", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>" + kOdsContentStart + kOdsContentEnd}});
             return d.file("bad.ods");
         },
         {"DOCTYPE non ammessa"}},
        {"a number that does not read",
         [](const TempDir& d) {
             // The empty first row and the empty first cell move the bad value to B2, showing that
             // the reference in the message counts empty rows and cells.
             return writeOds(d, odsTable("Foglio1", odsRow("<table:table-cell/>") +
                                                     odsRow("<table:table-cell/><table:table-cell office:value-type=\"float\" office:value=\"1,5\"/>")));
         },
         {"foglio \"Foglio1\", cella B2: il valore \"1,5\" non è un numero valido"}},
        {"a date that does not read",
         [](const TempDir& d) { return writeOds(d, oneCell("<table:table-cell office:value-type=\"date\" office:date-value=\"2023-02-29\"/>")); },
         {"cella A1: il valore \"2023-02-29\" non è una data valida"}},
        {"a time of months",
         [](const TempDir& d) { return writeOds(d, oneCell("<table:table-cell office:value-type=\"time\" office:time-value=\"P1M\"/>")); },
         {"cella A1: il valore \"P1M\" ha anni o mesi"}},
        {"a time that does not read",
         [](const TempDir& d) { return writeOds(d, oneCell("<table:table-cell office:value-type=\"time\" office:time-value=\"10:30\"/>")); },
         {"cella A1: il valore \"10:30\" non è un'ora valida"}},
        {"a boolean that is not one",
         [](const TempDir& d) { return writeOds(d, oneCell("<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"sì\"/>")); },
         {"cella A1: il valore \"sì\" non è un valore logico valido"}},
        {"an unknown value type",
         [](const TempDir& d) { return writeOds(d, oneCell("<table:table-cell office:value-type=\"x\"/>")); },
         {"cella A1: tipo di valore sconosciuto \"x\""}},
        {"a formula's error",
         [](const TempDir& d) {
             // The cell says it holds a string, but calcext:value-type marks it as an error. The
             // message quotes the paragraph's text, #DIV/0!, since office:string-value is empty.
             return writeOds(d, oneCell("<table:table-cell/><table:table-cell table:formula=\"of:=1/0\" office:value-type=\"string\" "
                                        "office:string-value=\"\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"));
         },
         {"foglio \"Foglio1\", cella B1: la cella contiene l'errore #DIV/0!"}},
        {"sheet 3 of 1", [](const TempDir& d) { return writeOds(d, oneCell("")); },
         {"il foglio 3 non esiste (la cartella di lavoro ha 1 foglio)"}, 3},
        {"a value past the last row",
         [](const TempDir& d) {
             // 1048576 empty rows are accepted, but a value on row 1048577 passes the last row and
             // must stop the reading.
             return writeOds(d, odsTable("Foglio1", odsRow("<table:table-cell/>", " table:number-rows-repeated=\"1048576\"") +
                                                     odsRow("<table:table-cell office:value-type=\"float\" office:value=\"1\"/>")));
         },
         {"il foglio ha più di 1048576 righe"}},
        {"a value past the last column",
         [](const TempDir& d) {
             // 16384 empty cells, then a value in column 16385.
             return writeOds(d, oneCell("<table:table-cell table:number-columns-repeated=\"16384\"/>"
                                        "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>"));
         },
         {"la riga 1 ha più di 16384 colonne"}},
        {"repeated cells past the limit of cells",
         [](const TempDir& d) {
             // The repeats multiply to 5 × 1000 = 5000 cells against a limit of 100, so the count
             // is taken on the repeated cells, not on the XML elements.
             return writeOds(d, odsTable("Foglio1", odsRow("<table:table-cell table:number-columns-repeated=\"5\" office:value-type=\"float\" office:value=\"1\"/>",
                                                     " table:number-rows-repeated=\"1000\"")));
         },
         {"il foglio supera il limite di 100 celle"}, 1, Limits{.cells = 100}},
        {"a formatted range too large",
         [](const TempDir& d) {
             // The styled cell stretches the used range to 16384 columns by 1048576 rows, about
             // 1.7e10 cells, which is beyond the 50000000 limit even though no cell holds a value.
             return writeOds(d, odsTable("Foglio1", odsRow("<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"16384\"/>",
                                                     " table:number-rows-repeated=\"1048576\"")));
         },
         {"l'area usata del foglio (A1:XFD", "oltre il limite di 50000000"}},
        {"a row too large",
         [](const TempDir& d) { return writeOds(d, manyRows(3) + odsTable("Due", odsRow(std::string(200, ' ')))); },
         {"un elemento <table-row> della parte content.xml", "supera il limite di 100 byte"}, 2, Limits{.elementBytes = 100}},
        {"content over the limit", [](const TempDir& d) { return writeOds(d, manyRows(100)); },
         {"la parte content.xml decompressa occupa", "oltre il limite di 1000 byte"}, 1, Limits{.partBytes = 1000}},
        {"too much text",
         [](const TempDir& d) {
             // The 17 letters of the paragraph pass the 10-byte text limit.
             return writeOds(d, oneCell("<table:table-cell office:value-type=\"string\"><text:p>abcdefghijklmnopq</text:p></table:table-cell>"));
         },
         {"il testo delle celle supera il limite di 10 byte"}, 1, Limits{.textBytes = 10}},
    };
    // exportFailure yields an empty message when the export completes. ASSERT_FALSE then returns
    // from the whole test, so the cases after a non-stopping one do not run.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = c.make(dir);
        std::string message = exportFailure(dir, path, c.sheet, c.limits);
        ASSERT_FALSE(message.empty()) << "the export did not stop";
        EXPECT_TRUE(message.starts_with("Errore nel file \"" + path + "\"")) << message;
        for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

// Damaged files of every kind stop with a message: never a crash, a hang or another error.
TEST(OdsReader, DamagedFilesStopCleanly) {
    // Builds 40 rows, each repeated twice, with every kind of value the reader handles, and puts
    // them in two tables. Each of the 400 rounds damages a copy of part 1 of the package
    // differently.
    TempDir dir;
    std::string rows;
    for (int r = 0; r < 40; ++r)
        rows += odsRow("<table:table-cell office:value-type=\"float\" office:value=\"1.5\"/>"
                    "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-15T10:00:00\"/>"
                    "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"string\"><text:p>a<text:s text:c=\"2\"/>b</text:p></table:table-cell>"
                    "<table:table-cell office:value-type=\"time\" office:time-value=\"PT1H\"/>",
                    " table:number-rows-repeated=\"2\"");
    std::vector<ZipPart> parts = odsParts(odsTable("Uno", rows) + odsTable("Due", rows));
    // A fixed seed makes the sequence of damage the same on every run, so a failing round can be
    // reproduced.
    std::mt19937 rng(20240315);
    // The literal spells out a NUL as its last character. sizeof noise - 1 leaves out only the
    // terminator, so case 0 can still write a NUL byte.
    const char noise[] = "<>/\"'&;=:x0123456789 \n\0";
    for (int i = 0; i < 400; ++i) {
        // Copying the undamaged parts each round keeps the damage from piling up and keeps the
        // part non-empty, so the modulo never divides by zero.
        std::vector<ZipPart> damaged = parts;
        std::string& bytes = damaged[1].bytes;
        std::size_t at = rng() % bytes.size();
        switch (rng() % 4) {
        case 0: bytes[at] = noise[rng() % (sizeof noise - 1)]; break;
        // Truncates the part at the chosen byte; at 0 this leaves it empty.
        case 1: bytes.resize(at); break;
        // Copies up to 40 bytes from a random place and inserts them at the chosen byte; substr
        // shortens the copy when it runs past the end.
        case 2: bytes.insert(at, bytes.substr(rng() % bytes.size(), 40)); break;
        // Removes 1 to 20 bytes; erase stops at the end of the part.
        default: bytes.erase(at, 1 + rng() % 20); break;
        }
        writeZip(dir.file("damaged.ods"), damaged);
        // Both sheets are exported because the damage may fall in either table. Only RunStopped is
        // caught, so any other exception, a crash or a hang fails the test.
        for (std::size_t sheet : {1u, 2u}) {
            try {
                exportSheet({.workbook = dir.file("damaged.ods"), .sheet = sheet, .output = dir.file("out.txt")});
            } catch (const RunStopped&) {
            }
        }
    }
}

}  // namespace
}  // namespace quadrigo::sheets
