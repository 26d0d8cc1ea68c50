/*
 * Builds a two-sheet workbook of purchases and sales for a benchmark conversion job and returns
 * the job that points at it. The loop walks the document index d, alternating sales (even d) and
 * purchases (odd d), and gives each document one to three rows, one per VAT rate taken from kRates
 * by d + k. Fixed residues of d switch on the awkward cases: numeric party codes, zero-value
 * invoices, blank VAT cells and purchase rows without their number. Running taxable sums feed a
 * totals row at the foot of each sheet before writeXlsx writes both sheets to job.input.
 */
#include <array>
#include <string>
#include <vector>

#include "bench/generators.hpp"
#include "sheets/xlsx_writer.hpp"

namespace quadrigo::bench {
namespace {

using sheets::XlsxCell;
using sheets::XlsxRow;

struct Rate {
    const char* code;
    const char* description;
    int percent;
};
// Line k of document d uses kRates[(d + k) % 4], so rates rotate across documents and across the
// lines of one document: d = 5, k = 1 gives index 2, the 4% rate.
constexpr std::array kRates = {Rate{"22", "IVA 22%", 22}, Rate{"10", "IVA 10%", 10}, Rate{"04", "IVA 4%", 4},
                               Rate{"N4", "ESENTE ART.10", 0}};

// The string is sliced by position as ddmmyyyy: characters 4-7 give the year, 2-3 the month and
// 0-1 the day; a shorter string makes substr or stoi throw.
XlsxCell dateCell(const std::string& ddmmyyyy) {
    return XlsxCell::date(std::stoi(ddmmyyyy.substr(4, 4)), std::stoi(ddmmyyyy.substr(2, 2)),
                          std::stoi(ddmmyyyy.substr(0, 2)));
}

// Amounts stay in integer cents until this last step, so the running totals carry no
// floating-point error: 123456 cents becomes 1234.56.
double money(long long cents) { return static_cast<double>(cents) / 100; }

// A workbook keeps a code typed as a number without its leading zeros: some parties are so.
XlsxCell code(const std::string& digits, bool asNumber) {
    // std::stoll drops leading zeros, so "00123" is stored as 123; it throws on text that is not a
    // number, so only digit strings may be passed with asNumber set.
    return asNumber ? XlsxCell(std::stoll(digits)) : XlsxCell(digits);
}

}  // namespace

ConversionJob generateComexi(const std::string& folder, long documents, Rng& rng) {
    ConversionJob job;
    job.procedure = kComexi;
    job.input = folder + "/comexi_fatture.xlsx";
    job.vatNumber = "01234567897";
    job.year = "2024";

    sheets::XlsxSheet purchases{"Acquisti", {}};
    sheets::XlsxSheet sales{"Vendite", {}};
    purchases.rows.push_back({"Numero", "Protocollo", "Data documento", "Registro", "Data registrazione", "Causale",
                              "Codice fornitore", "Ragione sociale", "Partita IVA", "CAP", "Indirizzo", "Citta",
                              "Nazione", "Codice IVA", "Descrizione IVA", "Imponibile", "Imposta", "Aliquota"});
    sales.rows.push_back({"Riferimento", "Data", "Causale", "Codice cliente", "Ragione sociale", "Partita IVA", "CAP",
                          "Indirizzo", "Citta", "Nazione", "Codice IVA", "Descrizione IVA", "Imponibile", "Imposta",
                          "Aliquota"});

    std::uniform_int_distribution<long long> cents(1000, 400'000);
    std::uniform_int_distribution<int> lineCount(1, 3);
    long long salesTaxable = 0, purchaseTaxable = 0;
    for (long d = 0; d < documents; ++d) {
        // Even indices are sales and odd ones purchases, so number = d / 2 + 1 counts within each
        // register: d = 4 and d = 5 both get number 3.
        const bool isSale = d % 2 == 0;
        const long number = d / 2 + 1;
        // Party and customer code repeat every 5000 documents, so large runs reuse their
        // counterparties.
        Party p = randomParty(rng, static_cast<int>(d % 5000));
        std::string date = dateOf(2024, static_cast<int>(d % 365));
        std::string customerCode = std::to_string(1000 + d % 5000);
        // One document in seven (d = 3, 10, 17, ...) writes its VAT number and postcode as
        // numbers.
        bool numericCodes = d % 7 == 3;
        // Sales with d % 50 == 10 get exactly one line of zero taxable and zero VAT.
        bool zeroInvoice = isSale && d % 50 == 10;
        int lines = zeroInvoice ? 1 : lineCount(rng);
        for (int k = 0; k < lines; ++k) {
            const Rate& rate = kRates[static_cast<std::size_t>((d + k) % kRates.size())];
            long long taxable = zeroInvoice ? 0 : cents(rng);
            // VAT in cents, rounded half up: 12345 cents at 22% is 271590, plus 50 is 271640,
            // divided by 100 gives 2716.
            long long vat = (taxable * rate.percent + 50) / 100;
            // A zero VAT is left blank only when d is also a multiple of 3; only purchase rows use
            // vatCell, while sales always write money(vat).
            XlsxCell vatCell = vat == 0 && d % 3 == 0 ? XlsxCell::empty() : XlsxCell(money(vat));
            if (isSale) {
                salesTaxable += taxable;
                sales.rows.push_back({"FT. " + std::to_string(number), dateCell(date), "FV", customerCode, p.name,
                                      code(p.vatNumber, numericCodes), code(p.postcode, numericCodes), p.address,
                                      p.town, "IT", rate.code, rate.description, money(taxable), money(vat),
                                      rate.percent});
            } else {
                purchaseTaxable += taxable;
                std::string digits = std::to_string(number);
                // Pads to at least four digits: number 7 becomes "P0007", while 12345 stays
                // "P12345".
                std::string reference = "P" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
                // Further rows of an invoice leave its number out, or repeat it.
                XlsxCell first = k == 0 || d % 4 == 1 ? XlsxCell(reference) : XlsxCell::empty();
                // The registration date is three days after the document date, wrapping over the
                // year end through the modulo.
                std::string received = dateOf(2024, static_cast<int>((d + 3) % 365));
                // The protocol column gets the bare number as an integer, while the first column
                // holds the padded text reference.
                purchases.rows.push_back({first, static_cast<long long>(number), dateCell(date), "ACQ", dateCell(received), "FA",
                                          customerCode, p.name, code(p.vatNumber, numericCodes),
                                          code(p.postcode, numericCodes), p.address, p.town, "IT", rate.code,
                                          rate.description, money(taxable), vatCell, rate.percent});
            }
        }
    }
    // Each worksheet ends with its row of totals.
    XlsxRow salesTotals(15);
    // Indexes follow the sales header: 4 is "Ragione sociale" and 12 is "Imponibile"; no VAT total
    // is written.
    salesTotals[4] = "TOTALE";
    salesTotals[12] = money(salesTaxable);
    sales.rows.push_back(salesTotals);
    XlsxRow purchaseTotals(18);
    // In the eighteen purchase columns, 7 is "Ragione sociale" and 15 is "Imponibile".
    purchaseTotals[7] = "TOTALE";
    purchaseTotals[15] = money(purchaseTaxable);
    purchases.rows.push_back(purchaseTotals);

    // Purchases are listed first, so they become the first worksheet.
    sheets::writeXlsx(job.input, {purchases, sales});
    return job;
}

}  // namespace quadrigo::bench
