/*
 * Builds a benchmark workbook in which each row is one sales or purchase document, with up to six
 * VAT blocks of 15 columns each starting at column BH. generateHandshake fills in the
 * ConversionJob, writes the heading, then adds one row per document using parties and amounts
 * drawn from rng, and saves a single sheet named "Documenti". Dates are written as month-first
 * text. Some VAT numbers and postcodes are stored as numbers, so they lose their leading zero.
 * Trailing empty cells are dropped from each row.
 */
#include <array>

#include "bench/generators.hpp"
#include "sheets/xlsx_writer.hpp"

namespace quadrigo::bench {
namespace {

using sheets::XlsxCell;

// Six blocks fit inside this width: the last one starts at 59 + 15 * 5 = 134 and ends at 148, the
// final column index.
constexpr std::size_t kColumns = 149;  // A to ES
constexpr std::size_t kFirstBlock = 59;  // BH, from 0
constexpr std::size_t kBlockColumns = 15;

struct Rate {
    const char* code;
    int percent;
};
// Entries are picked by (d + k) % 5. "N4" has a percent of 0, so its blocks get an empty VAT cell
// and the exemption description.
constexpr Rate kRates[] = {{"22", 22}, {"10", 10}, {"4", 4}, {"N4", 0}, {"5", 5}};

constexpr std::array kPurchaseAccounts = {"ACQUISTO MERCI", "MATERIE PRIME", "SERVIZI DIVERSI", "CONSULENZE",
                                          "CANCELLERIA", "CARBURANTI", "MANUTENZIONI", "UTENZE"};
constexpr std::array kSalesAccounts = {"RICAVI VENDITA MERCI", "RICAVI PRESTAZIONI", "RICAVI TRASPORTI",
                                       "RIMBORSI SPESE"};
constexpr std::array kPayments = {"RIMESSA DIRETTA", "BONIFICO 30GG DF", "RIBA 60GG FM", "CONTANTI"};

// Numbers in names are 1-based columns, so they are stored at n - 1. In each block the heading
// names only the offsets 0, 1 and 4 to 7, while the data rows also fill offsets 2 and 3.
std::vector<XlsxCell> heading() {
    std::vector<XlsxCell> row(kColumns);
    const std::pair<std::size_t, const char*> names[] = {
        {1, "Numero documento"}, {2, "Tipo documento"}, {3, "Codice fiscale"}, {4, "Partita IVA"},
        {5, "Ragione sociale"},  {6, "Indirizzo"},      {7, "Comune"},         {8, "Provincia"},
        {9, "CAP"},              {10, "Nazione"},       {11, "Telefono"},      {12, "Email"},
        {13, "Pagamento"},       {14, "Banca"},         {15, "Note"},          {16, "Data documento"},
        {17, "Data scadenza"},   {18, "Totale"},        {19, "Valuta"},        {26, "Causale"}};
    for (const auto& [n, name] : names) row[n - 1] = name;
    for (std::size_t k = 0; k < 6; ++k) {
        std::string n = std::to_string(k + 1);
        std::size_t b = kFirstBlock + kBlockColumns * k;
        row[b] = "Imponibile " + n;
        row[b + 1] = "Imposta " + n;
        row[b + 4] = "Conto " + n;
        row[b + 5] = "Aliquota " + n;
        row[b + 6] = "Codice IVA " + n;
        row[b + 7] = "Descrizione IVA " + n;
    }
    return row;
}

// mm/dd/yyyy from ddmmyyyy.
std::string monthFirst(const std::string& ddmmyyyy) {
    // For example, "05032024" becomes "03/05/2024".
    return ddmmyyyy.substr(2, 2) + "/" + ddmmyyyy.substr(0, 2) + "/" + ddmmyyyy.substr(4, 4);
}

}  // namespace

ConversionJob generateHandshake(const std::string& folder, long documents, Rng& rng) {
    ConversionJob job;
    job.procedure = kHandshake;
    job.input = folder + "/handshake_documenti.xlsx";
    job.vatNumber = "01234567897";
    job.year = "2024";

    std::vector<sheets::XlsxRow> rows;
    rows.reserve(static_cast<std::size_t>(documents) + 1);
    rows.push_back(heading());
    std::uniform_int_distribution<long long> cents(1000, 800'000);
    for (long d = 0; d < documents; ++d) {
        Party p = randomParty(rng, static_cast<int>(d % 5000));
        // Mostly sales invoices and purchase invoices, now and then a credit note.
        int causale = d % 10 == 9 ? 4 : d % 10 == 8 ? 2 : d % 2 == 0 ? 3 : 1;
        bool sale = causale >= 3;
        std::string ddmmyyyy = dateOf(2024, static_cast<int>(d % 365));
        sheets::XlsxRow row(kColumns);
        const char* prefix = causale == 1 ? "FA2024/" : causale == 2 ? "NA2024/" : causale == 3 ? "FV2024/" : "NV2024/";
        std::string number = std::to_string(1 + d % 99999);
        // 1 + d % 99999 never has more than five digits, so the padding count is never negative.
        // For example, d = 41 gives causale 1 and "FA2024/00042".
        row[0] = prefix + std::string(5 - number.size(), '0') + number;
        row[1] = causale % 2 == 1 ? "Fattura" : "Nota di credito";
        row[2] = p.taxCode;
        // A spreadsheet keeps a VAT number typed as a number without its leading zero.
        if (d % 7 == 5 && sale) row[3] = XlsxCell();  // a private customer
        else if (p.vatNumber[0] == '0' && d % 3 == 0) row[3] = std::stoll(p.vatNumber);
        else row[3] = p.vatNumber;
        row[4] = p.name;
        row[5] = p.address;
        row[6] = p.town;
        row[7] = p.province;
        // Only even d with a postcode starting with '0' get a number cell, so the zero is lost, as
        // with row[3] above.
        if (p.postcode[0] == '0' && d % 2 == 0) row[8] = std::stoi(p.postcode);
        else row[8] = p.postcode;
        row[9] = "IT";
        // The number after the "0" is always between 2000000 and 8999999.
        row[10] = "0" + std::to_string(2000000 + d % 7000000);
        row[11] = "amministrazione@cliente" + std::to_string(d % 5000) + ".it";
        row[12] = kPayments[static_cast<std::size_t>(d) % kPayments.size()];
        row[15] = monthFirst(ddmmyyyy);
        // The due date is 30 days later and wraps back to the start of 2024 through % 365.
        row[16] = monthFirst(dateOf(2024, static_cast<int>((d + 30) % 365)));
        row[18] = "EUR";
        // One document in four carries the causale as a number; the others carry it as zero-padded
        // text, for example "003".
        row[25] = d % 4 == 0 ? XlsxCell(causale) : XlsxCell("00" + std::to_string(causale));

        long long total = 0;
        // Usually 1 to 3 blocks; every 211th document, starting at d = 17, fills all six.
        int blocks = d % 211 == 17 ? 6 : 1 + static_cast<int>(d % 3);
        for (int k = 0; k < blocks; ++k) {
            const Rate& r = kRates[static_cast<std::size_t>(d + k) % std::size(kRates)];
            long long taxable = cents(rng);
            // VAT is rounded half up to the cent: 12345 cents at 22% gives (271590 + 50) / 100 =
            // 2716.
            long long vat = (taxable * r.percent + 50) / 100;
            std::size_t b = kFirstBlock + kBlockColumns * static_cast<std::size_t>(k);
            row[b] = static_cast<double>(taxable) / 100;
            row[b + 1] = vat == 0 ? XlsxCell() : XlsxCell(static_cast<double>(vat) / 100);
            row[b + 2] = 1;
            row[b + 3] = static_cast<double>(taxable + vat) / 100;
            row[b + 4] = sale ? kSalesAccounts[static_cast<std::size_t>(d + k) % kSalesAccounts.size()]
                              : kPurchaseAccounts[static_cast<std::size_t>(d * 3 + k) % kPurchaseAccounts.size()];
            row[b + 5] = r.percent;
            row[b + 6] = r.code;
            row[b + 7] = r.percent == 0 ? "Non imponibile art. 8" : "Aliquota " + std::to_string(r.percent) + "%";
            total += taxable + vat;
        }
        // The total is the sum of taxable plus VAT over every block, so it matches the block gross
        // amounts in b + 3.
        row[17] = static_cast<double>(total) / 100;
        while (row.back().kind == XlsxCell::Kind::Empty) row.pop_back();  // as a spreadsheet stores it
        rows.push_back(std::move(row));
    }
    sheets::writeXlsx(job.input, {{"Documenti", rows}});
    return job;
}

}  // namespace quadrigo::bench
