// The same workbooks saved by a spreadsheet program (LibreOffice, fixtures/make.sh) as .xlsx,
// .xls and .ods: the same sheet text, and the same import files from each spreadsheet source.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/procedures.hpp"
#include "sheets/sheet_export.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo::sheets {
namespace {

namespace fs = std::filesystem;
using quadrigo::test::readFile;
using quadrigo::test::TempDir;

// The fixture workbooks are looked up under the fixtures folder of QUADRIGO_TEST_DATA.
const fs::path kFixtures = fs::path(QUADRIGO_TEST_DATA) / "fixtures";
// Each fixture exists in these three saves. The loops follow this order, so .xlsx is always the
// first.
const char* const kFormats[] = {"xlsx", "xls", "ods"};

// Builds a fixture's path from its base name and extension; for example, tipi and xls give
// fixtures/tipi.xls.
std::string fixture(const std::string& name, const std::string& format) {
    return (kFixtures / (name + "." + format)).string();
}

// The sheet's text, or the message that stopped its export.
std::string exported(const TempDir& dir, const std::string& workbook, std::size_t sheet, CellMode mode,
                     bool flatten) {
    // Returning the stop message as text lets one EXPECT_EQ check either outcome.
    try {
        exportSheet({.workbook = workbook, .sheet = sheet, .output = dir.file("sheet.txt"), .mode = mode,
                     .flatten = flatten});
    } catch (const RunStopped& e) {
        return e.message().text;
    }
    return readFile(dir.file("sheet.txt"));
}

// Every kind of cell, spelled out in fixtures/tipi.fods.
TEST(WorkbookFormats, EveryKindOfCellGivesTheSameText) {
    // This is the raw text of the Fatture sheet. The cell with a lone line feed keeps it, times
    // with no date show on 30/12/1899, numeric-looking text keeps its leading zeros, and every
    // line is padded to eleven fields.
    const std::string invoices =
        "Numero;Data;Ora;Cliente;Imponibile;Aliquota;Totale;Pagata;Note;Codice;;\r\n"
        "1;15/03/2024;30/12/1899 10:30:00;Rossi & Figli S.r.l.; sede;1234,5;0,22;1506,09;True;riga uno\n"
        "riga  due;00184;;\r\n"
        "2;29/02/2024 23:59:59;01/01/1900 12:15:00;Città – «più» 東京;-2,675;0,1;-2,9425;False;n.   2fine;"
        "01234567890;;\r\n"
        "1,23456789012346E15;31/12/1999;30/12/1899 00:00:01;;0,004;99,995;45366;1E20;1E-6;45366;;\r\n"
        ";;ripetuta;;;;;;;;;\r\n"
        ";;ripetuta;;;;;;;;;\r\n"
        "7;7;7;;;;;;;;;\r\n";
    // This is the same sheet, formatted and flattened. The lone line feed becomes one space,
    // numbers round to two decimals with 99,995 giving 100, and 0,004 and 1E-6 vanish.
    const std::string formatted =
        "Numero;Data;Ora;Cliente;Imponibile;Aliquota;Totale;Pagata;Note;Codice;;\r\n"
        "1;15/03/2024;30/12/1899 10:30:00;Rossi & Figli S.r.l.; sede;1234,5;,22;1506,09;True;riga uno riga  due;"
        "00184;;\r\n"
        "2;29/02/2024 23:59:59;01/01/1900 12:15:00;Città – «più» 東京;-2,68;,1;-2,94;False;n.   2fine;"
        "01234567890;;\r\n"
        "1234567890123460;31/12/1999;30/12/1899 00:00:01;;;100;45366;100000000000000000000;;45366;;\r\n"
        ";;ripetuta;;;;;;;;;\r\n"
        ";;ripetuta;;;;;;;;;\r\n"
        "7;7;7;;;;;;;;;\r\n";
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const std::string path = fixture("tipi", format);
        TempDir dir;
        Workbook book(path);
        // All three saves must give four sheets in the same order, the hidden one included.
        ASSERT_EQ(book.sheetCount(), 4u);
        EXPECT_EQ(book.sheetName(1), "Fatture");
        EXPECT_EQ(book.sheetName(2), "Nascosto");
        EXPECT_EQ(book.sheetName(3), "Vuoto");
        EXPECT_EQ(book.sheetName(4), "Errori");
        EXPECT_EQ(exported(dir, path, 1, CellMode::Raw, false), invoices);
        EXPECT_EQ(exported(dir, path, 1, CellMode::Formatted, true), formatted);
        EXPECT_EQ(exported(dir, path, 2, CellMode::Raw, false), "nascosto;3,5;\r\n");
        EXPECT_EQ(exported(dir, path, 3, CellMode::Raw, false), ";\r\n");
        // Sheet 4 holds a #DIV/0! cell, so its export stops with a message naming the file, sheet
        // and cell.
        EXPECT_EQ(exported(dir, path, 4, CellMode::Raw, false),
                  "Errore nel file \"" + path +
                      "\", foglio \"Errori\", cella C1: la cella contiene l'errore #DIV/0!: correggere il foglio e "
                      "riprovare");
        // Asking for sheet 5 stops with a message giving the number of sheets the workbook has.
        EXPECT_EQ(exported(dir, path, 5, CellMode::Raw, false),
                  "Errore nel file \"" + path + "\": il foglio 5 non esiste (la cartella di lavoro ha 4 fogli)");
    }
}

// The format is told by the first bytes: a name that says otherwise changes nothing.
TEST(WorkbookFormats, TheNameDoesNotMatter) {
    TempDir dir;
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        // Each save is copied under a .txt name over the previous copy, so only the content can
        // tell the format.
        fs::copy_file(fixture("tipi", format), dir.file("tipi.txt"), fs::copy_options::overwrite_existing);
        EXPECT_EQ(exported(dir, dir.file("tipi.txt"), 2, CellMode::Raw, false), "nascosto;3,5;\r\n");
    }
}

// A conversion procedure, its fixture's base name, and the fewest documents each save must
// produce.
struct SourceCase {
    int procedure;
    const char* fixture;
    long documents;
};

// Each spreadsheet source converts the three saves of its workbook to the same two files.
TEST(WorkbookFormats, EverySourceWritesTheSameImportFiles) {
    const SourceCase cases[] = {
        {kSalesWorkbook, "vendite", 12},
        {kComexi, "comexi", 12},
        {kFattureInCloud, "fattureincloud", 12},
        {kHandshake, "handshake", 12},
    };
    for (const SourceCase& c : cases) {
        std::string documents, parties;
        for (const char* format : kFormats) {
            SCOPED_TRACE(std::string(c.fixture) + "." + format);
            TempDir dir;
            // sampleJob prepares a job for the procedure in dir. Only its input is replaced, by a
            // copy named Cliente with the format's extension.
            ConversionJob job = quadrigo::test::sampleJob(c.procedure, dir);
            job.input = dir.file(std::string("Cliente.") + format);
            fs::copy_file(fixture(c.fixture, format), job.input);
            quadrigo::test::RunOutput out = quadrigo::test::runJob(job);
            // A run that did not complete reports its first message.
            ASSERT_TRUE(out.result.completed) << quadrigo::test::firstMessage(out);
            EXPECT_GE(out.result.summary.documents, c.documents);
            quadrigo::test::expectDocumentLayouts(out.documents);
            quadrigo::test::expectPartyLayouts(out.parties);
            // The first save tried, .xlsx, sets the expected files, and the other two saves must
            // match them byte for byte.
            if (documents.empty()) {
                documents = out.documents;
                parties = out.parties;
                continue;
            }
            EXPECT_TRUE(out.documents == documents) << "IMPVLM.TXT differs from the one of the .xlsx";
            EXPECT_TRUE(out.parties == parties) << "IMPCFVLM.TXT differs from the one of the .xlsx";
        }
    }
}

}  // namespace
}  // namespace quadrigo::sheets
