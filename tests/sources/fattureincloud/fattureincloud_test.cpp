// Fatture in cloud workbooks: one document per row of the first worksheet, columns A to T,
// with receipt postings for paid invoices and refund postings for paid credit notes.
#include <gtest/gtest.h>

#include "bench/generators.hpp"
#include "sources/fattureincloud/fattureincloud.hpp"
#include "tests/support/sheets.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

using sheets::XlsxCell;
using sheets::XlsxRow;

const XlsxRow kHeading = {"Data", "Scadenza", "Tipo", "Numero", "Numerazione", "Saldato", "Pagamento", "Cliente",
                          "Indirizzo", "Comune", "Provincia", "CAP", "Paese", "Codice SDI", "Partita IVA",
                          "Codice fiscale", "Imponibile", "IVA", "Ritenuta", "Totale"};

// A document row: the columns the converter reads, the rest empty.
struct Doc {
    XlsxCell date = XlsxCell::date(2024, 3, 15);
    XlsxCell type = "Fattura";
    XlsxCell number = 1;
    XlsxCell paid = "NO";
    XlsxCell name = "FERRAMENTA ROSSI SRL";
    XlsxCell address = "VIA ROMA 1";
    XlsxCell town = "MILANO";
    XlsxCell province = "MI";
    XlsxCell postcode = "20121";
    XlsxCell vatNumber = "01234567897";
    XlsxCell taxCode = "";
    XlsxCell total = 1220.5;

    XlsxRow row() const {
        XlsxRow r(20);
        r[0] = date;
        r[2] = type;
        r[3] = number;
        r[5] = paid;
        r[7] = name;
        r[8] = address;
        r[9] = town;
        r[10] = province;
        r[11] = postcode;
        r[14] = vatNumber;
        r[15] = taxCode;
        r[19] = total;
        return r;
    }
};

class FattureInCloud : public test::SourceTest {
protected:
    FattureInCloud() : SourceTest(kFattureInCloud, "fatture.xlsx") {}

    test::RunOutput convert(std::vector<XlsxRow> rows) {
        sheets::writeXlsx(job.input, {{"Documenti", std::move(rows)}});
        return test::runJob(job);
    }
    test::RunOutput convert(const std::vector<Doc>& docs) {
        std::vector<XlsxRow> rows = {kHeading};
        for (const Doc& d : docs) rows.push_back(d.row());
        return convert(std::move(rows));
    }
    // A run that must stop: its message, with the files left well formed.
    std::string failure(const test::RunOutput& out) {
        EXPECT_FALSE(out.result.completed);
        test::expectDocumentLayouts(out.keptDocuments);
        test::expectPartyLayouts(out.keptParties);
        return test::firstMessage(out);
    }
};

// The cases of the description in one workbook: heading, empty row, paid and unpaid invoices,
// a paid credit note, flags that are not exactly "SI", codes that lost their zeros, a long
// UTF-8 name, an empty total, a ";" in a name, a line break in an address.
std::vector<XlsxRow> sampleRows() {
    std::vector<XlsxRow> rows = {kHeading};
    auto add = [&](const Doc& d) { rows.push_back(d.row()); };
    Doc paid{.number = 1, .paid = "SI", .taxCode = "01234567897"};
    add(paid);
    rows.push_back(XlsxRow(20));  // an empty row: skipped, reading goes on
    add({.date = XlsxCell::date(2024, 3, 16, 10, 30), .number = 2, .paid = "si",
         .name = "TRATTORIA DA MARIO E FIGLI PIÙ BUONA", .address = "CORSO ITALIA 5\nSCALA B", .town = "ROMA",
         .province = "RM", .postcode = 184, .vatNumber = 1234567890LL, .total = 99.999});
    add({.type = "NOTA DI CREDITO ELETTRONICA", .number = 1, .paid = "SI", .name = "ROSSI; BIANCHI SNC",
         .address = "", .town = "", .province = "", .postcode = "", .vatNumber = "", .taxCode = "RSSMRA80A01H501U",
         .total = 150});
    add({.number = 3, .paid = "", .name = "VERDI LUCA", .address = "", .town = "", .province = "", .postcode = "",
         .vatNumber = "", .taxCode = "VRDLCU75C12F205X", .total = XlsxCell::empty()});
    return rows;
}

TEST_F(FattureInCloud, ConvertsAWorkbookByteForByte) {
    test::RunOutput out = convert(sampleRows());
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 6);  // four documents, a receipt, a refund
    EXPECT_EQ(out.result.summary.parties, 4);
    test::expectBalanced(out.documents);
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
}

TEST_F(FattureInCloud, PutsEveryValueInItsColumns) {
    test::RunOutput out = convert(sampleRows());
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 6u);

    // Invoice 1: total as taxable amount without VAT, no VAT line; customer code is the VAT number.
    const std::vector<std::string>& d1 = docs[0];
    ASSERT_EQ(d1.size(), 5u);
    EXPECT_EQ(test::column(d1[0], 22, 32), "00120240000");
    EXPECT_EQ(test::column(d1[0], 159, 192), "1503202400000000150320240000000001");
    EXPECT_EQ(test::column(d1[0], 248, 279), test::fixedLine(32, {{1, "0CC01234567897"}}));
    EXPECT_EQ(test::column(d1[0], 356, 388), "000000001220,50+000000001220,50+3");
    EXPECT_EQ(test::column(d1[1], 1, 103), "I000000001220,50+" + std::string(70, ' ') + "000000000000,00+");
    EXPECT_EQ(test::column(d1[2], 1, 129), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "C01234567897"}}) +
                                            test::fixedLine(50, {{1, "FERRAMENTA ROSSI SRL"}}) + "D000000001220,50+");
    EXPECT_EQ(test::column(d1[4], 1, 129), "MG" + test::fixedLine(60, {{1, "MERCI"}}) +
                                            test::fixedLine(50, {{1, "CONTABILE"}}) + "A000000001220,50+");

    // Its receipt, on the invoice's date: the customer credited, the cash debited.
    const std::vector<std::string>& r1 = docs[1];
    ASSERT_EQ(r1.size(), 4u);
    EXPECT_EQ(test::column(r1[0], 1, 388),
              test::fixedLine(388, {{1, "TGESTIONALE 2"}, {22, "MC 20240100"}, {33, "01234567897"}, {49, "01234567897"},
                                    {69, "INC"}, {99, "INCASSO FATTURA"}, {139, "INCASSO FATTURA"},
                                    {159, "150320240000000015032024"}, {372, "000000001220,50+3"}}));
    EXPECT_EQ(test::column(r1[1], 1, 129), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "C01234567897"}}) +
                                            test::fixedLine(50, {{1, "FERRAMENTA ROSSI SRL"}}) + "A000000001220,50+");
    EXPECT_EQ(r1[2], std::string(3979, ' '));
    EXPECT_EQ(test::column(r1[3], 1, 129), "MG" + test::fixedLine(60, {{1, "CINCAS"}}) +
                                            test::fixedLine(50, {{1, "CONTABILE"}}) + "D000000001220,50+");

    // Invoice 2 ("si" is not paid): VAT number and postal code get their zeros back, the name
    // is cut before the character that does not fit, the total is rounded to two decimals.
    const std::vector<std::string>& d2 = docs[2];
    EXPECT_EQ(test::column(d2[0], 159, 192), "1603202400000000160320240000000002");
    EXPECT_EQ(test::column(d2[0], 248, 279), test::fixedLine(32, {{1, "0CC01234567890"}}));
    EXPECT_EQ(test::field(d2[0], T25_total), "000000000100,00");

    // The credit note: causale 002, sides reversed, and its refund.
    EXPECT_EQ(test::field(docs[3][0], T3_causale), "002");
    EXPECT_EQ(test::column(docs[3][0], 248, 279), test::fixedLine(32, {{1, "0CCRSSMRA80A01H501U"}}));
    EXPECT_EQ(docs[3][2][112], 'A');
    const std::vector<std::string>& refund = docs[4];
    ASSERT_EQ(refund.size(), 4u);
    EXPECT_EQ(test::column(refund[0], 99, 158), test::fixedLine(60, {{1, "RIMBORSO NOTA CREDITO"}, {41, "RIMBORSO NOTA CREDIT"}}));
    EXPECT_EQ(test::column(refund[0], 372, 387), "000000000150,00+");
    EXPECT_EQ(test::column(refund[1], 63, 128), test::fixedLine(50, {{1, "ROSSI; BIANCHI SNC"}}) + "D000000000150,00");
    EXPECT_EQ(test::column(refund[3], 3, 128), test::fixedLine(60, {{1, "CINCAS"}}) +
                                                test::fixedLine(50, {{1, "CONTABILE"}}) + "A000000000150,00");

    // Invoice 3: an empty total is 0, no VAT record, no receipt for an empty flag.
    const std::vector<std::string>& d3 = docs[5];
    EXPECT_EQ(test::field(d3[0], T25_total), "000000000000,00");
    EXPECT_EQ(d3[1].substr(0, 2), "MC");

    // Party records: the zeros back, the name cut to 30 whole characters, the address with a
    // space for its line break, nothing left from the previous customer.
    std::vector<std::string> c = test::crlfLines(out.parties);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(test::field(c[1], C2_account), test::fixedLine(30, {{1, "C01234567890"}}));
    EXPECT_EQ(test::field(c[1], C3_name), "TRATTORIA DA MARIO E FIGLI PI ");
    EXPECT_EQ(test::field(c[1], C4_address), test::fixedLine(30, {{1, "CORSO ITALIA 5 SCALA B"}}));
    EXPECT_EQ(test::column(c[1], 136, 142), "RM00184");
    EXPECT_EQ(test::column(c[2], 81, 179),
              test::fixedLine(99, {{63, "RSSMRA80A01H501U"}, {99, "4"}}));
}

TEST_F(FattureInCloud, ListsTheRowsItDoesNotConvert) {
    std::vector<Doc> docs = {
        {.number = 1},
        {.type = "Proforma", .number = 2},
        {.number = 3, .vatNumber = "", .taxCode = ""},  // neither VAT number nor tax code
        {.type = "Fattura elettronica", .number = 4},
        {.type = " fattura ", .number = 5},
    };
    test::RunOutput out = convert(docs);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 2);
    EXPECT_NE(out.result.closingMessage.find(
                  "Righe non convertite del file \"" + job.input +
                  "\":\rriga 3: tipo documento \"Proforma\" (si convertono solo \"Fattura\" e \"Nota di credito\")"
                  "\rriga 4: documento n. 3 senza partita IVA né codice fiscale"
                  "\rriga 5: tipo documento \"Fattura elettronica\""),
              std::string::npos)
        << out.result.closingMessage;
}

TEST_F(FattureInCloud, ReadsCellsAsTheSheetExportWritesThem) {
    // A row of dates as text and as date cells with a time, a total as text with the
    // decimal comma; the heading is recognised by its first cell only.
    std::vector<Doc> docs = {
        {.date = "01/02/2024", .number = "7", .total = "1234,5"},
        {.date = XlsxCell::date(2024, 2, 29, 23, 59, 59), .number = 8, .total = -50},
    };
    test::RunOutput out = convert(docs);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::vector<std::string>> d = test::documentsOf(out.documents);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(test::column(d[0][0], 159, 192), "0102202400000000010220240000000007");
    EXPECT_EQ(test::column(d[0][0], 356, 371), "000000001234,50+");
    // A negative total: its magnitude with "-" in the sign column, on every line.
    EXPECT_EQ(test::field(d[1][0], T13_date), "29022024");
    EXPECT_EQ(test::column(d[1][0], 356, 388), "000000000050,00-000000000050,00-3");
    EXPECT_EQ(test::column(d[1][2], 113, 129), "D000000000050,00-");
    test::expectBalanced(out.documents);
}

TEST_F(FattureInCloud, StopsOnValuesThatDoNotConvert) {
    struct Case {
        const char* what;
        Doc doc;
        std::string message;
    };
    const std::string file = "Errore nel file \"" + job.input + "\", riga 2, campo ";
    const std::vector<Case> cases = {
        {"letters in the total", {.total = "12a"}, file + "\"totale documento (T2)\": il valore \"12a\" non è un numero valido."},
        {"a dot in the total", {.total = "1.220,50"}, file + "\"totale documento (T2)\": il valore \"1.220,50\" non è un numero valido."},
        {"a number with letters", {.number = "12/A"}, file + "\"numero documento (D2)\": il numero \"12/A\" non è un numero intero positivo."},
        {"a number with decimals", {.number = 12.5}, file + "\"numero documento (D2)\": il numero \"12,5\" non è un numero intero positivo."},
        {"a negative number", {.number = -3}, file + "\"numero documento (D2)\": il numero \"-3\" non è un numero intero positivo."},
        {"an empty number", {.number = XlsxCell::empty()}, file + "\"numero documento (D2)\": il numero del documento è vuoto."},
        {"an invoice without a date", {.date = "2024-03-15"}, file + "\"data documento (A2)\": la data \"2024-03-15\" non è una data nel formato gg/mm/aaaa."},
        {"a date that does not exist", {.date = "31/02/2024"}, file + "\"data documento (A2)\": la data \"31/02/2024\" non è una data nel formato gg/mm/aaaa."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good document first: it stays in the files, whole.
        Doc good{.number = 1, .paid = "SI"};
        std::vector<XlsxRow> rows = {good.row(), c.doc.row()};
        test::RunOutput out = convert(std::move(rows));
        EXPECT_EQ(failure(out), c.message);
    }
}

TEST_F(FattureInCloud, StopsOnInputsThatAreNoExport) {
    // No file at all: the run does not start.
    test::RunOutput missing = test::runJob(job);
    EXPECT_EQ(failure(missing), "File da importare non trovato in percorso " + job.input);

    // A file that is no workbook.
    test::writeFile(job.input, std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
    std::string binary = failure(test::runJob(job));
    EXPECT_NE(binary.find(job.input), std::string::npos) << binary;

    // An error cell, in a column the converter does not even read.
    sheets::test::Book book;
    book.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Data</t></is></c></row>"
                   "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45366</v></c><c r=\"U2\" t=\"e\"><v>#DIV/0!</v></c></row>"};
    sheets::writeZip(job.input, sheets::test::bookParts(book));
    EXPECT_EQ(failure(test::runJob(job)), "Errore nel file \"" + job.input +
                                              "\", foglio \"Foglio1\", cella U2: la cella contiene l'errore #DIV/0!: "
                                              "correggere il foglio e riprovare");

    // A workbook with only its heading holds no document: no success either.
    test::RunOutput heading = convert(std::vector<XlsxRow>{kHeading});
    EXPECT_EQ(failure(heading), "Nessun documento trovato in " + job.input + ".");
    EXPECT_EQ(heading.documents, "");
}

TEST_F(FattureInCloud, ReadsARangeThatDoesNotStartAtA1) {
    // The cells of the first rows and columns missing from the sheet: the columns stay in their place.
    sheets::test::Book book;
    book.sheets = {"<row r=\"3\"><c r=\"A3\" s=\"1\"><v>45366</v></c><c r=\"C3\" t=\"inlineStr\"><is><t>Fattura</t></is></c>"
                   "<c r=\"D3\"><v>9</v></c><c r=\"H3\" t=\"inlineStr\"><is><t>BIANCHI</t></is></c>"
                   "<c r=\"O3\"><v>1234567890</v></c><c r=\"T3\"><v>10.5</v></c></row>"};
    sheets::writeZip(job.input, sheets::test::bookParts(book));
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::string> l = test::crlfLines(out.documents);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(test::field(l[0], T13_date), "15032024");
    EXPECT_EQ(test::field(l[0], T16_protocol), "0000000009");
    EXPECT_EQ(test::column(l[0], 248, 263), "0CC01234567890  ");
    EXPECT_EQ(test::field(l[0], T25_total), "000000000010,50");
}

TEST(FattureInCloudRules, DocumentTypesAndDates) {
    const std::pair<const char*, std::optional<std::string>> types[] = {
        {"Fattura", "001"}, {"FATTURA", "001"}, {" Fattura ", "001"}, {"Nota di credito", "002"},
        {"nota di credito elettronica", "002"}, {"Fattura elettronica", std::nullopt}, {"Proforma", std::nullopt},
        {"Nota di", std::nullopt}, {"", std::nullopt}, {"Tipo", std::nullopt}};
    for (const auto& [type, causale] : types) EXPECT_EQ(fattureincloud::causaleOf(type), causale) << type;

    const std::pair<const char*, std::optional<std::string>> dates[] = {
        {"15/03/2024", "15032024"}, {"29/02/2024 10:30:00", "29022024"}, {"29/02/2023", std::nullopt},
        {"1/3/2024", std::nullopt}, {"2024-03-15", std::nullopt}, {"Data", std::nullopt}, {"", std::nullopt},
        {"45366", std::nullopt}, {"00/01/2024", std::nullopt}, {"31/04/2024", std::nullopt},
        {"15/03/20245", std::nullopt}, {"15/O3/2024", std::nullopt}};
    for (const auto& [text, date] : dates) EXPECT_EQ(fattureincloud::documentDate(text), date) << text;
}

// Generated workbooks: every line well formed, every entry balanced, receipts after paid documents.
TEST(FattureInCloudGenerated, EveryEntryBalances) {
    test::TempDir dir;
    bench::Rng rng(5);
    ConversionJob job = bench::generateFattureInCloud(dir.str(), 300, rng);
    job.destination = dir.str();
    job.workdir = dir.str();
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    test::expectDocumentLayouts(out.documents);
    test::expectPartyLayouts(out.parties);
    test::expectBalanced(out.documents);
    EXPECT_EQ(out.result.summary.parties, 300);
    EXPECT_EQ(out.result.summary.documents, 300 + 180);  // three in five are paid
}

}  // namespace
}  // namespace quadrigo
