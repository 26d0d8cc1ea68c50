#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/generators.hpp"

namespace quadrigo::bench {
namespace {

struct Rate {
    const char* code;
    int percent;
};
constexpr Rate kRates[] = {{"22", 22}, {"10", 10}, {"4", 4}, {"N4", 0}, {"5", 5}};
constexpr const char* kRevenueAccounts[] = {"58010001", "58010002", "58010003", "58010004", "58010005", "58010010"};

// An amount field: 15 characters, two implied decimals, a leading "-" for a negative amount.
std::string amount(long long cents) {
    if (cents < 0) return "-" + impliedDigits(-cents, 14);
    return impliedDigits(cents, 15);
}

// Fields each ended by ";", the last one too.
std::string line(std::initializer_list<std::string> fields) {
    std::string text;
    for (const std::string& f : fields) text += f + ';';
    return text + "\r\n";
}

}  // namespace

// One year of a client's sales: customers (a few suppliers among them), invoices "V01" and
// "V03" and credit notes "V02" numbered 1, 2, ... (the headers' numbers are the join key, so
// more than 99,999 documents cannot be converted), one to three VAT lines each, the taxable
// amount over one to three revenue accounts, now and then a collection charge posted on the
// customer. Credit notes carry negative totals and VAT lines, as the program exports them.
ConversionJob generateBollicine(const std::string& folder, long documents, Rng& rng) {
    ConversionJob job;
    job.procedure = kBollicine;
    job.input = folder + "/bollicine";
    job.vatNumber = "01234567897";
    job.year = "2024";
    std::filesystem::create_directories(job.input);

    const int customers = static_cast<int>(std::max(1L, std::min(documents / 4, 20000L)));
    std::vector<Party> parties;
    parties.reserve(static_cast<std::size_t>(customers));
    {
        std::ofstream out(job.input + "/anag_clifat.txt", std::ios::binary);
        for (int c = 0; c < customers; ++c) {
            Party p = randomParty(rng, c);
            bool privateCustomer = c % 7 == 5;
            out << line({"C", p.code, p.name, "", p.address, p.town, p.postcode, p.province, p.taxCode,
                         privateCustomer ? "" : p.vatNumber});
            if (c % 25 == 3) {  // a supplier on the same list, named by no document
                Party s = randomParty(rng, 90000 + c);
                out << line({"F", "F" + s.code, s.name, "", s.address, s.town, s.postcode, s.province, "", s.vatNumber});
            }
            parties.push_back(std::move(p));
        }
    }

    std::ofstream headers(job.input + "/fatt_testa.txt", std::ios::binary);
    std::ofstream postings(job.input + "/fatt_cp.txt", std::ios::binary);
    std::ofstream vat(job.input + "/fatt_iva.txt", std::ios::binary);
    std::uniform_int_distribution<long long> cents(500, 800'000);
    for (long d = 0; d < documents; ++d) {
        const std::string number = std::to_string(d + 1);
        const std::string date = dateOf(2024, static_cast<int>(d * 365 / std::max(1L, documents)));
        const bool creditNote = d % 12 == 7;
        const std::string causale = creditNote ? "V02" : d % 5 == 2 ? "V03" : "V01";
        const Party& p = parties[std::uniform_int_distribution<std::size_t>(0, parties.size() - 1)(rng)];
        const std::string customer = d % 97 == 13 ? "" : p.code;  // a counter sale names no customer
        const int sign = creditNote ? -1 : 1;

        long long taxableTotal = 0, vatTotal = 0;
        int lines = 1 + static_cast<int>(std::uniform_int_distribution<int>(0, 5)(rng) / 2);
        for (int k = 0; k < lines; ++k) {
            const Rate& r = kRates[static_cast<std::size_t>(d + k) % std::size(kRates)];
            long long taxable = cents(rng);
            long long tax = (taxable * r.percent + 50) / 100;
            vat << line({"1", std::to_string(k + 1), number, date, amount(sign * taxable), amount(sign * tax), r.code});
            taxableTotal += taxable;
            vatTotal += tax;
        }
        // The taxable total over one to three revenue accounts.
        const char side = creditNote ? 'D' : 'A';
        int accounts = 1 + static_cast<int>(d % 3);
        long long left = taxableTotal;
        for (int k = 0; k < accounts; ++k) {
            long long piece = k + 1 == accounts ? left : left / 2;
            left -= piece;
            const char* account = kRevenueAccounts[std::uniform_int_distribution<std::size_t>(0, std::size(kRevenueAccounts) - 1)(rng)];
            postings << line({"1", std::to_string(k + 1), number, date, account, amount(piece), std::string(1, side)});
        }
        // A collection charge of 2,00 on some invoices, posted on the customer's own code.
        long long charge = !creditNote && !customer.empty() && d % 9 == 4 ? 200 : 0;
        if (charge) postings << line({"1", std::to_string(accounts + 1), number, date, customer, amount(-charge), "D"});

        long long total = taxableTotal + vatTotal + charge;
        headers << line({"1", creditNote ? "NC" : "VEN", number, date, "2024", customer, causale, amount(sign * total),
                         amount(sign * taxableTotal), amount(sign * vatTotal)});
    }
    return job;
}

}  // namespace quadrigo::bench
