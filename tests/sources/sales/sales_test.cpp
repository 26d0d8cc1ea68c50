// The sales-invoice workbook: invoice rows of the first worksheet, the quadrature check and
// its log, and the documents with their discount and stamp duty lines.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "bench/generators.hpp"
#include "sheets/xlsx_writer.hpp"
#include "sources/sales/sales.hpp"
#include "tests/support/sheets.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

using sheets::XlsxCell;
using sheets::XlsxRow;

// Nineteen column titles, A to S in the order cells() writes them; placed as the sheet's first
// row, they are the heading that is never read as an invoice.
const XlsxRow kHeading = {"Registro", "Data", "Numero", "Cliente", "Codice fiscale", "Pagamento", "Agente",
                          "Imponibile", "Iva", "Bollo", "Sconto", "Totale", "Valuta", "Banca", "Zona", "Note",
                          "Incassata", "Scadenza", "Partita iva"};

// One row of the sheet; the columns not read hold something, as real exports do.
struct Row {
    // Column A; "46" here marks the row as an invoice.
    XlsxCell marker = "46";
    XlsxCell date = XlsxCell::date(2024, 3, 15);
    // Column C; in convert's rows it becomes the ten-digit protocol number, so 1 is looked up as
    // "0000000001".
    XlsxCell number = 1;
    XlsxCell name = "FERRAMENTA ROSSI SRL";
    XlsxCell taxCode{};
    // Defaults of 100 + 22 with no stamp duty give the total 122, so a row with no overrides
    // passes the quadrature check.
    XlsxCell taxable = 100;
    XlsxCell vat = 22;
    // Empty stamp duty and discount cells by default, as most invoices have neither.
    XlsxCell stamp{};
    XlsxCell discount{};
    XlsxCell total = 122;
    XlsxCell vatNumber = "01234567897";

    // Nineteen cells in heading order: the fields fill columns A to E, H to L and S, and fixed
    // values fill the rest, so a changed field moves only its own column.
    XlsxRow cells() const {
        return {marker, date,     number, name,  taxCode, "RIBA 30 GG", "AG1", taxable, vat,  stamp,
                discount, total, "EUR", "",    "NORD",  "nota",       XlsxCell::boolean(true),
                XlsxCell::date(2024, 4, 30), vatNumber};
    }
};

// The columns of a header record.
std::string number(const std::string& header) { return test::field(header, T16_protocol); }

// Fixture whose input is named "fatture.xlsx"; every error message is expected to name that file.
class Sales : public test::SourceTest {
protected:
    Sales() : SourceTest(kSalesWorkbook, "fatture.xlsx") {}

    // A workbook of the heading, `rows` and a totals row (never taken), converted.
    test::RunOutput convert(const std::vector<Row>& rows, XlsxRow totals = {"46", "TOTALE"}) {
        // The heading goes first, so the first invoice sits on sheet row 2, the row the error
        // messages name.
        std::vector<XlsxRow> all = {kHeading};
        for (const Row& r : rows) all.push_back(r.cells());
        // The totals row is always the last row, and the last row is dropped even when it is an
        // invoice.
        all.push_back(std::move(totals));
        // A single worksheet named "Fatture", written over the input before each run.
        sheets::writeXlsx(job.input, {{"Fatture", all}});
        return test::runJob(job);
    }
    // The quadrature log as the run showed it ("" when it showed none). It is the run's own:
    // never in the working folder, deleted with the run.
    std::string log(const test::RunOutput& out) const {
        // The log must not be left in the working folder.
        EXPECT_FALSE(std::filesystem::exists(dir.file("logfile.txt")));
        // Each log path shown during the run must be gone once the run is over.
        for (const std::string& shown : out.host.logs) EXPECT_FALSE(std::filesystem::exists(shown)) << shown;
        // Only the first log text is returned; an empty list gives "".
        return out.host.logTexts.empty() ? "" : out.host.logTexts[0];
    }
};

// The document whose protocol number is `n`.
std::vector<std::string> documentNumbered(const test::RunOutput& out, long n) {
    // Ten digits plus the terminating zero byte.
    char wanted[11];
    // Zero-padded to ten digits: 6 becomes "0000000006", the form of the header's protocol field.
    std::snprintf(wanted, sizeof wanted, "%010ld", n);
    for (const std::vector<std::string>& d : test::documentsOf(out.documents))
        if (number(d[0]) == wanted) return d;
    // Returns an empty document after the failure, so a caller's ASSERT on its size stops that
    // check.
    ADD_FAILURE() << "no document " << n;
    return {};
}

// Account line: kind, ledger account, side and amount with its sign.
std::string accountLine(const std::string& kind, const std::string& account, char side, const std::string& amount) {
    // For example ("G", "MERCI", 'A', "000000001000,00+") gives "GMERCI", then 25 spaces to fill
    // the 30-wide account, then "|A000000001000,00+".
    return kind + test::fixedLine(30, {{1, account}}) + "|" + side + amount;
}
std::string accountOf(const std::string& line) {
    // Columns 113 to 129 hold 17 characters: the side letter and a 16-character amount such as
    // "000000001000,00+". The "|" matches the one in accountLine.
    return test::field(line, M2_kind) + test::field(line, M3_ledgerAccount) + "|" + test::column(line, 113, 129);
}

// Eight rows, of which the two marked 4 and "X46" are skipped; the other six are invoices 1 to 6.
std::vector<Row> sampleRows() {
    std::vector<Row> rows;
    // VAT number in a number cell: its leading zero comes back.
    rows.push_back({.number = 1, .taxable = 1000, .vat = 220, .total = 1220, .vatNumber = 1234567897});
    // Not invoices: column A is 4, or has 46 not at its start.
    rows.push_back({.marker = 4, .number = 90});
    // Contains 46, but not at the start of the cell.
    rows.push_back({.marker = "X46", .number = 91});
    // Stamp duty, no VAT; a marker that begins with 46.
    rows.push_back({.marker = 4601, .date = XlsxCell::date(2024, 3, 16), .number = 2, .name = "STUDIO BIANCHI",
                    .taxable = 100, .vat = XlsxCell(), .stamp = 2, .total = 102, .vatNumber = "00987654321"});
    // Discount already out of the taxable amount.
    rows.push_back({.date = XlsxCell::date(2024, 3, 17), .number = 3, .taxable = 900, .vat = 198, .discount = 100,
                    .total = 1098, .vatNumber = "12345678903"});
    // A private customer: tax code only; a name cut to 30 bytes before a two-byte character.
    rows.push_back({.number = 4, .name = "COOPERATIVA AGRICOLA DEI CITTÀ DEL LAGO", .taxCode = "RSSMRA80A01H501U",
                    .taxable = 10.1, .vat = 2.22, .total = 12.32, .vatNumber = XlsxCell()});
    // Neither VAT number nor tax code: the generic customer, nothing of the one before.
    rows.push_back({.number = 5, .name = "CLIENTE OCCASIONALE", .vatNumber = XlsxCell()});
    // A negative invoice, a date with a time of day, a company tax code that lost its zero.
    rows.push_back({.date = XlsxCell::date(2024, 3, 20, 10, 30), .number = 6, .taxCode = 987654321,
                    .taxable = -50, .vat = -11, .total = -61, .vatNumber = XlsxCell()});
    // Invoice 6 ends up on the last data row, just above the totals row convert adds.
    return rows;
}

TEST_F(Sales, ConvertsAWorkbookByteForByte) {
    // Parties come from invoices 1, 2, 3, 4 and 6.
    test::RunOutput out = convert(sampleRows());
    // On failure, prints the run's first message.
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    // Six of the eight rows are invoices.
    EXPECT_EQ(out.result.summary.documents, 6);
    EXPECT_EQ(out.result.summary.parties, 5);  // none for the invoice without VAT number or tax code
    test::expectBalanced(out.documents);
    // The documents and parties must match the stored expected files byte for byte.
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
    // A clean run shows no log.
    EXPECT_EQ(log(out), "");
    EXPECT_TRUE(out.host.logs.empty());
    // Nothing named contab.txt may be left in the working folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("contab.txt")));
}

TEST_F(Sales, WritesTheInvoicesLastRowFirst) {
    test::RunOutput out = convert(sampleRows());
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    std::vector<std::string> numbers;
    // Keeps the last three of the ten protocol digits: "0000000006" becomes "006".
    for (const auto& d : docs) numbers.push_back(number(d[0]).substr(7));
    // Sheet order is 1 to 6, so the written order is the reverse.
    EXPECT_EQ(numbers, (std::vector<std::string>{"006", "005", "004", "003", "002", "001"}));
}

TEST_F(Sales, PutsEveryValueInItsColumns) {
    test::RunOutput out = convert(sampleRows());
    std::vector<std::string> d = documentNumbered(out, 1);
    // Header, VAT record, customer line, filler line, then one account line for the goods and one
    // for VAT.
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(test::field(d[0], T3_causale), "001");
    // The 60-column block carries the same description at offsets 1 and 41.
    EXPECT_EQ(test::column(d[0], 99, 158), test::fixedLine(60, {{1, "FATTURE ATTIVE"}, {41, "FATTURE ATTIVE"}}));
    // The invoice date 15/03/2024 twice, with eight zeros between.
    EXPECT_EQ(test::column(d[0], 159, 182), "150320240000000015032024");
    EXPECT_EQ(test::column(d[0], 243, 250), "000010CC");
    // Columns 251 to 355: the VAT number at offset 1, the name at 30 and the VAT number again at
    // 70.
    EXPECT_EQ(test::column(d[0], 251, 355), test::fixedLine(105, {{1, "01234567897"}, {30, "FERRAMENTA ROSSI SRL"},
                                                                   {70, "01234567897"}}));
    // The total 1220,00 twice, each with its sign, followed by "3".
    EXPECT_EQ(test::column(d[0], 356, 388), "000000001220,00+000000001220,00+3");
    // The VAT record: "I", the taxable 1000,00, a 70-wide block starting with "615", then the VAT
    // 220,00.
    EXPECT_EQ(test::column(d[1], 1, 103), "I000000001000,00+" + test::fixedLine(70, {{1, "615"}}) + "000000000220,00+");
    // The customer line: "MC", a blank 30-wide field, the account "C" plus the VAT number, the
    // 50-wide name, then the total on the "D" side.
    EXPECT_EQ(test::column(d[2], 1, 129), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "C01234567897"}}) +
                                              test::fixedLine(50, {{1, "FERRAMENTA ROSSI SRL"}}) + "D000000001220,00+");
    EXPECT_EQ(test::field(d[4], M5_description), test::fixedLine(50, {{1, "CONTABILE"}}));
    // Goods and VAT go on the "A" side against the customer's "D" line: 1000 + 220 = 1220.
    EXPECT_EQ(accountOf(d[4]), accountLine("G", "MERCI", 'A', "000000001000,00+"));
    EXPECT_EQ(accountOf(d[5]), accountLine("G", "IVA", 'A', "000000000220,00+"));
    std::vector<std::string> c = test::crlfLines(out.parties);
    // Invoice 1 is written last, so its party record is the last line of the parties file.
    EXPECT_EQ(test::column(c.back(), 21, 179),
              test::fixedLine(159, {{1, "C01234567897"}, {31, "FERRAMENTA ROSSI SRL"}, {139, "01234567897"}, {159, "1"}}));
}

TEST_F(Sales, WritesTheLinesOfEachKindOfInvoice) {
    test::RunOutput out = convert(sampleRows());
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    struct Case {
        long number;
        std::string vat;                    // the VAT record, columns 2-16 and 88-103; "" for none
        std::vector<std::string> accounts;  // after the customer line and its filler line
    };
    // Invoice 2: 100 + 2 = 102 in the VAT record. Invoice 3 credits 1000 + 198 = 1198 and debits
    // 1098 + 100 = 1198.
    const Case cases[] = {
        // Stamp duty in the VAT record's taxable amount and on a line of its own; VAT line of 0.
        {2, "000000000102,00+|000000000000,00+",
         {accountLine("G", "MERCI", 'A', "000000000100,00+"), accountLine("G", "BOLLO", 'A', "000000000002,00+"),
          accountLine("G", "IVA", 'A', "000000000000,00+")}},
        // Goods before the discount on "A", the discount on "D": the entry balances.
        {3, "000000000900,00+|000000000198,00+",
         {accountLine("G", "MERCI", 'A', "000000001000,00+"), accountLine("G", "SCONTO", 'D', "000000000100,00+"),
          accountLine("G", "IVA", 'A', "000000000198,00+")}},
        // A negative invoice: magnitudes with "-" in the sign fields.
        {6, "000000000050,00-|000000000011,00-",
         {accountLine("G", "MERCI", 'A', "000000000050,00-"), accountLine("G", "IVA", 'A', "000000000011,00-")}},
    };
    // Invoices 2, 3 and 6 from the shared sample run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        std::vector<std::string> d = documentNumbered(out, c.number);
        // Four fixed lines (header, VAT record, customer, filler) plus the case's account lines.
        ASSERT_EQ(d.size(), 4u + c.accounts.size());
        EXPECT_EQ(test::column(d[1], 2, 17) + "|" + test::column(d[1], 88, 103), c.vat);
        // The filler line after the customer line is 3979 spaces.
        EXPECT_EQ(d[3], std::string(3979, ' '));
        // Account lines start at the fifth line, in the case's order.
        for (std::size_t k = 0; k < c.accounts.size(); ++k) EXPECT_EQ(accountOf(d[4 + k]), c.accounts[k]);
    }
    // The header total of invoice 6 is the magnitude 61,00 with "-" as its sign.
    EXPECT_EQ(test::column(documentNumbered(out, 6)[0], 356, 371), "000000000061,00-");
}

TEST_F(Sales, NamesTheCustomerByVatNumberElseTaxCodeElseTheGenericAccount) {
    test::RunOutput out = convert(sampleRows());
    struct Case {
        long number;
        std::string code;     // T22
        std::string account;  // M4
        std::string name;     // T23 and M5
    };
    // The name of invoice 4 is cut to 29 bytes: "CITTÀ" would need bytes 29 to 31, and the
    // two-byte À is dropped whole rather than split. Invoice 6 has the default name and its tax
    // code padded to eleven digits.
    const Case cases[] = {
        {1, "01234567897", "C01234567897", "FERRAMENTA ROSSI SRL"},
        {2, "00987654321", "C00987654321", "STUDIO BIANCHI"},
        {4, "RSSMRA80A01H501U", "CRSSMRA80A01H501U", "COOPERATIVA AGRICOLA DEI CITT"},  // À does not fit
        {5, "", "CCLIENTE", ""},
        {6, "00987654321", "C00987654321", "FERRAMENTA ROSSI SRL"},  // tax code digits, zeros back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        std::vector<std::string> d = documentNumbered(out, c.number);
        ASSERT_GE(d.size(), 3u);
        // Widths: code 29, name 40, account 30, description 50, all left-aligned.
        EXPECT_EQ(test::field(d[0], T22_partyCode), test::fixedLine(29, {{1, c.code}}));
        EXPECT_EQ(test::field(d[0], T23_partyName), test::fixedLine(40, {{1, c.name}}));
        EXPECT_EQ(test::field(d[2], M4_partyAccount), test::fixedLine(30, {{1, c.account}}));
        EXPECT_EQ(test::field(d[2], M5_description), test::fixedLine(50, {{1, c.name}}));
    }
    // The generic customer has no record: one with "C" alone would be the account of every
    // customer without a VAT number or tax code, under the name of the last.
    std::vector<std::string> c = test::crlfLines(out.parties);
    // Five records, one for each invoice except 5.
    ASSERT_EQ(c.size(), 5u);
    // No record may have the bare "C" account.
    for (const std::string& record : c) EXPECT_NE(test::field(record, C2_account), test::fixedLine(30, {{1, "C"}}));
}

TEST_F(Sales, TheQuadratureComparesExactDecimalsToTheCent) {
    struct Case {
        const char* what;
        XlsxCell taxable, vat, stamp, total;
        bool adds;
    };
    // The check adds taxable, VAT and stamp duty at the cent and compares the sum with the total.
    const Case cases[] = {
        {"100 + 22 = 122", 100, 22, XlsxCell(), 122, true},
        {"100 + 22 is not 121,99", 100, 22, XlsxCell(), 121.99, false},
        {"0,1 + 0,2 = 0,3, not in binary", 0.1, 0.2, XlsxCell(), 0.3, true},
        {"stamp duty counts", 100, XlsxCell(), 2, 102, true},
        {"stamp duty missing", 100, XlsxCell(), 2, 100, false},
        {"cells rounded to the cent", 100.004, 22.004, XlsxCell(), 122.004, true},
        {"a cent apart", 1234567.89, 271604.94, XlsxCell(), 1506172.82, false},
        {"empty total", 100, 22, XlsxCell(), XlsxCell(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One invoice, numbered 7, with the default date 15/03/2024; this is the date and number
        // the log line shows.
        test::RunOutput out = convert({{.number = 7, .taxable = c.taxable, .vat = c.vat, .stamp = c.stamp, .total = c.total}});
        EXPECT_EQ(out.result.completed, c.adds) << test::firstMessage(out);
        EXPECT_EQ(log(out), c.adds ? "" : "15/03/2024  7  Errore quadratura\r\n");
        // A failing run shows exactly one log file.
        EXPECT_EQ(out.host.logs.size(), c.adds ? 0u : 1u);
    }
}

TEST_F(Sales, AQuadratureErrorShowsTheLogAndWritesNothing) {
    std::vector<Row> rows = sampleRows();
    // The first invoice is off by one cent.
    rows[0].total = 1220.01;
    // Index 4 is invoice 3 (indexes 1 and 2 are the two non-invoices); it gets its own date so its
    // log line can be told apart.
    rows[4].date = XlsxCell::date(2024, 3, 18);
    rows[4].total = 1;
    test::RunOutput out = convert(rows);
    EXPECT_FALSE(out.result.completed);
    // One bad invoice stops every document and party from being written.
    EXPECT_EQ(out.documents, "");
    EXPECT_EQ(out.parties, "");
    // Last row first, as the documents would have been written.
    EXPECT_EQ(log(out), "18/03/2024  3  Errore quadratura\r\n15/03/2024  1  Errore quadratura\r\n");
    ASSERT_EQ(out.host.logs.size(), 1u);
    EXPECT_EQ(std::filesystem::path(out.host.logs[0]).filename(), "logfile.txt");
    // The log sits in a folder directly under the system temp directory.
    EXPECT_EQ(std::filesystem::path(out.host.logs[0]).parent_path().parent_path(), std::filesystem::temp_directory_path());
    ASSERT_EQ(out.host.messages.size(), 1u);
    EXPECT_EQ(out.host.messages[0].kind, MessageKind::Error);
    // The message counts the invoices that fail.
    EXPECT_NE(test::firstMessage(out).find("Errore di quadratura in 2 fatture"), std::string::npos) << test::firstMessage(out);
    EXPECT_NE(test::firstMessage(out).find("nessun documento è stato scritto"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("contab.txt")));

    // The next good run shows no log.
    out = convert(sampleRows());
    EXPECT_TRUE(out.result.completed);
    EXPECT_EQ(log(out), "");
}

TEST_F(Sales, TheLastRowAndTheHeadingAreNeverInvoices) {
    // The heading row is dropped even when it begins with 46, the last row even when it is an invoice.
    std::vector<XlsxRow> all = {Row{.number = 8}.cells(), Row{.number = 1}.cells(), Row{.number = 9}.cells()};
    sheets::writeXlsx(job.input, {{"Fatture", all}});
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    ASSERT_EQ(out.result.summary.documents, 1);
    EXPECT_EQ(number(test::crlfLines(out.documents)[0]), "0000000001");

    // A sheet of only its heading stops the run, and says why.
    sheets::writeXlsx(job.input, {{"Fatture", {kHeading}}});
    out = test::runJob(job);
    EXPECT_FALSE(out.result.completed);
    // The exact text, with two CRs separating the general line from the reason.
    EXPECT_EQ(test::firstMessage(out), "Nessun documento trovato in " + job.input +
                                           ".\r\rNessuna fattura nel foglio: nessuna riga dopo l'intestazione ha \"46\" "
                                           "nella colonna A.");
}

TEST_F(Sales, ReadsOnlyTheFirstWorksheet) {
    // The first sheet's last row is its "TOTALE" row, so invoice 11 is read; invoices 12 and 13
    // sit on the second sheet.
    std::vector<XlsxRow> first = {kHeading, Row{.number = 11}.cells(), {"TOTALE"}};
    std::vector<XlsxRow> second = {kHeading, Row{.number = 12}.cells(), Row{.number = 13}.cells(), {"TOTALE"}};
    sheets::writeXlsx(job.input, {{"Fatture", first}, {"Altro", second}});
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    ASSERT_EQ(out.result.summary.documents, 1);
    EXPECT_EQ(number(test::crlfLines(out.documents)[0]), "0000000011");
}

TEST_F(Sales, ALineBreakInACellStaysInItsRow) {
    // The CR LF inside the name must not split the row into two.
    test::RunOutput out = convert({{.number = 1, .name = "ROSSI\r\nMARIO"}, {.number = 2}});
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 2);
    // The name starts at column 280, offset 30 of the block that begins at 251; CR and LF each
    // become a space, so the 12 columns read "ROSSI  MARIO".
    EXPECT_EQ(test::column(documentNumbered(out, 1)[0], 280, 291), "ROSSI  MARIO");
}

TEST_F(Sales, ASemicolonInACellStaysInItsCell) {
    // Invoice 2 is on sheet row 3, and "100;" in its taxable cell fails as text.
    test::RunOutput out = convert({{.number = 1, .name = "ROSSI; BIANCHI"}, {.number = 2, .name = ";", .taxable = "100;"}});
    ASSERT_FALSE(out.result.completed);
    EXPECT_NE(test::firstMessage(out).find("riga 3, campo \"imponibile (colonna H)\""), std::string::npos)
        << test::firstMessage(out);

    // With valid amounts, semicolons in names are kept as part of the name.
    out = convert({{.number = 1, .name = "ROSSI; BIANCHI"}, {.number = 2, .name = "SNC;", .vatNumber = "00987654321"}});
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 2);
    test::expectDocumentLayouts(out.documents);
    test::expectBalanced(out.documents);
    EXPECT_EQ(test::field(documentNumbered(out, 1)[0], T23_partyName), test::fixedLine(40, {{1, "ROSSI; BIANCHI"}}));
    EXPECT_EQ(test::field(documentNumbered(out, 2)[0], T23_partyName), test::fixedLine(40, {{1, "SNC;"}}));
    EXPECT_EQ(test::field(documentNumbered(out, 2)[0], T22_partyCode), test::fixedLine(29, {{1, "00987654321"}}));
}

// Each case puts a single row on sheet row 2.
TEST_F(Sales, BadInputStopsWithAMessageNamingWorkbookRowAndColumn) {
    struct Case {
        const char* what;
        Row row;
        std::vector<std::string> expected;  // parts of the message
    };
    const Case cases[] = {
        {"letters in an amount", {.total = "12a"}, {"riga 2, campo \"totale (colonna L)\"", "\"12a\""}},
        {"thousands point", {.taxable = "1.000,00"}, {"riga 2, campo \"imponibile (colonna H)\"", "\"1.000,00\""}},
        {"VAT", {.vat = "ventidue"}, {"campo \"iva (colonna I)\""}},
        {"stamp duty", {.stamp = "2 euro"}, {"campo \"bollo (colonna J)\""}},
        {"discount", {.discount = "5%"}, {"campo \"sconto (colonna K)\""}},
        {"amount too large", {.total = 1e13}, {"campo \"totale (colonna L)\""}},
        {"date as text", {.date = "2024-03-15"}, {"campo \"data (colonna B)\"", "gg/mm/aaaa"}},
        {"no date", {.date = XlsxCell()}, {"campo \"data (colonna B)\""}},
        {"impossible date", {.date = "31/13/2024"}, {"campo \"data (colonna B)\""}},
        {"a day the month does not have", {.date = "31/02/2024"},
         {"fatture.xlsx\", riga 2, campo \"data (colonna B)\": la data \"31/02/2024\" non è una data nel formato gg/mm/aaaa."}},
        {"29 February of a common year", {.date = "29/02/2023"}, {"riga 2, campo \"data (colonna B)\"", "\"29/02/2023\""}},
        {"number with decimals", {.number = 12.5}, {"campo \"numero (colonna C)\"", "\"12,5\""}},
        {"number too wide", {.number = 100000}, {"campo \"numero (colonna C)\"", "99999"}},
        {"negative number", {.number = -3}, {"campo \"numero (colonna C)\""}},
        {"VAT number with letters", {.vatNumber = "IT01234567897"}, {"campo \"partita IVA (colonna S)\"", "sole cifre"}},
        {"VAT number too long", {.vatNumber = "123456789012345678901"}, {"campo \"partita IVA (colonna S)\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RunOutput out = convert({c.row});
        // A bad cell fails the whole run, with one message and nothing written.
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        EXPECT_NE(test::firstMessage(out).find("fatture.xlsx\""), std::string::npos) << test::firstMessage(out);
        for (const std::string& part : c.expected)
            EXPECT_NE(test::firstMessage(out).find(part), std::string::npos) << test::firstMessage(out);
        EXPECT_EQ(out.documents, "");
        EXPECT_EQ(out.parties, "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("contab.txt")));
    }
}

TEST_F(Sales, AFileThatIsNoUsableWorkbookStops) {
    struct Case {
        const char* what;
        std::function<void()> write;
        std::vector<std::string> expected;
    };
    // A hand-written sheet whose total cell L2 is an error value, with a final row 3 that is
    // dropped as the last row.
    sheets::test::Book errorCell;
    errorCell.sheets = {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Registro</t></is></c></row>"
                        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>46</t></is></c>"
                        "<c r=\"L2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
                        "<row r=\"3\"><c r=\"A3\"><v>0</v></c></row>"};
    const Case cases[] = {
        {"text", [&] { test::writeFile(job.input, "Registro;Data;Numero\r\n46;15/03/2024;1\r\n"); }, {"fatture.xlsx"}},
        {"binary", [&] { test::writeFile(job.input, std::string("PK\x03\x04\x00\xff\x10garbage", 14)); }, {"fatture.xlsx"}},
        {"empty file", [&] { test::writeFile(job.input, ""); }, {"fatture.xlsx"}},
        {"error cell", [&] { sheets::writeZip(job.input, sheets::test::bookParts(errorCell)); }, {"fatture.xlsx", "L2", "#DIV/0!"}},
        {"too few columns", [&] { sheets::writeXlsx(job.input, {{"F", {{"R", "D", "N"}, {"46", "15/03/2024", 1}, {"T"}}}}); },
         {"fatture.xlsx", "colonne"}},
        {"missing", [&] { std::filesystem::remove(job.input); }, {"File da importare non trovato"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces or removes the input before running the same job.
        c.write();
        test::RunOutput out = test::runJob(job);
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        for (const std::string& part : c.expected)
            EXPECT_NE(test::firstMessage(out).find(part), std::string::npos) << test::firstMessage(out);
        EXPECT_EQ(out.documents, "");
        EXPECT_EQ(out.parties, "");
    }
}

TEST_F(Sales, ConvertsGeneratedWorkbooksThatBalance) {
    // A fixed seed keeps the generated workbook the same from run to run.
    bench::Rng rng(5);
    // 700 invoices, all of which must become documents with valid layouts that balance.
    ConversionJob generated = bench::generateSales(dir.str(), 700, rng);
    job.input = generated.input;
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 700);
    test::expectDocumentLayouts(out.documents);
    test::expectPartyLayouts(out.parties);
    test::expectBalanced(out.documents);
}

// quadrigo-convert prints the log on stderr and ends with 1.
TEST_F(Sales, TheCommandLinePrintsTheLogAndFails) {
    // 121,99 against 100 + 22 fails the quadrature check.
    std::vector<XlsxRow> all = {kHeading, Row{.number = 1, .total = 121.99}.cells(), {"TOTALE"}};
    sheets::writeXlsx(job.input, {{"Fatture", all}});
    std::filesystem::create_directories(dir.file("out"));
    // Paths are single-quoted for the shell, and standard output and standard error go to files in
    // the test folder.
    std::string command = std::string(QUADRIGO_BINARY_DIR "/cli/quadrigo-convert --procedure vendite-excel --input '") +
                          job.input + "' --dest '" + dir.file("out") + "' --vat 01234567897 --year 2024 --workdir '" +
                          dir.str() + "' >'" + dir.file("stdout") + "' 2>'" + dir.file("stderr") + "'";
    int status = std::system(command.c_str());
    // The command must end by exiting, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string err = test::readFile(dir.file("stderr"));
    // On standard error, the log line is bounded by plain LF line endings.
    EXPECT_NE(err.find("\n15/03/2024  1  Errore quadratura\n"), std::string::npos) << err;
    // The singular form is used for one invoice.
    EXPECT_NE(err.find("Errore di quadratura in 1 fattura "), std::string::npos) << err;
    // This holds whether the output file is empty or was never made, because readFile returns ""
    // in both cases.
    EXPECT_EQ(test::readFile(dir.file("out/IMPVLM.TXT")), "");
}

}  // namespace
}  // namespace quadrigo
