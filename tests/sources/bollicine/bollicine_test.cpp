// Bollicine exports: a folder of four ";" files (customers, document headers, posting lines,
// VAT lines) staged in the work tables and written document by document.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "bench/generators.hpp"
#include "core/import_check.hpp"
#include "core/tables/dbf.hpp"
#include "core/tables/work_tables.hpp"
#include "sources/bollicine/bollicine.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

namespace fs = std::filesystem;
using test::column;
using test::fixedLine;

const std::string kFixtures = QUADRIGO_TEST_DATA "/fixtures/";
const std::string kFiles[] = {"anag_clifat.txt", "fatt_testa.txt", "fatt_cp.txt", "fatt_iva.txt"};

// The lines of a file, the last one with or without its CR LF.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2)
        lines.push_back(text.substr(begin, end - begin));
    if (begin < text.size()) lines.push_back(text.substr(begin));
    return lines;
}

// `line` with field `n` (from 1) replaced.
std::string withField(const std::string& line, std::size_t n, const std::string& value) {
    std::size_t begin = 0;
    for (std::size_t k = 1; k < n; ++k) begin = line.find(';', begin) + 1;
    std::size_t end = line.find(';', begin);
    return line.substr(0, begin) + value + line.substr(end);
}

// A 15-character amount field.
std::string amount(long long cents) {
    return cents < 0 ? "-" + bench::impliedDigits(-cents, 14) : bench::impliedDigits(cents, 15);
}

class Bollicine : public ::testing::Test {
protected:
    Bollicine() : job(test::sampleJob(kBollicine, dir)) {
        job.input = dir.file("export");
        fs::create_directories(job.input);
        for (const std::string& name : kFiles) files[name] = test::readFile(kFixtures + name);
    }

    test::RunOutput convert() {
        for (const auto& [name, text] : files) test::writeFile(fs::path(job.input) / name, text);
        return test::runJob(job);
    }
    std::string line(const std::string& file, std::size_t n) { return linesOf(files.at(file)).at(n - 1); }
    void setLines(const std::string& file, const std::vector<std::string>& lines) {
        files[file] = test::crlfText(lines);
    }

    // The run staged its rows in memory: no work table file in the working folder.
    void expectEmptyWorkTables() {
        for (const tables::TableSchema& schema : tables::workTableSchemas())
            EXPECT_FALSE(std::filesystem::exists(dir / schema.fileName)) << schema.fileName;
    }

    test::TempDir dir;
    ConversionJob job;
    std::map<std::string, std::string> files;
};

TEST_F(Bollicine, ConvertsTheFolderByteForByte) {
    test::RunOutput out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 6);
    EXPECT_EQ(out.result.summary.parties, 4);  // the customers of type "C", in file order
    test::expectBalanced(out.documents);
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
    // Lines of a document the headers do not hold are written nowhere, and the closing message says so.
    EXPECT_NE(out.result.closingMessage.find("fatt_cp.txt\": 1 riga di documenti assenti da fatt_testa.txt non è stata scritta."),
              std::string::npos) << out.result.closingMessage;
    EXPECT_NE(out.result.closingMessage.find("fatt_iva.txt\": 1 riga di documenti assenti"), std::string::npos);
    expectEmptyWorkTables();
    // Every party a header names has its record: the pair passes the program's own check.
    ImportCheck check = checkImportFiles(QUADRIGO_TEST_DATA "/golden");
    for (const ImportFault& f : check.faults) ADD_FAILURE() << faultText(f);
}

TEST_F(Bollicine, PutsEveryValueInItsColumns) {
    test::RunOutput out = convert();
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 6u);

    // Invoice "V01" of a customer in the customers file: code, name cut to 30, VAT number.
    const std::vector<std::string>& d1 = docs[0];
    ASSERT_EQ(d1.size(), 9u);
    EXPECT_EQ(column(d1[0], 1, 32), "TGESTIONALE 2        V0120240000");
    EXPECT_EQ(column(d1[0], 69, 158), fixedLine(90, {{1, "V01"}, {31, "Fattura di vendita"}, {71, "Fattura di vendita"}}));
    EXPECT_EQ(column(d1[0], 159, 192), "1503202400000000150320240000000001");
    EXPECT_EQ(column(d1[0], 213, 247), fixedLine(30, {{1, "VEN"}}) + "00001");  // the register as series
    EXPECT_EQ(column(d1[0], 248, 279), fixedLine(32, {{1, "0CC1001"}}));
    EXPECT_EQ(column(d1[0], 280, 355), fixedLine(76, {{1, "FERRAMENTA ROSSI MARIO E FIGLI"}, {41, "01234567897"}}));
    EXPECT_EQ(column(d1[0], 356, 388), "000000001332,00+000000001332,00+3");
    // Two VAT slots, the code again as description.
    EXPECT_EQ(column(d1[1], 1, 103), "I000000001000,00+" + fixedLine(70, {{1, "22"}, {31, "22"}}) + "000000000220,00+");
    EXPECT_EQ(column(d1[2], 1, 103), "I000000000100,00+" + fixedLine(70, {{1, "10"}, {31, "10"}}) + "000000000010,00+");
    EXPECT_EQ(column(d1[3], 1, 129), "MC" + std::string(30, ' ') + fixedLine(30, {{1, "C1001"}}) +
                                         fixedLine(50, {{1, "FERRAMENTA ROSSI MARIO E FIGLI"}}) + "D000000001332,00+");
    EXPECT_EQ(d1[4], std::string(3979, ' '));
    // Postings in file order: a revenue account, a charge posted on the customer (minus 2,00,
    // turned to "A" 2,00 on 53020004), another revenue account; then the VAT line.
    EXPECT_EQ(column(d1[5], 1, 129), "MG" + fixedLine(60, {{1, "58010001"}}) +
                                         fixedLine(50, {{1, "MERCI CONTO VENDITE"}}) + "A000000001000,00+");
    EXPECT_EQ(column(d1[6], 1, 129), "MG" + fixedLine(60, {{1, "53020004"}}) +
                                         fixedLine(50, {{1, "ADDEBITI A CLIENTI"}}) + "A000000000002,00+");
    EXPECT_EQ(column(d1[7], 3, 10), "58010002");
    EXPECT_EQ(column(d1[8], 1, 129), "MG" + fixedLine(60, {{1, "IVA"}}) + fixedLine(50, {{1, "IVA VENDITE"}}) +
                                         "A000000000230,00+");

    // Credit note "V02": description of exactly 20 characters, sides reversed, negative totals
    // and VAT line made positive; the posting keeps its own flag.
    const std::vector<std::string>& d2 = docs[1];
    ASSERT_EQ(d2.size(), 6u);
    EXPECT_EQ(column(d2[0], 99, 158), fixedLine(40, {{1, "Nota credito cliente"}}) + "Nota credito cliente");
    EXPECT_EQ(column(d2[0], 213, 217), "NC   ");
    EXPECT_EQ(column(d2[0], 356, 371), "000000000122,00+");
    EXPECT_EQ(column(d2[1], 1, 17), "I000000000100,00+");
    EXPECT_EQ(column(d2[1], 88, 103), "000000000022,00+");
    EXPECT_EQ(column(d2[2], 113, 129), "A000000000122,00+");
    EXPECT_EQ(column(d2[4], 113, 129), "D000000000100,00+");
    EXPECT_EQ(column(d2[5], 113, 129), "D000000000022,00+");

    // No customer code: generic account, no name; no VAT total: no VAT line.
    const std::vector<std::string>& d3 = docs[2];
    ASSERT_EQ(d3.size(), 5u);
    EXPECT_EQ(column(d3[0], 248, 355), "0CC" + std::string(105, ' '));
    EXPECT_EQ(column(d3[2], 33, 112), fixedLine(80, {{1, "CCLIENTE"}}));
    EXPECT_EQ(column(d3[4], 3, 10), "58010003");

    // A private customer: its name and a blank VAT number, never the previous document's.
    // Three VAT lines, the second with VAT 0; the flag is its first letter.
    const std::vector<std::string>& d4 = docs[3];
    ASSERT_EQ(d4.size(), 8u);
    EXPECT_EQ(column(d4[0], 251, 355), fixedLine(105, {{1, "1002"}, {30, "BIANCHI ANNA"}}));
    EXPECT_EQ(column(d4[4], 33, 112), fixedLine(80, {{1, "C1002"}, {31, "BIANCHI ANNA"}}));
    EXPECT_EQ(column(d4[2], 1, 47), "I000000000005,00+" + fixedLine(30, {{1, "N2.2"}}));
    EXPECT_EQ(column(d4[2], 88, 103), "000000000000,00+");
    EXPECT_EQ(column(d4[3], 18, 19), "4 ");
    EXPECT_EQ(column(d4[6], 113, 129), "A000000000016,00+");

    // A negative posting is written as its magnitude with "-" after it.
    EXPECT_EQ(column(docs[4][5], 113, 129), "A000000000010,00-");

    // The customer "ab12" is found whatever the letter case of its code, and named as its party
    // record names it, "AB12"; blank-padded amounts read with blanks as zeros; the last line of
    // the VAT file, without its line end, is read.
    const std::vector<std::string>& d6 = docs[5];
    EXPECT_EQ(column(d6[0], 251, 319), fixedLine(69, {{1, "AB12"}, {30, "TRATTORIA DA NINO E FIGLI CAF"}}));
    EXPECT_EQ(column(d6[2], 33, 62), fixedLine(30, {{1, "CAB12"}}));
    EXPECT_EQ(column(d6[0], 356, 371), "000000000122,00+");
    EXPECT_EQ(column(d6[1], 1, 17), "I000000000100,00+");

    // Party records: the name cut to 30 (never inside a character), subject kind by VAT number;
    // the supplier of the list has none.
    std::vector<std::string> c = test::crlfLines(out.parties);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(column(c[0], 21, 80), fixedLine(30, {{1, "C1001"}}) + "FERRAMENTA ROSSI MARIO E FIGLI");
    EXPECT_EQ(column(c[0], 143, 179), fixedLine(37, {{1, "RSSMRA80A01H223X"}, {17, "01234567897"}, {37, "1"}}));
    EXPECT_EQ(column(c[1], 21, 26), "C1002 ");
    EXPECT_EQ(c[1][178], '4');
    EXPECT_EQ(column(c[2], 21, 26), "C1003 ");
    EXPECT_EQ(column(c[3], 51, 80), fixedLine(30, {{1, "TRATTORIA DA NINO E FIGLI CAF"}}));
}

TEST_F(Bollicine, TotalsAndVatLinesTakeTheSignsOfTheirCausale) {
    struct Case {
        const char* causale;
        const char* total;      // T25 and its sign
        const char* vatRecord;  // I2, I6 and their signs
        const char* vatLine;    // M6, M7, M8
    };
    const Case cases[] = {
        {"V01", "000000000120,00+", "000000000100,00-000000000022,00-", "A000000000022,00-"},
        {"V03", "000000000120,00+", "000000000100,00-000000000022,00-", "A000000000022,00-"},
        {"V02", "000000000120,00+", "000000000100,00+000000000022,00+", "D000000000022,00+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.causale);
        setLines("fatt_testa.txt", {"1;VEN;1;15032024;2024;1001;" + std::string(c.causale) + ";" + amount(-12000) + ";" +
                                    amount(-10000) + ";" + amount(-2200) + ";"});
        setLines("fatt_cp.txt", {"1;1;1;15032024;58010001;" + amount(10000) + ";D;"});
        setLines("fatt_iva.txt", {"1;1;1;15032024;" + amount(-10000) + ";" + amount(-2200) + ";22;"});
        test::RunOutput out = convert();
        ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
        std::vector<std::string> l = test::crlfLines(out.documents);
        ASSERT_EQ(l.size(), 6u);
        EXPECT_EQ(column(l[0], 356, 371), c.total);
        EXPECT_EQ(column(l[1], 2, 17) + column(l[1], 88, 103), c.vatRecord);
        EXPECT_EQ(column(l[5], 113, 129), c.vatLine);
        test::expectDocumentLayouts(out.documents);
    }
}

TEST_F(Bollicine, ReadsTheFilesWhateverTheLetterCaseOfTheirNames) {
    for (const std::string& name : kFiles) {
        std::string upper = name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        test::writeFile(fs::path(job.input) / upper, files[name]);
    }
    files.clear();
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
}

TEST_F(Bollicine, BadInputStopsWithAMessageNamingFileLineAndField) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> lines;     // the file's new content
        std::vector<std::string> expected;  // parts of the message
    };
    const std::string customer = line("anag_clifat.txt", 1);
    const std::string header = line("fatt_testa.txt", 1);
    const std::string posting = line("fatt_cp.txt", 1);
    const std::string vat = line("fatt_iva.txt", 1);
    const std::string nino = line("anag_clifat.txt", 5);  // code "AB12"
    const std::string binary = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16) + std::string(300, '\0');
    const Case cases[] = {
        {"binary file", "fatt_testa.txt", {binary}, {"fatt_testa.txt\", riga 1, campo \"registro (campo 2)\"", "0 campi terminati"}},
        {"only a heading line", "fatt_testa.txt",
         {"TIPO;REGISTRO;NUMERO;DATA;ANNO;CLIENTE;CAUSALE;TOTALE;IMPONIBILE;IMPOSTA;"},
         {"fatt_testa.txt\", riga 1, campo \"numero documento (campo 3)\"", "\"NUMERO\""}},
        {"truncated line", "fatt_cp.txt", {posting, posting.substr(0, posting.find(";A;"))},
         {"fatt_cp.txt\", riga 2, campo \"importo (campo 6)\"", "5 campi terminati"}},
        {"truncated VAT line", "fatt_iva.txt", {vat.substr(0, vat.find(";22;") - 3)}, {"fatt_iva.txt\", riga 1, campo \"imposta (campo 6)\""}},
        {"letters in an amount", "fatt_testa.txt", {withField(header, 8, "0000000001332A0")},
         {"fatt_testa.txt\", riga 1, campo \"totale documento (campo 8)\"", "0000000001332A0"}},
        {"short amount", "fatt_testa.txt", {withField(header, 9, "110000")}, {"campo \"totale imponibile (campo 9)\"", "non ha 15 caratteri"}},
        {"minus inside an amount", "fatt_iva.txt", {withField(vat, 5, "0000-0000100000")}, {"campo \"imponibile (campo 5)\""}},
        {"causale", "fatt_testa.txt", {header, withField(withField(header, 3, "2"), 7, "V04")},
         {"fatt_testa.txt\", riga 2, campo \"causale (campo 7)\"", "\"V04\""}},
        {"date", "fatt_testa.txt", {withField(header, 4, "2024-03-15")}, {"campo \"data documento (campo 4)\"", "2024-03-15"}},
        {"year 0000", "fatt_testa.txt", {withField(header, 4, "15030000")}, {"campo \"data documento (campo 4)\"", "15030000"}},
        {"a day the month does not have", "fatt_testa.txt", {withField(header, 4, "31022024")},
         {"fatt_testa.txt\", riga 1, campo \"data documento (campo 4)\": la data \"31022024\" non è una data nel formato "
          "ggmmaaaa."}},
        {"document number", "fatt_iva.txt", {withField(vat, 3, "1a")}, {"fatt_iva.txt\", riga 1, campo \"numero documento (campo 3)\"", "\"1a\""}},
        {"protocol too long", "fatt_testa.txt", {withField(header, 3, "100000")}, {"campo \"numero documento (campo 3)\"", "supera 99999"}},
        {"number twice", "fatt_testa.txt", {header, header}, {"fatt_testa.txt\", riga 2, campo \"numero documento (campo 3)\"", "compare già"}},
        {"empty flag", "fatt_cp.txt", {withField(posting, 7, "")}, {"fatt_cp.txt\", riga 1, campo \"dare/avere (campo 7)\"", "vuoto"}},
        {"other flag", "fatt_cp.txt", {withField(posting, 7, "X")}, {"campo \"dare/avere (campo 7)\"", "\"X\""}},
        {"account missing", "fatt_cp.txt", {withField(posting, 5, "")}, {"campo \"conto (campo 5)\""}},
        {"customer code", "anag_clifat.txt", {withField(customer, 2, std::string(21, '7'))}, {"riga 1, campo \"codice cliente (campo 2)\""}},
        {"customer fields", "anag_clifat.txt", {customer.substr(0, customer.find(";RSSMRA"))}, {"anag_clifat.txt\", riga 1, campo \"provincia (campo 8)\""}},
        // Every later field would shift by one: the postal code "42121RE", the VAT number in the province.
        {"customer line with one \";\" removed", "anag_clifat.txt",
         {customer.substr(0, customer.find("42121;") + 5) + customer.substr(customer.find("42121;") + 6)},
         {"anag_clifat.txt\", riga 1, campo \"partita IVA (campo 10)\": la riga ha 9 campi terminati da \";\", ne "
          "servono almeno 10 (riga troncata?)."}},
        {"VAT number without its \";\"", "anag_clifat.txt", {customer.substr(0, customer.size() - 1)},
         {"anag_clifat.txt\", riga 1, campo \"partita IVA (campo 10)\""}},
        {"posting line without its last \";\"", "fatt_cp.txt", {posting, posting.substr(0, posting.size() - 1)},
         {"fatt_cp.txt\", riga 2, campo \"dare/avere (campo 7)\"", "6 campi terminati"}},
        // A document names a customer of the customers file, by one code in one spelling.
        {"customer not in the customers file", "fatt_testa.txt", {header, withField(withField(header, 3, "2"), 6, "7777")},
         {"fatt_testa.txt\", riga 2, campo \"codice cliente (campo 6)\": il cliente \"7777\" del documento numero 2 "
          "non è in anag_clifat.txt."}},
        {"supplier on a document", "fatt_testa.txt", {withField(header, 6, "9001")},
         {"riga 1, campo \"codice cliente (campo 6)\"", "\"9001\" del documento numero 1 in anag_clifat.txt è di tipo \"F\""}},
        {"customer without a code", "anag_clifat.txt", {customer, withField(nino, 2, "")},
         {"anag_clifat.txt\", riga 2, campo \"codice cliente (campo 2)\"", "non ha un codice"}},
        {"code of two customers", "anag_clifat.txt", {nino, withField(nino, 3, "PIZZERIA DA NINO")},
         {"anag_clifat.txt\", riga 2, campo \"codice cliente (campo 2)\"", "\"AB12\" compare già",
          "due clienti non possono avere lo stesso codice"}},
        {"code of one customer spelt twice", "anag_clifat.txt", {nino, withField(nino, 2, "ab12")},
         {"anag_clifat.txt\", riga 2, campo \"codice cliente (campo 2)\"", "\"ab12\" compare già", "scritto \"AB12\""}},
        {"fifth VAT line", "fatt_iva.txt", {vat, vat, vat, vat, withField(vat, 7, "N4")},
         {"fatt_iva.txt\", riga 5, campo \"codice IVA (campo 7)\"", "documento numero 1", "\"N4\""}},
    };
    const std::map<std::string, std::string> good = files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files = good;
        setLines(c.file, c.lines);
        test::RunOutput out = convert();
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        for (const std::string& part : c.expected)
            EXPECT_NE(test::firstMessage(out).find(part), std::string::npos) << test::firstMessage(out);
        EXPECT_TRUE(out.documents.empty());  // every file is read before a document is written
        test::expectPartyLayouts(out.parties);
        expectEmptyWorkTables();
    }
}

TEST_F(Bollicine, BlankLinesAreSkipped) {
    std::vector<std::string> headers = linesOf(files["fatt_testa.txt"]);
    headers.insert(headers.begin() + 1, "");
    headers.push_back("   ");
    setLines("fatt_testa.txt", headers);
    test::RunOutput out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
}

// Every field ends with ";", the last one too: a line without its last ";" may have been cut
// inside its last field, or lost a ";" inside and shifted every field after it.
TEST_F(Bollicine, ALineWithoutItsLastSemicolonStops) {
    struct Case {
        std::string file;
        std::string field;
        int fields;  // in a line of that file
    };
    const Case cases[] = {
        {"anag_clifat.txt", "partita IVA (campo 10)", 10},
        {"fatt_testa.txt", "totale imposta (campo 10)", 10},
        {"fatt_cp.txt", "dare/avere (campo 7)", 7},
        {"fatt_iva.txt", "codice IVA (campo 7)", 7},
    };
    const std::map<std::string, std::string> good = files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        files = good;
        std::vector<std::string> lines = linesOf(files[c.file]);
        lines[0].pop_back();
        setLines(c.file, lines);
        test::RunOutput out = convert();
        EXPECT_FALSE(out.result.completed);
        EXPECT_NE(test::firstMessage(out).find(c.file + "\", riga 1, campo \"" + c.field + "\": la riga ha " +
                                               std::to_string(c.fields - 1) + " campi terminati da \";\", ne servono "
                                               "almeno " + std::to_string(c.fields) + " (riga troncata?)."),
                  std::string::npos)
            << test::firstMessage(out);
    }
}

TEST_F(Bollicine, ConvertsAGeneratedExport) {
    bench::Rng rng(11);
    ConversionJob generated = bench::generateBollicine(dir.file("gen"), 600, rng);
    job.input = generated.input;
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 600);
    test::expectDocumentLayouts(out.documents);
    test::expectPartyLayouts(out.parties);
    test::expectBalanced(out.documents);
    expectEmptyWorkTables();
}

}  // namespace
}  // namespace quadrigo
