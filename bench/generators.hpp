#pragma once
// Realistic source exports of any size, for benchmarks and for tests of whole conversions.
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/job.hpp"

namespace quadrigo::bench {

using Rng = std::mt19937_64;

// Italian-looking parties.
struct Party {
    std::string name;      // company or person, up to 35 characters
    std::string address;
    std::string town;
    std::string province;  // 2 letters
    std::string postcode;  // 5 digits
    std::string vatNumber; // 11 digits with a valid check digit
    std::string taxCode;   // 16 characters, one for each index
    std::string code;      // the source program's own customer code
};
Party randomParty(Rng& rng, int index);
std::string validVatNumber(Rng& rng);

// Cents as the digits of an amount field with two implied decimals, right-aligned in
// `width` characters with leading zeros (or blanks when `blankPadded`).
std::string impliedDigits(long long cents, std::size_t width, bool blankPadded = false);

// Writes `text` into a fixed-width line at position `pos` (from 1).
inline void put(std::string& line, std::size_t pos, const std::string& text) {
    line.replace(pos - 1, text.size(), text);
}

// A date of `year` as ddmmyyyy, from a day of the year (0..364).
std::string dateOf(int year, int dayOfYear);

// One benchmark input: writes the files of an export of `documents` documents into
// `folder` and returns the job that converts it (procedure, inputs, VAT number, year).
struct BenchSource {
    std::string name;
    std::function<ConversionJob(const std::string& folder, long documents, Rng& rng)> generate;
};

// Every source the benchmarks know, in procedure order.
const std::vector<BenchSource>& benchSources();

// The generators of each source (one file each).
ConversionJob generateAlyante(const std::string& folder, long documents, Rng& rng);
ConversionJob generateEvoluzione(const std::string& folder, long documents, Rng& rng);
// Concerto: an active export (the job) and a passive one of the same size beside it, the
// same paths with "_P_" for "_A_".
ConversionJob generateConcerto(const std::string& folder, long documents, Rng& rng);
// COMEXI: one workbook, purchases on the first worksheet and sales on the second.
ConversionJob generateComexi(const std::string& folder, long documents, Rng& rng);
ConversionJob generateEffeq(const std::string& folder, long documents, Rng& rng);
ConversionJob generateHandshake(const std::string& folder, long documents, Rng& rng);
ConversionJob generateFattureInCloud(const std::string& folder, long documents, Rng& rng);
ConversionJob generateSales(const std::string& folder, long documents, Rng& rng);
// Passpartout: the folder "passpartout" with the three files of company "00012".
ConversionJob generatePasspartout(const std::string& folder, long documents, Rng& rng);
ConversionJob generateBollicine(const std::string& folder, long documents, Rng& rng);  // a folder of four files
ConversionJob generateDomusmedia(const std::string& folder, long documents, Rng& rng);
// Electronic invoices: the folder "fatture" with `files` invoice files (a few of two bodies),
// some signed, some in zip archives, a few in a subfolder.
ConversionJob generateFatturaPA(const std::string& folder, long files, Rng& rng);

// A signed envelope (.p7m) of `content`, signed now with a throwaway key and certificate.
enum class EnvelopeForm {
    Der,       // DER
    Ber,       // BER: indefinite lengths, the content in chunks
    Base64,    // the DER as base64 text in lines of 76
    Pem,       // the base64 text between "-----BEGIN CMS-----" and "-----END CMS-----"
    Detached,  // DER without the content
};
std::string signedEnvelope(std::string_view content, EnvelopeForm form);

// Writes a zip archive of these entries (name, bytes) in this order; a name ending in "/" is a
// folder entry.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace quadrigo::bench
