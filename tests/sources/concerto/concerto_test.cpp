// Concerto exports: a documents file ("_A_" active or "_P_" passive in its name) and a
// counterpart file joined to it by the progressive number.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "bench/generators.hpp"
#include "sources/concerto/concerto.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

// The directory of the documents and counterparts fixtures, shared by most tests here.
const std::string kFixtures = QUADRIGO_TEST_DATA "/fixtures/";

// The line is split at every ';' and empty fields are kept. For example, "1;;x;" gives {"1", "",
// "x", ""}, and an empty line gives one empty field.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t begin = 0;
    for (std::size_t end; (end = line.find(';', begin)) != std::string::npos; begin = end + 1)
        out.push_back(line.substr(begin, end - begin));
    out.push_back(line.substr(begin));
    return out;
}

// This undoes fields(), so joined(fields(s)) == s for any line s.
std::string joined(const std::vector<std::string>& f) {
    std::string line;
    for (std::size_t i = 0; i < f.size(); ++i) line += (i ? ";" : "") + f[i];
    return line;
}

// `line` with field `n` (from 1) replaced.
std::string withField(const std::string& line, std::size_t n, const std::string& value) {
    std::vector<std::string> f = fields(line);
    // at() throws when n is 0 or past the last field, so a wrong field number cannot grow the
    // line.
    f.at(n - 1) = value;
    return joined(f);
}

class Concerto : public test::SourceTest {
protected:
    // "_A_" in the input name makes the export an active one. The counterpart file sits beside it
    // in the test directory.
    Concerto() : SourceTest(kConcerto, "VENDITE_A_2024.txt") { job.input2 = dir.file("contropartite.txt"); }
    // The tag is put between "VENDITE" and "2024.txt", so "_P_" gives VENDITE_P_2024.txt.
    void useKind(const std::string& tag) { job.input = dir.file("VENDITE" + tag + "2024.txt"); }

    test::RunOutput convert(const std::string& documents, const std::string& counterparts) {
        // The counterparts are written to input2 first, then the documents text goes to
        // SourceTest::convert.
        test::writeFile(job.input2, counterparts);
        return SourceTest::convert(documents);
    }
    test::RunOutput convertFixtures() {
        return convert(test::readFile(kFixtures + "documenti.txt"), test::readFile(kFixtures + "contropartite.txt"));
    }
    // This is the first line of the documents fixture, with progressive 1.
    static std::string firstDocument() { return test::crlfLines(test::readFile(kFixtures + "documenti.txt"))[0]; }
    static std::string firstCounterparts() {
        std::string all;
        for (const std::string& l : test::crlfLines(test::readFile(kFixtures + "contropartite.txt")))
            if (l.starts_with("1;")) all += l + "\r\n";
        return all;
    }
};

TEST_F(Concerto, ConvertsAnActiveExportByteForByte) {
    test::RunOutput out = convertFixtures();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 5);
    EXPECT_EQ(out.result.summary.parties, 5);
    test::expectBalanced(out.documents);
    // The golden files for the active export carry the "attivi_" prefix.
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden", "attivi_");
}

TEST_F(Concerto, ConvertsAPassiveExportByteForByte) {
    // The same fixtures are read as a passive export, compared with the "passivi_" golden files.
    useKind("_P_");
    test::RunOutput out = convertFixtures();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    test::expectBalanced(out.documents);
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden", "passivi_");
}

TEST_F(Concerto, PutsEveryValueInItsColumns) {
    test::RunOutput out = convertFixtures();
    std::vector<std::string> l = test::crlfLines(out.documents);
    ASSERT_GE(l.size(), 8u);
    // Header of document 1.
    EXPECT_EQ(test::field(l[0], T3_causale), "FT ");
    EXPECT_EQ(test::field(l[0], T10_causaleLong), test::fixedLine(30, {{1, "FT"}}));
    // The export has no description, so its 60 columns stay blank.
    EXPECT_EQ(test::column(l[0], 99, 158), std::string(60, ' '));  // no description
    // The document date, eight zeros, then the registration date, both 15/03/2024.
    EXPECT_EQ(test::column(l[0], 159, 182), "150320240000000015032024");
    EXPECT_EQ(test::field(l[0], T16_protocol), "0000000042");
    EXPECT_EQ(test::field(l[0], T19_shortProtocol), "00042");
    EXPECT_EQ(test::column(l[0], 248, 279), test::fixedLine(32, {{1, "0CC10001"}}));
    EXPECT_EQ(test::field(l[0], T23_partyName), test::fixedLine(40, {{1, "FERRAMENTA ROSSI MARIO E FIGLI"}}));
    EXPECT_EQ(test::field(l[0], T24_partyVat), test::fixedLine(36, {{1, "01234567897"}}));
    // The total is 1000,00 + 50,50 + 220,00 = 1270,50.
    EXPECT_EQ(test::column(l[0], 356, 388), "000000001270,50+000000001270,50+3");
    // VAT slots 1 and 3; the code in the 70 columns of code and description.
    EXPECT_EQ(test::column(l[1], 1, 103), "I000000001000,00+" + test::fixedLine(70, {{1, "22"}}) + "000000000220,00+");
    EXPECT_EQ(test::column(l[2], 1, 103), "I000000000050,50+" + test::fixedLine(70, {{1, "N4"}}) + "000000000000,00+");
    // Party line, its filler line, counterparts summed in order of first appearance, VAT line.
    EXPECT_EQ(test::column(l[3], 1, 129), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "C10001"}}) +
                                       test::fixedLine(50, {{1, "FERRAMENTA ROSSI MARIO E FIGLI"}}) +
                                       "D000000001270,50+");
    // The party line is followed by a blank line of 3979 characters.
    EXPECT_EQ(l[4], std::string(3979, ' '));
    // The counterparts credit 650,00 + 400,50 = 1050,50, which is the taxable 1000,00 + 50,50.
    EXPECT_EQ(test::column(l[5], 1, 129), "MG" + test::fixedLine(60, {{1, "RICAVI MERCI"}}) +
                                       test::fixedLine(50, {{1, "CONTABILE"}}) + "A000000000650,00+");
    EXPECT_EQ(test::column(l[6], 1, 129), "MG" + test::fixedLine(60, {{1, "RICAVI TRASPORTI"}}) +
                                       test::fixedLine(50, {{1, "CONTABILE"}}) + "A000000000400,50+");
    EXPECT_EQ(test::column(l[7], 1, 129), "MG" + test::fixedLine(60, {{1, "IVA"}}) +
                                       test::fixedLine(50, {{1, "CONTABILE"}}) + "A000000000220,00+");
    // Party record: customer kind, subject kind "2" with a VAT number, "4" without.
    std::vector<std::string> c = test::crlfLines(out.parties);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(test::field(c[0], C2_account), test::fixedLine(30, {{1, "C10001"}}));
    EXPECT_EQ(test::field(c[0], C3_name), "FERRAMENTA ROSSI MARIO E FIGLI");
    // The address is cut to 30 characters, keeping the trailing space.
    EXPECT_EQ(test::field(c[0], C4_address), "VIA DELLA REPUBBLICA ITALIANA ");
    // The town is cut to 25 characters.
    EXPECT_EQ(test::field(c[0], C5_town), "REGGIO NELL'EMILIA E DINT");
    // The province is followed by the postal code.
    EXPECT_EQ(test::column(c[0], 136, 142), "RE42121");
    // The VAT number appears at column 143 and again at column 159, and column 179 holds "2".
    EXPECT_EQ(test::column(c[0], 143, 179), test::fixedLine(37, {{1, "01234567897"}, {17, "01234567897"}, {37, "2"}}));
    // Index 178 is column 179: the second party record has "4" there.
    EXPECT_EQ(c[1][178], '4');
}

TEST_F(Concerto, ReadsEachDocumentOnItsOwn) {
    test::RunOutput out = convertFixtures();
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 5u);
    // Blank-padded amounts are read with blanks as zeros.
    EXPECT_EQ(test::column(docs[1][1], 1, 17), "I000000000100,00+");
    // No party code: the party is known by its VAT number, never lumped on the generic account.
    EXPECT_EQ(test::column(docs[2][0], 251, 355),
              test::fixedLine(105, {{1, "12345678903"}, {30, "CLIENTE OCCASIONALE"}, {70, "12345678903"}}));
    // The party line's account is "C" followed by the VAT number, with the name after it.
    EXPECT_EQ(test::column(docs[2][2], 33, 112),
              test::fixedLine(80, {{1, "C12345678903"}, {31, "CLIENTE OCCASIONALE"}}));
    // No taxable amount in any slot: no VAT record, the VAT line is there with 0.
    EXPECT_EQ(test::column(docs[3][1], 1, 2), "MC");
    EXPECT_EQ(test::column(docs[3].back(), 1, 5), "MGIVA");
    // The VAT line carries zero, so the document still balances.
    EXPECT_EQ(test::field(docs[3].back(), M7_amount), "000000000000,00");
    // Eleven accounts: every one written, none dropped.
    ASSERT_EQ(docs[4].size(), 2u + 2u + 11u + 1u);
    // The counterparts take indexes 4 to 14, from CONTO 01 to CONTO 11.
    EXPECT_EQ(test::column(docs[4][4], 3, 10), "CONTO 01");
    EXPECT_EQ(test::column(docs[4][14], 3, 10), "CONTO 11");
    // 99999 still fits the five-digit short protocol.
    EXPECT_EQ(test::field(docs[4][0], T19_shortProtocol), "99999");
}

TEST_F(Concerto, PassiveDocumentsNameSuppliers) {
    useKind("_P_");
    test::RunOutput out = convertFixtures();
    std::vector<std::string> c = test::crlfLines(out.parties);
    ASSERT_EQ(c.size(), 5u);
    // In a passive export the party is a supplier, so the account has an "F" prefix.
    EXPECT_EQ(test::column(c[0], 21, 27), "F10001 ");
    EXPECT_EQ(test::column(c[2], 21, 33), "F12345678903 ");  // no party code: its VAT number
    std::vector<std::string> l = test::crlfLines(out.documents);
    // The header and the party line name the supplier the party record is for.
    EXPECT_EQ(test::column(l[0], 248, 279), test::fixedLine(32, {{1, "0FF10001"}}));
    EXPECT_EQ(test::column(l[3], 1, 2), "MF");
    // The party line names the same account as the party record, F10001.
    EXPECT_EQ(test::field(l[3], M4_partyAccount), test::fixedLine(30, {{1, "F10001"}}));
    std::string all = out.documents;
    // The supplier without a code is named by its VAT number in the documents too.
    EXPECT_NE(all.find(test::fixedLine(30, {{1, "F12345678903"}})), std::string::npos);
}

TEST_F(Concerto, SidesFollowTheCausaleAndTheKind) {
    struct Case {
        const char* tag;
        const char* causale;
        char party;
        char ledger;
    };
    // The party's side and the ledger lines' side for each kind and causale. Credit notes (NC and
    // NA) swap the sides used for invoices and RF.
    const Case cases[] = {{"_A_", "FT", 'D', 'A'}, {"_A_", "RF", 'D', 'A'}, {"_A_", "NC", 'A', 'D'},
                          {"_P_", "FA", 'A', 'D'}, {"_P_", "RF", 'A', 'D'}, {"_P_", "NA", 'D', 'A'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.causale);
        useKind(c.tag);
        // The first document with only its causale changed, converted with its own counterparts.
        test::RunOutput out = convert(test::crlfText({withField(firstDocument(), 3, c.causale)}), firstCounterparts());
        ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
        std::vector<std::string> l = test::crlfLines(out.documents);
        ASSERT_EQ(l.size(), 8u);
        EXPECT_EQ(l[3][112], c.party);
        for (std::size_t k = 5; k < l.size(); ++k) EXPECT_EQ(l[k][112], c.ledger);
        // sidesOf gives the same party side when called on the causale and the kind read from the
        // file name.
        EXPECT_EQ(concerto::sidesOf(c.causale, concerto::kindOf(job.input)).party, c.party);
    }
}

TEST_F(Concerto, ConvertsGeneratedExportsOfBothKinds) {
    bench::Rng rng(7);
    // Seed 7 fixes the generated export, with its two files.
    ConversionJob generated = bench::generateConcerto(dir.str(), 400, rng);
    for (const char* tag : {"_A_", "_P_"}) {
        SCOPED_TRACE(tag);
        job.input = generated.input;
        job.input2 = generated.input2;
        // Each pass starts from the generated paths and swaps the last "_A_" in each one for the
        // pass's tag.
        for (std::string* path : {&job.input, &job.input2}) path->replace(path->rfind("_A_"), 3, tag);
        test::RunOutput out = test::runJob(job);
        ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
        EXPECT_EQ(out.result.summary.documents, 400);
        test::expectDocumentLayouts(out.documents);
        test::expectPartyLayouts(out.parties);
        test::expectBalanced(out.documents);
    }
}

TEST_F(Concerto, StopsAtTheFirstEmptyLineAndSaysHowManyLinesWereLeft) {
    std::string doc = firstDocument();
    test::RunOutput out = convert(test::crlfText({doc, "", withField(doc, 1, "2"), "", withField(doc, 1, "3"), ""}),
                                  firstCounterparts());
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    // Only the document before the empty line is converted.
    EXPECT_EQ(out.result.summary.documents, 1);
    EXPECT_NE(out.result.closingMessage.find("riga vuota 2; 2 righe non vuote che la seguono non sono state lette."),
              std::string::npos)
        << out.result.closingMessage;

    // Empty lines with nothing after them, in either file, are not reported.
    out = convert(test::crlfText({doc, "", ""}), firstCounterparts() + "\r\n");
    ASSERT_TRUE(out.result.completed);
    EXPECT_EQ(out.result.closingMessage.find("riga vuota"), std::string::npos) << out.result.closingMessage;

    out = convert(test::crlfText({doc}), firstCounterparts() + "\r\n" + firstCounterparts());
    ASSERT_TRUE(out.result.completed);
    EXPECT_NE(out.result.closingMessage.find("contropartite.txt\": la lettura si è fermata alla riga vuota 5; 4 righe"),
              std::string::npos)
        << out.result.closingMessage;
}

TEST_F(Concerto, BadInputStopsWithAMessageNamingFileLineAndField) {
    struct Case {
        const char* what;
        std::string documents;
        std::string counterparts;
        std::vector<std::string> expected;  // parts of the message
    };
    std::string doc = firstDocument();
    std::string second = withField(doc, 1, "2");
    std::string cps = firstCounterparts();
    const Case cases[] = {
        {"causale", test::crlfText({doc, withField(second, 3, "XY")}), cps,
         {"VENDITE_A_2024.txt\", riga 2, campo \"causale (campo 3)\"", "\"XY\""}},
        {"empty causale", test::crlfText({withField(doc, 3, "")}), cps, {"riga 1, campo \"causale (campo 3)\""}},
        {"amount", test::crlfText({withField(doc, 12, "00000001234a")}), cps,
         {"riga 1, campo \"totale documento (campo 12)\"", "00000001234a"}},
        {"short amount", test::crlfText({withField(doc, 14, "1234")}), cps,
         {"riga 1, campo \"imponibile 2 (campo 14)\"", "non ha 12 caratteri"}},
        {"long amount", test::crlfText({withField(doc, 19, "0000000012345")}), cps, {"campo \"imposta 2 (campo 19)\""}},
        {"date", test::crlfText({withField(doc, 4, "15/03/2024")}), cps, {"campo \"data documento (campo 4)\""}},
        {"a day the month does not have", test::crlfText({doc, withField(second, 4, "2024-02-31")}), cps,
         {"VENDITE_A_2024.txt\", riga 2, campo \"data documento (campo 4)\": la data \"2024-02-31\" non è una data "
          "nel formato aaaa-mm-gg."}},
        {"date without its dashes", test::crlfText({withField(doc, 4, "20240315")}), cps,
         {"riga 1, campo \"data documento (campo 4)\"", "\"20240315\""}},
        {"number", test::crlfText({withField(doc, 7, "4a")}), cps, {"campo \"numero documento (campo 7)\"", "\"4a\""}},
        {"progressive", test::crlfText({withField(doc, 1, "")}), cps, {"campo \"progressivo (campo 1)\""}},
        {"fields", test::crlfText({doc.substr(0, doc.find(";RIMESSA"))}), cps, {"riga 1, campo \"partita IVA (campo 34)\"", "29 campi"}},
        {"counterpart progressive", test::crlfText({doc}), test::crlfText({withField(test::crlfLines(cps)[0], 1, "uno")}),
         {"contropartite.txt\", riga 1, campo \"progressivo (campo 1)\""}},
        {"counterpart amount", test::crlfText({doc}), "1;1;x;CONTO;;;;;;;12,34\r\n",
         {"contropartite.txt\", riga 1, campo \"importo (campo 11)\""}},
        {"counterpart account", test::crlfText({doc}), cps + "1;9;x;;;;;;;;000000000100\r\n",
         {"contropartite.txt\", riga 5, campo \"conto (campo 4)\""}},
        {"counterpart fields", test::crlfText({doc}), cps + "1;9;x;CONTO\r\n", {"riga 5, campo \"importo (campo 11)\"", "4 campi"}},
        // Cut right after the ";" before the amount: the amount is missing, not 0.
        {"counterpart line cut before its amount", test::crlfText({doc}), cps + "1;9;x;CONTO;;;;;;;",
         {"contropartite.txt\", riga 5, campo \"importo (campo 11)\"", "(riga troncata?)"}},
        {"counterpart amount cut short", test::crlfText({doc}), cps + "1;9;x;CONTO;;;;;;;00000000010",
         {"contropartite.txt\", riga 5, campo \"importo (campo 11)\"", "non ha 12 caratteri"}},
        {"documents line cut short", test::crlfText({doc}) + doc.substr(0, doc.size() / 2), cps,
         {"VENDITE_A_2024.txt\", riga 2, campo \"", "(riga troncata?)"}},
    };
    // Each case must stop with one message holding every expected piece.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RunOutput out = convert(c.documents, c.counterparts);
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        for (const std::string& part : c.expected) EXPECT_NE(test::firstMessage(out).find(part), std::string::npos) << test::firstMessage(out);
        test::expectDocumentLayouts(out.documents);  // what was written is whole
        test::expectPartyLayouts(out.parties);
    }
}

TEST_F(Concerto, ChecksTheFilesBeforeReading) {
    std::string docs = test::crlfText({firstDocument()});
    // A name with neither "_A_" nor "_P_" gives no kind, so the run stops before reading anything.
    job.input = dir.file("VENDITE_2024.txt");
    test::RunOutput out = convert(docs, firstCounterparts());
    EXPECT_FALSE(out.result.completed);
    ASSERT_EQ(out.host.messages.size(), 1u);
    EXPECT_NE(test::firstMessage(out).find("deve contenere \"_A_\" (documenti attivi) o \"_P_\""), std::string::npos);
    // The message points the user back at the documents path.
    EXPECT_EQ(out.host.messages[0].focus, JobField::Input);
    EXPECT_TRUE(out.documents.empty());

    useKind("_A_");
    test::writeFile(job.input, docs);
    // The counterpart file does not exist, and the message points at input2.
    job.input2 = dir.file("manca.txt");
    out = test::runJob(job);
    ASSERT_EQ(out.host.messages.size(), 1u);
    EXPECT_EQ(test::firstMessage(out), "File da importare non trovato in percorso " + job.input2);
    EXPECT_EQ(out.host.messages[0].focus, JobField::Input2);

    // The same path for both files is refused before either is read.
    job.input2 = job.input;
    out = test::runJob(job);
    ASSERT_EQ(out.host.messages.size(), 1u);
    EXPECT_EQ(test::firstMessage(out), "I due file non possono essere uguali");
    EXPECT_TRUE(out.documents.empty());
}

TEST(ConcertoCounterpartIndex, KeepsFirstAppearanceOrderAndSumsAnyNumberOfAccounts) {
    concerto::Counterparts index;
    std::map<std::string, long long> expected;
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 40; ++k) {
            std::string account = "CONTO " + std::to_string(k);
            // CONTO k gets k, then k + 1, then k + 2 cents over the rounds. For example, CONTO 5
            // sums to 5 + 6 + 7 = 18 cents.
            index.add(7, account, Amount::fromCents(k + round));
            index.add(8, "ALTRO", Amount::fromCents(1));
            expected[account] += k + round;
        }
    std::span<const concerto::Counterpart> of7 = index.of(7);
    // Repeated accounts are summed into one entry each, so 120 adds give 40 entries.
    ASSERT_EQ(of7.size(), 40u);
    for (int k = 0; k < 40; ++k) {
        // The entries keep the order of first appearance, CONTO 0 to CONTO 39.
        EXPECT_EQ(of7[static_cast<std::size_t>(k)].account, "CONTO " + std::to_string(k));
        EXPECT_EQ(of7[static_cast<std::size_t>(k)].amount, Amount::fromCents(expected["CONTO " + std::to_string(k)]));
    }
    ASSERT_EQ(index.of(8).size(), 1u);
    // 120 adds of 1 cent to ALTRO give 120 cents.
    EXPECT_EQ(index.of(8)[0].amount, Amount::fromCents(120));
    // A progressive never added gives an empty span.
    EXPECT_TRUE(index.of(9).empty());
}

}  // namespace
}  // namespace quadrigo
