// COMEXI workbooks: purchases on the first worksheet, sales on the second, one VAT line per row.
#include <gtest/gtest.h>

#include "bench/generators.hpp"
#include "sheets/xlsx_writer.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

using sheets::XlsxCell;
using sheets::XlsxRow;

// The purchase heading has 18 columns, A to R, so "Imponibile", "Imposta" and "Aliquota" fall in
// P, Q and R. The error messages below name these letters, such as "cella Q3 del foglio 1".
const XlsxRow kPurchaseHeading = {"Numero", "Prot.", "Data doc.", "Reg.", "Data reg.", "Caus.", "Codice", "Fornitore",
                                  "P.IVA", "CAP", "Indirizzo", "Citta", "Naz.", "Cod.IVA", "Descr.IVA", "Imponibile",
                                  "Imposta", "Aliquota"};
// The sales heading has 15 columns, A to O, so the taxable amount, the VAT and the rate fall in M,
// N and O. A worksheet that stops at L lacks the amount columns.
const XlsxRow kSalesHeading = {"Rif.", "Data", "Caus.", "Codice", "Cliente", "P.IVA", "CAP", "Indirizzo",
                               "Citta", "Naz.", "Cod.IVA", "Descr.IVA", "Imponibile", "Imposta", "Aliquota"};

// Every date in these tests is in 2024 and in March unless a month is given. For example, day(15)
// is 15/03/2024, which the header shows as "15032024".
XlsxCell day(int d, int m = 3) { return XlsxCell::date(2024, m, d); }

// A purchase row: number, dates, supplier, one VAT line.
XlsxRow purchase(XlsxCell number, XlsxCell code, XlsxCell vatCode, XlsxCell taxable, XlsxCell vat, XlsxCell rate = 22) {
    // The cells follow kPurchaseHeading in order. Protocol 1, document date 15 March, registration
    // date 18 March and causale "FA" are fixed, and the VAT description is "IVA " followed by the
    // code's text.
    return {number, 1, day(15), "ACQ", day(18), "FA", code, "FORNITORE BETA SRL", "09876543217", "20121",
            "VIA MAZZINI 4", "MILANO", "IT", vatCode, "IVA " + vatCode.text, taxable, vat, rate};
}

// A sales row: reference, customer, one VAT line.
XlsxRow sale(XlsxCell reference, XlsxCell code, XlsxCell vatCode, XlsxCell taxable, XlsxCell vat, XlsxCell rate = 22) {
    // The cells follow kSalesHeading in order, dated 20 March, with one fixed customer. Its VAT
    // number "01234567897" is what a row without a code falls back on.
    return {reference, day(20), "FV", code, "CLIENTE ROSSI SPA", "01234567897", "00184", "VIA ROMA 1", "ROMA",
            "IT", vatCode, "IVA " + vatCode.text, taxable, vat, rate};
}

// The totals row has four empty cells and "TOTALE" in the fifth column. That is the customer
// column of the sales sheet and the registration-date column of the purchase sheet.
const XlsxRow kTotals = {XlsxCell::empty(), XlsxCell::empty(), XlsxCell::empty(), XlsxCell::empty(), "TOTALE"};

// Each test runs the COMEXI source on an input file named comexi.xlsx.
class Comexi : public test::SourceTest {
protected:
    Comexi() : SourceTest(kComexi, "comexi.xlsx") {}

    // The workbook of these rows, each worksheet with its heading; the rows given end with
    // the row of totals, which is never read.
    test::RunOutput convert(std::vector<XlsxRow> purchases, std::vector<XlsxRow> sales) {
        // The heading becomes row 1, so the first data row is row 2. Every "riga N" and cell
        // letter-number in the messages counts from there.
        purchases.insert(purchases.begin(), kPurchaseHeading);
        sales.insert(sales.begin(), kSalesHeading);
        // Purchases go to the first worksheet and sales to the second, which matches "foglio 1,
        // acquisti" and "foglio 2, vendite" in the messages.
        sheets::writeXlsx(job.input, {{"Acquisti", purchases}, {"Vendite", sales}});
        return test::runJob(job);
    }
};

// The hand-made workbook of the golden conversion.
std::vector<XlsxRow> goldenPurchases() {
    // With the heading, these 11 rows fill rows 2 to 12. Row 12 (P0099) is taken as the totals
    // row, so four purchase invoices remain: P0042, P0043, P0044 and P45.
    return {
        // Two VAT lines, the second row without a number; the VAT number and postal code typed
        // as numbers; a name cut at 30 bytes before the "À" that would not fit whole.
        {"P0042", 1, day(15), "ACQ", day(18), "FA", "F001", "FORNITORE ALFA INGROSSO SRLS À", 1234567890LL, 184,
         "VIA ROMA 1", "ROMA", "IT", "22", "IVA 22%", 100, 22, 22},
        purchase(XlsxCell::empty(), "F001", "10", 50, 11, 10),
        // No VAT: the VAT cell empty, no VAT line.
        purchase("P0043", "F002", "N4", 80, XlsxCell::empty(), XlsxCell::empty()),
        // Number 0: left out.
        purchase("P0", "F003", "22", 10, 2.2),
        // Five VAT lines, all carried.
        purchase("P0044", "F002", "22", 10, 2.2),
        purchase("P0044", "F002", "10", 20, 2),
        purchase(XlsxCell::empty(), "F002", "04", 30, 1.2),
        purchase("P0044", "F002", "N4", 40, 0),
        purchase("P0044", "F002", "05", 50, 2.5, 5),
        // No supplier code: known by its VAT number.
        purchase("P45", XlsxCell::empty(), "22", -100, -22),
        // The last row is never read, even with a number.
        purchase("P0099", "F009", "22", 999, 219.78),
    };
}

// There are four sales invoices, FT. 15 to FT. 18, and then kTotals as row 8.
std::vector<XlsxRow> goldenSales() {
    return {
        // Three rows of one invoice: its three VAT lines.
        sale("FT. 15", "C001", "22", 1000, 220),
        sale("FT. 15", "C001", "10", 100, 10, 10),
        sale("FT. 15", "C001", "04", 50, 2, 4),
        // All amounts 0: the zero invoice.
        sale("FT. 16", "C002", "22", 0, 0),
        // No customer code (known by its VAT number); a credit given as negative amounts.
        sale("FT. 17", XlsxCell::empty(), "22", -100, -22),
        // Amounts with more decimals than cents, each rounded to the cent; a date with a time; a
        // line break inside a cell, which stays in its row as a space.
        {"FT. 18", XlsxCell::date(2024, 3, 21, 10, 30), "FV", "C003", "CLIENTE VERDI", "1234567890", 184, "VIA PO 2\r\nSCALA B",
         "TORINO", "IT", "22", "IVA 22%", 33.335, 7.3337, 22},
        kTotals,
    };
}

TEST_F(Comexi, ConvertsAWorkbookByteForByte) {
    // The sales sheet here ends with kTotals, unlike the purchase sheet.
    test::RunOutput out = convert(goldenPurchases(), goldenSales());
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    // There are four purchase invoices, with P0 dropped and P0099 taken as totals, plus the four
    // sales invoices.
    EXPECT_EQ(out.result.summary.documents, 4 + 4);
    // Each invoice gets its own party record, so supplier F002 is counted once for P0043 and once
    // for P0044.
    EXPECT_EQ(out.result.summary.parties, 4 + 4);
    test::expectBalanced(out.documents);
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
    // What the closing message tells of rows not converted.
    EXPECT_NE(out.result.closingMessage.find("Foglio acquisti: l'ultima riga (riga 12) è la riga dei totali"),
              std::string::npos)
        << out.result.closingMessage;
    // Only the single P0 row is reported here as an invoice numbered 0.
    EXPECT_NE(out.result.closingMessage.find("1 riga con numero fattura 0 non è stata convertita"), std::string::npos);
    // The sales sheet's last row is kTotals itself, so nothing is said about it.
    EXPECT_EQ(out.result.closingMessage.find("Foglio vendite: l'ultima"), std::string::npos);
}

TEST_F(Comexi, SalesInvoicesCarryEveryVatLine) {
    test::RunOutput out = convert(goldenPurchases(), goldenSales());
    // Sales documents come first, so docs[0] to docs[3] are FT. 15 to FT. 18 and the purchases
    // follow.
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 8u);
    const std::vector<std::string>& ft15 = docs[0];
    EXPECT_EQ(test::field(ft15[0], T3_causale), "001");
    EXPECT_EQ(test::column(ft15[0], 99, 113), "FATTURA VENDITA");
    // This is the document date, then eight zeros, then the registration date. A sales row has a
    // single date (column B), so both dates are 20/03/2024.
    EXPECT_EQ(test::column(ft15[0], 159, 182), "200320240000000020032024");
    // The digits of "FT. 15" are zero-padded to 10.
    EXPECT_EQ(test::field(ft15[0], T16_protocol), "0000000015");
    EXPECT_EQ(test::column(ft15[0], 248, 256), "0CC" + std::string("C001  "));
    // The total is 1000 + 220 + 100 + 10 + 50 + 2 = 1382,00, and it is given twice with its sign.
    EXPECT_EQ(test::column(ft15[0], 356, 388), "000000001382,00+000000001382,00+3");
    // The lines are the header, one VAT record per row (3), the party line with its filler, and
    // the goods and VAT ledger lines.
    ASSERT_EQ(ft15.size(), 1u + 3u + 2u + 2u);
    // The first VAT record is the first row of FT. 15: taxable 1000,00, positive, code 22.
    EXPECT_EQ(test::column(ft15[1], 1, 20), "I000000001000,00+22 ");
    EXPECT_EQ(test::column(ft15[3], 1, 20), "I000000000050,00+04 ");
    // The customer is debited the whole total.
    EXPECT_EQ(test::column(ft15[4], 1, 2) + test::column(ft15[4], 113, 128), "MCD000000001382,00");
    // The goods line credits the taxable amounts: 1000 + 100 + 50 = 1150,00.
    EXPECT_EQ(test::column(ft15[6], 1, 7) + test::column(ft15[6], 113, 128), "MGMERCIA000000001150,00");
    // The VAT line credits the VAT: 220 + 10 + 2 = 232,00.
    EXPECT_EQ(test::column(ft15[7], 1, 5) + test::column(ft15[7], 113, 128), "MGIVAA000000000232,00");
    // No code: the customer is known by its VAT number, never lumped on the generic customer.
    EXPECT_EQ(test::column(docs[2][0], 251, 355),
              test::fixedLine(105, {{1, "01234567897"}, {30, "CLIENTE ROSSI SPA"}, {70, "01234567897"}}));
    // FT. 17's credit of -100 and -22 gives a total of 122,00 with "-" signs instead of "+".
    EXPECT_EQ(test::column(docs[2][0], 356, 388), "000000000122,00-000000000122,00-3");
    // The party line's account is "C" followed by the VAT number, the same account its party
    // record carries.
    EXPECT_EQ(test::field(docs[2][2], M4_partyAccount), test::fixedLine(30, {{1, "C01234567897"}}));
    // Each amount to the cent, the total their sum: 33,34 + 7,33.
    EXPECT_EQ(test::field(docs[3][0], T13_date), "21032024");
    // 33,335 becomes 33,34 and 7,3337 becomes 7,33, and the total adds the rounded amounts: 40,67.
    EXPECT_EQ(test::column(docs[3][0], 356, 371), "000000000040,67+");
}

TEST_F(Comexi, AZeroSalesInvoiceCarriesLinesThatCancelOut) {
    // The purchase sheet holds only its totals row. The single sale has taxable 0 and an empty VAT
    // cell.
    test::RunOutput out = convert({kTotals}, {sale("FT. 16", "C002", "22", 0, XlsxCell::empty()), kTotals});
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::string> l = test::crlfLines(out.documents);
    // The seven lines are the header, two VAT records, and two party lines, each followed by its
    // filler.
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(test::column(l[0], 356, 388), "000000000000,00+000000000000,00+3");
    // The zero invoice carries VAT records of 1,00 "+" and 1,00 "-" that sum to the 0 total.
    EXPECT_EQ(test::column(l[1], 1, 103), "I000000000001,00+" + test::fixedLine(70, {{1, "22"}, {31, "IVA 22"}}) +
                                              "000000000001,00+");
    EXPECT_EQ(test::column(l[2], 1, 103), "I000000000001,00-" + test::fixedLine(70, {{1, "22"}, {31, "IVA 22"}}) +
                                              "000000000001,00-");
    for (std::size_t k : {3u, 5u}) {
        EXPECT_EQ(test::column(l[k], 1, 62), "MC" + std::string(30, ' ') + test::fixedLine(30, {{1, "CC002"}}));
        EXPECT_EQ(test::column(l[k], 113, 128), "D000000000001,00");
        EXPECT_EQ(l[k + 1], std::string(3979, ' '));
    }
    // Index 128 is column 129, the sign after the amount in columns 113 to 128. The two debits of
    // 1,00 cancel out.
    EXPECT_EQ(l[3][128], '+');
    EXPECT_EQ(l[5][128], '-');
}

TEST_F(Comexi, PurchaseInvoicesCreditTheSupplier) {
    // The sales sheet holds only kTotals, so every document is a purchase.
    test::RunOutput out = convert(goldenPurchases(), {kTotals});
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    ASSERT_EQ(docs.size(), 4u);
    // P0042: two VAT lines of 100 and 50 with VAT 22 and 11.
    const std::vector<std::string>& p42 = docs[0];
    EXPECT_EQ(test::field(p42[0], T3_causale), "003");
    EXPECT_EQ(test::column(p42[0], 99, 114), "FATTURA ACQUISTO");
    // Column C (document date, 15 March) comes first, then column E (registration date, 18 March).
    EXPECT_EQ(test::column(p42[0], 159, 182), "150320240000000018032024");  // column C, then column E
    EXPECT_EQ(test::field(p42[0], T16_protocol), "0000000042");
    EXPECT_EQ(test::column(p42[0], 248, 254), "0FFF001");
    // The name is cut to 28 characters: the "À" takes two bytes and would have passed 30. The VAT
    // number typed as the number 1234567890 gets its leading zero back, becoming 01234567890.
    EXPECT_EQ(test::column(p42[0], 280, 330), test::fixedLine(40, {{1, "FORNITORE ALFA INGROSSO SRLS"}}) + "01234567890");
    // There are 2 VAT records, one per row, including the row without a number.
    ASSERT_EQ(p42.size(), 1u + 2u + 2u + 2u);
    // The supplier is credited ("A") with 100 + 22 + 50 + 11 = 183,00.
    EXPECT_EQ(test::column(p42[3], 1, 2) + test::column(p42[3], 33, 40) + test::column(p42[3], 113, 129),
              "MFFF001   A000000000183,00+");
    // Goods are debited with 100 + 50 = 150,00.
    EXPECT_EQ(test::column(p42[5], 1, 7) + test::column(p42[5], 113, 129), "MGMERCID000000000150,00+");
    // VAT is debited with 22 + 11 = 33,00.
    EXPECT_EQ(test::column(p42[6], 1, 5) + test::column(p42[6], 113, 129), "MGIVAD000000000033,00+");
    // P0043 has no VAT: no VAT line.
    ASSERT_EQ(docs[1].size(), 1u + 1u + 2u + 1u);
    EXPECT_EQ(test::column(docs[1].back(), 1, 7), "MGMERCI");
    // P0044: five VAT lines.
    EXPECT_EQ(docs[2].size(), 1u + 5u + 2u + 2u);
    // P45: no supplier code, known by its VAT number.
    EXPECT_EQ(test::field(docs[3][0], T22_partyCode), test::fixedLine(29, {{1, "09876543217"}}));
    // The supplier account is "F" followed by the VAT number "09876543217" of the purchase() rows.
    EXPECT_EQ(test::field(docs[3][2], M4_partyAccount), test::fixedLine(30, {{1, "F09876543217"}}));
    // The suppliers' records: leading zeros back, the name cut before a character that does not fit.
    std::vector<std::string> c = test::crlfLines(out.parties);
    ASSERT_EQ(c.size(), 4u);
    // The postal code typed as the number 184 comes back as "00184", in columns 138 to 142.
    EXPECT_EQ(test::column(c[0], 21, 142), test::fixedLine(122, {{1, "FF001"}, {31, "FORNITORE ALFA INGROSSO SRLS"},
                                                                 {61, "VIA ROMA 1"}, {91, "ROMA"}, {118, "00184"}}));
    // The VAT number takes columns 159 to 169. Column 179 holds "1" for this supplier.
    EXPECT_EQ(test::column(c[0], 159, 179), "01234567890         1");
}

TEST_F(Comexi, PartiesAreWrittenCustomersFirstOnePerInvoice) {
    test::RunOutput out = convert(goldenPurchases(), goldenSales());
    std::vector<std::string> c = test::crlfLines(out.parties);
    ASSERT_EQ(c.size(), 8u);
    std::string accounts;
    for (const std::string& line : c) accounts += test::column(line, 21, 32) + "|";
    // The order is customers in invoice order, then suppliers in invoice order. FF002 appears
    // twice because P0043 and P0044 each get their own record.
    EXPECT_EQ(accounts, "CC001       |CC002       |C01234567897|CC003       |FF001       |FF002       |FF002       |F09876543217|");
    // CC003 is FT. 18, whose postal code was typed as the number 184.
    EXPECT_EQ(test::field(c[3], C7_postcode), "00184");
    // FT. 18's VAT number, given as the 10-character text "1234567890", is also padded back to 11
    // digits.
    EXPECT_EQ(test::column(c[3], 159, 169), "01234567890");
}

// A row with neither code nor VAT number names no party: the generic account, and no record
// that would be the account of every such party.
TEST_F(Comexi, ARowWithNeitherCodeNorVatNumberNamesNoParty) {
    XlsxRow customer = sale("FT. 20", XlsxCell::empty(), "22", 100, 22);
    XlsxRow supplier = purchase("P50", XlsxCell::empty(), "22", 100, 22);
    // Index 5 is the sales P.IVA column F and index 8 the purchase P.IVA column I. Together with
    // the empty codes, these leave each row with no party key.
    customer[5] = XlsxCell::empty();
    supplier[8] = XlsxCell::empty();
    test::RunOutput out = convert({supplier, kTotals}, {customer, kTotals});
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::vector<std::string>> docs = test::documentsOf(out.documents);
    // The sales document comes first, then the purchase.
    ASSERT_EQ(docs.size(), 2u);
    // The account of a customer without a key is the generic account "CLIENTE" with the "C"
    // prefix.
    EXPECT_EQ(test::field(docs[0][2], M4_partyAccount), test::fixedLine(30, {{1, "CCLIENTE"}}));
    EXPECT_EQ(test::field(docs[1][2], M4_partyAccount), test::fixedLine(30, {{1, "FFORNITORE"}}));
    // No party record is written for either generic account.
    EXPECT_EQ(out.parties, "");
}

TEST_F(Comexi, ReadingStopsAtTheFirstRowWithoutNumberAndSaysWhatWasLeft) {
    // Purchases: P1 at row 2, then a row at row 3 with no number and only "NOTA" in column H, then
    // P2 and P3 and the totals. Sales: FT. 1, then a row at row 3 with no reference but with
    // amounts, then FT. 2 and the totals.
    test::RunOutput out = convert({purchase("P1", "F1", "22", 10, 2.2), {XlsxCell::empty(), XlsxCell::empty(), XlsxCell::empty(), "", "", "", "", "NOTA"}, purchase("P2", "F1", "22", 10, 2.2),
                                   purchase("P3", "F1", "22", 10, 2.2), kTotals},
                                  {sale("FT. 1", "C1", "22", 10, 2.2), sale(XlsxCell::empty(), "C1", "22", 1, 1),
                                   sale("FT. 2", "C1", "22", 10, 2.2), kTotals});
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    // Only P1 and FT. 1 are converted, one invoice per sheet.
    EXPECT_EQ(out.result.summary.documents, 2);
    const std::string& m = out.result.closingMessage;
    EXPECT_NE(m.find("Foglio vendite: la lettura si è fermata alla riga 3, senza numero di fattura; 2 righe con valori"),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("Foglio acquisti: la lettura si è fermata alla riga 3, senza numero di fattura; 3 righe"),
              std::string::npos)
        << m;
}

TEST_F(Comexi, WorksheetsWithOnlyTheirHeadingAreNoSuccess) {
    // Each worksheet gets only its heading, with no totals row either.
    test::RunOutput out = convert({}, {});
    EXPECT_FALSE(out.result.completed);
    // With no document on either sheet, the run does not complete and reports the input path.
    EXPECT_EQ(test::firstMessage(out), "Nessun documento trovato in " + job.input + ".");
    EXPECT_EQ(out.result.summary.documents, 0);
    EXPECT_EQ(out.documents, "");
    EXPECT_EQ(out.parties, "");
}

TEST_F(Comexi, ConvertsGeneratedWorkbooks) {
    // Seed 11 fixes the generated workbook, so the run is repeatable.
    bench::Rng rng(11);
    job.input = bench::generateComexi(dir.str(), 300, rng).input;
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    // There is one party record per invoice, as in the golden conversion.
    EXPECT_EQ(out.result.summary.documents, 300);
    EXPECT_EQ(out.result.summary.parties, 300);
    test::expectDocumentLayouts(out.documents);
    test::expectPartyLayouts(out.parties);
    test::expectBalanced(out.documents);
}

TEST_F(Comexi, BadInputStopsWithAMessageNamingFileRowAndField) {
    struct Case {
        const char* what;
        std::vector<XlsxRow> purchases;
        std::vector<XlsxRow> sales;
        // Each listed piece must appear in the single message the run reports.
        std::vector<std::string> expected;  // parts of the message
    };
    const XlsxRow okSale = sale("FT. 1", "C1", "22", 100, 22);
    const XlsxRow okPurchase = purchase("P1", "F1", "22", 100, 22);
    // The "sales amount" case: "12a" in M3, on the second row.
    const Case cases[] = {
        {"sales amount", {kTotals}, {okSale, sale("FT. 2", "C1", "22", "12a", 22), kTotals},
         {"comexi.xlsx\", riga 3, campo \"imponibile (cella M3 del foglio 2, vendite)\"", "\"12a\""}},
        {"further sales amount", {kTotals}, {okSale, sale("FT. 1", "C1", "10", 10, "1,0,0"), kTotals},
         {"campo \"imposta (cella N3 del foglio 2, vendite)\"", "\"1,0,0\""}},
        {"sales rate", {kTotals}, {sale("FT. 1", "C1", "22", 100, 22, "22%"), kTotals},
         {"campo \"aliquota (cella O2 del foglio 2, vendite)\"", "\"22%\""}},
        {"sales number", {kTotals}, {okSale, sale("FT. X2", "C1", "22", 1, 1), kTotals},
         {"riga 3, campo \"numero fattura (cella A3 del foglio 2, vendite)\"", "\"FT. X2\""}},
        {"short sales reference", {kTotals}, {sale("FT1", "C1", "22", 1, 1), kTotals}, {"cella A2", "\"FT1\""}},
        {"purchase amount", {okPurchase, purchase("P2", "F1", "22", 10, "due"), kTotals}, {kTotals},
         {"riga 3, campo \"imposta (cella Q3 del foglio 1, acquisti)\"", "\"due\""}},
        {"purchase number", {purchase("PX1", "F1", "22", 10, 1), kTotals}, {kTotals},
         {"campo \"numero fattura (cella A2 del foglio 1, acquisti)\"", "\"PX1\""}},
        {"first purchase without number", {purchase(XlsxCell::empty(), "F1", "22", 10, 1), kTotals}, {kTotals},
         {"cella A2 del foglio 1", "manca il numero della fattura"}},
        {"date", {kTotals}, {{"FT. 1", "31/02/2024", "FV", "C1", "X", "", "", "", "", "", "22", "", 1, 1, 22}, kTotals},
         {"comexi.xlsx\", riga 2, campo \"data documento (cella B2 del foglio 2, vendite)\": la data \"31/02/2024\" non è "
          "una data nel formato gg/mm/aaaa."}},
        {"date serial", {{"P1", 1, 45366, "", day(1), "", "F1", "X", "", "", "", "", "", "22", "", 1, 1, 22}, kTotals},
         {kTotals}, {"cella C2 del foglio 1", "\"45366\""}},
        {"second date", {{"P1", 1, day(1), "", "", "", "F1", "X", "", "", "", "", "", "22", "", 1, 1, 22}, kTotals},
         {kTotals}, {"campo \"seconda data (cella E2 del foglio 1, acquisti)\""}},
        {"eight VAT lines",
         {okPurchase, okPurchase, okPurchase, okPurchase, okPurchase, okPurchase, okPurchase, okPurchase, kTotals},
         {kTotals},
         {"cella N9 del foglio 1", "più di 7 righe IVA"}},
        {"number too wide", {kTotals}, {sale("FT. 100000", "C1", "22", 1, 1), kTotals}, {"FATTURA VENDITA"}},
        {"amount past the format", {kTotals}, {okSale, sale("FT. 2", "C1", "22", 1e12, 0), kTotals},
         {"L'importo 1000000000000 non entra nel campo T25", "Documento: 20/03/2024  2  FATTURA VENDITA"}},
        {"total past the format", {kTotals},
         {okSale, sale("FT. 2", "C1", "22", 6e11, 0), sale("FT. 2", "C1", "10", 6e11, 0), kTotals},
         {"Documento: 20/03/2024  2  FATTURA VENDITA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RunOutput out = convert(c.purchases, c.sales);
        EXPECT_FALSE(out.result.completed);
        // Exactly one message must be reported, so the run stops at the first error.
        ASSERT_EQ(out.host.messages.size(), 1u);
        for (const std::string& part : c.expected)
            EXPECT_NE(test::firstMessage(out).find(part), std::string::npos) << test::firstMessage(out);
        // Whatever was written before the stop must still be whole lines in their layouts.
        test::expectDocumentLayouts(out.documents);
        test::expectPartyLayouts(out.parties);
    }
}

TEST_F(Comexi, AWorksheetWithoutTheAmountColumnsStops) {
    // The purchase sheet is well formed. The sales heading stops at column L, so the taxable
    // column M is missing.
    sheets::writeXlsx(job.input, {{"Acquisti", {kPurchaseHeading, kTotals}},
                                  {"Vendite", {{"Rif.", "Data", "Caus.", "Codice", "Cliente", "P.IVA", "CAP", "Indirizzo",
                                                "Citta", "Naz.", "Cod.IVA", "Descr.IVA"},
                                               {"FT. 1", day(1), "FV", "C1", "X"},
                                               kTotals}}});
    test::RunOutput out = test::runJob(job);
    EXPECT_FALSE(out.result.completed);
    // The message counts columns, 12 given against 13 needed, and points at the first data row.
    EXPECT_NE(test::firstMessage(out).find("cella M2 del foglio 2, vendite)\": il foglio ha 12 colonne; ne servono almeno 13"),
              std::string::npos)
        << test::firstMessage(out);
}

TEST_F(Comexi, AFileThatIsNoCompleteWorkbookStops) {
    // Semicolon-separated text under the .xlsx name is not a workbook at all.
    test::writeFile(job.input, "Numero;Data\r\n1;2\r\n");
    test::RunOutput out = test::runJob(job);
    EXPECT_FALSE(out.result.completed);
    // The message names the input file.
    EXPECT_NE(test::firstMessage(out).find("comexi.xlsx"), std::string::npos) << test::firstMessage(out);

    // A workbook with only the purchase sheet, without the second sheet of sales.
    sheets::writeXlsx(job.input, {{"Acquisti", {kPurchaseHeading, kTotals}}});
    out = test::runJob(job);
    EXPECT_FALSE(out.result.completed);
    EXPECT_NE(test::firstMessage(out).find("comexi.xlsx"), std::string::npos) << test::firstMessage(out);
    // No documents are written when the second sheet is missing.
    EXPECT_EQ(out.documents, "");
}

}  // namespace
}  // namespace quadrigo
