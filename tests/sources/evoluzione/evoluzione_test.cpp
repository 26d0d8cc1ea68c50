// Evoluzione exports: one sales invoice per fixed-width line.
#include <gtest/gtest.h>

#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

// Number 1, date 8 (dd/mm/yy), code 17, name 23, address 59, postcode 95, town 101,
// province 128, taxable 131, VAT 141, tax code 232.
std::string invoiceLine(const std::string& number, const std::string& date, const std::string& code,
                        const std::string& name, const std::string& taxable, const std::string& vat,
                        const std::string& taxCode = "RSSMRA80A01A944X") {
    // Places each value at its 1-based column in a line of 247 blanks, following the map in the
    // comment above. Address, postcode, town and province are the same in every line.
    return test::fixedLine(247, {{1, number},
                                 {8, date},
                                 {17, code},
                                 {23, name},
                                 {59, "VIA GARIBALDI 12"},
                                 {95, "40121"},
                                 {101, "BOLOGNA"},
                                 {128, "BO"},
                                 {131, taxable},
                                 {141, vat},
                                 {232, taxCode}});
}

std::string sampleExport() {
    // The first invoice has a blank-padded number, a code with an inner blank ("A 12", read as
    // "A12") and a 36-character name cut to 30. The second has no customer code and blank-padded
    // amounts: "   123456" gives 1234,56 and "    27160" gives 271,60. The third has zero VAT.
    // "000102" is 102 and fits five digits.
    return invoiceLine("   101", "05/03/17", "A 12", "AGENZIA VIAGGI BELLAVISTA DI ROSSI M", "000010000", "000002200") +
           "\r\n" + invoiceLine("000102", "31/12/24", "", "BIANCHI ANNA", "   123456", "    27160", "BNCNNA85C41L219K") + "\r\n" +
           invoiceLine("103", "01/01/25", "C0007", "VERDI SNC", "000005000", "000000000") + "\r\n";
}

class Evoluzione : public test::SourceTest {
protected:
    Evoluzione() : SourceTest(kEvoluzione, "evoluzione.txt") {}
};

// Two customers without a code never share an account: each is known by its tax code. One
// with no tax code either goes on the generic customer, with no party record.
TEST_F(Evoluzione, ACustomerWithoutACodeIsKnownByItsTaxCode) {
    // Two customers without a code but with different tax codes, and a third with neither.
    test::RunOutput out = convert(invoiceLine("1", "05/03/24", "", "BIANCHI ANNA", "000010000", "000002200",
                                              "BNCNNA85C41L219K") + "\r\n" +
                                  invoiceLine("2", "06/03/24", "", "VERDI LUCA", "000010000", "000002200",
                                              "VRDLCU90A01F205X") + "\r\n" +
                                  invoiceLine("3", "07/03/24", "", "CLIENTE", "000010000", "000002200", "") + "\r\n");
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 3u);
    const char* accounts[] = {"CBNCNNA85C41L219K", "CVRDLCU90A01F205X", "CCLIENTE"};
    for (std::size_t i = 0; i < docs.size(); ++i)
        EXPECT_EQ(test::field(docs[i][2], M4_partyAccount), test::fixedLine(30, {{1, accounts[i]}}));
    std::vector<std::string> parties = test::crlfLines(out.parties);
    ASSERT_EQ(parties.size(), 2u) << out.parties;
    EXPECT_EQ(test::field(parties[0], C2_account), test::fixedLine(30, {{1, accounts[0]}}));
    EXPECT_EQ(test::field(parties[1], C2_account), test::fixedLine(30, {{1, accounts[1]}}));
}

TEST_F(Evoluzione, ConvertsAnExportByteForByte) {
    test::RunOutput out = convert(sampleExport());
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 3);
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
}

TEST_F(Evoluzione, ReadsTheInvoiceFields) {
    test::RunOutput out = convert(sampleExport());
    std::vector<std::string> lines = test::crlfLines(out.documents);
    std::vector<std::string> parties = test::crlfLines(out.parties);
    // Six lines each for the two invoices with VAT; five for the third, which has none.
    ASSERT_EQ(lines.size(), 6u + 6u + 5u);
    const std::string& t = lines[0];
    EXPECT_EQ(test::field(t, T13_date), "05032017");
    EXPECT_EQ(test::field(t, T16_protocol), "0000000101");
    EXPECT_EQ(test::field(t, T11_description), test::fixedLine(40, {{1, "Fattura vendita"}}));
    EXPECT_EQ(test::field(t, T22_partyCode), test::fixedLine(29, {{1, "A12"}}));
    EXPECT_EQ(test::field(t, T23_partyName), test::fixedLine(40, {{1, "AGENZIA VIAGGI BELLAVISTA DI R"}}));  // 30 of 35
    // 000010000 and 000002200 are read with two decimals: 100,00 + 22,00 = 122,00.
    EXPECT_EQ(test::field(t, T25_total), "000000000122,00");
    EXPECT_EQ(test::column(lines[1], 1, 19), "I000000000100,00+22");
    EXPECT_EQ(test::field(lines[1], I6_vat), "000000000022,00");
    EXPECT_EQ(test::field(lines[4], M3_ledgerAccount), test::fixedLine(30, {{1, "PROVVIGIONI"}}));
    EXPECT_EQ(test::column(lines[4], 113, 128), "A000000000100,00");
    EXPECT_EQ(test::field(parties[0], C2_account), test::fixedLine(30, {{1, "CA12"}}));
    EXPECT_EQ(test::column(parties[0], 81, 142),
              test::fixedLine(62, {{1, "VIA GARIBALDI 12"}, {31, "BOLOGNA"}, {56, "BO"}, {58, "40121"}}));
    // A 16-character tax code takes flag "4".
    EXPECT_EQ(test::column(parties[0], 143, 179), test::fixedLine(37, {{1, "RSSMRA80A01A944X"}, {37, "4"}}));

    // No customer code: the customer is known by its tax code.
    EXPECT_EQ(test::field(parties[1], C2_account), test::fixedLine(30, {{1, "CBNCNNA85C41L219K"}}));
    // Without a code the tax code becomes the party code, and "C" plus the tax code becomes the
    // account.
    EXPECT_EQ(test::field(lines[6], T22_partyCode), test::fixedLine(29, {{1, "BNCNNA85C41L219K"}}));
    EXPECT_EQ(test::field(lines[6], T23_partyName), test::fixedLine(40, {{1, "BIANCHI ANNA"}}));
    EXPECT_EQ(test::field(lines[6], T13_date), "31122024");
    // 1234,56 + 271,60 = 1506,16.
    EXPECT_EQ(test::field(lines[6], T25_total), "000000001506,16");
    EXPECT_EQ(test::field(lines[8], M4_partyAccount), test::fixedLine(30, {{1, "CBNCNNA85C41L219K"}}));

    // No VAT: no VAT line.
    EXPECT_EQ(test::column(lines.back(), 1, 13), "MGPROVVIGIONI");
}

TEST_F(Evoluzione, ConvertsEveryLineOnceAndSkipsEmptyOnes) {
    std::string one = invoiceLine("1", "01/02/24", "X", "UNO", "000000100", "000000022");
    // The last line converts even without a line end.
    EXPECT_EQ(convert(one).result.summary.documents, 1);  // no line end after the last line
    // Two copies with empty lines after each: only the two invoice lines count.
    EXPECT_EQ(convert(one + "\r\n\r\n" + one + "\r\n\r\n").result.summary.documents, 2);
    // Empty input is a failure with the "no document" message.
    test::RunOutput empty = convert("");  // no document is no success
    EXPECT_FALSE(empty.result.completed);
    EXPECT_EQ(test::firstMessage(empty), "Nessun documento trovato in " + job.input + ".");
}

TEST_F(Evoluzione, ANumberTooWideForItsFieldStopsTheRunNamingTheDocument) {
    // 123456 needs six digits; T19 holds five.
    test::RunOutput out = convert(invoiceLine("123456", "01/02/24", "X", "UNO", "000000100", "000000022") + "\r\n");
    EXPECT_FALSE(out.result.completed);
    ASSERT_EQ(out.host.messages.size(), 1u);
    // The message names the document by date, number and description.
    EXPECT_EQ(test::firstMessage(out),
              "Il numero 123456 non entra nel campo T19 (5 cifre).\rDocumento: 01/02/2024  123456  Fattura vendita");
    // Nothing of the failing document reaches the output.
    EXPECT_EQ(out.keptDocuments, "");  // nothing of the document is written
}

TEST_F(Evoluzione, BadValuesStopTheRun) {
    struct Case {
        std::string line;
        std::string expected;
    };
    const Case cases[] = {
        {invoiceLine("10A", "01/02/24", "X", "UNO", "000000100", "000000022"),
         "riga 2, campo \"numero fattura\": il valore \"10A   \" non è un numero valido."},
        {invoiceLine("10", "01/02/24", "X", "UNO", "0000001,0", "000000022"),
         "riga 2, campo \"imponibile\": il valore \"0000001,0\""},
        {invoiceLine("10", "01/02/24", "X", "UNO", "000000100", "00000002X"),
         "riga 2, campo \"imposta\""},
        {invoiceLine("", "01/02/24", "X", "UNO", "000000100", "000000022"), "campo \"numero fattura\""},
        {invoiceLine("10", "31/02/24", "X", "UNO", "000000100", "000000022"),
         "riga 2, campo \"data fattura\": la data \"31/02/24\" non è una data nel formato gg/mm/aa."},
        {invoiceLine("10", "27/0O/24", "X", "UNO", "000000100", "000000022"),
         "riga 2, campo \"data fattura\": la data \"27/0O/24\""},
        {invoiceLine("10", "29/02/23", "X", "UNO", "000000100", "000000022"), "riga 2, campo \"data fattura\""},
        {invoiceLine("10", "00/02/24", "X", "UNO", "000000100", "000000022"), "riga 2, campo \"data fattura\""},
        {invoiceLine("10", "01-02-24", "X", "UNO", "000000100", "000000022"), "riga 2, campo \"data fattura\""},
    };
    std::string good = invoiceLine("9", "01/02/24", "X", "UNO", "000000100", "000000022");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        test::RunOutput out = convert(good + "\r\n" + c.line + "\r\n");
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        EXPECT_NE(out.host.messages[0].text.find(c.expected), std::string::npos) << out.host.messages[0].text;
        // The good invoice before the bad one keeps its one party record.
        EXPECT_EQ(test::crlfLines(out.keptParties).size(), 1u);  // the first invoice is kept, written whole
    }
}

TEST_F(Evoluzione, AnInvoiceLineCutShortStops) {
    // The last invoice's line cut anywhere before the end of its tax code, with nothing after it:
    // a field the line does not reach is missing, never blank or 0.
    const std::string good = sampleExport();
    // Offset where the third invoice starts: two lines of 247 characters, each followed by CRLF, 2
    // × 249 = 498.
    const std::size_t third = 2 * (247 + 2);
    // Cut length against the field named. The name is the first listed field the cut line does not
    // wholly reach. At 150 the VAT (141–149) is complete and nothing is read before the tax code
    // at 232. At 98 the cut falls inside the postcode (95–100).
    const std::pair<std::size_t, const char*> cases[] = {
        {1, "numero fattura"}, {10, "data fattura"}, {40, "ragione sociale"}, {98, "CAP"},
        {128, "provincia"},    {135, "imponibile"},  {148, "imposta"},        {150, "codice fiscale"},
        {231, "codice fiscale"}, {246, "codice fiscale"},
    };
    for (const auto& [length, field] : cases) {
        SCOPED_TRACE(length);
        test::RunOutput out = convert(good.substr(0, third + length));
        EXPECT_FALSE(out.result.completed);
        EXPECT_EQ(test::firstMessage(out), "Errore nel file \"" + job.input + "\", riga 3, campo \"" + field +
                                               "\": la riga è lunga " + std::to_string(length) +
                                               " caratteri, ne servono 247 (riga troncata?).");
    }
    // Whole, without its line end, the line converts.
    EXPECT_EQ(convert(good.substr(0, third + 247)).result.summary.documents, 3);
}

}  // namespace
}  // namespace quadrigo
