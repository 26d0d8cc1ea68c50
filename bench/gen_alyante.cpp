/*
 * Writes a synthetic fixed-column export for the benchmark. For each document it writes a header
 * line of 734 spaces filled at set columns, then a padded detail line, each ended by CR LF. It
 * returns a job naming that file, with a fixed VAT number and year.
 */
#include <fstream>

#include "bench/generators.hpp"

namespace quadrigo::bench {
namespace {

struct Rate {
    const char* code;
    int percent;
};
constexpr Rate kRates[] = {{"22", 22}, {"10", 10}, {"4", 4}, {"N4", 0}};

}  // namespace

ConversionJob generateAlyante(const std::string& folder, long documents, Rng& rng) {
    ConversionJob job;
    job.procedure = kAlyante;
    job.input = folder + "/alyante.txt";
    std::ofstream out(job.input, std::ios::binary);
    std::uniform_int_distribution<long long> cents(1000, 2'500'000);
    for (long d = 0; d < documents; ++d) {
        Party p = randomParty(rng, static_cast<int>(d % 5000));
        std::string line(734, ' ');
        put(line, 1, "VEN" + std::to_string(d % 1000));
        put(line, 13, p.name.substr(0, 30));
        if (d % 13 != 6) put(line, 123, p.vatNumber);  // now and then a customer without a VAT number
        // One document in ten (d % 10 == 9) is a credit note with causale 002.
        bool creditNote = d % 10 == 9;
        put(line, 268, creditNote ? "002" : "001");
        put(line, 271, creditNote ? "NOTA DI CREDITO" : "FATTURA DI VENDITA");
        put(line, 372, dateOf(2024, static_cast<int>(d % 365)));
        put(line, 396, impliedDigits(1 + d % 99999, 5));
        long long total = 0;
        // One to three VAT groups per document, cycling with d; each group's rate advances through
        // the four entries of kRates.
        int groups = 1 + static_cast<int>(d % 3);
        for (int k = 0; k < groups; ++k) {
            const Rate& r = kRates[(d + k) % 4];
            long long taxable = cents(rng);
            // VAT rounded to the nearest cent: 12345 cents at 22% gives (271590 + 50) / 100 =
            // 2716.
            long long vat = (taxable * r.percent + 50) / 100;
            // k * 2 % 7 is 0, 2 and 4 for k = 0, 1, 2. The groups therefore sit at columns 475,
            // 537 and 599, each with taxable at +0, rate code at +12 and VAT at +19.
            std::size_t at = 475 + 31 * static_cast<std::size_t>(k * 2 % 7);
            put(line, at, impliedDigits(taxable, 12, true));
            put(line, at + 12, r.code);
            put(line, at + 19, impliedDigits(vat, 12, true));
            total += taxable + vat;
        }
        // The document total is the sum of every group's taxable amount and VAT.
        put(line, 723, impliedDigits(total, 12));
        out << line << "\r\n";
        std::string detail(734, ' ');
        put(detail, 1, "DET" + std::to_string(d % 1000) + " RIGHE DOCUMENTO");
        out << detail << "\r\n";
    }
    job.vatNumber = "01234567897";
    job.year = "2024";
    return job;
}

}  // namespace quadrigo::bench
