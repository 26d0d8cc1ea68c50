/*
 * Builds random but plausible Italian parties and fixed-width field text for the benchmark
 * generators. Names, streets and towns are drawn from small constant tables through pick, and VAT
 * numbers get their check digit from vatCheckDigit. Tax codes and customer codes depend on the
 * index alone. Every random draw uses the caller's Rng, so the same seed and the same call order
 * reproduce the same parties. impliedDigits and dateOf format amounts and dates for the
 * fixed-width lines.
 */
#include <array>
#include <string>

#include "bench/generators.hpp"
#include "core/vat.hpp"

namespace quadrigo::bench {
namespace {

constexpr std::array kSurnames = {"ROSSI", "RUSSO", "FERRARI", "ESPOSITO", "BIANCHI", "ROMANO",
                                  "COLOMBO", "RICCI", "MARINO", "GRECO", "BRUNO", "GALLO",
                                  "CONTI", "DE LUCA", "MANCINI", "COSTA", "GIORDANO", "RIZZO"};
constexpr std::array kNames = {"MARIO", "GIUSEPPE", "ANNA", "FRANCESCA", "LUCA", "GIULIA",
                               "MARCO", "CHIARA", "ALESSANDRO", "SARA", "PAOLO", "ELENA"};
// The empty form leaves a trailing blank after the surname, which randomParty trims.
constexpr std::array kForms = {"S.R.L.", "S.P.A.", "S.N.C.", "S.A.S.", "& FIGLI SRL", ""};
constexpr std::array kTrades = {"FERRAMENTA", "AUTOFFICINA", "PANIFICIO", "STUDIO TECNICO",
                                "IMPIANTI ELETTRICI", "TRASPORTI", "EDILIZIA", "ALIMENTARI"};
constexpr std::array kStreets = {"VIA ROMA", "VIA GARIBALDI", "CORSO ITALIA", "VIA MAZZINI",
                                 "PIAZZA DUOMO", "VIA DELLA REPUBBLICA", "VIALE EUROPA", "VIA VERDI"};
struct Town {
    const char* name;
    const char* province;
    const char* postcode;
};
constexpr std::array kTowns = {Town{"MILANO", "MI", "20121"},       Town{"ROMA", "RM", "00184"},
                               Town{"NAPOLI", "NA", "80133"},       Town{"TORINO", "TO", "10121"},
                               Town{"BOLOGNA", "BO", "40121"},      Town{"FIRENZE", "FI", "50122"},
                               Town{"BARI", "BA", "70121"},         Town{"VERONA", "VR", "37121"},
                               Town{"REGGIO NELL'EMILIA", "RE", "42121"}, Town{"PALERMO", "PA", "90133"}};

// Draws a uniform index from 0 to size-1 and returns that element; each call advances rng once.
template <class Array>
const char* pick(Rng& rng, const Array& a) {
    return a[std::uniform_int_distribution<std::size_t>(0, a.size() - 1)(rng)];
}

}  // namespace

std::string validVatNumber(Rng& rng) {
    std::string v;
    for (int i = 0; i < 10; ++i) v.push_back(static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(rng)));
    return v + vatCheckDigit(v);
}

Party randomParty(Rng& rng, int index) {
    Party p;
    // Two draws in three (1 or 2 out of 0..2) give a company name; one in three gives a surname
    // followed by a first name.
    bool company = std::uniform_int_distribution<int>(0, 2)(rng) != 0;
    p.name = company ? std::string(pick(rng, kTrades)) + " " + pick(rng, kSurnames) + " " + pick(rng, kForms)
                     : std::string(pick(rng, kSurnames)) + " " + pick(rng, kNames);
    // Longest case: "IMPIANTI ELETTRICI" + " " + "ESPOSITO" + " " + "& FIGLI SRL" is 18+1+8+1+11 =
    // 39 characters, cut to 35. The loop then drops any blank left by the cut or by the empty
    // form.
    if (p.name.size() > 35) p.name.resize(35);
    while (!p.name.empty() && p.name.back() == ' ') p.name.pop_back();
    // House numbers run from 1 to 120 following the index; for example, index 250 gives 250 % 120
    // + 1 = 11.
    p.address = std::string(pick(rng, kStreets)) + " " + std::to_string(1 + index % 120);
    const Town& t = kTowns[std::uniform_int_distribution<std::size_t>(0, kTowns.size() - 1)(rng)];
    p.town = t.name;
    p.province = t.province;
    p.postcode = t.postcode;
    p.vatNumber = validVatNumber(rng);
    // A tax code of its own for each index: its first six letters spell the index in base 20.
    static constexpr char kLetters[] = "ABCDEFGHILMNOPRSTUVZ";
    // Six letters, least significant base-20 digit first: index 21 gives 21 % 20 = 1 'B', then 1
    // 'B', then four 'A', so "BBAAAA". Indexes below 20^6 = 64,000,000 get distinct prefixes.
    for (int i = 0, n = index; i < 6; ++i, n /= 20) p.taxCode.push_back(kLetters[n % 20]);
    // Positions 6 and 7 are digits and positions 8 to 15 are letters, both derived from the index,
    // so the code has 16 characters and depends on the index only.
    for (int i = 6; i < 16; ++i)
        p.taxCode.push_back(i < 8 ? static_cast<char>('0' + (index + i) % 10) : kLetters[(index * 7 + i * 3) % 20]);
    // Five-digit codes from 10000 to 99999 that repeat every 90000 indexes.
    p.code = std::to_string(10000 + index % 90000);
    return p;
}

// Values wider than width are returned whole, not cut. For example, 123456 in width 4 stays
// "123456", while 1234 in width 8 becomes "00001234", or "    1234" when blank-padded.
std::string impliedDigits(long long cents, std::size_t width, bool blankPadded) {
    std::string digits = std::to_string(cents);
    if (digits.size() < width) digits.insert(0, width - digits.size(), blankPadded ? ' ' : '0');
    return digits;
}

// Every year counts as 365 days, and days past 364 wrap around. For example, day 59 leaves 28
// after January; 28 is not below February's 28, so it becomes day 0 of March, giving "01032024"
// for 2024.
std::string dateOf(int year, int dayOfYear) {
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    int day = dayOfYear % 365;
    while (day >= kMonthDays[month]) day -= kMonthDays[month++];
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%04d", day + 1, month + 1, year);
    return text;
}

}  // namespace quadrigo::bench
