/*
 * Writes a Passpartout-style export as three semicolon-separated CSV files with CRLF line ends:
 * master data (rubr), journal entry headers (pnt1) and journal rows (pnr1). The header and row
 * files are linked by the progressive number. Each document gets one header line and at least two
 * rows whose debit and credit amounts balance. Amounts are unsigned cents in implied-decimal form,
 * and a credit takes a "-" either before or after the digits. The party codes in the rows come
 * from the master data pass, which must run first.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/generators.hpp"

namespace quadrigo::bench {
namespace {

struct Rate {
    const char* code;
    int percent;
};
constexpr Rate kRates[] = {{"22", 22}, {"10", 10}, {"4", 4}, {"N4", 0}};

struct Account {
    const char* code;
    const char* name;
};
constexpr Account kRevenue[] = {{"0801001", "RICAVI VENDITA MERCI"}, {"0801002", "RICAVI PRESTAZIONI"},
                                {"0801005", "RIMBORSI SPESE"}};
constexpr Account kCosts[] = {{"0601001", "ACQUISTO MERCI"}, {"0601010", "SERVIZI DIVERSI"},
                              {"0601020", "CONSULENZE"}, {"0601030", "CARBURANTI"}};
constexpr Account kSalesVat{"0401001", "IVA SU VENDITE"};
constexpr Account kPurchaseVat{"0401002", "IVA SU ACQUISTI"};
constexpr Account kBank{"0201001", "BANCA INTESA C/C"};
constexpr Account kCash{"0201010", "CASSA CONTANTI"};

// A row's amount: unsigned cents in 12 digits, the "-" of a credit row before or after them.
std::string signedAmount(long long cents, bool credit, bool dashAfter) {
    // impliedDigits is a shared helper; this function only decides whether and where the dash
    // goes.
    std::string digits = impliedDigits(cents, 12);
    if (!credit) return digits;
    // For example, credit 12345 with dashAfter gives the digits followed by "-".
    return dashAfter ? digits + "-" : "-" + digits;
}

// `total` split into `parts` positive amounts.
std::vector<long long> split(long long total, int parts, Rng& rng) {
    std::vector<long long> out;
    long long left = total;
    for (int k = 0; k < parts - 1; ++k) {
        long long piece = std::uniform_int_distribution<long long>(left / (parts - k) / 2, left / (parts - k))(rng);
        out.push_back(piece);
        left -= piece;
    }
    out.push_back(left);
    return out;
}

// One VAT group of a document: its taxable amount and VAT in cents, and the rate code from kRates.
struct Group {
    long long taxable = 0;
    long long vat = 0;
    std::string code;
};

// Writes the header line on construction. Each row then has six fixed fields and three group slots
// of four fields each (taxable;VAT;code;empty), which matches that header. Missing groups are
// written as empty slots, and groups beyond the third are ignored.
class RowWriter {
public:
    explicit RowWriter(const std::string& path) : out_(path, std::ios::binary) {
        out_ << "Progressivo;Data;Conto;Importo;Valuta;Descrizione;Imponibile 1;Imposta 1;Codice IVA 1;;"
                "Imponibile 2;Imposta 2;Codice IVA 2;;Imponibile 3;Imposta 3;Codice IVA 3;;\r\n";
    }
    void row(long progressive, const std::string& date, const std::string& account, long long cents, bool credit,
             bool dashAfter, const std::string& description, const std::vector<Group>& groups = {}) {
        out_ << progressive << ';' << date << ';' << account << ';' << signedAmount(cents, credit, dashAfter) << ";EUR;"
             << description << ';';
        for (std::size_t k = 0; k < 3; ++k) {
            if (k < groups.size())
                out_ << impliedDigits(groups[k].taxable, 12) << ';' << impliedDigits(groups[k].vat, 12) << ';'
                     << groups[k].code << ";;";
            else
                out_ << ";;;;";
        }
        out_ << "\r\n";
    }

private:
    std::ofstream out_;
};

}  // namespace

ConversionJob generatePasspartout(const std::string& folder, long documents, Rng& rng) {
    ConversionJob job;
    job.procedure = kPasspartout;
    job.input = folder + "/passpartout";
    job.companyCode = "00012";
    job.vatNumber = "01234567897";
    job.year = "2024";
    std::filesystem::create_directories(job.input);

    // Master data: customers, suppliers and the ledger accounts. One customer in 23 is missing from
    // it, as when the export was taken before the customer was coded.
    const long customers = std::max(1L, documents / 4), suppliers = std::max(1L, documents / 10);
    // Master data is written in full before any document rows, because those rows refer to the
    // codes returned by party.
    std::ofstream master(job.input + "/rubr_00012.csv", std::ios::binary);
    master << "Codice;Ragione sociale;Indirizzo;Localita;Tipo;Cap;Provincia;Telefono;Fax;Email;Codice fiscale;"
              "Partita IVA;\r\n";
    auto party = [&](char kind, long index) {
        Party p = randomParty(rng, static_cast<int>(index));
        // For example, kind 'C' and index 7 give "C100007".
        std::string code = std::string(1, kind) + std::to_string(100000 + index);
        // Suppliers are always listed. A customer with index % 23 == 5 is left out of the master
        // file but still gets a code, and that code is used in journal rows.
        bool known = kind == 'F' || index % 23 != 5;
        if (known)
            master << code << ';' << p.name << ';' << p.address << ';' << p.town << ';' << kind << ';' << p.postcode
                   << ';' << p.province << ";;;;" << p.taxCode << ';' << (index % 9 == 4 ? "IT " : "IT " + p.vatNumber)
                   << ";\r\n";
        return code;
    };
    std::vector<std::string> customerCodes, supplierCodes;
    for (long c = 0; c < customers; ++c) customerCodes.push_back(party('C', c));
    for (long s = 0; s < suppliers; ++s) supplierCodes.push_back(party('F', s));
    std::vector<Account> ledger(std::begin(kRevenue), std::end(kRevenue));
    ledger.insert(ledger.end(), std::begin(kCosts), std::end(kCosts));
    for (const Account& a : {kSalesVat, kPurchaseVat, kBank, kCash}) ledger.push_back(a);
    // Ledger accounts go into the same file with type "P" and empty party fields.
    for (const Account& a : ledger) master << a.code << ';' << a.name << ";;;P;;;;;;;;\r\n";

    std::ofstream headers(job.input + "/pnt1_00012.csv", std::ios::binary);
    headers << "Progressivo;Data;Esercizio;Causale;Descrizione;Tipo;Registro;Sezionale;Protocollo;\r\n";
    RowWriter rows(job.input + "/pnr1_00012.csv");
    std::uniform_int_distribution<long long> cents(1000, 800'000);
    long salesProtocol = 0, purchaseProtocol = 0;
    for (long d = 0; d < documents; ++d) {
        const long progressive = d + 1;
        // Dates are spread evenly over the year. std::max guards against dividing by zero when
        // documents is 0.
        const std::string date = dateOf(2024, static_cast<int>(d * 365 / std::max(1L, documents)));
        const int kind = static_cast<int>(d % 10);
        const std::string customer = customerCodes[static_cast<std::size_t>(d % customers)];
        const std::string supplier = supplierCodes[static_cast<std::size_t>(d % suppliers)];
        if (kind <= 7) {
            // Sales invoice (0-4), sales credit note (5) or purchase invoice (6, 7): the party row with
            // the total and up to three VAT groups, a row per revenue or cost account, the VAT row.
            bool sale = kind <= 5, creditNote = kind == 5;
            long protocol = sale ? ++salesProtocol : ++purchaseProtocol;
            std::string causale = creditNote ? "NC" : sale ? "FE" : "FR";
            headers << progressive << ';' << date << ";2024;" << causale << ";;;" << (sale ? "V" : "A") << ";;"
                    << (protocol - 1) % 99999 + 1 << ";\r\n";
            std::vector<Group> groups(static_cast<std::size_t>(1 + d % 3));
            long long taxable = 0, vat = 0;
            for (std::size_t k = 0; k < groups.size(); ++k) {
                // The rates cycle through all four entries, so a single-group document at "N4" has
                // zero VAT.
                const Rate& r = kRates[(static_cast<std::size_t>(d) + k) % 4];
                groups[k] = {cents(rng), 0, r.code};
                groups[k].vat = (groups[k].taxable * r.percent + 50) / 100;
                taxable += groups[k].taxable;
                vat += groups[k].vat;
            }
            // The party's side: a sale debits the customer, a purchase credits the supplier; a credit
            // note the reverse. The other rows take the other side.
            bool partyCredit = !sale || creditNote;
            // All rows of one document share the same dash position.
            bool dashAfter = d % 7 == 3;
            rows.row(progressive, date, sale ? customer : supplier, taxable + vat, partyCredit, dashAfter,
                     (creditNote ? "NOTA CREDITO " : "FATTURA ") + std::to_string(protocol), groups);
            int accounts = 1 + static_cast<int>(d % 3);
            // The revenue or cost rows sum exactly to taxable, and the VAT row adds vat, which
            // together balance the party row's taxable + vat.
            std::vector<long long> amounts = split(taxable, accounts, rng);
            for (int k = 0; k < accounts; ++k) {
                const Account& a = sale ? kRevenue[(static_cast<std::size_t>(d) + static_cast<std::size_t>(k)) % 3]
                                        : kCosts[(static_cast<std::size_t>(d) + static_cast<std::size_t>(k)) % 4];
                rows.row(progressive, date, a.code, amounts[static_cast<std::size_t>(k)], !partyCredit, dashAfter, a.name);
            }
            // The VAT row is skipped when every group is zero-rated.
            if (vat != 0)
                rows.row(progressive, date, (sale ? kSalesVat : kPurchaseVat).code, vat, !partyCredit, dashAfter,
                         "IVA");
        } else if (kind == 8) {
            // Receipt from a customer: the customer credited, the bank or the cash debited.
            long long amount = cents(rng);
            // Receipts and payments leave the register and protocol fields empty.
            headers << progressive << ';' << date << ";2024;IC;;;;;;\r\n";
            rows.row(progressive, date, customer, amount, true, false, "INCASSO");
            // Cash is used when d % 3 == 0; otherwise the bank account is used.
            rows.row(progressive, date, (d % 3 == 0 ? kCash : kBank).code, amount, false, false, "INCASSO");
        } else {
            // Payment to a supplier: the bank credited first, the supplier debited with the row's text.
            long long amount = cents(rng);
            headers << progressive << ';' << date << ";2024;PG;;;;;;\r\n";
            rows.row(progressive, date, kBank.code, amount, true, false, "PAGAMENTO");
            rows.row(progressive, date, supplier, amount, false, false, "SALDO FATTURA");
        }
    }
    // The three streams are flushed and closed by their destructors as the function returns.
    return job;
}

}  // namespace quadrigo::bench
