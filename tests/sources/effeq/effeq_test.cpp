// EffeQ exports: quoted comma-separated text, a heading line, one sales document per line.
#include <gtest/gtest.h>

#include "bench/generators.hpp"
#include "sources/effeq/effeq.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

const std::string kFixture = QUADRIGO_TEST_DATA "/fixtures/fatture.csv";
constexpr std::string_view kSeparator = "\",\"";

std::vector<std::string> fixtureLines() { return test::crlfLines(test::readFile(kFixture)); }

// `line` with field `n` (from 1, cut at `","`) replaced.
std::string withField(const std::string& line, std::size_t n, const std::string& value) {
    // Start of field n: skip n-1 separators, each 3 characters. For "\"a\",\"b\",\"c\"" and n=2
    // the separator is at 2, so begin is 5.
    std::size_t begin = 0;
    for (std::size_t k = 1; k < n; ++k) begin = line.find(kSeparator, begin) + kSeparator.size();
    // End of field n is the next separator, so field n must be followed by another field. Here end
    // is 6 and the result is "\"a\",\"X\",\"c\"" for value X.
    std::size_t end = line.find(kSeparator, begin);
    return line.substr(0, begin) + value + line.substr(end);
}

// The first `count` fields of `line`, closed with a quote.
std::string firstFields(const std::string& line, std::size_t count) {
    // After the loop, end points at the count-th separator. For "\"a\",\"b\"" and count 1, end is
    // 2 and the result is "\"a\"" once the quote is added.
    std::size_t end = 0, from = 0;
    for (std::size_t k = 0; k < count; ++k) {
        end = line.find(kSeparator, from);
        from = end + kSeparator.size();
    }
    return line.substr(0, end) + "\"";
}

class EffeQ : public test::SourceTest {
protected:
    EffeQ() : SourceTest(kEffeQ, "fatture.csv") { job.series = "B"; }
};

TEST_F(EffeQ, ConvertsAnExportByteForByte) {
    test::RunOutput out = convert(test::readFile(kFixture));
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 7);
    EXPECT_EQ(out.result.summary.parties, 7);
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
}

// The first six output lines are the first document: l[0] the heading line, l[1] its VAT line,
// l[2] the customer line, l[3] a blank line, then two general ledger lines.
TEST_F(EffeQ, PutsEveryValueInItsColumns) {
    test::RunOutput out = convert(test::readFile(kFixture));
    std::vector<std::string> l = test::crlfLines(out.documents);
    ASSERT_GE(l.size(), 6u);
    // An invoice to a person named by tax code, on the 5th of March.
    EXPECT_EQ(test::field(l[0], T3_causale), "FV ");
    EXPECT_EQ(test::column(l[0], 69, 158), test::fixedLine(90, {{1, "FV "}, {31, "FATTURA"}, {71, "FATTURA"}}));
    // The document date appears twice in these 24 columns, with eight zeros between.
    EXPECT_EQ(test::column(l[0], 159, 182), "050320240000000005032024");
    EXPECT_EQ(test::column(l[0], 183, 247), test::fixedLine(65, {{1, "0000000001"}, {31, "B"}, {61, "00001"}}));
    EXPECT_EQ(test::column(l[0], 248, 355), test::fixedLine(108, {{1, "0CCRSSMRA80A01H501U"},
                                                           {33, "ROSSI MARIO"},
                                                           {73, "RSSMRA80A01H501U"}}));
    EXPECT_EQ(test::column(l[0], 356, 388), "000000001220,00+000000001220,00+3");
    EXPECT_EQ(test::column(l[1], 1, 103), "I000000001000,00+" + test::fixedLine(70, {{1, "22"}, {31, "iva 22%"}}) +
                                       "000000000220,00+");
    EXPECT_EQ(test::column(l[2], 1, 129), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "CRSSMRA80A01H501U"}}) +
                                       test::fixedLine(50, {{1, "ROSSI MARIO"}}) + "D000000001220,00+");
    // The fourth line of a document is all blanks, 3979 wide.
    EXPECT_EQ(l[3], std::string(3979, ' '));
    EXPECT_EQ(test::column(l[4], 1, 129), "MG" + test::fixedLine(110, {{1, "PRESTAZIONE SERVIZI"}}) + "A000000001000,00+");
    EXPECT_EQ(test::column(l[5], 1, 129), "MG" + test::fixedLine(110, {{1, "IVA VENDITE"}}) + "A000000000220,00+");

    std::vector<std::string> c = test::crlfLines(out.parties);
    ASSERT_EQ(c.size(), 7u);
    // Tax code of 16: C8, "4"; VAT number of 11: C9, "1"; any other length: neither, "4".
    EXPECT_EQ(test::column(c[0], 21, 179), test::fixedLine(159, {{1, "CRSSMRA80A01H501U"},
                                                          {31, "ROSSI MARIO"},
                                                          {61, "VIA DELLA REPUBBLICA ITALIANA "},
                                                          {91, "MILANO"},
                                                          {116, "MI20121RSSMRA80A01H501U"},
                                                          {159, "4"}}));
    // A VAT number of 11 sits at offset 17 of columns 143–179, with flag "1" at the last offset.
    EXPECT_EQ(test::column(c[1], 143, 179), test::fixedLine(37, {{17, "01234567897"}, {37, "1"}}));
    EXPECT_EQ(test::column(c[6], 143, 179), test::fixedLine(37, {{37, "4"}}));
    EXPECT_EQ(c[5], c[0]);  // the same customer again: its record again
}

TEST_F(EffeQ, CreditNotesAndDocumentsWithoutTaxableOrVat) {
    test::RunOutput out = convert(test::readFile(kFixture));
    // Output lines grouped by document; docs[i][0] is each document's first line.
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 7u);
    // Blank-padded amounts read with blanks as zeros.
    EXPECT_EQ(test::column(docs[1][1], 1, 17), "I000000002500,50+");
    EXPECT_EQ(test::column(docs[1][1], 88, 103), "000000000550,11+");
    // Credit note: causale, description, sides reversed, amounts without sign.
    EXPECT_EQ(test::field(docs[2][0], T3_causale), "NV ");
    EXPECT_EQ(test::column(docs[2][0], 99, 107), "N.CREDITO");
    EXPECT_EQ(test::column(docs[2][2], 113, 129), "A000000000122,00+");
    EXPECT_EQ(test::column(docs[2][4], 113, 129), "D000000000100,00+");
    EXPECT_EQ(test::column(docs[2][5], 113, 129), "D000000000022,00+");
    // No taxable amount: the excluded amount, code "615", "Esc.art.15"; no VAT, no VAT line.
    ASSERT_EQ(docs[3].size(), 5u);
    EXPECT_EQ(test::column(docs[3][1], 1, 103), "I000000000050,00+" + test::fixedLine(70, {{1, "615"}, {31, "Esc.art.15"}}) +
                                             "000000000000,00+");
    // The excluded 50,00 goes alone to the ledger side, since no VAT is added.
    EXPECT_EQ(test::column(docs[3][4], 113, 129), "A000000000050,00+");
    // Taxable without VAT: the code of the line, no VAT line.
    ASSERT_EQ(docs[4].size(), 5u);
    EXPECT_EQ(test::column(docs[4][1], 18, 19), "N2");
    // Name of surname and first name, cut to each field.
    EXPECT_EQ(test::field(docs[4][0], T23_partyName), "STUDIO TECNICO COLOMBO ASSOCIATI PROFESS");
    // The protocol is the document number zero-padded to 10 digits.
    EXPECT_EQ(test::field(docs[5][0], T16_protocol), "0000099999");
}

// The fixed seed makes the generated 500-document export the same on every run; only layouts and
// balance are checked, not values.
TEST_F(EffeQ, ConvertsAGeneratedExport) {
    bench::Rng rng(11);
    ConversionJob generated = bench::generateEffeq(dir.str(), 500, rng);
    job.input = generated.input;
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 500);
    test::expectDocumentLayouts(out.documents);
    test::expectPartyLayouts(out.parties);
    test::expectBalanced(out.documents);
}

// The name check looks at the input path, not the content: the content is the good fixture.
TEST_F(EffeQ, TheInputMustBeACsvFile) {
    job.input = dir.file("fatture.txt");
    test::RunOutput out = convert(test::readFile(kFixture));
    EXPECT_FALSE(out.result.completed);
    ASSERT_EQ(out.host.messages.size(), 1u);
    // The message text, including its blanks and carriage returns, must match exactly.
    EXPECT_EQ(test::firstMessage(out), "Il file selezionato  \r\rnon è un file csv");
    EXPECT_EQ(out.host.messages[0].focus, JobField::Input);
    EXPECT_FALSE(std::filesystem::exists(dir.file("IMPVLM.TXT")));  // checked before the files are created

    // An upper-case ".CSV" extension is accepted too.
    job.input = dir.file("FATTURE.CSV");
    out = convert(test::readFile(kFixture));
    EXPECT_TRUE(out.result.completed) << test::firstMessage(out);
}

// The customer is known by CODFIS: two customers without one never share an account "C" under
// the name of the last. Their documents go on the generic customer, with no party record.
TEST_F(EffeQ, ACustomerWithoutCodfisHasNoRecord) {
    std::vector<std::string> f = fixtureLines();
    // Field 25 is CODFIS; it is emptied on both documents.
    test::RunOutput out = convert(test::crlfText({f[0], withField(f[1], 25, ""), withField(f[2], 25, "")}));
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    // No party record is written at all, not even an empty one.
    EXPECT_EQ(out.parties, "");
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 2u);
    for (const std::vector<std::string>& d : docs) {
        // The party code is 29 blanks, and the customer side goes to the account "CLIENTE" under
        // the "C" prefix.
        EXPECT_EQ(test::field(d[0], T22_partyCode), std::string(29, ' '));
        EXPECT_EQ(test::field(d[2], M4_partyAccount), test::fixedLine(30, {{1, "CCLIENTE"}}));
    }
}

TEST_F(EffeQ, SkipsTheHeadingAndEmptyLines) {
    std::vector<std::string> f = fixtureLines();
    // A file with no document ends as a failure, even though nothing in it is wrong.
    test::RunOutput out = convert(test::crlfText({f[0]}));  // only the heading: no document, no success
    EXPECT_FALSE(out.result.completed);
    EXPECT_EQ(test::firstMessage(out), "Nessun documento trovato in " + job.input + ".");

    // Empty lines between or after documents are skipped, and do not count as documents.
    out = convert(test::crlfText({f[0], f[1], "", f[2], ""}));
    EXPECT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 2);

    // Empty input gives the same message as a heading with nothing after it.
    out = convert("");
    EXPECT_EQ(test::firstMessage(out), "Nessun documento trovato in " + job.input + ".");
}

TEST_F(EffeQ, BadInputStopsWithAMessageNamingFileLineAndField) {
    struct Case {
        std::size_t field;
        std::string value;
        std::vector<std::string> expected;
    };
    // Each case replaces one field of the second document. The expected parts must all appear in
    // the message: the field's name and number, and where given the bad value or the rule it
    // breaks.
    const Case cases[] = {
        {95, " +", {"campo \"SEGNOTOTDOC (campo 95)\"", "\" +\""}},
        {95, "", {"campo \"SEGNOTOTDOC (campo 95)\""}},
        {96, "00012a000", {"campo \"TOTDOC (campo 96)\"", "00012a000"}},
        {92, "1000", {"campo \"TOTIMPON (campo 92)\"", "non ha 9 caratteri"}},
        {94, "0000220001", {"campo \"TOTIMPOS (campo 94)\""}},
        {90, "-00012345x", {"campo \"TOTESCLUSE (campo 90)\""}},
        {5, "12/A", {"campo \"NUMDOC (campo 5)\"", "\"12/A\""}},
        {8, "32", {"campo \"GIORNODOC (campo 8)\"", "da 1 a 31"}},
        {7, "0", {"campo \"MESEDOC (campo 7)\"", "da 1 a 12"}},
        {7, "", {"campo \"MESEDOC (campo 7)\""}},
        {6, "24", {"campo \"ANNODOC (campo 6)\"", "4 cifre"}},
    };
    std::vector<std::string> f = fixtureLines();
    for (const Case& c : cases) {
        // Labels a failure with the case, since all cases run in one test.
        SCOPED_TRACE("field " + std::to_string(c.field) + " \"" + c.value + "\"");
        test::RunOutput out = convert(test::crlfText({f[0], f[1], withField(f[2], c.field, c.value)}));
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        EXPECT_NE(test::firstMessage(out).find("fatture.csv\", riga 3, "), std::string::npos) << test::firstMessage(out);
        for (const std::string& part : c.expected) EXPECT_NE(test::firstMessage(out).find(part), std::string::npos) << test::firstMessage(out);
        // The document before the bad line is still converted and written whole; the run stops at
        // the bad one.
        EXPECT_EQ(out.result.summary.documents, 1);  // the line before it, whole
        test::expectDocumentLayouts(out.documents);
        test::expectPartyLayouts(out.parties);
    }
}

// Day, month and year are three fields; each in its range, together they may still be no date.
TEST_F(EffeQ, ADayTheMonthDoesNotHaveStops) {
    std::vector<std::string> f = fixtureLines();
    auto dated = [&](const std::string& day, const std::string& month, const std::string& year) {
        // Fields are replaced from 8 down to 6; each call finds its field afresh, so the order
        // does not change the result.
        return withField(withField(withField(f[2], 8, day), 7, month), 6, year);
    };
    // One message names all three fields, since no single one is wrong.
    const std::string field = "fatture.csv\", riga 3, campo \"GIORNODOC (campo 8), MESEDOC (campo 7), ANNODOC (campo 6)\": ";
    const std::pair<std::string, std::string> cases[] = {
        {dated("31", "2", "2024"), field + "la data \"31/02/2024\" non è una data nel formato gg/mm/aaaa."},
        {dated("29", "2", "2023"), field + "la data \"29/02/2023\""},
        {dated("31", "04", "2024"), field + "la data \"31/04/2024\""},
        {dated("1", "1", "0000"), field + "la data \"01/01/0000\""},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(message);
        test::RunOutput out = convert(test::crlfText({f[0], f[1], line}));
        EXPECT_FALSE(out.result.completed);
        EXPECT_NE(test::firstMessage(out).find(message), std::string::npos) << test::firstMessage(out);
        EXPECT_EQ(out.result.summary.documents, 1);  // the line before it, whole
    }
    // 2024 is a leap year, so 29 February converts, written as ddmmyyyy in T13.
    test::RunOutput leap = convert(test::crlfText({f[0], f[1], dated("29", "2", "2024")}));
    ASSERT_TRUE(leap.result.completed) << test::firstMessage(leap);
    EXPECT_EQ(test::field(test::documentsOf(leap.documents)[1][0], T13_date), "29022024");
}

TEST_F(EffeQ, ALineOf102FieldsOrFewerStops) {
    std::vector<std::string> f = fixtureLines();
    // Field count against the expected message: 103 fields convert; 102 or fewer stop. The message
    // names the field given in each case and the number of fields the line has.
    const std::pair<std::size_t, std::string> cases[] = {
        {103, ""}, {102, "ALIQUO (campo 102)"}, {96, "TOTDOC (campo 96)"}, {40, "TOTESCLUSE (campo 90)"},
        {1, "NUMDOC (campo 5)"}};
    for (const auto& [count, field] : cases) {
        SCOPED_TRACE(count);
        // The line is cut after `count` fields and closed with a quote.
        test::RunOutput out = convert(test::crlfText({f[0], firstFields(f[1], count)}));
        if (field.empty()) {
            EXPECT_TRUE(out.result.completed) << test::firstMessage(out);
            continue;
        }
        EXPECT_FALSE(out.result.completed);
        EXPECT_NE(test::firstMessage(out).find("riga 2, campo \"" + field + "\": la riga ha " + std::to_string(count) +
                                    " campi"),
                  std::string::npos)
            << test::firstMessage(out);
    }
}

TEST(EffeqLineFields, CutsAtQuoteCommaQuote) {
    effeq::Fields f;
    // The line holds four quoted fields: "a", an empty one, "c,d" and "e".
    f.split("\"a\",\"\",\"c,d\",\"e\"");
    // readable() gives 3 for this line. Fields are indexed from 1, and the first keeps its leading
    // quote because only the separator is cut.
    ASSERT_EQ(f.readable(), 3u);
    EXPECT_EQ(f[1], "\"a");
    EXPECT_EQ(f[2], "");
    EXPECT_EQ(f[3], "c,d");
}

}  // namespace
}  // namespace quadrigo
