// The sheet export: modes, first row, flattening, progress, stops, and the workbook writer
// the tests and generators use.
#include <gtest/gtest.h>

#include "sheets/sheet_export.hpp"
#include "sheets/xlsx_writer.hpp"
#include "tests/support/sheets.hpp"

namespace quadrigo::sheets {
namespace {

using quadrigo::test::readFile;
using quadrigo::test::TempDir;
using quadrigo::test::writeFile;

const std::vector<XlsxSheet> kInvoices = {{"Fatture", {
    {"Numero", "Descrizione", "Totale", "Data", "Pagato"},
    {"00184", "riga1\r\nriga2;x", 2.675, XlsxCell::date(2024, 3, 15), XlsxCell::boolean(true)},
    {0.5, XlsxCell::empty(), -0.5, XlsxCell::date(2024, 3, 15, 12), XlsxCell::boolean(false)},
    {1e20, 0.004},
}}};

struct ModeCase {
    const char* name;
    CellMode mode;
    bool flatten;
    std::string text;
};

TEST(SheetExport, FormattedRawAndFlattened) {
    const std::string heading = "Numero;Descrizione;Totale;Data;Pagato;\r\n";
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
        expected += "Cliente numero " + n + ";" + n + ",13;;\r\n";
    }
    std::string last = std::to_string(good + 1);
    rows += "<row r=\"" + last + "\"><c r=\"A" + last + "\" t=\"inlineStr\"><is><t>ultimo</t></is></c><c r=\"C" + last +
            "\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>";
    std::string path = test::writeBook(dir, {.sheets = {rows}});
    SheetExport job{.workbook = path, .output = dir.file("contab.txt")};
    try {
        exportSheet(job);
        FAIL() << "the export did not stop";
    } catch (const RunStopped& e) {
        EXPECT_EQ(e.message().text, "Errore nel file \"" + path + "\", foglio \"Foglio1\", cella C" + last +
                                        ": la cella contiene l'errore #DIV/0!: correggere il foglio e riprovare");
    }
    std::string written = readFile(job.output);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

TEST(SheetExport, ProgressShowsCharactersFourToThirteenOfTheFormattedLine) {
    TempDir dir;
    writeXlsx(dir.file("p.xlsx"), {{"P", {{1234.5678, "àèìòùxyz"}, {"ab"}, {"Fattura n. 12 del 15/03/2024"}, {XlsxCell::empty(), "x"}}}});
    for (CellMode mode : {CellMode::Formatted, CellMode::Raw}) {
        std::vector<std::pair<std::string, double>> calls;
        exportSheet({.workbook = dir.file("p.xlsx"), .output = dir.file("p.txt"), .mode = mode},
                    [&](std::string_view text, double fraction) { calls.emplace_back(text, fraction); });
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].first, "4,57;àèìòù");  // whole characters, never a part of one
        EXPECT_EQ(calls[1].first, ";");
        EXPECT_EQ(calls[2].first, "tura n. 12");
        EXPECT_EQ(calls[3].first, "");
        EXPECT_EQ(calls[0].second, 0.25);
        EXPECT_EQ(calls[3].second, 1.0);
    }
}

TEST(SheetExport, TheOutputIsCreatedAnew) {
    TempDir dir;
    writeFile(dir.file("contab.txt"), "righe di una conversione precedente\r\n");
    writeFile(dir.file("rotto.xlsx"), "non un foglio");
    EXPECT_THROW(exportSheet({.workbook = dir.file("rotto.xlsx"), .output = dir.file("contab.txt")}), RunStopped);
    EXPECT_EQ(readFile(dir.file("contab.txt")), "");  // never the text of another workbook

    writeXlsx(dir.file("fatture.xlsx"), kInvoices);
    try {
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
    EXPECT_EQ(dateText(hidden.row(1)[0].number), "29/02/2024 23:59:59");
    EXPECT_EQ(hidden.row(1)[1].type, CellType::Boolean);
    EXPECT_EQ(hidden.row(1)[2].number, 42);
}

}  // namespace
}  // namespace quadrigo::sheets
