// Handshake workbooks: one document per row of the first worksheet, with its causale class
// and six VAT blocks from column BH.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "bench/generators.hpp"
#include "sheets/xlsx_writer.hpp"
#include "sources/handshake/handshake.hpp"
#include "tests/support/sheets.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

using sheets::XlsxCell;
using Cells = std::map<std::string, XlsxCell>;  // a row by column name ("A", "BH")

std::uint32_t columnNumber(const std::string& name) {
    std::uint32_t n = 0;
    for (char c : name) n = n * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    return n;
}

// The first column of VAT block k (from 1) and the column `offset` places after it.
std::string blockColumn(int k, int offset = 0) {
    return sheets::columnName(handshake::kFirstBlockColumn + handshake::kBlockColumns * static_cast<std::uint32_t>(k - 1) +
                              static_cast<std::uint32_t>(offset));
}

// VAT block k: taxable amount, VAT amount, account, rate, VAT code.
void putBlock(Cells& row, int k, XlsxCell taxable, XlsxCell vat, const std::string& account, int rate,
              const std::string& code) {
    row[blockColumn(k, 0)] = taxable;
    row[blockColumn(k, 1)] = vat;
    row[blockColumn(k, 2)] = "N";  // columns the converter does not read
    if (!account.empty()) row[blockColumn(k, 4)] = account;
    row[blockColumn(k, 5)] = rate;
    row[blockColumn(k, 6)] = code;
    row[blockColumn(k, 7)] = "IVA " + std::to_string(rate);
}

// A purchase invoice of a supplier with all the party data and one block of 22 %.
Cells purchase() {
    Cells row = {
        {"A", "FT2024/00042"},
        {"B", "ignorato"},
        {"C", "RSSMRA80A01H501U"},
        {"D", "01234567897"},
        {"E", "FERRAMENTA ROSSI MARIO E FIGLI SRL"},
        {"F", "VIA DELLA REPUBBLICA ITALIANA 1"},
        {"G", "REGGIO NELL'EMILIA E DINTORNI"},
        {"H", "RE"},
        {"I", "42121"},
        {"J", "IT"},
        {"K", 99},
        {"P", "03/05/2024"},
        {"Q", 12345},
        {"R", 1220.0},
        {"S", 777},
        {"Z", "001"},
        {"AA", "ignorato"},
    };
    putBlock(row, 1, 1000.0, 220.0, "ACQUISTO MERCI", 22, "22");
    return row;
}

const std::vector<std::string> kHeading = {"Numero", "Tipo", "Codice fiscale", "Partita IVA", "Ragione sociale"};

class Handshake : public test::SourceTest {
protected:
    Handshake() : SourceTest(kHandshake, "handshake.xlsx") {}

    void writeWorkbook(const std::vector<Cells>& rows) {
        std::vector<sheets::XlsxRow> sheet(1);
        for (const std::string& h : kHeading) sheet[0].push_back(h);
        for (const Cells& cells : rows) {
            sheets::XlsxRow row;
            for (const auto& [name, cell] : cells) {
                std::uint32_t c = columnNumber(name);
                if (row.size() < c) row.resize(c);
                row[c - 1] = cell;
            }
            sheet.push_back(row);
        }
        sheets::writeXlsx(job.input, {{"Fatture", sheet}});
    }
    test::RunOutput convertRows(const std::vector<Cells>& rows) {
        writeWorkbook(rows);
        return test::runJob(job);
    }
    // The documents of a run that must complete.
    std::vector<std::vector<std::string>> documents(const std::vector<Cells>& rows) {
        test::RunOutput out = convertRows(rows);
        EXPECT_TRUE(out.result.completed) << test::firstMessage(out);
        test::expectDocumentLayouts(out.documents);
        test::expectPartyLayouts(out.parties);
        return test::documentsOf(out.documents);
    }
};

Cells with(Cells row, const std::string& column, XlsxCell value) {
    row[column] = std::move(value);
    return row;
}
Cells without(Cells row, const std::string& column) {
    row.erase(column);
    return row;
}

// The workbook of the golden files: every class, typed and text cells, codes that lost their
// zeros, several blocks, a skipped row, a document without VAT, negative amounts.
std::vector<Cells> goldenRows() {
    std::vector<Cells> rows;
    rows.push_back(purchase());

    // Sales invoice: causale, VAT number and postal code as numbers, a date cell, three blocks.
    Cells sale = purchase();
    sale["A"] = "FV2024/7";
    sale["D"] = 1234567890LL;
    sale["I"] = 184;
    sale["P"] = XlsxCell::date(2024, 3, 15);
    sale["Z"] = 3;
    sale["R"] = 1837.68;
    putBlock(sale, 1, 1000.0, 220.0, "RICAVI MERCI", 22, "22");
    putBlock(sale, 2, 500.0, 50.0, "RICAVI SERVIZI", 10, "10");
    putBlock(sale, 3, 65.08, 2.6, "RICAVI DIVERSI", 4, "4");
    rows.push_back(sale);

    // Purchase credit note with all six blocks and a name cut inside no character.
    Cells credit = purchase();
    credit["A"] = "NC2024/00100";
    credit["E"] = "SOCIETÀ AGRICOLA PIÙ VERDE ÈCO SRL";
    credit["Z"] = "2";
    credit["R"] = 732.0;
    for (int k = 1; k <= 6; ++k) putBlock(credit, k, 100.0, 22.0, "COSTI " + std::to_string(k), 22, "22");
    rows.push_back(credit);

    // A row with no document number: skipped.
    rows.push_back(without(purchase(), "A"));

    // Sales credit note without VAT; a second block with an account and no taxable amount.
    Cells exempt = purchase();
    exempt["A"] = "NV2024/00003";
    exempt["Z"] = "004";
    exempt["R"] = 500.0;
    putBlock(exempt, 1, 500.0, XlsxCell::empty(), "RICAVI ESENTI", 0, "N4");
    putBlock(exempt, 2, XlsxCell::empty(), XlsxCell::empty(), "TRASPORTI", 0, "");
    rows.push_back(exempt);

    // A private customer: no VAT number, so coded by its tax code.
    Cells privateSale = without(purchase(), "D");
    privateSale["A"] = "FV2024/00008";
    privateSale["Z"] = "003";
    rows.push_back(privateSale);

    // A purchase invoice with negative amounts.
    Cells negative = purchase();
    negative["A"] = "FT2024/00043";
    negative["R"] = -122.0;
    putBlock(negative, 1, -100.0, -22.0, "ACQUISTO MERCI", 22, "22");
    rows.push_back(negative);
    return rows;
}

TEST_F(Handshake, ConvertsAWorkbookByteForByte) {
    test::RunOutput out = convertRows(goldenRows());
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 6);
    EXPECT_EQ(out.result.summary.parties, 6);
    test::expectBalanced(out.documents);
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
    EXPECT_NE(out.result.closingMessage.find("handshake.xlsx\": la riga 5 ha la colonna A vuota e non è stata convertita."),
              std::string::npos)
        << out.result.closingMessage;
}

TEST_F(Handshake, PutsEveryValueInItsColumns) {
    test::RunOutput out = convertRows(goldenRows());
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 6u);
    const std::vector<std::string>& d = docs[0];
    ASSERT_EQ(d.size(), 6u);  // T, I, party line, filler line, counter-entry, VAT
    // Causale, the month-first date turned round, the number over T16 and T17, no description.
    EXPECT_EQ(test::column(d[0], 22, 32), "00120240000");
    EXPECT_EQ(test::field(d[0], T10_causaleLong), test::fixedLine(30, {{1, "001"}}));
    EXPECT_EQ(test::column(d[0], 99, 158), std::string(60, ' '));
    EXPECT_EQ(test::column(d[0], 159, 182), "050320240000000005032024");
    EXPECT_EQ(test::column(d[0], 183, 212), test::fixedLine(30, {{1, "000000000042"}}));
    EXPECT_EQ(test::column(d[0], 243, 250), "000420FF");
    EXPECT_EQ(test::field(d[0], T22_partyCode), test::fixedLine(29, {{1, "01234567897"}}));
    EXPECT_EQ(test::field(d[0], T23_partyName), test::fixedLine(40, {{1, "FERRAMENTA ROSSI MARIO E FIGLI"}}));
    EXPECT_EQ(test::column(d[0], 356, 388), "000000001220,00+000000001220,00+3");
    // The VAT code over the code and description columns.
    EXPECT_EQ(test::column(d[1], 1, 103), "I000000001000,00+" + test::fixedLine(70, {{1, "22"}}) + "000000000220,00+");
    EXPECT_EQ(test::column(d[2], 1, 129), "MF" + std::string(30, ' ') + test::fixedLine(30, {{1, "F01234567897"}}) +
                                              test::fixedLine(50, {{1, "FERRAMENTA ROSSI MARIO E FIGLI"}}) +
                                              "A000000001220,00+");
    EXPECT_EQ(d[3], std::string(3979, ' '));
    EXPECT_EQ(test::column(d[4], 1, 129), "MG" + test::fixedLine(60, {{1, "ACQUISTO MERCI"}}) +
                                              test::fixedLine(50, {{1, "CONTABILE"}}) + "D000000001000,00+");
    EXPECT_EQ(test::column(d[5], 1, 129), "MG" + test::fixedLine(60, {{1, "IVA"}}) +
                                              test::fixedLine(50, {{1, "CONTABILE"}}) + "D000000000220,00+");

    // Causale 3 is "003"; a date cell is the date it shows; zeros of codes given as numbers.
    const std::vector<std::string>& s = docs[1];
    ASSERT_EQ(s.size(), 1u + 3u + 2u + 3u + 1u);
    EXPECT_EQ(test::field(s[0], T3_causale), "003");
    EXPECT_EQ(test::field(s[0], T13_date), "15032024");
    EXPECT_EQ(test::column(s[0], 243, 261), "000070CC01234567890");
    EXPECT_EQ(test::column(s[4], 1, 2), "MC");
    EXPECT_EQ(test::column(s[4], 33, 45), "C01234567890 ");
    EXPECT_EQ(s[4][112], 'D');
    for (std::size_t k = 6; k < s.size(); ++k) EXPECT_EQ(s[k][112], 'A');
    EXPECT_EQ(test::field(s[8], M7_amount), "000000000065,08");  // block 3's taxable amount
    EXPECT_EQ(test::field(s.back(), M7_amount), "000000000272,60");

    // Six blocks: six VAT records, six counter-entries, the VAT line with their sum.
    const std::vector<std::string>& c = docs[2];
    ASSERT_EQ(c.size(), 1u + 6u + 2u + 6u + 1u);
    EXPECT_EQ(test::column(c.back(), 113, 128), "A000000000132,00");
    EXPECT_EQ(test::field(c[7], M5_description), test::fixedLine(50, {{1, "SOCIETÀ AGRICOLA PIÙ VERDE "}}));

    // No VAT: one VAT record for the exempt block, a counter-entry of 0, the VAT line of 0.
    const std::vector<std::string>& e = docs[3];
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(test::column(e[1], 1, 17), "I000000000500,00+");
    EXPECT_EQ(test::column(e[5], 3, 11), "TRASPORTI");
    EXPECT_EQ(test::column(e[5], 113, 129), "D000000000000,00+");
    EXPECT_EQ(test::column(e[6], 1, 5), "MGIVA");
    EXPECT_EQ(test::column(e[6], 113, 129), "D000000000000,00+");

    // No VAT number: the tax code is the party code, with the name in the header and on the
    // party line, and no VAT number.
    const std::vector<std::string>& p = docs[4];
    EXPECT_EQ(test::column(p[0], 248, 355),
              "0CC" + test::fixedLine(105, {{1, "RSSMRA80A01H501U"}, {30, "FERRAMENTA ROSSI MARIO E FIGLI"}}));
    EXPECT_EQ(test::column(p[2], 33, 112),
              test::fixedLine(80, {{1, "CRSSMRA80A01H501U"}, {31, "FERRAMENTA ROSSI MARIO E FIGLI"}}));

    // Negative amounts: the magnitude, "-" in the sign column.
    const std::vector<std::string>& n = docs[5];
    EXPECT_EQ(test::column(n[0], 356, 387), "000000000122,00-000000000122,00-");
    EXPECT_EQ(test::column(n[1], 2, 17), "000000000100,00-");
    EXPECT_EQ(test::column(n[2], 113, 129), "A000000000122,00-");

    // Party records: supplier or customer by class, subject kind "4" without a VAT number.
    std::vector<std::string> parties = test::crlfLines(out.parties);
    ASSERT_EQ(parties.size(), 6u);
    EXPECT_EQ(test::field(parties[0], C2_account), test::fixedLine(30, {{1, "F01234567897"}}));
    EXPECT_EQ(test::field(parties[1], C2_account), test::fixedLine(30, {{1, "C01234567890"}}));
    EXPECT_EQ(test::column(parties[1], 136, 142), "RE00184");
    EXPECT_EQ(test::column(parties[1], 159, 179), test::fixedLine(21, {{1, "01234567890"}, {21, "1"}}));
    EXPECT_EQ(test::field(parties[4], C2_account), test::fixedLine(30, {{1, "CRSSMRA80A01H501U"}}));
    EXPECT_EQ(test::column(parties[4], 143, 179), test::fixedLine(37, {{1, "RSSMRA80A01H501U"}, {37, "4"}}));
}

// A party is known by its VAT number and a private customer, who has none, by its tax code: two
// private customers never share an account. A row with neither names no party: its document
// goes on the generic account of its class and writes no party record.
TEST_F(Handshake, EachPartyHasAnAccountOfItsOwn) {
    Cells anna = with(with(without(purchase(), "D"), "C", "BNCNNA85C41L219K"), "E", "BIANCHI ANNA");
    anna["Z"] = "003";
    Cells luca = with(with(with(anna, "A", "FV2024/00009"), "C", "VRDLCU90A01F205X"), "E", "VERDI LUCA");
    Cells spaced = with(with(anna, "A", "FV2024/00010"), "C", " BNCNNA85C41L219K ");  // Anna again
    Cells company = with(with(luca, "A", "FV2024/00011"), "D", "53230566894");       // its VAT number rules
    Cells numeric = with(with(with(anna, "A", "FV2024/00012"), "C", 1234567897LL), "E", "ASSOCIAZIONE");
    Cells nobody = with(without(anna, "C"), "A", "FV2024/00013");
    Cells supplier = with(without(without(purchase(), "C"), "D"), "A", "FT2024/00044");
    test::RunOutput out = convertRows({anna, luca, spaced, company, numeric, nobody, supplier});
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 7u);
    struct Expected {
        const char* code;     // T22
        const char* name;     // T23
        const char* account;  // M4 of the party line
    };
    const Expected expected[] = {
        {"BNCNNA85C41L219K", "BIANCHI ANNA", "CBNCNNA85C41L219K"},
        {"VRDLCU90A01F205X", "VERDI LUCA", "CVRDLCU90A01F205X"},
        {"BNCNNA85C41L219K", "BIANCHI ANNA", "CBNCNNA85C41L219K"},
        {"53230566894", "VERDI LUCA", "C53230566894"},
        {"01234567897", "ASSOCIAZIONE", "C01234567897"},
        {"", "", "CCLIENTE"},
        {"", "", "FFORNITORE"},
    };
    for (std::size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(test::field(docs[i][0], T22_partyCode), test::fixedLine(29, {{1, expected[i].code}}));
        EXPECT_EQ(test::field(docs[i][0], T23_partyName), test::fixedLine(40, {{1, expected[i].name}}));
        EXPECT_EQ(test::field(docs[i][2], M4_partyAccount), test::fixedLine(30, {{1, expected[i].account}}));
    }
    // A party record for each document that names a party: none is an account alone.
    std::vector<std::string> parties = test::crlfLines(out.parties);
    ASSERT_EQ(parties.size(), 5u);
    for (std::size_t i = 0; i < parties.size(); ++i)
        EXPECT_EQ(test::field(parties[i], C2_account), test::fixedLine(30, {{1, expected[i].account}}));
    EXPECT_EQ(test::column(parties[4], 143, 158), "01234567897     ");  // the tax code with its zero
    test::expectDocumentLayouts(out.documents);
    test::expectPartyLayouts(out.parties);
}

TEST_F(Handshake, CausaleGivesThePartyAndTheSides) {
    struct Case {
        XlsxCell causale;
        const char* code;
        char kind;
        char party;
        char ledger;
    };
    const Case cases[] = {
        {"001", "001", 'F', 'A', 'D'}, {1, "001", 'F', 'A', 'D'}, {"002", "002", 'F', 'D', 'A'},
        {"2", "002", 'F', 'D', 'A'},   {"003", "003", 'C', 'D', 'A'}, {3, "003", 'C', 'D', 'A'},
        {"004", "004", 'C', 'A', 'D'}, {4, "004", 'C', 'A', 'D'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<std::vector<std::string>> docs = documents({with(purchase(), "Z", c.causale)});
        ASSERT_EQ(docs.size(), 1u);
        const std::vector<std::string>& d = docs[0];
        ASSERT_EQ(d.size(), 6u);
        EXPECT_EQ(test::field(d[0], T3_causale), c.code);
        EXPECT_EQ(test::column(d[0], 248, 250), std::string("0") + c.kind + c.kind);
        EXPECT_EQ(d[2][1], c.kind);
        EXPECT_EQ(test::column(d[2], 33, 34), std::string(1, c.kind) + "0");
        EXPECT_EQ(d[2][112], c.party);
        EXPECT_EQ(d[4][112], c.ledger);
        EXPECT_EQ(d[5][112], c.ledger);
    }
}

TEST_F(Handshake, ReadsEachRowOnItsOwn) {
    Cells full = purchase();
    full["R"] = 732.0;
    for (int k = 1; k <= 6; ++k) putBlock(full, k, 100.0, 22.0, "COSTI " + std::to_string(k), 22, "22");
    Cells next = with(purchase(), "A", "FT2024/00043");
    next["R"] = 0.0;  // a total of 0 is written as an empty text: 0
    next = without(next, blockColumn(1, 0));
    next = without(next, blockColumn(1, 1));
    std::vector<std::vector<std::string>> docs = documents({full, next});
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].size(), 16u);
    ASSERT_EQ(docs[1].size(), 5u);  // T, party line, filler, counter-entry of 0, VAT line of 0
    EXPECT_EQ(test::field(docs[1][0], T25_total), "000000000000,00");
    EXPECT_EQ(test::field(docs[1][3], M7_amount), "000000000000,00");
    EXPECT_EQ(test::field(docs[1][4], M7_amount), "000000000000,00");
}

TEST_F(Handshake, DatesAreMonthFirstTextsOrDateCells) {
    struct Case {
        XlsxCell date;
        const char* ddmmyyyy;
    };
    const Case cases[] = {
        {"03/05/2024", "05032024"},
        {"12/31/2024", "31122024"},
        {"2/29/2024", "29022024"},
        {"03/05/2024 10:30:00", "05032024"},
        {XlsxCell::date(2024, 5, 3), "03052024"},
        {XlsxCell::date(2024, 12, 31, 9, 15), "31122024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ddmmyyyy);
        std::vector<std::vector<std::string>> docs = documents({with(purchase(), "P", c.date)});
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(test::field(docs[0][0], T13_date), c.ddmmyyyy);
    }
}

TEST_F(Handshake, BadRowsStopWithAMessageNamingFileRowAndField) {
    struct Case {
        const char* what;
        Cells row;
        std::vector<std::string> expected;  // parts of the message
        bool namesWorkbook = true;          // a value past its field names the document instead
    };
    const Case cases[] = {
        {"causale", with(purchase(), "Z", "005"), {"riga 3, campo \"causale (cella Z3)\"", "\"005\" non è prevista"}},
        {"causale as a number", with(purchase(), "Z", 5), {"campo \"causale (cella Z3)\"", "\"5\""}},
        {"empty causale", without(purchase(), "Z"), {"campo \"causale (cella Z3)\"", "\"\" non è prevista"}},
        {"causale with blanks", with(purchase(), "Z", " 001"), {"campo \"causale (cella Z3)\""}},
        {"empty total", without(purchase(), "R"), {"campo \"totale documento (cella R3)\"", "il totale è vuoto"}},
        {"letters in the total", with(purchase(), "R", "12a"),
         {"campo \"totale documento (cella R3)\"", "il valore \"12a\" non è un numero valido"}},
        {"total with a point", with(purchase(), "R", "1.220,00"), {"campo \"totale documento (cella R3)\""}},
        {"taxable amount", with(purchase(), blockColumn(1, 0), "mille"),
         {"campo \"imponibile 1 (cella BH3)\"", "\"mille\""}},
        {"VAT amount of block 6", with(purchase(), blockColumn(6, 1), "x"), {"campo \"imposta 6 (cella EF3)\""}},
        {"number with letters", with(purchase(), "A", "FT2024/0004a"),
         {"campo \"numero documento (cella A3)\"", "\"FT2024/0004a\" non ha un numero dopo i primi 7 caratteri"}},
        {"number is only the prefix", with(purchase(), "A", "FT2024/"), {"campo \"numero documento (cella A3)\""}},
        {"short number", with(purchase(), "A", "42"), {"\"42\" non ha un numero dopo i primi 7 caratteri"}},
        {"number above 99999", with(purchase(), "A", "FT2024/100000"), {"il numero 100000", "non è tra 0 e 99999"}},
        {"number not whole", with(purchase(), "A", "FT2024/12,5"), {"il numero 12,5", "non è intero"}},
        {"negative number", with(purchase(), "A", "FT2024/-3"), {"il numero -3", "non è tra 0 e 99999"}},
        {"date of another shape", with(purchase(), "P", "2024-03-05"),
         {"campo \"data documento (cella P3)\"", "\"2024-03-05\" non è una data nel formato mm/gg/aaaa"}},
        {"day-first date", with(purchase(), "P", "31/12/2024"), {"campo \"data documento (cella P3)\""}},
        {"no such day", with(purchase(), "P", "02/30/2024"),
         {"riga 3, campo \"data documento (cella P3)\": la data \"02/30/2024\" non è una data nel formato mm/gg/aaaa."}},
        {"29 February of a common year", with(purchase(), "P", "2/29/2023"), {"campo \"data documento (cella P3)\""}},
        {"two-digit year", with(purchase(), "P", "03/05/24"), {"campo \"data documento (cella P3)\""}},
        {"date as a plain number", with(purchase(), "P", 45366), {"\"45366\" non è una data"}},
        {"empty date", without(purchase(), "P"), {"campo \"data documento (cella P3)\""}},
        {"total past the field", with(purchase(), "R", 1e12), {"non entra nel campo T25", "Documento: 05/03/2024  42"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RunOutput out = convertRows({purchase(), c.row});
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        std::string message = test::firstMessage(out);
        if (c.namesWorkbook) {
            EXPECT_NE(message.find("handshake.xlsx\", riga 3"), std::string::npos) << message;
        }
        for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
        // The document before the bad row is written whole, nothing of the bad one.
        test::expectDocumentLayouts(out.keptDocuments);
        test::expectPartyLayouts(out.keptParties);
        EXPECT_EQ(test::documentsOf(out.keptDocuments).size(), 1u);
        EXPECT_EQ(test::crlfLines(out.keptParties).size(), 1u);
    }
}

TEST_F(Handshake, BadWorkbooksStopWithAMessage) {
    using sheets::test::Book;
    const std::string heading = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Numero</t></is></c></row>";
    struct Case {
        const char* what;
        std::function<void()> write;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"error cell",
         [&] {
             sheets::test::writeBook(dir, {.sheets = {heading + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>FT2024/"
                                                                "00001</t></is></c><c r=\"R2\" t=\"e\"><v>#DIV/0!</v>"
                                                                "</c></row>"}},
                                     "handshake.xlsx");
         },
         {"handshake.xlsx\", foglio \"Foglio1\", cella R2", "#DIV/0!"}},
        {"error cell past column ES",
         [&] {
             sheets::test::writeBook(dir, {.sheets = {heading + "<row r=\"2\"><c r=\"ZZ2\" t=\"e\"><v>#N/A</v></c></row>"}},
                                     "handshake.xlsx");
         },
         {"cella ZZ2", "#N/A"}},
        {"no worksheet",
         [&] { sheets::test::writeBook(dir, {.sheets = {}}, "handshake.xlsx"); }, {"handshake.xlsx"}},
        {"binary file", [&] { test::writeFile(job.input, std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10)); },
         {"handshake.xlsx"}},
        {"empty file", [&] { test::writeFile(job.input, ""); }, {"handshake.xlsx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        test::RunOutput out = test::runJob(job);
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        for (const std::string& part : c.expected)
            EXPECT_NE(test::firstMessage(out).find(part), std::string::npos) << test::firstMessage(out);
        EXPECT_TRUE(out.documents.empty());
        EXPECT_TRUE(out.parties.empty());
    }

    job.input = dir.file("manca.xlsx");
    test::RunOutput out = test::runJob(job);
    ASSERT_EQ(out.host.messages.size(), 1u);
    EXPECT_EQ(test::firstMessage(out), "File da importare non trovato in percorso " + job.input);
}

TEST_F(Handshake, OnlyAHeadingIsNoSuccess) {
    test::RunOutput out = convertRows({});
    EXPECT_FALSE(out.result.completed);
    EXPECT_EQ(test::firstMessage(out), "Nessun documento trovato in " + job.input + ".");
    EXPECT_EQ(out.result.summary.documents, 0);
    EXPECT_TRUE(out.documents.empty());
    EXPECT_TRUE(out.parties.empty());
}

TEST_F(Handshake, ConvertsGeneratedWorkbooks) {
    bench::Rng rng(11);
    ConversionJob generated = bench::generateHandshake(dir.str(), 400, rng);
    job.input = generated.input;
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 400);
    EXPECT_EQ(out.result.summary.parties, 400);
    test::expectDocumentLayouts(out.documents);
    test::expectPartyLayouts(out.parties);
    test::expectBalanced(out.documents);
}

}  // namespace
}  // namespace quadrigo
