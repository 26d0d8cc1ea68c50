// The .xls reader: cells of every kind as BIFF8 records hold them, the compound file around
// them, and damaged or hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

#include "sheets/workbook.hpp"
#include "tests/support/sheets.hpp"
#include "tests/sheets/xls_test_support.hpp"

namespace quadrigo::sheets {
namespace {

using quadrigo::test::readFile;
using quadrigo::test::TempDir;
using quadrigo::test::writeFile;
using test::exportFailure;
using test::exportLines;
using test::openDescriptors;
namespace xls = test::xls;

// Cell format indexes as the CellsOfEveryKind cases show them: 15 exports a plain number, 16 a
// day/month/year date, 17 a date with its time; cases with custom formats add their own XF records
// and use indexes 1 to 4 instead.
constexpr unsigned kGeneral = 15, kDate = 16, kDateTime = 17;  // XFs of the writer's own

// Writes a workbook of one sheet named Foglio1 as book.xls in `dir`, with `globals` ahead of the
// sheet, and returns its path; a second call in the same directory overwrites the first file.
std::string writeSheet(const TempDir& dir, const std::vector<xls::Record>& cells,
                       const std::vector<xls::Record>& globals = {}) {
    std::string path = dir.file("book.xls");
    xls::writeXls(path, globals, {{"Foglio1", cells}});
    return path;
}

// An RK of an integer, and of the high half of a double, either perhaps in hundredths.
std::uint32_t rkInt(std::int32_t v, bool hundredths = false) {
    // Shift binds tighter than OR, so the value moves up two bits and bit 1 marks an integer while
    // bit 0 marks hundredths: rkInt(1234, true) gives 1234 << 2 | 3 = 4939, read back as 1234 /
    // 100 = 12.34. Only values within the 30-bit signed range survive the shift.
    return static_cast<std::uint32_t>(v) << 2 | 0x02 | (hundredths ? 0x01 : 0);
}
// Keeps only the high 32 bits of the double, so the low half reads back as zero; 1.5 and 250 have
// no bits set there or in the two flag bits, which is why they come back exact.
std::uint32_t rkDouble(double v, bool hundredths = false) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return static_cast<std::uint32_t>(bits >> 32) | (hundredths ? 0x01 : 0);
}

// One sheet's worth of cells and the single line each export mode must give for it; `raw` and
// `formatted` write cells with a comma as decimal mark and end each cell with ';'.
struct CellCase {
    const char* name;
    // Cell positions in the records are zero-based, so row 0 here is row 1 of the sheet.
    std::vector<xls::Record> cells;  // in row 1
    const char* raw;
    const char* formatted;
    // Records written before the sheet, such as the string table, formats, XFs or the 1904
    // calendar flag.
    std::vector<xls::Record> globals = {};
};

TEST(XlsReader, CellsOfEveryKind) {
    // Worked dates: serial 45366 is 15/03/2024, and 0.4375 of a day is 10.5 hours, shown on day
    // zero, 30/12/1899. Under the 1904 calendar 43904.5 plus the 1462 days between the two epochs
    // is 45366.5, so noon of 15/03/2024. A blank at column 3 or a run of blanks over columns 1 to
    // 4 widens the row to 4 or 5 cells. The formula with no STRING record after it gives an empty
    // cell and does not swallow the next cell.
    const CellCase cases[] = {
        {"number", {xls::number(0, 0, kGeneral, 1234.5)}, "1234,5;", "1234,5;"},
        {"number at 15 digits", {xls::number(0, 0, kGeneral, 0.1 + 0.2)}, "0,3;", ",3;"},
        {"RK integer", {xls::rk(0, 0, kGeneral, rkInt(-42))}, "-42;", "-42;"},
        {"RK integer in hundredths", {xls::rk(0, 0, kGeneral, rkInt(1234, true))}, "12,34;", "12,34;"},
        {"RK double", {xls::rk(0, 0, kGeneral, rkDouble(1.5))}, "1,5;", "1,5;"},
        {"RK double in hundredths", {xls::rk(0, 0, kGeneral, rkDouble(250, true))}, "2,5;", "2,5;"},
        {"several RK", {xls::mulRk(0, 1, {{kGeneral, rkInt(1)}, {kDate, rkInt(45366)}, {kGeneral, rkInt(3)}})},
         ";1;15/03/2024;3;", ";1;15/03/2024;3;"},
        {"shared string", {xls::labelSst(0, 0, kGeneral, 1)}, "Città;", "Città;",
         {xls::sst({"uno", "Citt\xE0"})}},
        {"shared string in two bytes a character", {xls::labelSst(0, 0, kGeneral, 0)}, "00184;", "00184;",
         {xls::sst({"00184"}, true)}},
        {"label of one byte a character", {xls::label(0, 0, kGeneral, u"Perch\u00e9 no", false)}, "Perché no;",
         "Perché no;"},
        {"label in UTF-16, a pair of halves and a lone half",
         {xls::label(0, 0, kGeneral, u"\u6771\u4eac \U0001F600 \xD83D.", true)}, "東京 😀 \xEF\xBF\xBD.;",
         "東京 😀 \xEF\xBF\xBD.;"},
        {"line breaks kept", {xls::label(0, 0, kGeneral, u"a\nb\rc", false)}, "a\nb\rc;", "a\nb\rc;"},
        {"rich text", {xls::richText(0, 0, kGeneral, u"Perch\u00e9 no", false, 2), xls::number(0, 1, kGeneral, 5)},
         "Perché no;5;", "Perché no;5;"},
        {"rich text in UTF-16", {xls::richText(0, 1, kGeneral, u"\u6771\u4eac", true, 1)}, ";東京;", ";東京;"},
        {"rich text running on in the next record",
         {{0x00D6, xls::le16(0) + xls::le16(0) + xls::le16(kGeneral) + xls::le16(6) + '\0' + "ric"},
          xls::continued('\x01' + xls::le16(u'c') + xls::le16(0x00E8) + xls::le16(u'!') + xls::le16(1) + xls::le32(0))},
         "riccè!;", "riccè!;"},
        {"booleans", {xls::boolErr(0, 0, kGeneral, 1, false), xls::boolErr(0, 1, kGeneral, 0, false)}, "True;False;",
         "True;False;"},
        {"date", {xls::number(0, 0, kDate, 45366)}, "15/03/2024;", "15/03/2024;"},
        {"date and time", {xls::number(0, 0, kDateTime, 45366.75)}, "15/03/2024 18:00:00;", "15/03/2024 18:00:00;"},
        {"a date format shows the time when there is one", {xls::number(0, 0, kDate, 45366.5)},
         "15/03/2024 12:00:00;", "15/03/2024 12:00:00;"},
        {"time alone", {xls::number(0, 0, kDateTime, 0.4375)}, "30/12/1899 10:30:00;", "30/12/1899 10:30:00;"},
        {"29/02/1900 of the 1900 calendar", {xls::number(0, 0, kDate, 60)}, "29/02/1900;", "29/02/1900;"},
        {"a date serial in General", {xls::number(0, 0, kGeneral, 45366)}, "45366;", "45366;"},
        {"before the calendar: a number", {xls::number(0, 0, kDate, -1)}, "-1;", "-1;"},
        {"custom formats",
         {xls::number(0, 0, 1, 45366.5), xls::number(0, 1, 2, 45366), xls::number(0, 2, 3, 45366),
          xls::number(0, 3, 4, 0.5)},
         "15/03/2024 12:00:00;45366;45366;30/12/1899 12:00:00;", "15/03/2024 12:00:00;45366;45366;30/12/1899 12:00:00;",
         {xls::format(164, "dd/mm/yyyy\\ hh:mm"), xls::format(165, "#,##0.00\\ \"mq\""), xls::format(14, "0.000"),
          xls::format(166, "[h]:mm:ss"), xls::xf(0), xls::xf(164), xls::xf(165), xls::xf(14), xls::xf(166)}},
        {"1904 calendar",
         {xls::number(0, 0, kDate, 0), xls::number(0, 1, kGeneral, 0), xls::number(0, 2, kDateTime, 43904.5)},
         "01/01/1904;0;15/03/2024 12:00:00;", "01/01/1904;;15/03/2024 12:00:00;", {xls::dateMode1904()}},
        {"formula number", {xls::formulaNumber(0, 0, kGeneral, 2.675)}, "2,675;", "2,68;"},
        {"formula date", {xls::formulaNumber(0, 0, kDate, 45366)}, "15/03/2024;", "15/03/2024;"},
        {"formula text", {xls::formulaOther(0, 0, kGeneral, 0), xls::string(u"totale")}, "totale;", "totale;"},
        {"formula text that looks like a number", {xls::formulaOther(0, 0, kGeneral, 0), xls::string(u"0,50")},
         "0,50;", "0,50;"},
        {"formula boolean", {xls::formulaOther(0, 0, kGeneral, 1, 1)}, "True;", "True;"},
        {"formula empty text", {xls::formulaOther(0, 0, kGeneral, 3)}, ";", ";"},
        {"formula text whose value never came", {xls::formulaOther(0, 0, kGeneral, 0), xls::number(0, 1, kGeneral, 5)},
         ";5;", ";5;"},
        {"empty cells widen the range", {xls::number(0, 0, kGeneral, 1), xls::blank(0, 3, kGeneral)}, "1;;;;", "1;;;;"},
        {"a run of empty cells", {xls::mulBlank(0, 1, 4)}, ";;;;;", ";;;;;"},
    };
    // Each case gets a fresh directory, so no file from an earlier case is read; both modes read
    // the same file.
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = writeSheet(dir, c.cells, c.globals);
        // exportLines gives one string per sheet row, so a single-row case compares against a
        // vector of one line.
        EXPECT_EQ(exportLines(dir, path, CellMode::Raw), std::vector<std::string>{c.raw});
        EXPECT_EQ(exportLines(dir, path, CellMode::Formatted), std::vector<std::string>{c.formatted});
    }
}

// Cells at rows 2 and 0 are written out of order, and cell B3 is written twice, first as a label
// and then as the number 9; the number must win. Row 2 of the sheet still exports as ";;;" because
// the used range runs from row 1 to row 3 and spans columns A to C.
TEST(XlsReader, RowsInAnyOrderTheLaterOfTwoCellsWins) {
    TempDir dir;
    // String indexes are zero-based into the table written below: 0 is "uno" and 1 is "due".
    std::string path = writeSheet(dir, {xls::labelSst(2, 1, kGeneral, 1), xls::labelSst(0, 0, kGeneral, 0),
                                        xls::number(2, 1, kGeneral, 9), xls::labelSst(0, 2, kGeneral, 1)},
                                  {xls::sst({"uno", "due"})});
    EXPECT_EQ(exportLines(dir, path), (std::vector<std::string>{"uno;;due;", ";;;", ";9;;"}));
}

TEST(XlsReader, SheetsInTabOrderHiddenIncludedChartSheetsLeftOut) {
    TempDir dir;
    // The trailing numbers in the sheet entries mark, as the expectations show, a chart sheet and
    // two hidden sheets of different kinds.
    std::string path = dir.file("book.xls");
    // A chart inside the first sheet has its own records, up to its own end.
    xls::writeXls(path, {},
                  {{"Uno", {xls::number(0, 0, kGeneral, 1), xls::bof(0x0020), xls::number(5, 5, kGeneral, 7), xls::eof(),
                            xls::number(1, 0, kGeneral, 2)}},
                   {"Grafico", {}, 2},
                   {"Nascosto", {xls::number(0, 0, kGeneral, 3)}, 0, 1},
                   {"Molto nascosto", {xls::number(0, 0, kGeneral, 4)}, 0, 2}});
    Workbook book(path);
    // The chart sheet is dropped, so three sheets remain and the numbering skips it: the third
    // tab, Nascosto, is sheet 2.
    ASSERT_EQ(book.sheetCount(), 3u);
    EXPECT_EQ(book.sheetName(1), "Uno");
    EXPECT_EQ(book.sheetName(2), "Nascosto");
    EXPECT_EQ(book.sheetName(3), "Molto nascosto");
    // Sheet numbers passed to exportLines are one-based, as sheetName uses them.
    EXPECT_EQ(exportLines(dir, path, CellMode::Raw, 1), (std::vector<std::string>{"1;", "2;"}));
    EXPECT_EQ(exportLines(dir, path, CellMode::Raw, 2), std::vector<std::string>{"3;"});
    EXPECT_EQ(exportLines(dir, path, CellMode::Raw, 3), std::vector<std::string>{"4;"});
}

// The string table runs on in CONTINUE records; the characters of a string cut there start
// the next record with a byte telling their width, which may change.
TEST(XlsReader, StringTableAcrossContinueRecords) {
    // The string table opens with two 32-bit counts, here 4 strings in all and 4 unique ones.
    std::string first = xls::le32(4) + xls::le32(4);
    // Each string is a 16-bit character count, a flags byte and the characters; flags 0 means one
    // byte a character.
    first += xls::le16(5) + '\0' + "uno_1";  // whole
    first += xls::le16(6) + '\0' + "due";  // cut after 3 of 6 characters
    // Only the width byte starts this record, since "due" was cut mid-characters; its three
    // remaining characters come in two bytes each, giving "due-è2".
    std::string second = std::string(1, '\x01') + xls::le16(u'-') + xls::le16(0x00E8) + xls::le16(u'2');  // rest in UTF-16
    // A rich string with its runs and phonetic block cut across the next record.
    second += xls::le16(3) + '\x0C' + xls::le16(2) + xls::le32(6) + "tre" + xls::le32(0) + std::string("\x01\x00", 2);
    // The last 2 run bytes, then the 6 phonetic bytes; both must be skipped so that "quattro" is
    // read from the right place.
    std::string third = xls::le16(1) + "abcdef";
    third += xls::le16(7) + '\0' + "quattro";
    TempDir dir;
    std::string path = writeSheet(dir,
                                  {xls::labelSst(0, 0, kGeneral, 0), xls::labelSst(0, 1, kGeneral, 1),
                                   xls::labelSst(0, 2, kGeneral, 2), xls::labelSst(0, 3, kGeneral, 3)},
                                  {{0x00FC, first}, xls::continued(second), xls::continued(third)});
    // All four strings land in row 1, columns A to D, proving the reader tracked every cut.
    EXPECT_EQ(exportLines(dir, path), std::vector<std::string>{"uno_1;due-è2;tre;quattro;"});
}

// Small workbooks are kept in the compound file's mini stream; large ones in its sectors.
TEST(XlsReader, SmallAndLargeWorkbookStreams) {
    // 3 rows fit under the 4096-byte mini stream cutoff and 600 rows do not, so each pass takes a
    // different storage path.
    for (int rows : {3, 600}) {
        SCOPED_TRACE(rows);
        std::vector<xls::Record> cells;
        std::vector<std::string> expected;
        for (int r = 0; r < rows; ++r) {
            cells.push_back(xls::number(static_cast<unsigned>(r), 0, kGeneral, r * 1.5));
            // numberText formats the value the same way the export does, so the expectation does
            // not hard-code the decimal text.
            expected.push_back(numberText(r * 1.5) + ";");
        }
        // Guards the premise of the loop: if the record encoding grows or shrinks, a pass that
        // would no longer exercise the path it names fails here.
        ASSERT_EQ(xls::workbookStream({}, {{"F", cells}}).size() < 4096, rows == 3);
        TempDir dir;
        EXPECT_EQ(exportLines(dir, writeSheet(dir, cells)), expected);
    }
}

// A large file: its allocation table takes more sectors than the header lists (109), the
// rest listed by a chain of their own.
TEST(XlsReader, AllocationTableBeyondTheHeader) {
    // Each allocation sector of 512 bytes holds 128 entries and the header lists 109 such sectors,
    // covering 109 × 128 × 512 = 7,135,232 bytes; the 8 MiB of padding pushes the file past that.
    TempDir dir;
    std::string stream = xls::workbookStream({xls::sst({"fine"})}, {{"F", {xls::number(0, 0, kGeneral, 1.5), xls::labelSst(1, 1, kGeneral, 0)}}});
    stream.append(std::size_t{8} << 20, '\0');  // what follows the last record is not read
    writeCompoundFile(dir.file("grande.xls"), {{u"Workbook", stream}});
    // Confirms the file truly needs allocation sectors beyond those the header lists, so the
    // chained ones are exercised.
    ASSERT_GT(std::filesystem::file_size(dir.file("grande.xls")), 109u * 128 * 512);
    EXPECT_EQ(exportLines(dir, dir.file("grande.xls")), (std::vector<std::string>{"1,5;;", ";fine;"}));
}

// The workbook stream of one sheet, whose entry says it starts at `offset`.
std::string sheetStartingAt(std::uint32_t offset) {
    std::string stream = xls::workbookStream({}, {{"Foglio1", {xls::number(0, 0, kGeneral, 1)}}});
    // The bound stops the walk before a partial header at the end of the stream.
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(stream[i]); };
        if ((byteAt(at) | byteAt(at + 1) << 8) == 0x0085) {
            stream.replace(at + 4, 4, xls::le32(offset));
            break;
        }
        at += 4 + (byteAt(at + 2) | byteAt(at + 3) << 8);
    }
    return stream;
}

// One damaged or refused file and what its failure message must contain.
struct BadCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // writes the file, returns its path
    // Substrings, each of which must occur somewhere in the message; the message's opening with
    // the file path is checked separately.
    std::vector<std::string> expected;                  // parts of the message
    std::size_t sheet = 1;
    // Default limits unless a case lowers one to trigger it.
    Limits limits{};
};

// The bytes of a sound .xls, for damaging.
std::string soundBytes(const TempDir& dir) {
    // 300 label records of 14 bytes each make 4200 bytes of cells alone, so the workbook stream
    // exceeds 4096 bytes and sits in regular sectors rather than the mini stream.
    std::vector<xls::Record> cells;
    for (unsigned r = 0; r < 300; ++r) cells.push_back(xls::labelSst(r, 0, kGeneral, r % 2));
    return readFile(writeSheet(dir, cells, {xls::sst({"uno", "due"})}));
}

std::string writeBytes(const TempDir& dir, const std::string& bytes) {
    writeFile(dir.file("bad.xls"), bytes);
    return dir.file("bad.xls");
}

// `bytes` of a compound file whose header states `cutoff` as the size below which a stream
// is kept in the mini stream.
std::string withMiniStreamCutoff(std::string bytes, std::uint32_t cutoff) {
    // The cutoff lives at byte offset 56 of the header as a little-endian 32-bit value; nothing
    // else in the file is changed.
    bytes.replace(56, 4, xls::le32(cutoff));
    return bytes;
}

// Wraps `stream` unchanged as the Workbook stream of a compound file written as bad.xls.
std::string writeStream(const TempDir& dir, const std::string& stream) {
    writeCompoundFile(dir.file("bad.xls"), {{u"Workbook", stream}});
    return dir.file("bad.xls");
}

// A record of several cells in row `row` from `first`, with the last column it states.
xls::Record severalNumbers(unsigned row, unsigned first, unsigned count, unsigned statedLast) {
    std::string body = xls::le16(row) + xls::le16(first);
    // Each cell is a 16-bit XF index and an RK integer equal to its position in the record.
    for (unsigned i = 0; i < count; ++i) body += xls::le16(kGeneral) + xls::le32(rkInt(static_cast<std::int32_t>(i)));
    return {0x00BD, body + xls::le16(statedLast)};
}

TEST(XlsReader, BadFilesStopWithAMessage) {
    const BadCase cases[] = {
        {"protected by a password",
         [](const TempDir& d) { return writeSheet(d, {}, {xls::filePass()}); },
         {"la cartella di lavoro è protetta da password: salvarla senza password e riprovare"}},
        {"an .xlsx protected by a password",
         [](const TempDir& d) {
             // Only these two stream names are present, which the reader reports as a
             // password-protected workbook rather than as a missing one.
             writeCompoundFile(d.file("bad.xls"), {{u"EncryptionInfo", std::string(200, 'x')},
                                                        {u"EncryptedPackage", std::string(5000, 'y')}});
             return d.file("bad.xls");
         },
         {"la cartella di lavoro è protetta da password"}},
        {"Excel 5.0/95",
         [](const TempDir& d) {
             // A stream named Book in place of Workbook is reported as the older format, even with
             // valid records inside.
             writeCompoundFile(d.file("bad.xls"), {{u"Book", xls::workbookStream({}, {})}});
             return d.file("bad.xls");
         },
         {"formato di Excel 5.0/95, non gestito: salvarlo come .xlsx"}},
        {"another compound file",
         [](const TempDir& d) {
             writeCompoundFile(d.file("bad.xls"), {{u"WordDocument", std::string(5000, 'w')}});
             return d.file("bad.xls");
         },
         {"il file non contiene una cartella di lavoro Excel"}},
        {"a workbook stream of older records",
         [](const TempDir& d) {
             // A Workbook stream holding only these eight bytes, which the reader must refuse as
             // older than Excel 97.
             writeCompoundFile(d.file("bad.xls"), {{u"Workbook", std::string("\x09\x00\x04\x00\x02\x00\x10\x00", 8)}});
             return d.file("bad.xls");
         },
         {"formato di Excel anteriore al 97"}},
        {"a shared string that does not exist",
         [](const TempDir& d) { return writeSheet(d, {xls::labelSst(1, 2, kGeneral, 5)}, {xls::sst({"a"})}); },
         {"foglio \"Foglio1\", cella C2: la stringa condivisa n. 5 non esiste"}},
        {"an error cell",
         [](const TempDir& d) { return writeSheet(d, {xls::boolErr(3, 1, kGeneral, 0x07, true)}); },
         {"foglio \"Foglio1\", cella B4: la cella contiene l'errore #DIV/0!"}},
        {"a formula's error",
         [](const TempDir& d) { return writeSheet(d, {xls::formulaOther(0, 0, kGeneral, 2, 0x2A)}); },
         {"cella A1: la cella contiene l'errore #N/A"}},
        {"a number that is not finite",
         [](const TempDir& d) { return writeSheet(d, {xls::number(0, 0, kGeneral, std::numeric_limits<double>::infinity())}); },
         {"cella A1: il valore non è un numero valido"}},
        {"sheet 2 of 1", [](const TempDir& d) { return writeSheet(d, {}); },
         {"il foglio 2 non esiste (la cartella di lavoro ha 1 foglio)"}, 2},
        {"a record cut short",
         [](const TempDir& d) {
             std::string stream = xls::workbookStream({}, {{"F", {xls::number(0, 0, kGeneral, 1)}}});
             // Dropping the last 10 bytes leaves the final record's body shorter than its header
             // states.
             stream.resize(stream.size() - 10);
             writeCompoundFile(d.file("bad.xls"), {{u"Workbook", stream}});
             return d.file("bad.xls");
         },
         {"il file .xls è danneggiato o incompleto"}},
        {"a cell record too short",
         [](const TempDir& d) { return writeSheet(d, {{0x0203, std::string(5, '\0')}}); },
         {"il file .xls è danneggiato o incompleto (record di cella troppo corto)"}},
        {"a label cut short",
         [](const TempDir& d) {
             // The label states 10 characters but holds 3; row 2, column 1 is cell B3 in the
             // message.
             return writeSheet(d, {{0x0204, xls::le16(2) + xls::le16(1) + xls::le16(kGeneral) + xls::le16(10) + '\0' + "abc"}});
         },
         {"foglio \"Foglio1\", cella B3: il file .xls è danneggiato o incompleto (record più corto del suo contenuto)"}},
        {"rich text cut short",
         [](const TempDir& d) {
             return writeSheet(d, {{0x00D6, xls::le16(2) + xls::le16(1) + xls::le16(kGeneral) + xls::le16(10) + '\0' + "abc"}});
         },
         {"foglio \"Foglio1\", cella B3: il file .xls è danneggiato o incompleto (record più corto del suo contenuto)"}},
        {"rich text without all its formatting runs",
         [](const TempDir& d) {
             // Three formatting runs of 4 bytes each; cutting 4 bytes drops the last run while the
             // text stays whole.
             xls::Record r = xls::richText(2, 1, kGeneral, u"abc", false, 3);
             r.body.resize(r.body.size() - 4);
             return writeSheet(d, {r});
         },
         {"foglio \"Foglio1\", cella B3: il file .xls è danneggiato o incompleto (record più corto del suo contenuto)"}},
        {"several numbers past the last column",
         [](const TempDir& d) { return writeSheet(d, {severalNumbers(0, 16382, 3, 16384)}); },
         {"foglio \"Foglio1\", cella XFC1: il file .xls è danneggiato o incompleto (record di più celle oltre l'ultima "
          "colonna, XFD)"}},
        {"several numbers whose columns wrap back to A",
         [](const TempDir& d) { return writeSheet(d, {severalNumbers(4, 0xFFFE, 3, 0)}); },
         {"foglio \"Foglio1\", cella CRXO5: il file .xls è danneggiato o incompleto (record di più celle dalla colonna "
          "CRXO alla A con 3 celle)"}},
        {"several numbers not as many as their columns",
         [](const TempDir& d) { return writeSheet(d, {severalNumbers(1, 1, 2, 5)}); },
         {"cella B2: il file .xls è danneggiato o incompleto (record di più celle dalla colonna B alla F con 2 celle)"}},
        {"empty cells past the last column",
         [](const TempDir& d) { return writeSheet(d, {xls::mulBlank(0, 16380, 16384)}); },
         {"cella XFA1: il file .xls è danneggiato o incompleto (record di più celle oltre l'ultima colonna, XFD)"}},
        {"a sheet starting past the end of the records",
         [](const TempDir& d) { return writeStream(d, sheetStartingAt(100000)); },
         {"foglio \"Foglio1\": il file .xls è danneggiato o incompleto (il foglio inizia al byte 100000, oltre la fine "
          "del flusso dei record ("}},
        {"a sheet starting inside the workbook's own records",
         [](const TempDir& d) { return writeStream(d, sheetStartingAt(0)); },
         {"foglio \"Foglio1\": il file .xls è danneggiato o incompleto (il foglio inizia al byte 0, dentro i record "
          "della cartella di lavoro)"}},
        {"a mini stream cutoff of 0, a small workbook",
         [](const TempDir& d) {
             // A cutoff of 0 is refused even though the workbook is small enough that it would
             // otherwise sit in the mini stream.
             return writeBytes(d, withMiniStreamCutoff(readFile(writeSheet(d, {xls::number(0, 0, kGeneral, 1)})), 0));
         },
         {"il file .xls è danneggiato o incompleto (soglia del mini stream di 0 byte invece di 4096)"}},
        {"a mini stream cutoff of 64 KB, a large workbook",
         [](const TempDir& d) { return writeBytes(d, withMiniStreamCutoff(soundBytes(d), 65536)); },
         {"il file .xls è danneggiato o incompleto (soglia del mini stream di 65536 byte invece di 4096)"}},
        {"a header that is not one",
         [](const TempDir& d) {
             // The signature alone, followed by 600 zero bytes, is not accepted as a header.
             return writeBytes(d, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
         },
         {"il file .xls è danneggiato o incompleto (intestazione del file composto non valida)"}},
        {"a file cut short",
         [](const TempDir& d) { return writeBytes(d, soundBytes(d).substr(0, 3000)); },
         {"il file .xls è danneggiato o incompleto"}},
        {"a chain of sectors that loops",
         [](const TempDir& d) {
             // These bytes are laid out by the writer with the allocation table in the final
             // 512-byte sector, which the replacement below relies on.
             std::string bytes = soundBytes(d);
             // The allocation table is the last sector: make every entry point to sector 0.
             std::size_t table = bytes.size() - 512;
             // Every chain that reaches sector 0 then returns to it, so reading it must stop with
             // a message instead of spinning.
             for (std::size_t i = 0; i < 512; i += 4) bytes.replace(table + i, 4, xls::le32(0));
             return writeBytes(d, bytes);
         },
         {"il file .xls è danneggiato o incompleto"}},
        {"a file over the limit", [](const TempDir& d) { return writeBytes(d, soundBytes(d)); },
         {"il file occupa", "oltre il limite di 1 KB"}, 1, Limits{.partBytes = 1024}},
        {"too many cells",
         [](const TempDir& d) { return writeSheet(d, {xls::mulRk(0, 0, {{kGeneral, 1}, {kGeneral, 2}, {kGeneral, 3}})}); },
         {"il foglio supera il limite di 2 celle"}, 1, Limits{.cells = 2}},
        {"too much shared text",
         [](const TempDir& d) { return writeSheet(d, {}, {xls::sst({"abcdefghijklmnopqrstuvwxyz"})}); },
         {"il testo della tabella delle stringhe supera il limite di 10 byte"}, 1, Limits{.textBytes = 10}},
    };
    // Each case runs in its own directory, and the descriptor count is taken after the file is
    // written so only the export's own handles are counted.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = c.make(dir);
        const std::size_t open = openDescriptors();
        std::string message = exportFailure(dir, path, c.sheet, c.limits);
        EXPECT_EQ(openDescriptors(), open) << "a file left open";
        // An empty message means the export finished without stopping, which is itself a failure
        // of the case.
        if (message.empty()) {
            ADD_FAILURE() << "the export did not stop";
            continue;
        }
        // Every failure message opens with the path of the file that caused it, quoted.
        EXPECT_TRUE(message.starts_with("Errore nel file \"" + path + "\"")) << message;
        for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

// Damaged files of every kind stop with a message: never a crash, a hang or another error.
TEST(XlsReader, DamagedFilesStopCleanly) {
    // The sound file mixes dates, RK numbers, a formula with its string, a boolean, blanks and
    // labels, so damage can land in records of every kind.
    TempDir dir;
    std::vector<xls::Record> cells = {xls::number(0, 0, kDate, 45366), xls::rk(0, 1, kGeneral, rkInt(5)),
                                      xls::formulaOther(0, 2, kGeneral, 0), xls::string(u"testo"),
                                      xls::boolErr(1, 0, kGeneral, 1, false), xls::mulBlank(1, 1, 3)};
    for (unsigned r = 2; r < 200; ++r) cells.push_back(xls::labelSst(r, r % 5, kGeneral, r % 3));
    // The string table is written with two bytes a character here.
    const std::string sound = readFile(writeSheet(dir, cells, {xls::sst({"uno", "due", "tre"}, true)}));
    // A fixed seed makes the 600 damaged files the same on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(20240315);
    const std::size_t open = openDescriptors();
    for (int i = 0; i < 600; ++i) {
        std::string bytes = sound;
        // The three kinds of damage take turns: random bytes overwritten, the file truncated to a
        // random length, or a random 16-bit value written inside the stream's sectors.
        switch (i % 3) {
        case 0:
            for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
            break;
        case 1: bytes.resize(rng() % bytes.size()); break;
        default: {
            // Within the records of the stream: the sectors after the header.
            std::size_t at = 512 + rng() % (bytes.size() - 1024);
            bytes.replace(at, 2, xls::le16(rng() % 0x10000));
        }
        }
        writeFile(dir.file("damaged.xls"), bytes);
        try {
            // Only RunStopped is caught, so any other exception, a crash or a hang fails the test.
            exportSheet({.workbook = dir.file("damaged.xls"), .sheet = 1, .output = dir.file("out.txt")});
        } catch (const RunStopped&) {
        }
    }
    // Checked once after all 600 runs, so a handle leaked by any single run shows here.
    EXPECT_EQ(openDescriptors(), open) << "files left open";
}

}  // namespace
}  // namespace quadrigo::sheets
