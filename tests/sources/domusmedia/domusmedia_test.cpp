// Domusmedia exports: one tag-structured text file, one element per line, read line by line.
#include <gtest/gtest.h>

#include <algorithm>

#include "bench/generators.hpp"
#include "core/import_check.hpp"
#include "core/tables/dbf.hpp"
#include "core/tables/work_tables.hpp"
#include "sources/domusmedia/domusmedia.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

const std::string kFixture = QUADRIGO_TEST_DATA "/fixtures/export.txt";

// A document of kind `tipo` numbered `number` to customer `code`, with `body` rows (these from
// line 10).
std::string document(const std::string& tipo, const std::string& number, const std::string& body,
                     const std::string& code = "RSSMRA80A01H501U") {
    return "<operazione>\n<tipo>" + tipo + "</tipo>\n<datadocumento>05/03/2024</datadocumento>\n<ndocumento>" + number +
           "</ndocumento>\n<cliente>\n<codicefiscale>" + code +
           "</codicefiscale>\n<ragionesociale>ROSSI MARIO</ragionesociale>\n<codice>" + code + "</codice>\n</cliente>\n" +
           body + "</operazione>\n";
}

std::string row(const std::string& iva, const std::string& amount, const std::string& conto,
                const std::string& description = "Merce") {
    return "<movimento>\n<descrizione>" + description + "</descrizione>\n" +
           (iva.empty() ? "<importo>" + amount + "</importo>\n" : "<iva>" + iva + "</iva>\n<imponibile>" + amount + "</imponibile>\n") +
           "<conto>" + conto + "</conto>\n</movimento>\n";
}

std::string payment(const std::string& amount, const std::string& conto = "CASSA") {
    return "<pagamento>\n<data>20/03/2024</data>\n<movimento>\n<importo>" + amount + "</importo>\n<conto>" + conto +
           "</conto>\n</movimento>\n</pagamento>\n";
}

std::string exportOf(const std::string& body) { return "<esportazione>\n" + body + "</esportazione>\n"; }

// Both files pass the check of every line against its layout (with the variants this source
// writes: customer lines of 5,004 columns, customer lines with a description after the sign,
// payment headers), of the order of the records and of the balance of every entry.
void expectWellFormed(const std::string& folder) {
    ImportCheck check = checkImportFiles(folder);
    EXPECT_TRUE(check.clean()) << (check.faults.empty() ? "" : faultText(check.faults.front()));
}

// Side and amount of an account line: "D000000000170,50".
std::string sideAndAmount(const std::string& line) { return test::column(line, 113, 128); }

class Domusmedia : public test::SourceTest {
protected:
    Domusmedia() : SourceTest(kDomusmedia, "export.txt") {}

    // The run staged its rows in memory: no work table file in the working folder.
    void expectWorkTablesEmpty() {
        for (const auto& schema : tables::workTableSchemas())
            EXPECT_FALSE(std::filesystem::exists(dir / schema.fileName)) << schema.fileName;
    }
};

TEST_F(Domusmedia, ConvertsAnExportByteForByte) {
    test::RunOutput out = convert(test::readFile(kFixture));
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 7);  // four documents, three payments
    EXPECT_EQ(out.result.summary.parties, 4);    // one customer record per document, C001 twice
    expectWellFormed(job.destination);
    test::expectGolden(out.documents, QUADRIGO_TEST_DATA "/golden/IMPVLM.TXT");
    test::expectGolden(out.parties, QUADRIGO_TEST_DATA "/golden/IMPCFVLM.TXT");
    expectWorkTablesEmpty();
}

TEST_F(Domusmedia, PutsEveryValueInItsColumns) {
    test::RunOutput out = convert(test::readFile(kFixture));
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 7u);

    // Invoice 12: the number left-aligned in T16, zero-padded in T19, the customer by its tax code.
    const std::vector<std::string>& invoice = docs[0];
    EXPECT_EQ(test::field(invoice[0], T3_causale), "FAT");
    EXPECT_EQ(test::column(invoice[0], 69, 158), test::fixedLine(90, {{1, "FAT"}, {31, "Fattura"}, {71, "Fattura"}}));
    EXPECT_EQ(test::column(invoice[0], 159, 247), test::fixedLine(89, {{1, "050320240000000005032024"}, {25, "12"}, {85, "00012"}}));
    EXPECT_EQ(test::column(invoice[0], 248, 388),
              test::fixedLine(141, {{1, "0CC01234567897"}, {33, "FERRAMENTA ROSSI DI ROSSI MARI"},
                                    {73, "01234567897"}, {109, "000000000170,50+000000000170,50+3"}}));
    // Two VAT codes: rows of the same code add into one slot, VAT amount 0; the code over I4 and I5.
    EXPECT_EQ(test::column(invoice[1], 1, 103), "I000000000150,50+" + test::fixedLine(70, {{1, "22"}}) + "000000000000,00+");
    EXPECT_EQ(test::column(invoice[2], 1, 17), "I000000000020,00+");
    // The customer first with the total, then the revenue rows merged by account (letter case
    // ignored), a row of 0 as a revenue row of 0.
    EXPECT_EQ(test::column(invoice[3], 1, 129), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "C01234567897"}}) +
                                                    test::fixedLine(50, {{1, "FERRAMENTA ROSSI DI ROSSI MARI"}}) +
                                                    "D000000000170,50+");
    EXPECT_EQ(invoice[4], std::string(3979, ' '));
    EXPECT_EQ(test::column(invoice[5], 1, 129), "MG" + test::fixedLine(60, {{1, "RICAVI MERCI"}}) +
                                                    test::fixedLine(50, {{1, "Chiodi e viti"}}) + "A000000000150,50+");
    EXPECT_EQ(sideAndAmount(invoice[6]), "A000000000020,00");
    EXPECT_EQ(test::column(invoice[7], 1, 129), "MG" + test::fixedLine(60, {{1, "OMAGGI"}}) +
                                                    test::fixedLine(50, {{1, "Omaggio"}}) + "A000000000000,00+");

    // A payment: "MC " and "INC", the number of the document before it, no party, amount 0 and a
    // blank sign, then the customer on one line of 5,004 columns and the cash row.
    const std::vector<std::string>& paid = docs[1];
    ASSERT_EQ(paid.size(), 3u);
    EXPECT_EQ(test::field(paid[0], T3_causale), "MC ");
    EXPECT_EQ(test::field(paid[0], T10_causaleLong), test::fixedLine(30, {{1, "INC"}}));
    EXPECT_EQ(test::field(paid[0], T11_description), test::fixedLine(40, {{1, "pagamento"}}));
    EXPECT_EQ(test::column(paid[0], 159, 388), test::fixedLine(230, {{1, "200320240000000020032024"}, {25, "12"},
                                                                    {198, "000000000000,00 000000000100,25+3"}}));
    EXPECT_EQ(paid[1].size(), 5004u);
    EXPECT_EQ(test::column(paid[1], 1, 129), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "C01234567897"}}) +
                                                 test::fixedLine(50, {{1, "FERRAMENTA ROSSI DI ROSSI MARI"}}) +
                                                 "A000000000100,25+");
    EXPECT_EQ(test::column(paid[2], 1, 129), "MG" + test::fixedLine(60, {{1, "CASSA"}}) +
                                                 test::fixedLine(50, {{1, "Pagamento"}}) + "D000000000100,25+");

    // Credit note: the customer first, with its party in T21 and on side "A"; the revenue on "D".
    const std::vector<std::string>& credit = docs[3];
    EXPECT_EQ(test::field(credit[0], T3_causale), "NC ");
    EXPECT_EQ(test::column(credit[0], 250, 266), "CRSSMRA80A01H501U");
    EXPECT_EQ(test::column(credit[2], 1, 2), "MC");
    EXPECT_EQ(sideAndAmount(credit[2]), "A000000000042,50");
    EXPECT_EQ(sideAndAmount(credit[4]), "D000000000042,50");

    // Receipt number 0 without VAT: T16 blank, no VAT record, the customer and the revenue row.
    const std::vector<std::string>& receipt = docs[4];
    EXPECT_EQ(test::field(receipt[0], T16_protocol), std::string(10, ' '));
    ASSERT_EQ(receipt.size(), 4u);
    EXPECT_EQ(test::column(receipt[1], 1, 36), "MC" + std::string(30, ' ') + "CB77");

    // A refund: the customer on "D", the cash row on "A".
    EXPECT_EQ(sideAndAmount(docs[6][1]), "D000000000005,00");
    EXPECT_EQ(sideAndAmount(docs[6][2]), "A000000000005,00");

    // Customer records: the tax code in C8, no address or VAT number, subject kind "4"; the
    // customer coded by "<codice>" read after "<codicefiscale>" keeps that code.
    std::vector<std::string> c = test::crlfLines(out.parties);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(test::column(c[0], 21, 179), test::fixedLine(159, {{1, "C01234567897"},
                                                                 {31, "FERRAMENTA ROSSI DI ROSSI MARI"},
                                                                 {123, "01234567897"},
                                                                 {159, "4"}}));
    EXPECT_EQ(test::column(c[2], 21, 179), test::fixedLine(159, {{1, "CB77"}, {31, "BIANCHI LUCA"},
                                                                 {123, "BNCLCU75B02F205X"}, {159, "4"}}));
    EXPECT_EQ(c[3], c[0]);
}

TEST_F(Domusmedia, EntriesBalanceWhateverTheSignsOfTheirRows) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> sides;  // side and amount of each account line, filler lines left out
    };
    const Case cases[] = {
        {"rows of one account with mixed signs", document("1", "1", row("22", "-10", "R") + row("22", "30", "r")),
         {"D000000000020,00", "A000000000020,00"}},
        {"an invoice whose total is negative", document("1", "1", row("22", "-10", "R")),
         {"A000000000010,00", "D000000000010,00"}},
        {"a credit note with a positive amount", document("2", "1", row("22", "10", "R")),
         {"D000000000010,00", "A000000000010,00"}},
        {"a body row described as a payment", document("1", "1", row("", "10", "R", "Pagamento")),
         {"D000000000010,00", "A000000000010,00"}},
        {"a row on a customer's account", document("1", "1", row("22", "10", "R") + row("22", "5", "BNCLCU75B02F205X")) +
                                               document("1", "2", row("22", "1", "R"), "BNCLCU75B02F205X"),
         {"D000000000015,00", "A000000000010,00", "A000000000005,00", "D000000000001,00", "A000000000001,00"}},
        {"exact decimals", document("1", "1", row("22", "0,1", "R") + row("22", "0,2", "R")),
         {"D000000000000,30", "A000000000000,30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunOutput out = convert(exportOf(c.input));
        ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
        std::vector<std::string> sides;
        for (const std::string& l : test::crlfLines(out.documents))
            if (l.starts_with("M")) sides.push_back(sideAndAmount(l));
        EXPECT_EQ(sides, c.sides);
        expectWellFormed(job.destination);
    }
}

TEST_F(Domusmedia, ActsOnTheLastLineToo) {
    // The last line closes the row and has no line end: the file ends with nothing open.
    test::RunOutput out = convert("<operazione>\n<tipo>1</tipo>\n<datadocumento>05/03/2024</datadocumento>\n"
                                  "<ndocumento>1</ndocumento>\n<cliente>\n<codice>X1</codice>\n"
                                  "<ragionesociale>X</ragionesociale>\n<codicefiscale>X1</codicefiscale>\n"
                                  "<movimento>\n<descrizione>x</descrizione>\n<iva>22</iva>\n<imponibile>10</imponibile>\n"
                                  "<conto>R</conto>\n</movimento>");
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 1);
}

TEST_F(Domusmedia, ConvertsAGeneratedExport) {
    bench::Rng rng(5);
    ConversionJob generated = bench::generateDomusmedia(dir.str(), 400, rng);
    job.input = generated.input;
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.parties, 400);
    EXPECT_GT(out.result.summary.documents, 600);  // the payments too
    expectWellFormed(job.destination);
    test::expectBalanced(out.documents);
    expectWorkTablesEmpty();
}

TEST_F(Domusmedia, BadInputStopsWithAMessageNamingFileLineAndField) {
    const std::string invoice = document("1", "7", row("22", "10", "R"));
    struct Case {
        const char* name;
        std::string input;
        std::string where;  // line and field
        std::string what;
    };
    const Case cases[] = {
        {"binary file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0", 11) + std::string(300, '\0'), "riga 1",
         "caratteri binari"},
        {"only the heading lines", "<?xml version=\"1.0\"?>\n<esportazione>\n", "riga 2, campo \"<operazione>\"",
         "non contiene documenti"},
        {"empty file", "", "campo \"<operazione>\"", "non contiene documenti"},
        {"truncated inside a row", invoice.substr(0, invoice.find("<conto>")), "riga 13, campo \"</movimento>\"",
         "il file termina dentro la riga <movimento> della riga 10"},
        {"truncated inside a payment", invoice + "<pagamento>\n<data>20/03/2024</data>\n", "riga 18, campo \"</pagamento>\"",
         "dentro il pagamento della riga 17"},
        {"letters in an amount", document("1", "7", row("22", "12a", "R")), "riga 13, campo \"<imponibile>\"", "\"12a\""},
        {"a dot in an amount", document("1", "7", row("", "12.50", "R")), "riga 12, campo \"<importo>\"", "\"12.50\""},
        {"an amount too wide for the work tables", document("1", "7", row("22", "12345678901,25", "R")),
         "riga 13, campo \"<imponibile>\"", "non entra nel campo IMPORTO"},
        {"letters in the number", document("1", "7a", row("22", "1", "R")), "riga 4, campo \"<ndocumento>\"", "\"7a\""},
        {"a number wider than five digits", document("1", "100000", row("22", "1", "R")), "riga 4, campo \"<ndocumento>\"",
         "100000"},
        {"an unknown kind", document("5", "7", row("22", "1", "R")), "riga 2, campo \"<tipo>\"", "\"5\" non è previsto"},
        {"a date that is not one", "<operazione>\n<datadocumento>31/02/2024</datadocumento>\n", "riga 2, campo \"<datadocumento>\"",
         "31/02/2024"},
        {"a fifth VAT code", document("1", "7", row("22", "1", "R") + row("10", "1", "R") + row("4", "1", "R") +
                                                    row("N4", "1", "R") + row("E15", "1", "R")),
         "riga 36, campo \"<iva>\"", "documento n. 7 ha più di quattro codici IVA: il quinto è \"E15\""},
        {"a row without account", document("1", "7", "<movimento>\n<iva>22</iva>\n<imponibile>1</imponibile>\n</movimento>\n"),
         "riga 13, campo \"</movimento>\"", "non ha il conto"},
        {"a row without amount", document("1", "7", "<movimento>\n<conto>R</conto>\n</movimento>\n"),
         "riga 12, campo \"</movimento>\"", "non ha l'importo"},
        {"a document without rows", document("1", "7", "") + invoice, "riga 11, campo \"<movimento>\"",
         "il documento della riga 1 non ha righe"},
        {"a document without customer", "<operazione>\n<tipo>1</tipo>\n<datadocumento>05/03/2024</datadocumento>\n"
                                        "<ndocumento>1</ndocumento>\n<cliente>\n" + row("22", "1", "R"),
         "riga 6, campo \"<movimento>\"", "non ha il cliente"},
        {"a document without number", "<operazione>\n<tipo>1</tipo>\n<datadocumento>05/03/2024</datadocumento>\n<cliente>\n",
         "riga 4, campo \"<cliente>\"", "non ha il numero"},
        {"an account outside a row", invoice + "<conto>R</conto>\n", "riga 17, campo \"<conto>\"", "fuori da una riga"},
        {"a taxable amount without VAT code", document("1", "7", "<movimento>\n<imponibile>1</imponibile>\n"),
         "riga 11, campo \"<imponibile>\"", "<iva> deve precedere"},
        // The VAT code of the row before belongs to another row: the amount would go under it.
        {"a taxable amount without a VAT code of its own",
         document("1", "7", row("22", "10", "R") + "<movimento>\n<descrizione>x</descrizione>\n<imponibile>5</imponibile>\n"
                                                   "<conto>R</conto>\n</movimento>\n"),
         "riga 18, campo \"<imponibile>\"",
         "la riga <movimento> della riga 16 non ha un suo codice IVA: <iva> deve precedere <imponibile> nella stessa riga."},
        {"a value line cut short", invoice.substr(0, invoice.find("</imponibile>")), "riga 13, campo \"<imponibile>\"",
         "la riga finisce dopo il valore \"10\" senza </imponibile> (riga troncata?)."},
        {"a tag cut short", invoice.substr(0, invoice.find("<conto>") + 4), "riga 14",
         "la riga finisce dentro un'etichetta, prima del suo \">\" (riga troncata?)."},
        {"a file that ends before its root element closes", "<esportazione>\n" + invoice,
         "riga 17, campo \"</esportazione>\"",
         "il file termina prima di </esportazione>, che chiude l'elemento aperto alla riga 1 (file troncato?)."},
        {"a payment before any document", payment("10"), "riga 1, campo \"<pagamento>\"", "non segue un documento"},
        {"a payment without date", invoice + "<pagamento>\n<movimento>\n<importo>1</importo>\n<conto>C</conto>\n"
                                             "</movimento>\n</pagamento>\n",
         "riga 22, campo \"</pagamento>\"", "non ha la data"},
        {"a customer code too long", document("1", "7", row("22", "1", "R"), "RSSMRA80A01H501UXYZ"),
         "riga 6, campo \"<codicefiscale>\"", "più lungo di 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunOutput out = convert(c.input);
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        const std::string message = test::firstMessage(out);
        EXPECT_NE(message.find("export.txt\", " + c.where + ":"), std::string::npos) << message;
        EXPECT_NE(message.find(c.what), std::string::npos) << message;
        // Nothing is written before the whole file has been read.
        EXPECT_EQ(out.documents, "");
        EXPECT_EQ(out.parties, "");
        expectWorkTablesEmpty();
    }
}

// The export's lines, and the export again from its lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// A small edit of the valid export: a line added after line `line`, or line `line` taken out or
// replaced.
struct LineEdit {
    enum Kind { Add, Remove, Replace } kind;
    int line;
    std::string text;
};
std::string editedExport(const LineEdit& e) {
    std::vector<std::string> lines = linesOf(test::readFile(kFixture));
    const auto at = lines.begin() + (e.line - 1);
    switch (e.kind) {
    case LineEdit::Add: lines.insert(at + 1, e.text); break;
    case LineEdit::Remove: lines.erase(at); break;
    case LineEdit::Replace: *at = e.text; break;
    }
    return joined(lines);
}

// The export writes each tag of a document's header and customer, of a payment and of a row
// once, and always: a tag given twice where one is expected, or missing, stops naming the line
// and the tag, whatever the other tags say (a second <imponibile> would go into the VAT total
// and replace the row's amount).
TEST_F(Domusmedia, ATagGivenTwiceOrMissingStops) {
    using E = LineEdit;
    struct Case {
        const char* name;
        LineEdit edit;
        std::string where;  // line and field
        std::string what;
    };
    const Case cases[] = {
        {"a second taxable amount in a row", {E::Add, 15, "<imponibile>30,00</imponibile>"}, "riga 16, campo \"<imponibile>\"",
         "l'etichetta <imponibile> compare due volte nella riga <movimento> della riga 12 (la prima alla riga 15): "
         "ne è attesa una sola."},
        {"a second VAT code in a row", {E::Add, 14, "<iva>10</iva>"}, "riga 15, campo \"<iva>\"",
         "<iva> compare due volte nella riga <movimento> della riga 12 (la prima alla riga 14)"},
        {"a second account in a row", {E::Add, 16, "<conto>ALTRO</conto>"}, "riga 17, campo \"<conto>\"",
         "<conto> compare due volte nella riga <movimento> della riga 12"},
        {"a second description in a row", {E::Add, 19, "<descrizione>Dadi</descrizione>"}, "riga 20, campo \"<descrizione>\"",
         "<descrizione> compare due volte nella riga <movimento> della riga 18 (la prima alla riga 19)"},
        {"a second amount in a row", {E::Add, 84, "<importo>36,00</importo>"}, "riga 85, campo \"<importo>\"",
         "<importo> compare due volte nella riga <movimento> della riga 82 (la prima alla riga 84)"},
        {"a second amount in a payment", {E::Add, 40, "<importo>5,00</importo>"}, "riga 41, campo \"<importo>\"",
         "<importo> compare due volte nel <movimento> del pagamento della riga 37 (la prima alla riga 40)"},
        {"a second account in a payment", {E::Add, 41, "<conto>BANCA</conto>"}, "riga 42, campo \"<conto>\"",
         "<conto> compare due volte nel <movimento> del pagamento della riga 37"},
        {"a second date in a payment", {E::Add, 38, "<data>21/03/2024</data>"}, "riga 39, campo \"<data>\"",
         "<data> compare due volte nel pagamento della riga 37 (la prima alla riga 38)"},
        {"a second kind", {E::Add, 4, "<tipo>2</tipo>"}, "riga 5, campo \"<tipo>\"",
         "<tipo> compare due volte nel documento della riga 3 (la prima alla riga 4)"},
        {"a second number", {E::Add, 6, "<ndocumento>13</ndocumento>"}, "riga 7, campo \"<ndocumento>\"",
         "<ndocumento> compare due volte nel documento della riga 3 (la prima alla riga 6)"},
        {"a second document date", {E::Add, 5, "<datadocumento>06/03/2024</datadocumento>"},
         "riga 6, campo \"<datadocumento>\"", "<datadocumento> compare due volte nel documento della riga 3"},
        {"a second customer block", {E::Add, 11, "<cliente>"}, "riga 12, campo \"<cliente>\"",
         "<cliente> compare due volte nel documento della riga 3 (la prima alla riga 7)"},
        {"a second customer code", {E::Add, 8, "<codice>C002</codice>"}, "riga 9, campo \"<codice>\"",
         "<codice> compare due volte nel documento della riga 3 (la prima alla riga 8)"},
        {"a second customer name", {E::Add, 9, "<ragionesociale>ALTRO</ragionesociale>"},
         "riga 10, campo \"<ragionesociale>\"", "<ragionesociale> compare due volte nel documento della riga 3"},
        {"a second tax code", {E::Add, 10, "<codicefiscale>RSSMRA80A01H501U</codicefiscale>"},
         "riga 11, campo \"<codicefiscale>\"", "<codicefiscale> compare due volte nel documento della riga 3"},
        {"a customer code after the first row", {E::Add, 13, "<codice>C002</codice>"}, "riga 14, campo \"<codice>\"",
         "<codice> compare due volte nel documento della riga 3"},
        {"no customer block", {E::Remove, 7, ""}, "riga 11, campo \"<movimento>\"",
         "il documento della riga 3 non ha l'etichetta <cliente>."},
        {"no customer code", {E::Remove, 8, ""}, "riga 11, campo \"<movimento>\"",
         "il cliente del documento della riga 3 non ha l'etichetta <codice>."},
        {"no customer name", {E::Remove, 9, ""}, "riga 11, campo \"<movimento>\"",
         "il cliente del documento della riga 3 non ha l'etichetta <ragionesociale>."},
        {"no tax code", {E::Remove, 10, ""}, "riga 11, campo \"<movimento>\"",
         "il cliente del documento della riga 3 non ha l'etichetta <codicefiscale>."},
        {"a blank tax code after the customer code", {E::Replace, 10, "<codicefiscale></codicefiscale>"},
         "riga 12, campo \"<movimento>\"", "il cliente del documento della riga 3 non ha un codice: <codicefiscale> è vuoto."},
        {"no description in a row", {E::Remove, 19, ""}, "riga 22, campo \"</movimento>\"",
         "la riga <movimento> della riga 18 non ha l'etichetta <descrizione>."},
        {"a VAT code without its taxable amount", {E::Replace, 27, "<importo>20</importo>"}, "riga 29, campo \"</movimento>\"",
         "la riga <movimento> della riga 24 ha <iva> ma non <imponibile>."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunOutput out = convert(editedExport(c.edit));
        EXPECT_FALSE(out.result.completed);
        const std::string message = test::firstMessage(out);
        EXPECT_NE(message.find("export.txt\", " + c.where + ":"), std::string::npos) << message;
        EXPECT_NE(message.find(c.what), std::string::npos) << message;
        EXPECT_TRUE(out.documents.empty() && out.parties.empty());
    }
}

// A tag that is there with nothing in it is a blank value, not a missing one.
TEST_F(Domusmedia, APresentTagWithoutTextIsBlank) {
    test::RunOutput whole = convert(test::readFile(kFixture));
    ASSERT_TRUE(whole.result.completed) << test::firstMessage(whole);
    struct Case {
        const char* name;
        LineEdit edit;
        std::size_t from, to;  // the columns of the customer record, or of an account line when `line`
        int line;              // the account line of the first document that changes, from 0
        std::string blank;
    };
    const Case cases[] = {
        {"a blank customer name", {LineEdit::Replace, 9, "<ragionesociale></ragionesociale>"}, 51, 80, -1,
         std::string(30, ' ')},
        {"a blank row description", {LineEdit::Replace, 25, "<descrizione></descrizione>"}, 63, 112, 6,
         std::string(50, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunOutput out = convert(editedExport(c.edit));
        ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
        if (c.line < 0) {
            EXPECT_EQ(test::column(test::crlfLines(out.parties)[0], c.from, c.to), c.blank);
        } else {
            EXPECT_EQ(test::column(test::documentsOf(out.documents)[0][static_cast<std::size_t>(c.line)], c.from, c.to),
                      c.blank);
        }
    }
    // A tax code given blank before the customer code: the customer keeps its code, without a tax code.
    std::string text = test::readFile(kFixture);
    const std::string taxCode = "<codicefiscale>BNCLCU75B02F205X</codicefiscale>";
    text.replace(text.find(taxCode), taxCode.size(), "<codicefiscale></codicefiscale>");
    test::RunOutput out = convert(text);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(test::column(test::crlfLines(out.parties)[2], 21, 179),
              test::fixedLine(159, {{1, "CB77"}, {31, "BIANCHI LUCA"}, {159, "4"}}));
}

// The export cut inside any line of its last document, with nothing after it (a download that
// stopped): the run stops naming that line, never converting what is left of it.
TEST_F(Domusmedia, AnExportCutInsideALineStopsAtThatLine) {
    const std::string fixture = test::readFile(kFixture);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < fixture.size(); at = end + 1) {
        end = fixture.find('\n', at);
        if (end == std::string::npos) end = fixture.size();
        lines.push_back(fixture.substr(at, end - at));
    }
    const std::size_t lastDocument = fixture.substr(0, fixture.rfind("<operazione>")).size();
    const long firstLine = static_cast<long>(std::count(fixture.begin(), fixture.begin() + lastDocument, '\n')) + 1;
    ASSERT_EQ(lines.back(), "</esportazione>");
    std::string before;
    for (long n = 1; n <= static_cast<long>(lines.size()); ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n - 1)];
        if (n >= firstLine)
            for (std::size_t keep : {std::size_t{1}, line.size() / 2, line.size() - 1}) {
                SCOPED_TRACE("riga " + std::to_string(n) + ": " + line.substr(0, keep));
                test::RunOutput out = convert(before + line.substr(0, keep));
                EXPECT_FALSE(out.result.completed);
                const std::string message = test::firstMessage(out);
                const std::string where = "export.txt\", riga " + std::to_string(n);
                EXPECT_TRUE(message.find(where + ":") != std::string::npos ||
                            message.find(where + ", campo") != std::string::npos)
                    << message;
                EXPECT_NE(message.find("troncat"), std::string::npos) << message;
            }
        before += line + "\n";
    }
    // Whole, without its last line end, it converts.
    EXPECT_TRUE(convert(fixture.substr(0, fixture.size() - 1)).result.completed);
}

TEST(DomusmediaTagValue, TakesTheTextBetweenTheFirstTagPair) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"<importo>100,00</importo>", "100,00"},
        {"    <data>31/01/2016</data>", "31/01/2016"},
        {"<codice> A1 </codice>", " A1 "},
        {"<conto>CASSA", "CASSA"},
        {"senza etichette", "senza etichette"},
        {"<vuoto></vuoto>", ""},
    };
    for (const auto& [line, value] : cases) EXPECT_EQ(domusmedia::tagValue(line), value) << line;
}

}  // namespace
}  // namespace quadrigo
