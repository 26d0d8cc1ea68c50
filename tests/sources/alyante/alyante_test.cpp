// Alyante exports: two lines per document, the first carrying the document.
#include <gtest/gtest.h>

#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

using test::At;

// A document line of 734 columns: name 13, VAT 123, causale 268, description 271, date 372,
// number 396, VAT groups from 475 every 31 (taxable 12, code 7, VAT 12), total 723.
std::string documentLine(const std::string& name, const std::string& vat, const std::string& causale,
                         const std::string& number, const std::vector<At>& groups, const std::string& total) {
    std::vector<At> fields = {{13, name},          {123, vat},     {268, causale}, {271, "DESCRIZIONE ORIGINALE"},
                              {372, "15032024"}, {396, number}, {723, total}};
    fields.insert(fields.end(), groups.begin(), groups.end());
    return test::fixedLine(734, fields);
}

// Groups 1 and 3 filled; amounts right-aligned with blanks or zeros, as exports have them.
std::string sampleExport() {
    std::string detail = test::fixedLine(734, {{1, "RIGA DI DETTAGLIO NON USATA"}});
    std::string first = documentLine("ROSSI MARIO SRL", "01234567897", "001", "00042",
                                     {{475, "      100000"}, {487, "22"}, {494, "000000022000"},
                                      {537, "000000005050"}, {549, "N4"}, {556, "000000000000"}},
                                     "000000127050");
    std::string second = documentLine("ROSSI", "12345678903", "002", "   43",
                                      {{475, "000000001000"}, {487, "10"}, {494, "000000000100"}},
                                      "000000001100");
    std::string third = documentLine("CLIENTE SENZA PIVA", "", "001", "00044",
                                     {{475, "000000002000"}, {487, "4"}, {494, "000000000080"}}, "000000002080");
    return first + "\r\n" + detail + "\r\n" + second + "\r\n" + detail + "\r\n" + third + "\r\n" + detail + "\r\n";
}

class Alyante : public test::SourceTest {
protected:
    Alyante() : SourceTest(kAlyante, "alyante.txt") {}
};

TEST_F(Alyante, ConvertsAnExportByteForByte) {
    test::RunOutput out = convert(sampleExport());
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 3);
    EXPECT_EQ(out.result.summary.parties, 2);  // none for the customer without a VAT number
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
}

TEST_F(Alyante, ReadsTheDocumentFields) {
    std::vector<std::string> lines = test::crlfLines(convert(sampleExport()).documents);
    // First document: VAT groups 1 and 3 only, totals summed from the groups.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(test::field(lines[0], T11_description), test::fixedLine(40, {{1, "Fattura Vend.ROSSI MARIO SRL"}}));
    EXPECT_EQ(test::column(lines[1], 1, 19), "I000000001000,00+22");
    EXPECT_EQ(test::column(lines[2], 1, 19), "I000000000050,50+N4");
    EXPECT_EQ(test::column(lines[3], 113, 128), "D000000001270,50");
    EXPECT_EQ(test::column(lines[5], 113, 128), "A000000001050,50");
    EXPECT_EQ(test::column(lines[6], 113, 128), "A000000000220,00");
    // Second document: a credit note.
    EXPECT_EQ(test::field(lines[7], T11_description), test::fixedLine(40, {{1, "Nota C.ROSSI"}}));
    EXPECT_EQ(test::field(lines[7], T16_protocol), "0000000043");
    EXPECT_EQ(lines[9][112], 'A');
    EXPECT_EQ(lines[11][112], 'D');
    EXPECT_EQ(lines[12][112], 'D');
}

// The VAT number is what the customer is known by: a blank one names no customer. The document
// goes on the generic customer with no party record, never on an account "C" shared by every
// customer without a VAT number under the name of the last.
TEST_F(Alyante, ABlankVatNumberNamesNoCustomer) {
    test::RunOutput out = convert(sampleExport());
    std::vector<std::string> parties = test::crlfLines(out.parties);
    ASSERT_EQ(parties.size(), 2u);
    EXPECT_EQ(test::field(parties[1], C2_account), test::fixedLine(30, {{1, "C12345678903"}}));
    std::vector<std::string> lines = test::crlfLines(out.documents);
    EXPECT_EQ(test::column(lines[13], 251, 355), std::string(105, ' '));  // T22 to T24
    EXPECT_EQ(test::field(lines[15], M4_partyAccount), test::fixedLine(30, {{1, "CCLIENTE"}}));
}

TEST_F(Alyante, StopsAtTheFirstEmptyLine) {
    std::string first = sampleExport().substr(0, 734 + 2);
    test::RunOutput out = convert(first + "\r\n" + sampleExport());
    EXPECT_TRUE(out.result.completed);
    EXPECT_EQ(out.result.summary.documents, 1);
    EXPECT_EQ(convert("").result.summary.documents, 0);
}

TEST_F(Alyante, ADocumentLineCutShortStops) {
    // The third document's line, cut anywhere before its last column, with nothing after it
    // (a download that stopped): a field the line does not reach is missing, never 0.
    const std::string good = sampleExport();
    const std::size_t third = 4 * (734 + 2);
    struct Case {
        std::size_t length;
        const char* field;  // the first field the line does not hold whole
    };
    const Case cases[] = {
        {1, "ragione sociale"},          {130, "partita IVA"},           {269, "causale"},
        {399, "numero documento"},       {480, "imponibile riga IVA 1"}, {490, "codice IVA riga IVA 1"},
        {590, "imposta riga IVA 4"},     {722, "totale documento"},      {733, "totale documento"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        test::RunOutput out = convert(good.substr(0, third + c.length));
        EXPECT_FALSE(out.result.completed);
        EXPECT_EQ(test::firstMessage(out), "Errore nel file \"" + job.input + "\", riga 5, campo \"" + c.field +
                                               "\": la riga è lunga " + std::to_string(c.length) +
                                               " caratteri, ne servono 734 (riga troncata?).");
    }
    // The line whole, without its line end or its second line: the document converts.
    EXPECT_EQ(convert(good.substr(0, third + 734)).result.summary.documents, 3);
    // The second line of a pair is not read: cut short, it changes nothing.
    EXPECT_EQ(convert(good.substr(0, good.size() - 700)).documents, convert(good).documents);
}

TEST_F(Alyante, BadInputStopsWithAMessageNamingFileLineAndField) {
    struct Case {
        const char* what;
        std::string input;
        std::string expected;  // a part of the message
    };
    std::string good = sampleExport();
    std::string badAmount = good;
    badAmount.replace(734 + 2 + 734 + 2 + 722, 12, "00000001X100");  // second document's total
    std::string badCausale = good;
    badCausale.replace(267, 3, "003");
    std::string badNumber = good;
    badNumber.replace(395, 5, "4A   ");
    const std::size_t secondDate = 734 + 2 + 734 + 2 + 371;
    std::string noSuchDay = good;
    noSuchDay.replace(secondDate, 8, "31022024");
    std::string letterInDate = good;
    letterInDate.replace(secondDate, 8, "15O32024");
    const Case cases[] = {
        {"letters in an amount", badAmount,
         "riga 3, campo \"totale documento\": il valore \"00000001X100\" non è un numero valido."},
        {"unknown causale", badCausale, "riga 1, campo \"causale\": la causale \"003\" non è prevista"},
        {"letters in the number", badNumber, "riga 1, campo \"numero documento\": il valore \"4A   \""},
        {"a day the month does not have", noSuchDay,
         "riga 3, campo \"data documento\": la data \"31022024\" non è una data nel formato ggmmaaaa."},
        {"a letter in the date", letterInDate, "riga 3, campo \"data documento\": la data \"15O32024\""},
        {"binary file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16) + std::string(900, '\0'),
         "riga 1, campo \"causale\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RunOutput out = convert(c.input);
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        EXPECT_EQ(out.host.messages[0].kind, MessageKind::Error);
        EXPECT_NE(out.host.messages[0].text.find("Errore nel file \"" + job.input + "\""), std::string::npos)
            << out.host.messages[0].text;
        EXPECT_NE(out.host.messages[0].text.find(c.expected), std::string::npos) << out.host.messages[0].text;
        test::expectDocumentLayouts(out.documents);  // what was written before stays whole
    }
}

}  // namespace
}  // namespace quadrigo
