#include <vector>

#include "bench/generators.hpp"
#include "sheets/xlsx_writer.hpp"

namespace quadrigo::bench {

// The sales-invoice workbook: a heading, one row per invoice (column A "46..."), now and then a
// row that is not an invoice, and a totals row at the end. Amounts are number cells; VAT numbers
// are number cells for some customers (their leading zeros lost) and text for others; private
// customers have a tax code only.
ConversionJob generateSales(const std::string& folder, long documents, Rng& rng) {
    using sheets::XlsxCell;
    ConversionJob job;
    job.procedure = kSalesWorkbook;
    job.input = folder + "/fatture_vendita.xlsx";
    job.vatNumber = "01234567897";
    job.year = "2024";

    static const char* const kPayments[] = {"RIMESSA DIRETTA", "RIBA 30 GG FM", "BONIFICO 60 GG", "CONTANTI"};
    sheets::XlsxSheet sheet{"Fatture", {}, false};
    sheet.rows.reserve(static_cast<std::size_t>(documents) + documents / 50 + 2);
    sheet.rows.push_back({"Registro", "Data", "Numero", "Cliente", "Codice fiscale", "Pagamento", "Agente",
                          "Imponibile", "Iva", "Bollo", "Sconto", "Totale", "Valuta", "Banca", "Zona", "Note",
                          "Incassata", "Scadenza", "Partita iva"});
    std::uniform_int_distribution<long long> cents(500, 600'000);
    long long sums[5] = {};
    for (long d = 0; d < documents; ++d) {
        if (d % 50 == 49) sheet.rows.push_back({"RIPORTO", XlsxCell(), XlsxCell(), "riporto pagina"});
        Party p = randomParty(rng, static_cast<int>(d % 5000));
        bool privateCustomer = d % 7 == 3;
        bool exempt = d % 11 == 5;  // no VAT: stamp duty on amounts over 77,47
        long long taxable = cents(rng);
        long long discount = d % 6 == 2 ? taxable / 20 : 0;
        long long vat = exempt ? 0 : (taxable * 22 + 50) / 100;
        long long stamp = exempt && taxable > 7747 ? 200 : 0;
        long long total = taxable + vat + stamp;
        const long long row[5] = {taxable, vat, stamp, discount, total};
        for (int k = 0; k < 5; ++k) sums[k] += row[k];
        std::string date = dateOf(2024, static_cast<int>(d % 365));
        XlsxCell vatNumber = privateCustomer ? XlsxCell()
                             : d % 2 ? XlsxCell(static_cast<long long>(std::stoll(p.vatNumber)))
                                     : XlsxCell(p.vatNumber);
        auto money = [](long long c) { return c == 0 ? XlsxCell() : XlsxCell(static_cast<double>(c) / 100); };
        sheet.rows.push_back({d % 3 ? "46" : "4601",
                              XlsxCell::date(2024, std::stoi(date.substr(2, 2)), std::stoi(date.substr(0, 2))),
                              static_cast<long long>(1 + d % 99999), p.name,
                              privateCustomer ? p.taxCode : p.vatNumber, kPayments[d % 4], "AG" + std::to_string(d % 9),
                              money(taxable), money(vat), money(stamp), money(discount), money(total), "EUR", "",
                              p.province, "", XlsxCell::boolean(d % 2 == 0), XlsxCell::date(2024, 12, 31), vatNumber});
    }
    auto money = [](long long c) { return XlsxCell(static_cast<double>(c) / 100); };
    sheet.rows.push_back({"TOTALE", XlsxCell(), XlsxCell(), XlsxCell(), XlsxCell(), XlsxCell(), XlsxCell(),
                          money(sums[0]), money(sums[1]), money(sums[2]), money(sums[3]), money(sums[4])});
    sheets::writeXlsx(job.input, {sheet});
    return job;
}

}  // namespace quadrigo::bench
