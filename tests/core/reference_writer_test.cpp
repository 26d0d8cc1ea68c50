/*
 * Tests the fixed-width records that referenceDocument builds from a Document by writing them
 * through ImportFiles into a temporary folder and reading back IMPVLM.TXT and IMPCFVLM.TXT. Each
 * test takes the same invoice, changes one thing, and checks fields by name, by 1-based column
 * range, or by the string of record kinds. The fixture's write commits the files before reading
 * them, and the documents file it reads must pass the layout check before any field is compared.
 */
#include "core/reference_writer.hpp"

#include <gtest/gtest.h>

#include "sources/concerto/concerto.hpp"
#include "sources/evoluzione/evoluzione.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

// Parses with a comma as the decimal separator, so "234,5" comes out in the records as 234,50.
Amount A(const char* text) { return *Amount::parse(text); }

class ReferenceWriter : public ::testing::Test {
protected:
    // The destination folder's files are created once here; tests that write more than once call
    // files.create again so each write starts a fresh pair.
    ReferenceWriter() {
        job.vatNumber = "01234567897";
        job.year = "2024";
        job.procedure = kAlyante;
        job.destination = dir.str();
        files.create(dir.str());
    }

    // Two VAT lines add up to the totals: taxable 1000 + 234,5 = 1234,5, plus the 220 of VAT on
    // the first line gives the total 1454,5. The N4 line carries no VAT.
    Document invoice() {
        Document d;
        d.causale = "001";
        d.description = "Fattura Vend.ROSSI MARIO";
        d.date = "31012024";
        d.protocol = 42;
        d.partyCode = "01234567897";
        d.vatNumber = "01234567897";
        d.partyName = "ROSSI MARIO";
        d.vatLines[0].taxable = A("1000");
        d.vatLines[0].code = "22";
        d.vatLines[0].vat = A("220");
        d.vatLines[1].taxable = A("234,5");
        d.vatLines[1].code = "N4";
        d.taxable = A("1234,5");
        d.vat = A("220");
        d.total = A("1454,5");
        return d;
    }

    std::vector<std::string> write(const Document& d) { return write(referenceDocument(d, job)); }
    // Commits before reading, so the files on disk hold exactly these records. The party lines are
    // kept in `parties` for the tests that check them.
    std::vector<std::string> write(const DocumentRecords& records) {
        files.write(records);
        files.commit();
        std::string documents = test::readFile(dir.file("IMPVLM.TXT"));
        test::expectDocumentLayouts(documents);
        parties = test::crlfLines(test::readFile(dir.file("IMPCFVLM.TXT")));
        return test::crlfLines(documents);
    }

    test::TempDir dir;
    ConversionJob job;
    ImportFiles files;
    std::vector<std::string> parties;
};

// One character per line: its first character, or '_' for an empty line or one that starts with a
// blank. For the invoice this gives "TIIM_MM": header, two VAT lines, customer, filler, revenue
// and VAT.
std::string kinds(const std::vector<std::string>& lines) {
    std::string k;
    for (const std::string& l : lines) k += l.empty() || l[0] == ' ' ? '_' : l[0];
    return k;
}

TEST_F(ReferenceWriter, WritesAnInvoiceFieldByField) {
    std::vector<std::string> lines = write(invoice());
    ASSERT_EQ(kinds(lines), "TIIM_MM");
    const std::string& t = lines[0];
    EXPECT_EQ(test::column(t, 1, 68), "TGESTIONALE 2        0012024000001234567897     01234567897         ");
    EXPECT_EQ(test::field(t, T3_causale), "001");
    EXPECT_EQ(test::field(t, T4_year), "2024");
    EXPECT_EQ(test::field(t, T5_entryKind), "0000");
    EXPECT_EQ(test::field(t, T6_companyVat), "01234567897");
    EXPECT_EQ(test::field(t, T8_companyVat), "01234567897");
    EXPECT_EQ(test::field(t, T10_causaleLong), test::fixedLine(30, {{1, "001"}}));
    EXPECT_EQ(test::field(t, T11_description), test::fixedLine(40, {{1, "Fattura Vend.ROSSI MARIO"}}));
    EXPECT_EQ(test::field(t, T12_shortDescription), "Fattura Vend.ROSSI M");
    EXPECT_EQ(test::column(t, 159, 182), "310120240000000031012024");
    EXPECT_EQ(test::field(t, T16_protocol), "0000000042");
    EXPECT_EQ(test::field(t, T19_shortProtocol), "00042");
    EXPECT_EQ(test::column(t, 248, 250), "0CC");
    EXPECT_EQ(test::field(t, T22_partyCode), test::fixedLine(29, {{1, "01234567897"}}));
    EXPECT_EQ(test::field(t, T23_partyName), test::fixedLine(40, {{1, "ROSSI MARIO"}}));
    EXPECT_EQ(test::field(t, T24_partyVat), test::fixedLine(36, {{1, "01234567897"}}));
    // The total 1454,50 appears twice, each with its sign after the digits, followed by the final
    // '3' at column 388.
    EXPECT_EQ(test::column(t, 356, 388), "000000001454,50+000000001454,50+3");

    EXPECT_EQ(test::column(lines[1], 1, 103),
              "I000000001000,00+" + test::fixedLine(70, {{1, "22"}}) + "000000000220,00+");
    EXPECT_EQ(test::column(lines[2], 1, 17), "I000000000234,50+");
    EXPECT_EQ(test::column(lines[2], 18, 19), "N4");
    EXPECT_EQ(test::column(lines[2], 88, 103), "000000000000,00+");

    // The customer line takes the whole total in debit ('D' at column 113). The revenue and VAT
    // lines below take the taxable amount and the VAT in credit, so the entry balances: 1234,50 +
    // 220,00 = 1454,50.
    EXPECT_EQ(lines[3], test::fixedLine(1025, {{1, "MC"}, {33, "C01234567897"}, {63, "ROSSI MARIO"},
                                               {113, "D000000001454,50+"}}));
    EXPECT_EQ(lines[5], test::fixedLine(5000, {{1, "MGMERCI"}, {63, "CONTABILE"}, {113, "A000000001234,50+"}}));
    EXPECT_EQ(lines[6], test::fixedLine(5000, {{1, "MGIVA"}, {63, "CONTABILE"}, {113, "A000000000220,00+"}}));

    ASSERT_EQ(parties.size(), 1u);
    EXPECT_EQ(parties[0], test::fixedLine(652, {{1, "GESTIONALE 2"}, {21, "C01234567897"}, {51, "ROSSI MARIO"},
                                                {159, "01234567897"}, {179, "1"}, {648, "00000"}}));
}

TEST_F(ReferenceWriter, CreditNoteSwapsTheSides) {
    Document d = invoice();
    d.causale = "002";
    std::vector<std::string> lines = write(d);
    // Index 112 is column 113, the debit or credit flag checked above.
    EXPECT_EQ(lines[3][112], 'A');
    EXPECT_EQ(lines[5][112], 'D');
    EXPECT_EQ(lines[6][112], 'D');
}

TEST_F(ReferenceWriter, SkipsVatLinesWithoutTaxableAndTheVatLineWithoutVat) {
    Document d = invoice();
    // With no taxable amount on any VAT line and no VAT, only the header, customer, filler and
    // revenue lines remain: "TM_M".
    for (VatLine& line : d.vatLines) line.taxable = Amount();
    d.vatLines[3].vat = A("5");  // a VAT amount alone gives no VAT record
    d.vat = Amount();
    EXPECT_EQ(kinds(write(d)), "TM_M");
}

TEST_F(ReferenceWriter, WithoutPartyCodeUsesTheGenericCustomer) {
    Document d = invoice();
    d.partyCode.clear();
    std::vector<std::string> lines = write(d);
    // Columns 251 to 355 are T22, T23 and T24 together: 29 + 40 + 36 = 105 blanks.
    EXPECT_EQ(test::column(lines[0], 251, 355), std::string(105, ' '));  // T22-T24
    EXPECT_EQ(test::column(lines[3], 33, 112), test::fixedLine(80, {{1, "CCLIENTE"}}));
    // No party record: one with the kind alone for a code would be the account of every such
    // customer, under the name of the last.
    EXPECT_TRUE(parties.empty());
}

TEST_F(ReferenceWriter, CutsLongDescriptions) {
    Document d = invoice();
    // 48 characters: the cut to 40 and to 20 keeps only the leading 'd's and drops "END".
    d.description = std::string(45, 'd') + "END";
    std::vector<std::string> lines = write(d);
    EXPECT_EQ(test::field(lines[0], T11_description), std::string(40, 'd'));
    EXPECT_EQ(test::field(lines[0], T12_shortDescription), std::string(20, 'd'));
}

// The reference writer, and the two sources that change the revenue account or the subject kind.
TEST_F(ReferenceWriter, RevenueAccountAndSubjectKindFollowTheProcedure) {
    const concerto::Kind active = concerto::kindOf("_A_");
    struct Case {
        int procedure;
        const char* vat;
        const char* revenue;
        char kind;
    };
    // An empty revenue means that procedure's revenue account is not checked. The kind is the
    // character at column 179 of the party line.
    const Case cases[] = {
        {kAlyante, "01234567897", "MERCI", '1'},   {kAlyante, "", "MERCI", '4'},
        {kEvoluzione, "01234567897", "PROVVIGIONI", '4'}, {kConcerto, "01234567897", "", '2'},
        {kConcerto, "", "", '4'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        Document d = invoice();
        d.vatNumber = c.vat;
        job.procedure = c.procedure;
        files.create(dir.str());
        // Evoluzione and Concerto build their own records, while the other procedures use the
        // reference writer. Each source's records still go through the same write and checks.
        DocumentRecords records = c.procedure == kEvoluzione ? evoluzione::recordsOf(d, job)
                                  : c.procedure == kConcerto ? concerto::documentRecords(d, job, active, {})
                                                             : referenceDocument(d, job);
        std::vector<std::string> lines = write(records);
        if (*c.revenue) {
            EXPECT_EQ(test::field(lines[5], M3_ledgerAccount), test::fixedLine(30, {{1, c.revenue}}));
        }
        // Index 178 is column 179, where the invoice test expects '1' for a party with a VAT
        // number.
        EXPECT_EQ(parties[0][178], c.kind);
        EXPECT_EQ(test::field(parties[0], C9_vatNumber), test::fixedLine(20, {{1, c.vat}}));
    }
}

TEST_F(ReferenceWriter, CutsPartyFieldsToTheirColumns) {
    Document d = invoice();
    d.address = std::string(35, 'a');
    d.town = std::string(30, 't');
    write(d);
    EXPECT_EQ(test::field(parties[0], C4_address), std::string(30, 'a'));
    EXPECT_EQ(test::field(parties[0], C5_town), std::string(25, 't'));
    // Index 135 is column 136, which must stay a blank after the two cut fields.
    EXPECT_EQ(parties[0][135], ' ');
}

TEST_F(ReferenceWriter, RefusesWhatWouldBeMalformed) {
    struct Case {
        const char* what;
        void (*change)(Document&);
    };
    // Each change pushes one value past what its field holds. A protocol of 100000 has six digits
    // against the five of T19 ("00042"). An amount of 1000000000000 has thirteen integer digits
    // against the twelve of "000000001454,50".
    const Case cases[] = {
        {"causale", [](Document& d) { d.causale = "003"; }},
        {"protocol", [](Document& d) { d.protocol = 100000; }},
        {"negative protocol", [](Document& d) { d.protocol = -1; }},
        {"total", [](Document& d) { d.total = *Amount::parse("1000000000000"); }},
        {"vat", [](Document& d) { d.vat = *Amount::parse("1000000000000"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.create(dir.str());
        Document d = invoice();
        c.change(d);
        EXPECT_THROW(files.write(referenceDocument(d, job)), RunStopped);
        // Committing after the refusal shows the refused document left no partial lines in the
        // documents file.
        files.commit();
        EXPECT_EQ(test::readFile(dir.file("IMPVLM.TXT")), "") << "nothing of the document is written";
    }
}

TEST_F(ReferenceWriter, NegativeAmountsCarryTheirSign) {
    Document d = invoice();
    d.total = A("-1454,5");
    std::vector<std::string> lines = write(d);
    // The range stops at column 387, before the final '3', so only the two signed totals are
    // compared.
    EXPECT_EQ(test::column(lines[0], 356, 387), "000000001454,50-000000001454,50-");
    EXPECT_EQ(test::column(lines[3], 114, 129), "000000001454,50-");
}

}  // namespace
}  // namespace quadrigo
