/*
 * Writes a CSV file of invoices for a benchmark conversion job: one heading line, then one row of
 * 110 quoted fields per document. heading names the columns that carry data and labels the rest
 * generically. Each row starts from defaults and fills the number, date, party and totals fields,
 * with residues of d choosing persons over companies, credit notes, exempt documents and zero-rate
 * documents.
 */
#include <fstream>
#include <vector>

#include "bench/generators.hpp"

namespace quadrigo::bench {
namespace {

constexpr std::size_t kFields = 110;

// Every field is wrapped in double quotes and joined by ","; quotes inside a field are not
// doubled.
std::string quoted(const std::vector<std::string>& fields) {
    std::string line = "\"";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += "\",\"";
        line += fields[i];
    }
    return line + "\"";
}

std::string heading() {
    std::vector<std::string> names(kFields);
    for (std::size_t i = 0; i < kFields; ++i) names[i] = "CAMPO" + std::to_string(i + 1);
    // Positions are one-based column numbers stored at n - 1: 5 NUMDOC lands at index 4, which the
    // rows fill with the document number.
    const std::pair<std::size_t, const char*> known[] = {
        {5, "NUMDOC"},       {6, "ANNODOC"},        {7, "MESEDOC"},       {8, "GIORNODOC"},
        {18, "COGNOME"},     {19, "NOME"},          {20, "INDIRIZZO"},    {22, "COMUNE"},
        {23, "PROVINCIA"},   {24, "CAP"},           {25, "CODFIS"},       {89, "SEGNOESCLUSE"},
        {90, "TOTESCLUSE"},  {91, "SEGNOTOTIMPON"}, {92, "TOTIMPON"},     {93, "SEGNOTOTIMPOS"},
        {94, "TOTIMPOS"},    {95, "SEGNOTOTDOC"},   {96, "TOTDOC"},       {102, "ALIQUO"}};
    for (const auto& [n, name] : known) names[n - 1] = name;
    return quoted(names);
}

}  // namespace

ConversionJob generateEffeq(const std::string& folder, long documents, Rng& rng) {
    ConversionJob job;
    job.procedure = kEffeQ;
    job.input = folder + "/effeq_fatture.csv";
    job.vatNumber = "01234567897";
    job.year = "2024";
    std::ofstream out(job.input, std::ios::binary);
    out << heading() << "\r\n";
    std::uniform_int_distribution<long long> cents(1000, 400'000);
    for (long d = 0; d < documents; ++d) {
        Party p = randomParty(rng, static_cast<int>(d % 5000));
        std::vector<std::string> f(kFields);
        // Defaults: every third field (indices 0, 3, 6, ...) is empty, the others "0".
        for (std::size_t i = 0; i < kFields; ++i) f[i] = i % 3 == 0 ? "" : "0";
        std::string date = dateOf(2024, static_cast<int>(d % 365));
        bool company = d % 3 != 0;
        bool creditNote = d % 10 == 4;
        bool exempt = d % 20 == 13;   // no taxable amount: the amount excluded from VAT
        bool noVat = d % 25 == 6;     // taxable, but at rate 0
        f[0] = "FT";
        f[1] = "2024";
        f[4] = std::to_string(1 + d % 99999);
        f[5] = date.substr(4, 4);
        // Month and day go through stoi to drop leading zeros, so "03" is written as "3".
        f[6] = std::to_string(std::stoi(date.substr(2, 2)));
        f[7] = std::to_string(std::stoi(date.substr(0, 2)));
        // For persons the name is split at its first space: the part before goes to the surname
        // column and the rest to the first name.
        std::size_t space = p.name.find(' ');
        f[17] = company ? p.name : p.name.substr(0, space);
        f[18] = company ? "" : p.name.substr(space + 1);
        f[19] = p.address;
        f[20] = "";
        f[21] = p.town;
        f[22] = p.province;
        f[23] = p.postcode;
        // Companies are identified by VAT number, persons (d a multiple of 3) by tax code.
        f[24] = company ? p.vatNumber : p.taxCode;
        long long taxable = exempt ? 0 : cents(rng);
        long long excluded = exempt ? cents(rng) : 0;
        // Only the 22% rate is used; a zero-rate document keeps its taxable and writes rate code
        // "N2".
        long long vat = noVat ? 0 : (taxable * 22 + 50) / 100;
        f[88] = "+";
        f[89] = impliedDigits(excluded, 9);
        f[90] = "+";
        f[91] = impliedDigits(taxable, 9);
        f[92] = "+";
        f[93] = impliedDigits(vat, 9);
        // A credit note flips only the sign of the document total; the taxable, excluded and VAT
        // signs stay "+".
        f[94] = creditNote ? "-" : "+";
        // The total adds all three amounts, so an exempt document's total is its excluded amount
        // alone.
        f[95] = impliedDigits(taxable + excluded + vat, 9);
        f[101] = noVat ? "N2" : "22";
        out << quoted(f) << "\r\n";
    }
    return job;
}

}  // namespace quadrigo::bench
