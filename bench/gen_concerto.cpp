/*
 * Writes a pair of semicolon-separated text files for a benchmark conversion job: one document per
 * line, and a separate file of counterpart postings. writeExport builds each 40-field document
 * line, sums up to five rate slots into taxable and VAT totals, then spreads the taxable total
 * over posting lines through split. Postings are kept in memory, partly shuffled so a document's
 * lines are not always adjacent, and written only after every document. generateConcerto calls
 * writeExport twice with the same rng, active then passive, and returns only the active job.
 */
#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <vector>

#include "bench/generators.hpp"

namespace quadrigo::bench {
namespace {

struct Rate {
    const char* code;
    int percent;
};
// Slot k of document d uses kRates[(d + k) % 4], so the sequence of rates rotates with d.
constexpr Rate kRates[] = {{"22", 22}, {"10", 10}, {"4", 4}, {"N4", 0}};

constexpr std::array kRevenueAccounts = {"RICAVI VENDITA MERCI", "RICAVI PRESTAZIONI", "RICAVI TRASPORTI",
                                         "RIMBORSI SPESE", "RICAVI DIVERSI"};
constexpr std::array kCostAccounts = {"ACQUISTO MERCI", "MATERIE PRIME", "SERVIZI DIVERSI", "CONSULENZE",
                                      "CANCELLERIA", "CARBURANTI", "MANUTENZIONI", "UTENZE", "NOLEGGI",
                                      "SPESE TELEFONICHE", "ASSICURAZIONI", "TRASPORTI SU ACQUISTI"};

// yyyy-mm-dd from ddmmyyyy.
std::string isoDate(const std::string& ddmmyyyy) {
    // Rearranges by substring positions, so the input needs at least eight characters or substr
    // throws.
    return ddmmyyyy.substr(4, 4) + "-" + ddmmyyyy.substr(2, 2) + "-" + ddmmyyyy.substr(0, 2);
}

// Fields are joined as they are, with no quoting: a field holding ';' would shift every later
// field.
std::string joined(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ';';
        line += fields[i];
    }
    return line;
}

// `total` cents split into `parts` positive amounts (the last takes what is left).
std::vector<long long> split(long long total, int parts, Rng& rng) {
    std::vector<long long> out;
    long long left = total;
    // Each of the first parts - 1 pieces is drawn between half and all of an even share of what is
    // left, and the sum is exact: total 900 in 3 parts gives share 300 and a piece in 150..300,
    // say 200; then left 700, share 350, a piece say 300; the last takes 400.
    for (int k = 0; k < parts - 1; ++k) {
        long long share = left / (parts - k);
        long long piece = std::uniform_int_distribution<long long>(share / 2, share)(rng);
        out.push_back(piece);
        left -= piece;
    }
    out.push_back(left);
    return out;
}

// Writes one export (documents file and counterpart file) and returns its job.
ConversionJob writeExport(const std::string& folder, long documents, Rng& rng, bool active) {
    // The tag keeps the active (sales) pair of files apart from the passive (purchase) pair in the
    // same folder.
    const std::string tag = active ? "_A_" : "_P_";
    ConversionJob job;
    job.procedure = kConcerto;
    job.input = folder + "/concerto" + tag + "documenti.txt";
    job.input2 = folder + "/concerto" + tag + "contropartite.txt";
    job.vatNumber = "01234567897";
    job.year = "2024";
    // Binary mode keeps the explicit "\r\n" line ends unchanged on every platform.
    std::ofstream docs(job.input, std::ios::binary);
    std::vector<std::string> postings;
    // Room for five postings per document, the average of lines drawn from 1..9.
    postings.reserve(static_cast<std::size_t>(documents) * 5);
    std::uniform_int_distribution<long long> cents(1000, 1'500'000);
    for (long d = 0; d < documents; ++d) {
        Party p = randomParty(rng, static_cast<int>(d % 5000));
        // The progressive starts at 100000 and is the first field of both document and posting
        // lines, which ties each posting to its document.
        const long progressive = 100000 + d;
        bool creditNote = d % 10 == 7;
        // Credit notes (one in ten) win over the other tests; otherwise d % 6 == 1 gives "RF",
        // else the ordinary invoice cause for the direction.
        std::string causale = creditNote ? (active ? "NC" : "NA") : (d % 6 == 1 ? "RF" : (active ? "FT" : "FA"));
        std::string date = dateOf(2024, static_cast<int>(d % 365));
        std::vector<std::string> f(40);
        f[0] = std::to_string(progressive);
        f[1] = active ? "V" : "A";
        f[2] = causale;
        f[3] = isoDate(date);
        f[4] = "2024";
        f[5] = active ? "VEN" : "ACQ";
        // The document number restarts after 99999 documents.
        f[6] = std::to_string(1 + d % 99999);
        f[7] = isoDate(date);
        f[8] = "EUR";
        f[9] = d % 50 == 3 ? "" : p.code;  // now and then a document without a party code
        f[10] = "BB";
        long long taxableTotal = 0, vatTotal = 0;
        // One to three of the five slots carry amounts; unused slots still write zero amounts and
        // an empty rate code, so every line keeps all 40 fields.
        int slots = 1 + static_cast<int>(d % 3);
        for (int k = 0; k < 5; ++k) {
            bool used = k < slots;
            const Rate& r = kRates[(d + k) % 4];
            long long taxable = used ? cents(rng) : 0;
            long long vat = (taxable * r.percent + 50) / 100;
            // Slots fill fields 12-16 with taxable, 17-21 with VAT and 24-28 with the rate code.
            f[12 + static_cast<std::size_t>(k)] = impliedDigits(taxable, 12, d % 4 == 0);
            f[17 + static_cast<std::size_t>(k)] = impliedDigits(vat, 12, d % 4 == 0);
            f[24 + static_cast<std::size_t>(k)] = used ? r.code : "";
            taxableTotal += taxable;
            vatTotal += vat;
        }
        // Field 11 holds the gross total, taxable plus VAT over all slots.
        f[11] = impliedDigits(taxableTotal + vatTotal, 12);
        // Fields 22 and 23 lie between the VAT and rate-code groups and are always zero.
        f[22] = "000000000000";
        f[23] = "000000000000";
        f[29] = "RIMESSA DIRETTA";
        f[30] = "30GG DF";
        f[31] = "";
        f[32] = "IT";
        f[33] = d % 7 == 5 ? "" : p.vatNumber;  // private customers have no VAT number
        f[34] = p.taxCode;
        f[35] = p.name;
        f[36] = p.address;
        f[37] = p.town;
        f[38] = p.postcode;
        f[39] = p.province;
        docs << joined(f) << "\r\n";

        // The taxable total spread over the document's counterpart lines: five on average,
        // now and then two on one account, and once in a while eleven different accounts.
        int lines = d % 397 == 11 ? 11 : std::uniform_int_distribution<int>(1, 9)(rng);
        // Only the taxable total is split, so each document's postings add up exactly to its
        // taxable sum, not to the gross total of field 11.
        std::vector<long long> amounts = split(taxableTotal, lines, rng);
        std::span<const char* const> accounts = active ? std::span<const char* const>(kRevenueAccounts)
                                                       : std::span<const char* const>(kCostAccounts);
        for (int k = 0; k < lines; ++k) {
            // With eleven lines the accounts come in order from kCostAccounts, even for an active
            // export, giving eleven distinct names; otherwise each line draws at random from the
            // set for its direction, so the same account can appear twice.
            std::size_t account = lines == 11 ? static_cast<std::size_t>(k) % kCostAccounts.size()
                                              : std::uniform_int_distribution<std::size_t>(0, accounts.size() - 1)(rng);
            const char* name = lines == 11 ? kCostAccounts[account] : accounts[account];
            // Posting fields: progressive, line number from 1, date, account, description,
            // quantity, unit, three empty fields and the amount.
            std::vector<std::string> g = {std::to_string(progressive), std::to_string(k + 1), isoDate(date), name,
                                          "RIGA " + std::to_string(k + 1), "1", "PZ", "", "", "",
                                          impliedDigits(amounts[static_cast<std::size_t>(k)], 12)};
            postings.push_back(joined(g));
        }
    }
    // Lines of a document are not always adjacent: move some a few places down.
    for (std::size_t i = 0; i + 1 < postings.size(); ++i)
        if (std::uniform_int_distribution<int>(0, 4)(rng) == 0) {
            std::size_t to = std::min(postings.size() - 1, i + std::uniform_int_distribution<std::size_t>(1, 12)(rng));
            std::swap(postings[i], postings[to]);
        }
    // Postings are written only after all documents, so the shuffle can reach across document
    // boundaries.
    std::ofstream counterparts(job.input2, std::ios::binary);
    for (const std::string& g : postings) counterparts << g << "\r\n";
    return job;
}

}  // namespace

ConversionJob generateConcerto(const std::string& folder, long documents, Rng& rng) {
    // A passive export of the same size lies beside the active one the job converts.
    ConversionJob active = writeExport(folder, documents, rng, true);
    // The passive pass draws from rng after the active one, so its values depend on how many the
    // active pass consumed; its job is discarded.
    writeExport(folder, documents, rng, false);
    return active;
}

}  // namespace quadrigo::bench
