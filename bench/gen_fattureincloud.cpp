#include <string>
#include <vector>

#include "bench/generators.hpp"
#include "sheets/xlsx_writer.hpp"

namespace quadrigo::bench {
namespace {

using sheets::XlsxCell;
using sheets::XlsxRow;

// The columns of the export: the converter reads A to T; the rest are there as in a real export.
XlsxRow heading() {
    return {"Data", "Prossima scadenza", "Tipo", "Numero", "Numerazione", "Saldato", "Metodo di pagamento",
            "Cliente", "Indirizzo", "Comune", "Provincia", "CAP", "Paese", "Codice destinatario",
            "Partita IVA", "Codice fiscale", "Imponibile", "IVA", "Ritenuta", "Totale", "Note", "Centro ricavo"};
}

// A code as an export may hold it: a number when it is made of digits and the cell was not kept
// as text, which loses its leading zeros.
XlsxCell code(const std::string& digits, bool asNumber) {
    if (asNumber) return static_cast<long long>(std::stoll(digits));
    return digits;
}

}  // namespace

ConversionJob generateFattureInCloud(const std::string& folder, long documents, Rng& rng) {
    ConversionJob job;
    job.procedure = kFattureInCloud;
    job.input = folder + "/fattureincloud.xlsx";
    job.vatNumber = "01234567897";
    job.year = "2024";

    std::vector<XlsxRow> rows;
    rows.reserve(static_cast<std::size_t>(documents) + 1);
    rows.push_back(heading());
    std::uniform_int_distribution<long long> cents(1000, 400'000);
    long invoiceNumber = 0, creditNumber = 0;
    for (long d = 0; d < documents; ++d) {
        Party p = randomParty(rng, static_cast<int>(d % 5000));
        std::string date = dateOf(2024, static_cast<int>(d * 365 / (documents > 0 ? documents : 1)));
        int day = std::stoi(date.substr(0, 2)), month = std::stoi(date.substr(2, 2));
        bool creditNote = d % 12 == 7;
        bool person = d % 3 == 0;  // a private customer: tax code only
        bool paid = d % 5 < 3;
        long long taxable = cents(rng);
        long long total = taxable + (taxable * 22 + 50) / 100;
        if (d % 40 == 11) p.name += "; " + std::string(d % 80 == 11 ? "DI BIANCHI ANNA" : "SOCIO UNICO");
        if (d % 50 == 23) p.address += "\nSCALA B";
        std::string vat = p.vatNumber;
        if (d % 9 == 4) vat[0] = '0';  // often kept as a number, losing the zero

        XlsxRow row(22);
        row[0] = XlsxCell::date(2024, month, day);
        row[1] = XlsxCell::date(2024, month, day);
        row[2] = creditNote ? "Nota di credito" : "Fattura";
        row[3] = static_cast<long long>(creditNote ? ++creditNumber : ++invoiceNumber);
        row[5] = paid ? "SI" : "NO";
        row[6] = paid ? "Bonifico" : "";
        row[7] = p.name;
        row[8] = p.address;
        row[9] = p.town;
        row[10] = p.province;
        row[11] = code(p.postcode, d % 4 == 0);
        row[12] = "Italia";
        row[13] = person ? "0000000" : "M5UXCR1";
        if (!person) row[14] = code(vat, d % 2 == 0);
        row[15] = person ? p.taxCode : vat;
        row[16] = taxable / 100.0;
        row[17] = (total - taxable) / 100.0;
        row[19] = total / 100.0;
        if (d % 7 == 3) row[20] = "Consegna entro fine mese";
        rows.push_back(std::move(row));
    }
    sheets::writeXlsx(job.input, {{"Documenti", std::move(rows)}});
    return job;
}

}  // namespace quadrigo::bench
