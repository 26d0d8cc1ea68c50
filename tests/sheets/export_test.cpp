// The sheet export: modes, first row, flattening, progress, stops, and the workbook writer
// the tests and generators use.
#include <gtest/gtest.h>

#include <filesystem>

#include "sheets/sheet_export.hpp"
#include "sheets/xlsx_writer.hpp"
#include "tests/support/sheets.hpp"

namespace quadrigo::sheets {
namespace {

using quadrigo::test::readFile;
using quadrigo::test::TempDir;
using quadrigo::test::writeFile;

// One sheet covers each kind of cell: a text with leading zeros, a text holding CR LF and a
// semicolon, numbers whose raw and formatted texts differ, dates with and without a time,
// booleans, an empty cell, and a shorter last row.
const std::vector<XlsxSheet> kInvoices = {{"Fatture", {
    {"Numero", "Descrizione", "Totale", "Data", "Pagato"},
    {"00184", "riga1\r\nriga2;x", 2.675, XlsxCell::date(2024, 3, 15), XlsxCell::boolean(true)},
    {0.5, XlsxCell::empty(), -0.5, XlsxCell::date(2024, 3, 15, 12), XlsxCell::boolean(false)},
    {1e20, 0.004},
}}};

// One export setting, with the whole text it must produce.
struct ModeCase {
    const char* name;
    CellMode mode;
    bool flatten;
    std::string text;
};

TEST(SheetExport, FormattedRawAndFlattened) {
    // Every field is followed by ";" and every line ends in CR LF; the heading row has five
    // fields.
    const std::string heading = "Numero;Descrizione;Totale;Data;Pagato;\r\n";
    // Flattening turns the CR LF inside a cell into two spaces, and the ";" inside that cell is
    // written without quotes. The two-cell last row is padded to five fields, and in formatted
    // mode its 0,004 rounds to nothing.
    const ModeCase cases[] = {
        {"raw", CellMode::Raw, false,
         heading + "00184;riga1\r\nriga2;x;2,675;15/03/2024;True;\r\n"
                   "0,5;;-0,5;15/03/2024 12:00:00;False;\r\n"
                   "1E20;0,004;;;;\r\n"},
        {"formatted", CellMode::Formatted, false,
         heading + "00184;riga1\r\nriga2;x;2,68;15/03/2024;True;\r\n"
                   ",5;;-,5;15/03/2024 12:00:00;False;\r\n"
                   "100000000000000000000;;;;;\r\n"},
        {"formatted and flattened", CellMode::Formatted, true,
         heading + "00184;riga1  riga2;x;2,68;15/03/2024;True;\r\n"
                   ",5;;-,5;15/03/2024 12:00:00;False;\r\n"
                   "100000000000000000000;;;;;\r\n"},
        {"raw and flattened", CellMode::Raw, true,
         heading + "00184;riga1  riga2;x;2,675;15/03/2024;True;\r\n"
                   "0,5;;-0,5;15/03/2024 12:00:00;False;\r\n"
                   "1E20;0,004;;;;\r\n"},
    };
    TempDir dir;
    writeXlsx(dir.file("fatture.xlsx"), kInvoices);
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::exportText(dir, dir.file("fatture.xlsx"), c.mode, 1, c.flatten), c.text);
    }
}

TEST(SheetExport, FirstRowTwoLeavesOutTheHeading) {
    TempDir dir;
    writeXlsx(dir.file("fatture.xlsx"), kInvoices);
    writeXlsx(dir.file("vuoto.xlsx"), {{"Vuoto", {}}});
    struct Case {
        std::string workbook;
        std::uint32_t firstRow;
        long lines;
        std::string text;
    };
    // From row 2 the heading is skipped, and the count returned is the number of lines written. An
    // empty sheet still gives one line of a single ";" from row 1, and nothing from row 2.
    const Case cases[] = {
        {"fatture.xlsx", 2, 3, "00184;riga1\r\nriga2;x;2,675;15/03/2024;True;\r\n"
                               "0,5;;-0,5;15/03/2024 12:00:00;False;\r\n1E20;0,004;;;;\r\n"},
        {"vuoto.xlsx", 1, 1, ";\r\n"},
        {"vuoto.xlsx", 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workbook + " from row " + std::to_string(c.firstRow));
        SheetExport job{.workbook = dir.file(c.workbook), .output = dir.file("out.txt"), .firstRow = c.firstRow,
                        .mode = CellMode::Raw};
        EXPECT_EQ(exportSheet(job), c.lines);
        EXPECT_EQ(readFile(job.output), c.text);
    }
}

// The file keeps every whole line before the row of the error, however many were waiting to be
// written, and nothing of that row.
TEST(SheetExport, AnErrorCellStopsAfterTheLinesBeforeIt) {
    TempDir dir;
    std::string rows, expected;
    const int good = 30'000;  // about 1.5 MB of lines: more than one write
    for (int r = 1; r <= good; ++r) {
        std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>Cliente numero " + n +
                "</t></is></c><c r=\"B" + n + "\"><v>" + n + ".125</v></c></row>";
        // Each expected line has three fields although these rows stop at B, because the last row
        // reaches C and the earlier lines take its width. In the default mode n.125 rounds up, so
        // 1.125 gives 1,13.
        expected += "Cliente numero " + n + ";" + n + ",13;;\r\n";
    }
    std::string last = std::to_string(good + 1);
    rows += "<row r=\"" + last + "\"><c r=\"A" + last + "\" t=\"inlineStr\"><is><t>ultimo</t></is></c><c r=\"C" + last +
            "\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>";
    // writeBook builds a workbook straight from the row XML, so the error cell can carry its
    // formula and cached error text.
    std::string path = test::writeBook(dir, {.sheets = {rows}});
    SheetExport job{.workbook = path, .output = dir.file("contab.txt")};
    // exportSheet throws RunStopped at the error cell, so reaching the FAIL means it returned
    // normally.
    try {
        exportSheet(job);
        FAIL() << "the export did not stop";
    } catch (const RunStopped& e) {
        EXPECT_EQ(e.message().text, "Errore nel file \"" + path + "\", foglio \"Foglio1\", cella C" + last +
                                        ": la cella contiene l'errore #DIV/0!: correggere il foglio e riprovare");
    }
    std::string written = readFile(job.output);
    // The sizes are compared first so that a mismatch reports two numbers instead of printing
    // megabytes of text; the == check below does the same.
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// The sources read the cells themselves: each cell's text is the text the export writes for
// it, and a ";" inside a cell stays in that cell.
TEST(SheetExport, RowTextsAreTheCellsOfTheExportedLines) {
    TempDir dir;
    writeXlsx(dir.file("fatture.xlsx"), kInvoices);
    const Sheet sheet = Workbook(dir.file("fatture.xlsx")).sheet(1);
    for (CellMode mode : {CellMode::Raw, CellMode::Formatted})
        for (bool flatten : {false, true}) {
            SCOPED_TRACE(std::string(mode == CellMode::Raw ? "raw" : "formatted") + (flatten ? ", flattened" : ""));
            std::string joined;
            // RowTexts gives the same cell texts the export joins, so joining them with ";" and CR
            // LF must rebuild the export's text in every mode.
            RowTexts cells(mode, flatten);
            for (std::uint32_t r = 1; r <= sheet.rows(); ++r) {
                cells.read(sheet, r);
                EXPECT_EQ(cells.row(), r);
                // Every row reports five columns, the width of the widest row, and column 6 reads
                // as an empty text instead of failing.
                ASSERT_EQ(cells.columns(), 5u);
                for (std::uint32_t c = 1; c <= cells.columns(); ++c) joined.append(cells[c]) += ';';
                EXPECT_EQ(cells[6], "");
                joined += "\r\n";
            }
            EXPECT_EQ(joined, test::exportText(dir, dir.file("fatture.xlsx"), mode, 1, flatten));
            // Reading row 2 again after the last row checks that read can go back to an earlier
            // row.
            cells.read(sheet, 2);
            EXPECT_EQ(cells[2], flatten ? "riga1  riga2;x" : "riga1\r\nriga2;x");
            EXPECT_EQ(cells[3], mode == CellMode::Raw ? "2,675" : "2,68");
        }
}

// An error cell stops the reading as it stops the export, but not one before the first row read.
TEST(SheetExport, StopAtErrorCellNamesTheWorkbookSheetAndCell) {
    TempDir dir;
    const std::string path = test::writeBook(
        dir, {.sheets = {"<row r=\"1\"><c r=\"B1\" t=\"e\"><v>#N/A</v></c></row>"
                         "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"
                         "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"D3\" t=\"e\"><v>#DIV/0!</v></c></row>"}});
    const Sheet sheet = Workbook(path).sheet(1);
    try {
        // Starting from row 2 skips the #N/A in B1, so the stop comes at D3.
        stopAtErrorCell(path, sheet, 2);
        FAIL() << "the reading did not stop";
    } catch (const RunStopped& e) {
        EXPECT_EQ(e.message().text, "Errore nel file \"" + path + "\", foglio \"Foglio1\", cella D3" +
                                        ": la cella contiene l'errore #DIV/0!: correggere il foglio e riprovare");
    }
    // Called without a first row, it also stops.
    EXPECT_THROW(stopAtErrorCell(path, sheet), RunStopped);
    const std::string fine = test::writeBook(dir, {.sheets = {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}}, "ok.xlsx");
    // A workbook with no error cell reads through without throwing.
    EXPECT_NO_THROW(stopAtErrorCell(fine, Workbook(fine).sheet(1)));
}

// The part written is told by rows when the file gives its last row (.xlsx, .xls), by the
// bytes read otherwise (.ods).
TEST(SheetExport, ProgressShowsCharactersFourToThirteenOfTheFormattedLine) {
    TempDir dir;
    const std::vector<XlsxSheet> sheets = {
        {"P", {{1234.5678, "àèìòùxyz"}, {"ab"}, {"Fattura n. 12 del 15/03/2024"}, {XlsxCell::empty(), "x"}}}};
    writeXlsx(dir.file("p.xlsx"), sheets);
    writeXls(dir.file("p.xls"), sheets);
    writeOds(dir.file("p.ods"), sheets);
    for (const char* name : {"p.xlsx", "p.xls", "p.ods"}) {
        for (CellMode mode : {CellMode::Formatted, CellMode::Raw}) {
            SCOPED_TRACE(name);
            std::vector<std::pair<std::string, double>> calls;
            exportSheet({.workbook = dir.file(name), .output = dir.file("p.txt"), .mode = mode},
                        [&](std::string_view text, double fraction) { calls.emplace_back(text, fraction); });
            // There is one call per row. Even in raw mode the progress text comes from the
            // formatted line: row one, 1234,57;àèìòùxyz;, gives 4,57;àèìòù for its characters 4 to
            // 13. The row padded to two fields, ab;;, gives only ";", and ;x; gives nothing.
            ASSERT_EQ(calls.size(), 4u);
            EXPECT_EQ(calls[0].first, "4,57;àèìòù");  // whole characters, never a part of one
            EXPECT_EQ(calls[1].first, ";");
            EXPECT_EQ(calls[2].first, "tura n. 12");
            EXPECT_EQ(calls[3].first, "");
            // Without a known last row the fraction follows the bytes read, so only that it rises
            // and stays within 1 is checked.
            if (std::string_view(name) == "p.ods") {
                for (std::size_t i = 0; i < calls.size(); ++i) {
                    EXPECT_GT(calls[i].second, i == 0 ? 0.0 : calls[i - 1].second);
                    EXPECT_LE(calls[i].second, 1.0);
                }
            } else {
                // With four rows known, the first row reports 1/4 and the last reports 1.
                EXPECT_EQ(calls[0].second, 0.25);
                EXPECT_EQ(calls[3].second, 1.0);
            }
        }
    }
}

// Each row is written once the next one starts: a row reaching farther than those before it
// gives them their missing fields afterwards, even when a cell holds a line break.
TEST(SheetExport, LinesBeforeAWiderRowGetItsFields) {
    TempDir dir;
    // Row 4 is the widest, with three cells, so every line gets three fields, including the rows
    // written before it was read.
    const std::vector<XlsxSheet> sheets = {{"F", {{"a\r\nb"}, {1}, {XlsxCell::empty()}, {"x", "y", "z"}, {2}}}};
    struct Case {
        std::uint32_t firstRow;
        bool flatten;
        std::string text;
    };
    const Case cases[] = {
        {1, false, "a\r\nb;;;\r\n1;;;\r\n;;;\r\nx;y;z;\r\n2;;;\r\n"},
        {1, true, "a  b;;;\r\n1;;;\r\n;;;\r\nx;y;z;\r\n2;;;\r\n"},
        {2, false, "1;;;\r\n;;;\r\nx;y;z;\r\n2;;;\r\n"},
    };
    for (const char* name : {"w.xlsx", "w.xls", "w.ods"}) {
        std::string path = dir.file(name);
        if (std::string_view(name).ends_with(".xlsx")) writeXlsx(path, sheets);
        if (std::string_view(name).ends_with(".xls")) writeXls(path, sheets);
        if (std::string_view(name).ends_with(".ods")) writeOds(path, sheets);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " from row " + std::to_string(c.firstRow));
            SheetExport job{.workbook = path, .output = dir.file("out.txt"), .firstRow = c.firstRow,
                            .mode = CellMode::Raw, .flatten = c.flatten};
            // The count is of lines written: five rows, or four when row 1 is skipped.
            EXPECT_EQ(exportSheet(job), c.firstRow == 1 ? 5 : 4);
            EXPECT_EQ(readFile(job.output), c.text);
            // No file named after the output with .corte added is left beside it once the export
            // ends.
            EXPECT_FALSE(std::filesystem::exists(job.output + ".corte"));
        }
    }
}

// The writers of the three formats give workbooks that read the same: a string table across
// many records too (a string longer than one, characters of two bytes).
TEST(SheetExport, TheThreeWritersGiveTheSameText) {
    TempDir dir;
    std::vector<XlsxRow> rows = {{"Numero", "Nome", "Data", "Importo", "Pagata"}};
    // 9000 x's, then letters of two and three bytes in UTF-8, then 9000 y's.
    const std::string longText = std::string(9000, 'x') + "àèì東京" + std::string(9000, 'y');
    rows.push_back({1, longText, XlsxCell::date(2024, 3, 15), 2.675, XlsxCell::boolean(true)});
    // These rows run up to 4999. Client names repeat every 3000 rows, so the string table reuses
    // entries, and these rows reach twelve fields, which the shorter rows take as padding.
    for (int r = 2; r < 5'000; ++r)
        rows.push_back({r, "Cliente " + std::to_string(r % 3000) + (r % 7 ? "" : " – città"),
                        XlsxCell::date(2024, 1 + r % 12, 1 + r % 28, r % 24, r % 60), r * 1.25 - 0.005,
                        XlsxCell::boolean(r % 2), r * 3.5, r * 7.25, -r * 0.5, r, r + 1, r + 2, r + 3});
    // The hidden sheet comes first. Sheet 2 is the one exported from each format, and sheet 1 must
    // still read back as n.
    const std::vector<XlsxSheet> sheets = {{"Nascosto", {{"n"}}, true}, {"Fatture", rows}};
    writeXlsx(dir.file("a.xlsx"), sheets);
    writeXls(dir.file("a.xls"), sheets);
    writeOds(dir.file("a.ods"), sheets);
    const std::string expected = test::exportText(dir, dir.file("a.xlsx"), CellMode::Raw, 2);
    // The heading and the first row each gain seven empty fields to reach the twelve columns of
    // the later rows.
    ASSERT_TRUE(expected.starts_with("Numero;Nome;Data;Importo;Pagata;;;;;;;;\r\n1;" + longText +
                                     ";15/03/2024;2,675;True;;;;;;;;\r\n"));
    for (const char* name : {"a.xls", "a.ods"}) {
        SCOPED_TRACE(name);
        // EXPECT_TRUE on == keeps the large text out of the failure report.
        EXPECT_TRUE(test::exportText(dir, dir.file(name), CellMode::Raw, 2) == expected);
        EXPECT_EQ(test::exportText(dir, dir.file(name), CellMode::Raw, 1), "n;\r\n");
        EXPECT_EQ(Workbook(dir.file(name)).sheetName(1), "Nascosto");
    }
}

TEST(SheetExport, TheOutputIsCreatedAnew) {
    TempDir dir;
    // A leftover output from an earlier run is in place before an export that fails.
    writeFile(dir.file("contab.txt"), "righe di una conversione precedente\r\n");
    writeFile(dir.file("rotto.xlsx"), "non un foglio");
    // A file that is not a workbook stops the run, and the output is still left empty.
    EXPECT_THROW(exportSheet({.workbook = dir.file("rotto.xlsx"), .output = dir.file("contab.txt")}), RunStopped);
    EXPECT_EQ(readFile(dir.file("contab.txt")), "");  // never the text of another workbook

    writeXlsx(dir.file("fatture.xlsx"), kInvoices);
    try {
        // An output inside a missing folder stops the run, with a message naming the path that
        // could not be created.
        exportSheet({.workbook = dir.file("fatture.xlsx"), .output = dir.file("manca/contab.txt")});
        FAIL() << "the export did not stop";
    } catch (const RunStopped& e) {
        EXPECT_NE(e.message().text.find("Impossibile creare il file " + dir.file("manca/contab.txt")), std::string::npos)
            << e.message().text;
    }
}

// What the writer puts in a workbook reads back as the same values.
TEST(SheetExport, WrittenWorkbooksReadBackExactly) {
    TempDir dir;
    const std::vector<XlsxSheet> sheets = {
        {"Uno", {{"a_x000D_b", "c\rd", std::string("\x01<&>\"", 5), 0.1 + 0.2, 1e-300, -123456789.125}}},
        {"Nascosto", {{XlsxCell::date(2024, 2, 29, 23, 59, 59), XlsxCell::boolean(true), 42}}, true},
    };
    writeXlsx(dir.file("w.xlsx"), sheets);
    Workbook book(dir.file("w.xlsx"));
    ASSERT_EQ(book.sheetCount(), 2u);
    EXPECT_EQ(book.sheetName(2), "Nascosto");
    Sheet one = book.sheet(1);
    ASSERT_EQ(one.row(1).size(), 6u);
    EXPECT_EQ(one.row(1)[0].text, "a_x000D_b");
    EXPECT_EQ(one.row(1)[1].text, "c\rd");
    EXPECT_EQ(one.row(1)[2].text, std::string("\x01<&>\"", 5));
    EXPECT_EQ(one.row(1)[3].number, 0.1 + 0.2);
    EXPECT_EQ(one.row(1)[4].number, 1e-300);
    EXPECT_EQ(one.row(1)[5].number, -123456789.125);
    Sheet hidden = book.sheet(2);
    EXPECT_EQ(hidden.row(1)[0].type, CellType::Date);
    // The 2024 leap day at 23:59:59 comes back as a date cell with its time intact.
    EXPECT_EQ(dateText(hidden.row(1)[0].number), "29/02/2024 23:59:59");
    EXPECT_EQ(hidden.row(1)[1].type, CellType::Boolean);
    EXPECT_EQ(hidden.row(1)[2].number, 42);
}

}  // namespace
}  // namespace quadrigo::sheets
