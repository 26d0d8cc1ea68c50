// Reading workbooks: damaged and hostile files stop with a message, and the files of real
// producers that the generated ones never reach (ISO dates, data descriptors, sheets without
// their part).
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
using test::openDescriptors;
using test::oneCell;
using test::writeBook;

// ---- Damaged and hostile workbooks ----

// Sets the size the package declares for `name` once inflated, in its local and central headers.
void declareSize(std::string& zip, const std::string& name, std::uint32_t size) {
    // Each ZIP header kind keeps the inflated size, the name length and the name at its own fixed
    // offsets from its signature, so the lambda takes those three offsets and one loop serves both
    // kinds.
    auto patch = [&](const std::string& signature, std::size_t sizeAt, std::size_t nameLengthAt, std::size_t nameAt) {
        // Every match of the signature is visited, because the same four bytes can also turn up
        // inside compressed data; the name check below passes over any match whose name does not
        // agree.
        for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
            // The name length is a 16-bit little-endian field, so the two bytes are joined low
            // byte first; the cast to unsigned char keeps a high byte from sign-extending.
            std::size_t length = static_cast<unsigned char>(zip[at + nameLengthAt]) |
                                 static_cast<unsigned char>(zip[at + nameLengthAt + 1]) << 8;
            if (zip.compare(at + nameAt, length, name) != 0) continue;
            // The size is written as four little-endian bytes, e.g. 100 becomes 0x64, 0, 0, 0; the
            // compressed data and its checksum are left untouched, so only the declared size
            // changes.
            for (int b = 0; b < 4; ++b) zip[at + sizeAt + b] = static_cast<char>(size >> (8 * b));
        }
    };
    // In a local file header the uncompressed size sits at offset 22, the name length at 26 and
    // the name itself at 30.
    patch(std::string("PK\x03\x04", 4), 22, 26, 30);
    // In a central directory header the same fields sit at 24, 28 and 46, so after both calls the
    // local and central headers declare the same new size.
    patch(std::string("PK\x01\x02", 4), 24, 28, 46);
}

// Row r holds the number r*7 in column A, e.g. two rows give A1=7 and A2=14; the XML repeats so
// regularly that it compresses very well, and the ratio and size cases build on that.
std::string manyRows(int rows) {
    std::string xml;
    for (int r = 1; r <= rows; ++r)
        xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r * 7) +
               "</v></c></row>";
    return xml;
}

// Writes `book` with the part `name` replaced by `bytes` (left out when `bytes` is empty).
std::string writeWithPart(const TempDir& dir, const Book& book, const std::string& name, const std::string& bytes) {
    // The parts are rebuilt in the order bookParts gives them, so only the named part changes and
    // the rest of the package stays as generated.
    std::vector<ZipPart> parts;
    for (ZipPart& p : bookParts(book)) {
        if (p.name == name) {
            // An empty replacement drops the part altogether, which is how the cases get a package
            // with a part missing; an empty part cannot be made this way.
            if (bytes.empty()) continue;
            p.bytes = bytes;
        }
        parts.push_back(std::move(p));
    }
    // Every helper writes to the same file name, so a later call in the same TempDir overwrites
    // the earlier file.
    std::string path = dir.file("bad.xlsx");
    writeZip(path, parts);
    return path;
}

std::string writeBytes(const TempDir& dir, const std::string& bytes) {
    writeFile(dir.file("bad.xlsx"), bytes);
    return dir.file("bad.xlsx");
}

// One hostile input: `make` builds the file and returns its path, `expected` lists fragments that
// must each occur somewhere in the error text, and `sheet` and `limits` are passed on to the
// export so that a case can ask for a missing sheet or lower one limit.
struct BadCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // writes the file, returns its path
    std::vector<std::string> expected;                  // parts of the message
    std::size_t sheet = 1;
    Limits limits{};
};

// Two one-cell sheets, whose A1 holds 1 and 2, plus a one-entry string table give the cases a
// sound package in which single parts can be swapped out or removed.
const Book kTwoSheets{.sheets = {oneCell("<c r=\"A1\"><v>1</v></c>"), oneCell("<c r=\"A1\"><v>2</v></c>")},
                      .strings = "<si><t>uno</t></si>"};

// When `strings` is left at its default, the string table has no entries.
Book sheetOf(std::string rows, std::string strings = "") { return {.sheets = {std::move(rows)}, .strings = std::move(strings)}; }

// Each case builds one bad input and must end in a stopped export whose message contains every
// fragment in `expected`; the cases that set `limits` lower a single field so that a small
// generated book crosses it, while the others run under the default limits.
TEST(SheetReader, BadWorkbooksStopWithAMessage) {
    // Each reference to lol2 would expand to four copies of lol; the reader must refuse the
    // DOCTYPE before expanding anything, both in a worksheet and in the string table.
    const std::string entityBomb =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>"
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>";
    std::string open, close;
    // With worksheet and sheetData around them, the 300 nested elements go well past the 256-level
    // limit named in the expected message.
    for (int i = 0; i < 300; ++i) open += "<a>", close += "</a>";
    const std::string deep = "<worksheet><sheetData>" + open + close + "</sheetData></worksheet>";
    const BadCase cases[] = {
        {"not a zip", [](const TempDir& d) { return writeBytes(d, "Numero;Data;Totale\r\n1;15/03/2024;100\r\n"); },
         {"non è una cartella di lavoro .xlsx"}},
        {"a damaged .xls", [](const TempDir& d) { return writeBytes(d, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')); },
         {"il file .xls è danneggiato o incompleto (intestazione del file composto non valida)"}},
        {"an empty file", [](const TempDir& d) { return writeBytes(d, ""); }, {"il file è vuoto"}},
        {"a missing file", [](const TempDir& d) { return d.file("nessuno.xlsx"); },
         {"Impossibile aprire il file", "nessuno.xlsx", "il file non esiste"}},
        {"a folder", [](const TempDir& d) { return d.str(); }, {"Impossibile aprire il file", "è una cartella"}},
        {"a truncated zip",
         [](const TempDir& d) {
             // Keeping only the first half of a 200-row package cuts away the central directory at
             // its end, so the package itself reads as damaged.
             std::string bytes = readFile(writeBook(d, sheetOf(manyRows(200))));
             return writeBytes(d, bytes.substr(0, bytes.size() / 2));
         },
         {"danneggiata o incompleta"}},
        {"damaged compressed data",
         [](const TempDir& d) {
             // With 2000 rows, the sheet part has enough compressed data that the 64 bytes
             // flipped, starting 200 bytes past the first occurrence of its name, fall inside it;
             // the message must name that part.
             std::string bytes = readFile(writeBook(d, sheetOf(manyRows(2000))));
             std::size_t at = bytes.find("xl/worksheets/sheet1.xml") + 200;
             for (std::size_t i = at; i < at + 64; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
             return writeBytes(d, bytes);
         },
         {"xl/worksheets/sheet1.xml"}},
        {"no workbook.xml", [](const TempDir& d) { return writeWithPart(d, kTwoSheets, "xl/workbook.xml", ""); },
         {"manca la parte xl/workbook.xml"}},
        {"no workbook relationships",
         [](const TempDir& d) { return writeWithPart(d, kTwoSheets, "xl/_rels/workbook.xml.rels", ""); },
         {"manca la parte xl/_rels/workbook.xml.rels"}},
        {"no worksheet part", [](const TempDir& d) { return writeWithPart(d, kTwoSheets, "xl/worksheets/sheet1.xml", ""); },
         {"manca la parte xl/worksheets/sheet1.xml"}},
        {"malformed worksheet",
         [](const TempDir& d) { return writeBook(d, sheetOf("<row r=\"1\"><c r=\"A1\"><v>1</v></row>")); },
         {"foglio \"Foglio1\"", "la parte xl/worksheets/sheet1.xml non è un XML valido"}},
        {"worksheet cut short",
         [](const TempDir& d) {
             return writeWithPart(d, kTwoSheets, "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v>");
         },
         {"foglio \"Foglio1\"", "non è un XML valido"}},
        {"worksheet cut inside a tag",
         [](const TempDir& d) { return writeWithPart(d, kTwoSheets, "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1"); },
         {"non è un XML valido", "finisce dentro un tag"}},
        {"worksheet with a stray end tag",
         [](const TempDir& d) { return writeWithPart(d, kTwoSheets, "xl/worksheets/sheet1.xml", "<worksheet></sheetData></worksheet>"); },
         {"non è un XML valido", "</sheetData>"}},
        {"malformed workbook.xml",
         [](const TempDir& d) { return writeWithPart(d, kTwoSheets, "xl/workbook.xml", "<workbook><sheets>"); },
         {"la parte xl/workbook.xml non è un XML valido"}},
        {"malformed string table", [](const TempDir& d) { return writeBook(d, sheetOf(oneCell(""), "<si><t>a</si>")); },
         {"la parte xl/sharedStrings.xml non è un XML valido"}},
        {"entities declared in a worksheet",
         [&](const TempDir& d) { return writeWithPart(d, kTwoSheets, "xl/worksheets/sheet1.xml", entityBomb); },
         {"DOCTYPE non ammessa"}},
        {"entities declared in the string table",
         [&](const TempDir& d) { return writeWithPart(d, kTwoSheets, "xl/sharedStrings.xml", entityBomb); },
         {"xl/sharedStrings.xml", "DOCTYPE non ammessa"}},
        {"elements nested too deep",
         [&](const TempDir& d) { return writeWithPart(d, kTwoSheets, "xl/worksheets/sheet1.xml", deep); },
         {"annidati oltre 256 livelli"}},
        {"a worksheet in UTF-16",
         [](const TempDir& d) { return writeWithPart(d, kTwoSheets, "xl/worksheets/sheet1.xml", std::string("\xFF\xFE<\0w\0", 6)); },
         {"UTF-16"}},
        {"a worksheet in another encoding",
         [](const TempDir& d) {
             return writeWithPart(d, kTwoSheets, "xl/worksheets/sheet1.xml",
                                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet/>");
         },
         {"codifica iso-8859-1"}},
        {"sheet 3 of 2", [](const TempDir& d) { return writeBook(d, kTwoSheets); },
         {"il foglio 3 non esiste (la cartella di lavoro ha 2 fogli)"}, 3},
        {"sheet 0", [](const TempDir& d) { return writeBook(d, kTwoSheets); }, {"il foglio 0 non esiste"}, 0},
        {"a workbook without worksheets", [](const TempDir& d) { return writeBook(d, Book{}); },
         {"il foglio 1 non esiste (la cartella di lavoro ha 0 fogli)"}},
        {"a part declaring a huge size",
         [](const TempDir& d) {
             // 0xFFFFFF00 is 4294967040 bytes, about 4095.9998 MB, which the message shows as 4095
             // MB; the default part limit, which the message gives as 1024 MB, refuses it from the
             // declared size alone.
             std::string bytes = readFile(writeBook(d, kTwoSheets));
             declareSize(bytes, "xl/worksheets/sheet1.xml", 0xFFFFFF00u);
             return writeBytes(d, bytes);
         },
         {"la parte xl/worksheets/sheet1.xml decompressa occupa 4095 MB, oltre il limite di 1024 MB"}},
        {"a part inflating past its declared size and the limit",
         [](const TempDir& d) {
             // Here the headers claim only 100 bytes while 2000 rows inflate to far more, so the
             // 1000-byte limit has to be applied to the bytes actually inflated and not to the
             // declared size.
             std::string bytes = readFile(writeBook(d, sheetOf(manyRows(2000))));
             declareSize(bytes, "xl/worksheets/sheet1.xml", 100);
             return writeBytes(d, bytes);
         },
         {"xl/worksheets/sheet1.xml"}, 1, Limits{.partBytes = 1000}},
        {"a part over a small limit", [](const TempDir& d) { return writeBook(d, sheetOf(manyRows(100))); },
         {"la parte xl/worksheets/sheet1.xml decompressa occupa", "oltre il limite di 1000 byte"}, 1,
         Limits{.partBytes = 1000}},
        {"a part that expands far more than XML does",
         [](const TempDir& d) { return writeBook(d, sheetOf(manyRows(2000))); },
         {"la parte xl/worksheets/sheet1.xml si espande da", "non è una cartella di lavoro credibile"}, 1,
         Limits{.ratio = 2, .ratioFreeBytes = 1000}},
        {"a row too large",
         [](const TempDir& d) {
             // The fourth row is padded with 120 spaces, which takes it past the 100-byte element
             // limit, while each of the three rows before it stays under that limit.
             return writeBook(d, sheetOf(manyRows(3) + "<row r=\"4\">" + std::string(120, ' ') + "</row>"));
         },
         {"foglio \"Foglio1\"", "un elemento <row> della parte xl/worksheets/sheet1.xml (al byte ",
          ") supera il limite di 100 byte"}, 1, Limits{.elementBytes = 100}},
        {"a shared string too large", [](const TempDir& d) { return writeBook(d, sheetOf(oneCell(""), "<si><t>" + std::string(200'000, 'x') + "</t></si>")); },
         {"un elemento <si> della parte xl/sharedStrings.xml", "supera il limite di 100 KB"}, 1,
         Limits{.elementBytes = 100 << 10}},
        {"too many files", [](const TempDir& d) { return writeBook(d, kTwoSheets); }, {"troppi file (7, al massimo 3)"}, 1,
         Limits{.entries = 3}},
        {"too many cells", [](const TempDir& d) { return writeBook(d, sheetOf(manyRows(11))); },
         {"foglio \"Foglio1\"", "il foglio supera il limite di 10 celle"}, 1, Limits{.cells = 10}},
        {"a used range too large",
         [](const TempDir& d) { return writeBook(d, sheetOf("<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"/></row>")); },
         {"l'area usata del foglio (A1:XFD1048576)", "oltre il limite di 50000000"}},
        {"too much text",
         [](const TempDir& d) {
             // The 26 letters of this inline string pass the 10-byte text limit; the next case
             // puts the same letters in the string table to reach that table's own check.
             return writeBook(d, sheetOf(oneCell("<c r=\"A1\" t=\"inlineStr\"><is><t>abcdefghijklmnopqrstuvwxyz</t></is></c>")));
         },
         {"il testo delle celle supera il limite di 10 byte"}, 1, Limits{.textBytes = 10}},
        {"too much shared text",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell(""), "<si><t>abcdefghijklmnopqrstuvwxyz</t></si>")); },
         {"il testo della tabella delle stringhe supera il limite di 10 byte"}, 1, Limits{.textBytes = 10}},
        {"too many shared strings",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell(""), "<si/><si/><si/>")); },
         {"la tabella delle stringhe supera il limite di 2 stringhe"}, 1, Limits{.cells = 2}},
        {"a cell reference past the last row",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"A1048577\"><v>1</v></c>"))); },
         {"foglio \"Foglio1\"", "riferimento di cella non valido \"A1048577\""}},
        {"a cell reference past the last column",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"XFE1\"><v>1</v></c>"))); },
         {"riferimento di cella non valido \"XFE1\""}},
        {"row 0", [](const TempDir& d) { return writeBook(d, sheetOf("<row r=\"0\"/>")); }, {"numero di riga non valido \"0\""}},
        {"a shared string that does not exist",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"B1\" t=\"s\"><v>5</v></c>"), "<si><t>a</t></si>")); },
         {"foglio \"Foglio1\", cella B1: la stringa condivisa n. \"5\" non esiste"}},
        {"a number with a comma",
         [](const TempDir& d) { return writeBook(d, sheetOf("<row r=\"2\"><c r=\"C2\"><v>1,5</v></c></row>")); },
         {"foglio \"Foglio1\", cella C2: il valore \"1,5\" non è un numero valido"}},
        {"an infinite number",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"A1\"><v>1e999</v></c>"))); },
         {"cella A1: il valore \"1e999\" non è un numero valido"}},
        {"a date that does not exist",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"D1\" t=\"d\"><v>2023-02-29</v></c>"))); },
         {"cella D1: il valore \"2023-02-29\" non è una data valida"}},
        {"a duration of months",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"E1\" t=\"d\" s=\"4\"><v>P1M</v></c>"))); },
         {"cella E1: la durata \"P1M\" ha anni o mesi, che non hanno una lunghezza in giorni"}},
        {"a duration of years",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"A1\" t=\"d\"><v>P1Y2DT3H</v></c>"))); },
         {"cella A1: la durata \"P1Y2DT3H\" ha anni o mesi"}},
        {"a duration that does not read",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"A1\" t=\"d\"><v>PT1H2H</v></c>"))); },
         {"cella A1: il valore \"PT1H2H\" non è una durata valida"}},
        {"a duration without parts",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"A1\" t=\"d\"><v>PT</v></c>"))); },
         {"cella A1: il valore \"PT\" non è una durata valida"}},
        {"a boolean that is not one",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"A1\" t=\"b\"><v>2</v></c>"))); },
         {"cella A1: il valore \"2\" non è un valore logico valido"}},
        {"a long value is cut in the message",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"A1\"><v>" + std::string(39, '1') + "àx" + std::string(1000, 'x') + "</v></c>"))); },
         {"il valore \"" + std::string(39, '1') + "…\" non è un numero valido"}},
        {"an unknown cell type",
         [](const TempDir& d) { return writeBook(d, sheetOf(oneCell("<c r=\"A1\" t=\"x\"><v>2</v></c>"))); },
         {"cella A1: tipo di cella sconosciuto \"x\""}},
    };
    // Each case runs in a fresh TempDir, so no file from one case can reach the next.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // `make` writes into `dir` and returns the path; the missing-file and folder cases return
        // a path that is not a regular file.
        std::string path = c.make(dir);
        // Open descriptors are counted just before the export and again after it, so a read that
        // fails must still close every file it opened.
        const std::size_t open = openDescriptors();
        std::string message = exportFailure(dir, path, c.sheet, c.limits);
        EXPECT_EQ(openDescriptors(), open) << "a file left open";
        ASSERT_FALSE(message.empty()) << "the export did not stop";
        // A failure to open the path at all has its own wording; every other failure must begin
        // with the path in quotes.
        if (message.find("Impossibile aprire") == std::string::npos) {
            EXPECT_TRUE(message.starts_with("Errore nel file \"" + path + "\"")) << message;
        }
        // Fragments may match anywhere in the message, so a case checks its key wording without
        // fixing the whole text.
        for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

// Damaged files of every kind stop with a message: never a crash, a hang or another error.
TEST(SheetReader, DamagedWorkbooksStopCleanly) {
    TempDir dir;
    // The sheet and string table mix shared, rich and inline text, an escape, a date style, a
    // boolean, an ISO date and a formula, so that random damage can land in the handling of each
    // kind of cell.
    Book book{.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45366.5</v></c>"
                         "<c r=\"C1\" t=\"inlineStr\"><is><r><t>a_x000D_</t></r><r><t>b</t></r></is></c></row>"
                         "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"d\"><v>2024-03-15</v></c>"
                         "<c r=\"C2\"><f>1/0</f><v>3.5</v></c></row>" + manyRows(30)},
              .strings = "<si><t>uno</t></si><si><r><t>due</t></r><rPh><t>x</t></rPh></si>"};
    std::vector<ZipPart> parts = bookParts(book);
    // A fixed seed makes every run damage the same bytes, so a failure can be reproduced.
    std::mt19937 rng(20240315);
    // Only RunStopped is caught: any other exception escapes and fails the test.
    auto attempt = [&](const std::string& path) {
        try {
            exportSheet({.workbook = path, .sheet = 1, .output = dir.file("out.txt")});
        } catch (const RunStopped&) {
        }
    };
    // Damaged XML in a sound package.
    const char noise[] = "<>/\"'&;=x_ \n\0";
    for (int i = 0; i < 400; ++i) {
        // Each round starts from a fresh copy of the parts, so the damage does not pile up from
        // one round to the next.
        std::vector<ZipPart> damaged = parts;
        std::string& bytes = damaged[rng() % damaged.size()].bytes;
        // An empty part is passed over, because rng() % bytes.size() would then divide by zero.
        if (bytes.empty()) continue;
        std::size_t at = rng() % bytes.size();
        // Four kinds of damage: one byte replaced by a character that matters to XML, the part
        // truncated at `at`, up to 40 bytes of the same part copied in at `at`, or 1 to 20 bytes
        // removed.
        switch (rng() % 4) {
        case 0: bytes[at] = noise[rng() % (sizeof noise - 1)]; break;
        case 1: bytes.resize(at); break;
        case 2: bytes.insert(at, bytes.substr(rng() % bytes.size(), 40)); break;
        default: bytes.erase(at, 1 + rng() % 20); break;
        }
        // Every round writes over the same damaged.xlsx, so only the current damage is on disk.
        writeZip(dir.file("damaged.xlsx"), damaged);
        attempt(dir.file("damaged.xlsx"));
    }
    // A damaged package.
    writeZip(dir.file("sound.xlsx"), parts);
    // Here the written package itself is damaged, so headers, sizes, checksums and compressed data
    // are hit rather than the XML inside them.
    std::string sound = readFile(dir.file("sound.xlsx"));
    for (int i = 0; i < 400; ++i) {
        std::string bytes = sound;
        // A few bytes anywhere in the package are set to random values.
        for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
        writeFile(dir.file("damaged.xlsx"), bytes);
        attempt(dir.file("damaged.xlsx"));
    }
}

// Strict files write the serials 0 to 63 as ISO dates of the 1900 calendar, whose 0 is the
// day before 01/01/1900.
TEST(SheetReader, IsoDatesAtTheStartOfThe1900Calendar) {
    struct Case {
        const char* iso;
        double serial;
        const char* text;  // in a date format
    };
    // 1899-12-30 and 1899-12-31 both read as 0, and 1900-02-29 reads as 60 and exports back as
    // 29/02/1900, so the dates on either side keep their own serials: 59 before it and 61 after
    // it.
    const Case cases[] = {
        {"1899-12-30", 0, "30/12/1899"},
        {"1899-12-31", 0, "30/12/1899"},
        {"1899-12-31T18:00:00", 0.75, "30/12/1899 18:00:00"},
        {"1900-01-01", 1, "01/01/1900"},
        {"1900-01-02T12:00:00", 2.5, "02/01/1900 12:00:00"},
        {"1900-02-28", 59, "28/02/1900"},
        {"1900-02-29", 60, "29/02/1900"},
        {"1900-03-01", 61, "01/03/1900"},
        {"1900-03-04", 64, "04/03/1900"},
        {"2024-03-15", 45366, "15/03/2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iso);
        TempDir dir;
        // A1 has a date style and B1 has none, so the same ISO text is checked both as a date and
        // as a plain serial.
        std::string path = writeBook(dir, sheetOf(oneCell("<c r=\"A1\" t=\"d\" s=\"1\"><v>" + std::string(c.iso) +
                                                          "</v></c><c r=\"B1\" t=\"d\"><v>" + c.iso + "</v></c>")));
        // Workbook::sheet gives the parsed cells directly, so the serial is checked before any
        // formatting.
        Sheet sheet = Workbook(path).sheet(1);
        ASSERT_NE(sheet.find(1, 1), nullptr);
        EXPECT_EQ(sheet.find(1, 1)->number, c.serial);
        EXPECT_EQ(sheet.find(1, 2)->number, c.serial);
        // With A1 as date text and B1 as the plain number, each case exports exactly one line of
        // the form "text;serial;".
        EXPECT_EQ(exportLines(dir, path), std::vector<std::string>{std::string(c.text) + ";" + numberText(c.serial) + ";"});
    }
}

// Some writers stream their parts and put the sizes after the data; the package is sound.
TEST(SheetReader, PackagesWithDataDescriptorsAreRead) {
    // 500 plain rows and a final row with a shared string and a dated serial make the expected
    // text easy to recognize at both ends.
    const Book book{.sheets = {manyRows(500) + "<row r=\"501\"><c r=\"A501\" t=\"s\"><v>0</v></c>"
                                               "<c r=\"B501\" s=\"1\"><v>45366</v></c></row>"},
                    .strings = "<si><t>Rossi</t></si>"};
    TempDir dir;
    // The ordinary package written by writeBook gives the reference text that each streamed
    // variant must match exactly.
    const std::string expected = exportText(dir, writeBook(dir, book));
    ASSERT_TRUE(expected.starts_with("7;;\r\n14;;\r\n") && expected.ends_with("\r\nRossi;15/03/2024;\r\n"));
    // Each StreamedHeader value writes the local headers in its own way; every one of them must
    // read to the same text.
    for (StreamedHeader header : {StreamedHeader::Zeros, StreamedHeader::Zip64Placeholder, StreamedHeader::CrcKnown}) {
        SCOPED_TRACE(static_cast<int>(header));
        writeStreamedZip(dir.file("streamed.xlsx"), bookParts(book), header);
        EXPECT_TRUE(exportText(dir, dir.file("streamed.xlsx")) == expected);
        // The limits hold on what is read.
        EXPECT_NE(exportFailure(dir, dir.file("streamed.xlsx"), 1, Limits{.partBytes = 1000}).find("oltre il limite di 1000 byte"),
                  std::string::npos);
        // Both the size limit and the expansion ratio are also checked on the streamed package,
        // and each gives the same message as it does for an ordinary one.
        EXPECT_NE(exportFailure(dir, dir.file("streamed.xlsx"), 1, Limits{.ratio = 2, .ratioFreeBytes = 1000})
                      .find("non è una cartella di lavoro credibile"),
                  std::string::npos);
    }
}

// A sheet listed without its part (a very hidden sheet with an empty id) keeps its place in
// tab order; only asking for it is an error.
TEST(SheetReader, ASheetWithoutItsPartStopsOnlyWhenAskedFor) {
    // Both an empty id and an id that no relationship matches leave the inserted sheet without a
    // part.
    for (const char* id : {"", "rId99"}) {
        SCOPED_TRACE(id);
        TempDir dir;
        std::vector<ZipPart> parts = bookParts(
            {.sheets = {oneCell("<c r=\"A1\"><v>1</v></c>"), oneCell("<c r=\"A1\"><v>3</v></c>")}});
        // The entry is inserted just before Foglio2 by replacing zero characters, so the hidden
        // sheet becomes the second in tab order.
        for (ZipPart& p : parts)
            if (p.name == "xl/workbook.xml")
                p.bytes.replace(p.bytes.find("<sheet name=\"Foglio2\""), 0,
                                "<sheet name=\"Nascosto\" sheetId=\"7\" state=\"veryHidden\" r:id=\"" + std::string(id) +
                                    "\"/>");
        writeZip(dir.file("book.xlsx"), parts);
        Workbook book(dir.file("book.xlsx"));
        // The sheet without a part is still counted and named, so the sheets after it keep their
        // tab positions: Foglio2 is now sheet 3.
        ASSERT_EQ(book.sheetCount(), 3u);
        EXPECT_EQ(book.sheetName(2), "Nascosto");
        // Sheet numbers are 1-based tab positions, so 1 and 3 reach the two sheets that do have
        // parts.
        EXPECT_EQ(exportLines(dir, dir.file("book.xlsx"), CellMode::Raw, 1), std::vector<std::string>{"1;"});
        EXPECT_EQ(exportLines(dir, dir.file("book.xlsx"), CellMode::Raw, 3), std::vector<std::string>{"3;"});
        // Only asking for sheet 2 fails, and it fails with exactly this message.
        EXPECT_EQ(exportFailure(dir, dir.file("book.xlsx"), 2),
                  "Errore nel file \"" + dir.file("book.xlsx") +
                      "\": il foglio \"Nascosto\" non ha una parte nella cartella di lavoro");
    }
}

}  // namespace
}  // namespace quadrigo::sheets
