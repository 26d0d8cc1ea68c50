/*
 * Writes an XML-style export of property-management operations for a benchmark conversion job,
 * built as one string and saved once at the end. Each document becomes an operation with a kind
 * code, date, number, a customer block and one to six movements; invoices give a rate code and
 * taxable amount, receipts only an amount, and credit notes negative amounts. Most non-credit
 * documents are followed by one or two payment blocks whose amounts add up to the operation's
 * total. The tag and open lambdas append indented lines ending in "\r\n" to the shared buffer out.
 */
#include <array>
#include <cstdio>
#include <fstream>

#include "bench/generators.hpp"

namespace quadrigo::bench {
namespace {

struct Rate {
    const char* code;
    int percent;
};
// Five rate codes, two of them at zero percent; the percent field is not read in this file.
constexpr Rate kRates[] = {{"22", 22}, {"10", 10}, {"4", 4}, {"N4", 0}, {"E15", 0}};

struct Item {
    const char* description;
    const char* account;
};
// Each item pairs a line description with the account it posts to; one is drawn at random for
// every movement.
constexpr std::array kItems = {Item{"Canone di locazione", "RICAVI LOCAZIONI"}, Item{"Spese condominiali", "RIMBORSO SPESE"},
                               Item{"Manutenzione ordinaria", "RICAVI SERVIZI"}, Item{"Consumi acqua", "RIMBORSO SPESE"},
                               Item{"Riscaldamento", "RIMBORSO SPESE"}, Item{"Deposito cauzionale", "DEPOSITI"},
                               Item{"Spese di registrazione", "RIMBORSO BOLLI"}, Item{"Provvigione", "PROVVIGIONI ATTIVE"}};
constexpr std::array kCashAccounts = {"CASSA", "BANCA INTESA", "BANCA POPOLARE", "POSTA"};

// "1234,56" or "-1234,56" from cents.
std::string decimal(long long cents) {
    char text[32];
    long long magnitude = cents < 0 ? -cents : cents;
    // Sign and magnitude are printed apart so amounts under one euro keep their sign: -40 cents
    // gives "-0,40", and 123456 gives "1234,56".
    std::snprintf(text, sizeof text, "%s%lld,%02lld", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

// dd/mm/yyyy from ddmmyyyy.
std::string slashed(const std::string& d) { return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4); }

}  // namespace

ConversionJob generateDomusmedia(const std::string& folder, long documents, Rng& rng) {
    ConversionJob job;
    job.procedure = kDomusmedia;
    job.input = folder + "/domusmedia.txt";
    job.vatNumber = "01234567897";
    job.year = "2024";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<esportazione>\r\n";
    // The value is inserted as given, with no escaping of '&' or '<'.
    auto tag = [&](int indent, const char* name, const std::string& value) {
        out.append(static_cast<std::size_t>(indent), ' ');
        out += "<";
        out += name;
        out += ">" + value + "</";
        out += name;
        out += ">\r\n";
    };
    // Writes a bare opening or closing tag on a line of its own.
    auto open = [&](int indent, const char* text) {
        out.append(static_cast<std::size_t>(indent), ' ');
        out += text;
        out += "\r\n";
    };
    std::uniform_int_distribution<long long> cents(500, 250'000);
    std::uniform_int_distribution<int> rowCount(1, 6);
    for (long d = 0; d < documents; ++d) {
        // Customers repeat every 3000 documents.
        Party p = randomParty(rng, static_cast<int>(d % 3000));
        // Mostly invoices, some receipts, a credit note in ten, now and then an article 22 invoice.
        int kind = d % 10 == 7 ? 2 : d % 6 == 1 ? 0 : d % 23 == 5 ? 3 : 1;
        // The kind tests run in order, so the credit note wins: d = 7 is kind 2, d = 1 kind 0
        // (receipt), d = 5 passes the first two and 5 % 23 == 5 gives kind 3, d = 2 kind 1.
        bool creditNote = kind == 2;
        std::string date = dateOf(2024, static_cast<int>(d % 365));
        open(2, "<operazione>");
        tag(4, "tipo", std::to_string(kind));
        tag(4, "datadocumento", slashed(date));
        tag(4, "ndocumento", std::to_string(1 + d % 99999));
        open(4, "<cliente>");
        tag(6, "codice", p.code);
        tag(6, "ragionesociale", p.name);
        // Companies by VAT number, people by tax code.
        tag(6, "codicefiscale", d % 3 == 0 ? p.taxCode : p.vatNumber);
        open(4, "</cliente>");
        int rows = rowCount(rng);
        // The rate index is d + r % codes, so a document uses at most codes distinct rates, one to
        // three, cycling over its rows.
        int codes = 1 + static_cast<int>(d % 3);
        long long total = 0;
        for (int r = 0; r < rows; ++r) {
            const Item& item = kItems[std::uniform_int_distribution<std::size_t>(0, kItems.size() - 1)(rng)];
            const Rate& rate = kRates[(static_cast<std::size_t>(d) + static_cast<std::size_t>(r % codes)) % std::size(kRates)];
            long long amount = cents(rng);
            // Credit-note movements and their total are negative; such documents get no payment
            // below.
            if (creditNote) amount = -amount;
            total += amount;
            open(4, "<movimento>");
            tag(6, "descrizione", item.description);
            if (kind == 0) {
                tag(6, "importo", decimal(amount));  // receipts carry no VAT breakdown
            } else {
                tag(6, "iva", rate.code);
                tag(6, "imponibile", decimal(amount));
            }
            tag(6, "conto", item.account);
            open(4, "</movimento>");
        }
        open(2, "</operazione>");
        // Most invoices are collected, some in two instalments.
        if (!creditNote && d % 4 != 3) {
            // For two instalments the integer halving leaves the odd cent to the second: a total
            // of 1001 pays 500 then 501.
            int instalments = d % 5 == 0 ? 2 : 1;
            long long first = instalments == 2 ? total / 2 : total;
            for (int k = 0; k < instalments; ++k) {
                long long paid = k == 0 ? first : total - first;
                open(2, "<pagamento>");
                // Instalments fall 15 and 30 days after the document date, wrapping within the
                // year through the modulo.
                tag(4, "data", slashed(dateOf(2024, static_cast<int>((d + 15 * (k + 1)) % 365))));
                open(4, "<movimento>");
                tag(6, "importo", decimal(paid));
                // The cash account rotates with d + k, so two instalments of one document go to
                // different accounts.
                tag(6, "conto", kCashAccounts[static_cast<std::size_t>(d + k) % kCashAccounts.size()]);
                open(4, "</movimento>");
                open(2, "</pagamento>");
            }
        }
    }
    out += "</esportazione>\r\n";
    // The temporary stream writes the whole buffer and closes at the end of the statement.
    std::ofstream(job.input, std::ios::binary) << out;
    return job;
}

}  // namespace quadrigo::bench
