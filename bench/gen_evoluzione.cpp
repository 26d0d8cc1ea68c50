/*
 * Writes fixed-width invoice records of 247 characters for a benchmark conversion job, one per
 * document, placing each field at a set column with put and ending every line with "\r\n".
 */
#include <fstream>

#include "bench/generators.hpp"

namespace quadrigo::bench {

ConversionJob generateEvoluzione(const std::string& folder, long documents, Rng& rng) {
    ConversionJob job;
    job.procedure = kEvoluzione;
    job.input = folder + "/evoluzione.txt";
    std::ofstream out(job.input, std::ios::binary);
    std::uniform_int_distribution<long long> cents(500, 900'000);
    for (long d = 0; d < documents; ++d) {
        Party p = randomParty(rng, static_cast<int>(d % 5000));
        // The line starts as blanks, so columns left unfilled stay spaces; address and town are
        // cut to fit their columns.
        std::string line(247, ' ');
        put(line, 1, impliedDigits(1 + d % 99999, 6, true));
        std::string date = dateOf(2024, static_cast<int>(d % 365));
        // The date is written as dd/mm/yy, using the last two digits of the year.
        put(line, 8, date.substr(0, 2) + "/" + date.substr(2, 2) + "/" + date.substr(6, 2));
        if (d % 40 != 17) put(line, 17, p.code.substr(0, 5));  // now and then a customer without a code
        put(line, 23, p.name);
        put(line, 59, p.address.substr(0, 29));
        put(line, 95, p.postcode);
        put(line, 101, p.town.substr(0, 27));
        put(line, 128, p.province);
        long long taxable = cents(rng);
        put(line, 131, impliedDigits(taxable, 9));
        // VAT at 22%, rounded half up to the cent.
        put(line, 141, impliedDigits((taxable * 22 + 50) / 100, 9));
        put(line, 232, p.taxCode);
        out << line << "\r\n";
    }
    job.vatNumber = "01234567897";
    job.year = "2024";
    return job;
}

}  // namespace quadrigo::bench
