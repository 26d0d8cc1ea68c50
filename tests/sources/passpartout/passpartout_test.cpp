// Passpartout exports: a folder of three ";" files named after the company code, staged in the
// work tables and written entry by entry.
#include <gtest/gtest.h>

#include <filesystem>

#include "bench/generators.hpp"
#include "core/import_check.hpp"
#include "core/tables/dbf.hpp"
#include "core/tables/work_tables.hpp"
#include "sources/passpartout/passpartout.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = QUADRIGO_TEST_DATA "/fixtures";

// Every line of both files has its layout (the Passpartout variants included), and every entry
// balances.
void expectWellFormed(const std::string& folder) {
    ImportCheck check = checkImportFiles(folder);
    for (const ImportFault& f : check.faults) ADD_FAILURE() << faultText(f);
}

// A row line: the fields given, then empty ones up to field 18, each ended by ";".
std::string row(std::vector<std::string> f) {
    f.resize(18);
    std::string line;
    for (const std::string& v : f) line += v + ";";
    return line;
}

const std::string kMasterHeading = "Codice;Ragione sociale;;;Tipo;;;;;;;Partita IVA;";
const std::string kHeaderHeading = "Progressivo;Data;;Causale;;;Registro;;Protocollo;";
// A heading that looks like data is dropped all the same.
const std::string kRowHeading = row({"1", "01012024", "C001", "000000099999", "", "INTESTAZIONE"});

const std::vector<std::string> kMaster = {
    "C001;FERRAMENTA ROSSI SRL;;;C;;;;;;;IT 12345678903;",
    "0801001;RICAVI VENDITA MERCI;;;P;;;;;;;;",
    "0401001;IVA SU VENDITE;;;P;;;;;;;;",
};
const std::vector<std::string> kHeaders = {"1;15032024;2024;FE;;;V;;42;"};
const std::vector<std::string> kRows = {
    row({"1", "15032024", "C001", "000000012200", "", "FATTURA 42", "000000010000", "000000002200", "22"}),
    row({"1", "15032024", "0801001", "-000000010000", "", "RICAVI"}),
    row({"1", "15032024", "0401001", "000000002200-", "", "IVA"}),
};

class Passpartout : public test::SourceTest {
protected:
    Passpartout() : SourceTest(kPasspartout, "export") {
        job.companyCode = "00012";
        job.destination = dir.file("out");
        fs::create_directories(job.input);
        fs::create_directories(job.destination);
        files = passpartout::exportFiles(job.input, job.companyCode);
    }

    // Writes the three files, each after its heading line, and runs the job.
    test::RunOutput convert(const std::vector<std::string>& master, const std::vector<std::string>& headers,
                            const std::vector<std::string>& rows) {
        test::writeFile(files.masterData, test::crlfText(withHeading(kMasterHeading, master)));
        test::writeFile(files.headers, test::crlfText(withHeading(kHeaderHeading, headers)));
        test::writeFile(files.rows, test::crlfText(withHeading(kRowHeading, rows)));
        return test::runJob(job);
    }

    static std::vector<std::string> withHeading(const std::string& heading, std::vector<std::string> lines) {
        lines.insert(lines.begin(), heading);
        return lines;
    }

    // The run staged its rows in memory: no work table file in the working folder.
    void expectEmptyWorkTables() {
        for (const tables::TableSchema& schema : tables::workTableSchemas())
            EXPECT_FALSE(std::filesystem::exists(dir / schema.fileName)) << schema.fileName;
    }

    passpartout::ExportFiles files;
};

TEST_F(Passpartout, ConvertsTheExportByteForByte) {
    job.input = kFixtures;
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 7);  // entry 8 has no rows
    EXPECT_EQ(out.result.summary.parties, 3);
    EXPECT_TRUE(out.result.summary.balanced()) << summaryText(out.result.summary);
    EXPECT_NE(out.result.closingMessage.find("pnr1_00012.csv\": la lettura si è fermata alla riga vuota 20; 1 riga"),
              std::string::npos)
        << out.result.closingMessage;
    expectWellFormed(job.destination);
    test::expectPartyLayouts(out.parties);
    test::expectBalanced(out.documents);
    test::expectGolden(out.documents, QUADRIGO_TEST_DATA "/golden/IMPVLM.TXT");
    test::expectGolden(out.parties, QUADRIGO_TEST_DATA "/golden/IMPCFVLM.TXT");
    expectEmptyWorkTables();
}

TEST_F(Passpartout, WritesEachKindOfEntryInItsColumns) {
    job.input = kFixtures;
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 7u);

    // Sales invoice: its rows gathered though one came after another entry; the customer's code,
    // name (30 characters) and VAT number in the header; a VAT record per group with the code alone.
    const auto& sale = docs[0];
    ASSERT_EQ(sale.size(), 7u);
    EXPECT_EQ(test::field(sale[0], T3_causale), "FE ");
    EXPECT_EQ(test::field(sale[0], T11_description), test::fixedLine(40, {{1, "FATT. EMESSE"}}));
    EXPECT_EQ(test::field(sale[0], T16_protocol), "0000000042");
    EXPECT_EQ(test::column(sale[0], 243, 250), "000420CC");
    EXPECT_EQ(test::column(sale[0], 251, 319), test::fixedLine(69, {{1, "C001"}, {30, "FERRAMENTA ROSSI MARIO E FIGLI"}}));
    EXPECT_EQ(test::column(sale[0], 320, 331), "12345678903 ");
    EXPECT_EQ(test::column(sale[0], 356, 388), "000000001330,00+000000001330,00+3");
    EXPECT_EQ(test::column(sale[1], 1, 103), "I000000001000,00+" + test::fixedLine(70, {{1, "22"}}) + "000000000220,00+");
    EXPECT_EQ(test::column(sale[3], 1, 129), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "CC001"}}) +
                                                 test::fixedLine(50, {{1, "FERRAMENTA ROSSI MARIO E FIGLI"}}) +
                                                 "D000000001330,00+");
    EXPECT_EQ(sale[4], std::string(3979, ' '));
    EXPECT_EQ(test::column(sale[6], 1, 129), "MG" + test::fixedLine(60, {{1, "0201001"}}) +
                                                 test::fixedLine(50, {{1, "IVA SU VENDITE"}}) + "A000000000230,00+");

    // Purchase invoice: the supplier's kind "F"; a group without its code is not written, the second is.
    EXPECT_EQ(test::column(docs[1][0], 248, 250), "0CF");
    EXPECT_EQ(test::column(docs[1][1], 1, 20), "I000000000500,00+22 ");
    EXPECT_EQ(test::column(docs[1][2], 1, 2), "MF");

    // Receipt without VAT: causale "MC " over the Passpartout causale in T10, no protocol or party,
    // first amount 0 without sign; the customer's line on one line of 5,004 columns.
    const auto& receipt = docs[2];
    EXPECT_EQ(test::field(receipt[0], T3_causale), "MC ");
    EXPECT_EQ(test::column(receipt[0], 69, 70), "IC");
    EXPECT_EQ(test::column(receipt[0], 99, 110), "INCASSO CL. ");
    EXPECT_EQ(test::column(receipt[0], 183, 355), std::string(173, ' '));
    EXPECT_EQ(test::column(receipt[0], 356, 388), "000000000000,00 000000001330,00+3");
    ASSERT_EQ(receipt[1].size(), 5004u);
    EXPECT_EQ(test::column(receipt[1], 1, 62), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "CC001"}}));
    EXPECT_EQ(receipt[1][112], 'A');

    // Payment: a ledger account first ("MG", its code in M3, 5,004 columns); the supplier's further
    // row carries its description after the sign, then 896 spaces and the filler line.
    const auto& payment = docs[3];
    ASSERT_EQ(payment.size(), 4u);
    ASSERT_EQ(payment[1].size(), 5004u);
    EXPECT_EQ(test::column(payment[1], 1, 62), "MG" + test::fixedLine(60, {{1, "0401001"}}));
    EXPECT_EQ(payment[2].size(), 1025u + 14u);
    EXPECT_EQ(test::column(payment[2], 113, 143), "D000000000610,00+PAGAMENTO FT 7");
    EXPECT_EQ(payment[2].substr(143), std::string(896, ' '));
    EXPECT_EQ(payment[3], std::string(3979, ' '));

    // A customer missing from the master data: "non codificata", T21 a space, a kind "G" record.
    const auto& unknown = docs[4];
    EXPECT_EQ(test::column(unknown[0], 248, 255), "0C C999 ");
    EXPECT_EQ(test::column(unknown[0], 280, 293), "non codificata");
    EXPECT_EQ(test::column(unknown[2], 1, 129), "MG" + test::fixedLine(60, {{1, "C999"}}) +
                                                    test::fixedLine(50, {{1, "non codificata"}}) + "D000000000122,00+");

    // Credit note without VAT groups: no VAT record, the customer's line all the same (the code as
    // the master data writes it, though the row has it in small letters); an empty description.
    const auto& credit = docs[5];
    EXPECT_EQ(test::field(credit[0], T11_description), std::string(40, ' '));
    EXPECT_EQ(test::column(credit[0], 251, 255), "C002 ");
    EXPECT_EQ(test::column(credit[1], 1, 129), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "CC002"}}) +
                                                   test::fixedLine(50, {{1, "ROSSI ANNA"}}) + "A000000000061,00+");

    // Journal entry whose first account is neither a party nor of type "P": a kind "G" record of
    // 5,000 columns.
    EXPECT_EQ(docs[6][1].size(), 5000u);
    EXPECT_EQ(test::column(docs[6][1], 1, 9), "MG0501001");

    // Party records: customers and suppliers only, no VAT number from a field of three characters.
    std::vector<std::string> c = test::crlfLines(out.parties);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(test::field(c[0], C2_account), test::fixedLine(30, {{1, "CC001"}}));
    EXPECT_EQ(test::column(c[1], 21, 25), "FF001");
    EXPECT_EQ(test::column(c[2], 143, 179), test::fixedLine(37, {{37, "4"}}));
}

TEST_F(Passpartout, ReadsTheSignAndTheCentsOfEveryAmount) {
    struct Case {
        const char* amount;
        std::string side;
        std::string text;
    };
    const Case cases[] = {
        {"000000012345", "D", "000000000123,45+"}, {"-000000012345", "A", "000000000123,45+"},
        {"000000012345-", "A", "000000000123,45+"}, {"       12345", "D", "000000000123,45+"},
        {"0000-00012345", "A", "000000000123,45+"}, {"", "D", "000000000000,00+"},
        {"000000012345  ", "D", "000000000123,45+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        std::vector<std::string> rows = kRows;
        rows.push_back(row({"1", "15032024", "0801001", c.amount, "", "ALTRO"}));
        rows.push_back(row({"1", "15032024", "0801001", c.amount, "", "CONTROPARTITA"}));
        test::RunOutput out = convert(kMaster, kHeaders, rows);
        ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
        std::vector<std::string> l = test::crlfLines(out.documents);
        ASSERT_EQ(l.size(), 8u);  // the heading line is not an entry row
        EXPECT_EQ(l[6].substr(112, 17), c.side + c.text);
    }
}

TEST_F(Passpartout, ConvertsGeneratedExportsThatBalance) {
    bench::Rng rng(11);
    ConversionJob generated = bench::generatePasspartout(dir.str(), 500, rng);
    job.input = generated.input;
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 500);
    EXPECT_TRUE(out.result.summary.balanced()) << summaryText(out.result.summary);
    test::expectBalanced(out.documents);
    test::expectPartyLayouts(out.parties);
    expectWellFormed(job.destination);
    // Customers missing from the master data are there, written as ledger accounts.
    EXPECT_NE(out.documents.find("non codificata"), std::string::npos);
    expectEmptyWorkTables();
}

TEST_F(Passpartout, AMissingFileStopsBeforeAnythingIsWritten) {
    struct Case {
        std::string passpartout::ExportFiles::*file;
        const char* message;
    };
    const Case cases[] = {{&passpartout::ExportFiles::masterData, "File anagrafiche non trovato in percorso "},
                          {&passpartout::ExportFiles::headers, "File PNT non trovato in percorso "},
                          {&passpartout::ExportFiles::rows, "File PNR non trovato in percorso "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        convert(kMaster, kHeaders, kRows);
        fs::remove(files.*c.file);
        test::writeFile(job.destination + "/IMPVLM.TXT", "earlier run\r\n");
        test::RunOutput out = test::runJob(job);
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        EXPECT_EQ(test::firstMessage(out), c.message + files.*c.file);
        EXPECT_EQ(out.host.messages[0].focus, JobField::Input);
        EXPECT_EQ(out.documents, "earlier run\r\n");  // the files of the destination are left alone
    }
    job.companyCode = "";
    test::RunOutput out = test::runJob(job);
    EXPECT_EQ(test::firstMessage(out), "Valorizzare codice azienda");
}

TEST_F(Passpartout, BadInputStopsWithAMessageNamingFileLineAndField) {
    struct Case {
        const char* what;
        std::vector<std::string> master, headers, rows;
        std::vector<std::string> expected;  // parts of the message
    };
    std::vector<std::string> second = kRows;
    second.push_back(row({"1", "15032024", "0801001", "00000000010a", "", "X"}));
    const std::string binary("\x7f" "ELF\x02\x01\x01\0\0\0\x03\0>\0\x01", 16);
    const Case cases[] = {
        {"letters in an amount", kMaster, kHeaders, second,
         {"pnr1_00012.csv\", riga 5, campo \"importo (campo 4)\"", "\"00000000010a\""}},
        {"short amount", kMaster, kHeaders, {row({"1", "15032024", "C001", "12345"})},
         {"pnr1_00012.csv\", riga 2, campo \"importo (campo 4)\"", "non ha 12 caratteri"}},
        {"long amount", kMaster, kHeaders, {row({"1", "15032024", "C001", "0000000123456"})},
         {"riga 2, campo \"importo (campo 4)\""}},
        {"VAT amount", kMaster, kHeaders, {row({"1", "15032024", "C001", "000000012200", "", "", "", "000000x02200", "22"})},
         {"riga 2, campo \"imposta 1 (campo 8)\""}},
        {"truncated row", kMaster, kHeaders, {kRows[0], kRows[1].substr(0, 30)},
         {"pnr1_00012.csv\", riga 3, campo \"importo (campo 4)\": la riga ha 3 campi terminati da \";\", ne servono "
          "almeno 17 (riga troncata?)."}},
        {"row without the last \";\"", kMaster, kHeaders, {kRows[0].substr(0, kRows[0].size() - 2)},
         {"riga 2, campo \"codice IVA 3 (campo 17)\"", "16 campi terminati da \";\""}},
        {"truncated master line", {kMaster[0], "0801001;RICAVI"}, kHeaders, kRows,
         {"rubr_00012.csv\", riga 3, campo \"descrizione (campo 2)\"", "1 campi terminati"}},
        {"binary master data", {binary}, kHeaders, kRows, {"rubr_00012.csv\", riga 2, campo \"codice (campo 1)\""}},
        {"binary rows", kMaster, kHeaders, {binary}, {"pnr1_00012.csv\", riga 2, campo \"progressivo (campo 1)\""}},
        {"only the heading", kMaster, {}, kRows, {"pnt1_00012.csv\", riga 1", "solo la riga di intestazione"}},
        {"rows only the heading", kMaster, kHeaders, {}, {"pnr1_00012.csv\", riga 1", "solo la riga di intestazione"}},
        {"master only the heading", {}, kHeaders, kRows, {"rubr_00012.csv\", riga 1", "solo la riga di intestazione"}},
        {"progressive", kMaster, {"1a;15032024;2024;FE;;;V;;42;"}, kRows,
         {"pnt1_00012.csv\", riga 2, campo \"progressivo (campo 1)\"", "\"1a\""}},
        {"protocol", kMaster, {"1;15032024;2024;FE;;;V;;4x;"}, kRows, {"riga 2, campo \"protocollo (campo 9)\""}},
        {"date", kMaster, {"1;15/03/2024;2024;FE;;;V;;42;"}, kRows, {"riga 2, campo \"data (campo 2)\""}},
        {"a day the month does not have", kMaster, {"1;31022024;2024;FE;;;V;;42;"}, kRows,
         {"pnt1_00012.csv\", riga 2, campo \"data (campo 2)\": la data \"31022024\" non è una data nel formato ggmmaaaa."}},
        {"a letter in the date", kMaster, {"1;15O32024;2024;FE;;;V;;42;"}, kRows,
         {"pnt1_00012.csv\", riga 2, campo \"data (campo 2)\"", "\"15O32024\""}},
        {"register", kMaster, {"1;15032024;2024;FE;;;X;;42;"}, kRows,
         {"riga 2, campo \"registro IVA (campo 7)\"", "la registrazione 1 ha il registro \"X\""}},
        {"two headers", kMaster, {kHeaders[0], kHeaders[0]}, kRows, {"riga 3, campo \"progressivo (campo 1)\"", "già"}},
        {"row without header", kMaster, kHeaders, {kRows[0], row({"7", "15032024", "C001", "000000000100"})},
         {"pnr1_00012.csv\", riga 3, campo \"progressivo (campo 1)\"", "la registrazione 7 non ha una riga di testata"}},
        {"account code", kMaster, kHeaders, {row({"1", "15032024", std::string(21, 'C'), "000000000100"})},
         {"riga 2, campo \"conto (campo 3)\"", "supera i 20 caratteri"}},
        {"VAT code", kMaster, kHeaders, {row({"1", "15032024", "C001", "000000012200", "", "", "", "", "ESENTE"})},
         {"riga 2, campo \"codice IVA 1 (campo 9)\""}},
        {"empty code", {";SENZA CODICE;;;C;;;;;;;;"}, kHeaders, kRows, {"rubr_00012.csv\", riga 2, campo \"codice (campo 1)\""}},
        {"VAT entry without causale", kMaster, {"1;15032024;2024;;;;V;;42;"}, kRows,
         {"La registrazione IVA n. 1 non ha la causale."}},
        {"protocol too wide", kMaster, {"1;15032024;2024;FE;;;V;;123456;"}, kRows, {"123456", "T19"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RunOutput out = convert(c.master, c.headers, c.rows);
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        for (const std::string& part : c.expected)
            EXPECT_NE(test::firstMessage(out).find(part), std::string::npos) << test::firstMessage(out);
        for (const ImportFault& f : test::checkKeptPair(job.destination).faults)
            if (f.problem.find("non ha un record") == std::string::npos) ADD_FAILURE() << faultText(f);  // what was written is whole
        EXPECT_EQ(out.keptDocuments, "");  // every stop above comes before the first entry is written
        EXPECT_EQ(out.documents, "");      // and nothing is put in place
        expectEmptyWorkTables();
    }
}

TEST_F(Passpartout, WritesTheEntriesBeforeAStopWhole) {
    std::vector<std::string> headers = kHeaders;
    headers.push_back("2;16032024;2024;FE;;;V;;999999;");  // does not fit T19
    std::vector<std::string> rows = kRows;
    rows.push_back(row({"2", "16032024", "C001", "000000000100"}));
    rows.push_back(row({"2", "16032024", "0801001", "-000000000100"}));
    test::RunOutput out = convert(kMaster, headers, rows);
    EXPECT_FALSE(out.result.completed);
    EXPECT_NE(test::firstMessage(out).find("999999"), std::string::npos) << test::firstMessage(out);
    EXPECT_EQ(test::documentsOf(out.keptDocuments).size(), 1u);
    for (const ImportFault& f : test::checkKeptPair(job.destination).faults) ADD_FAILURE() << faultText(f);
    EXPECT_EQ(out.documents, "");
    expectEmptyWorkTables();
}

}  // namespace
}  // namespace quadrigo
