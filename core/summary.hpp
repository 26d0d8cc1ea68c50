#pragma once
// What a run wrote, gathered while the records are written (never by reading the files again):
// documents by causale, VAT by code, party records, the entries whose debits and credits differ,
// and what the run left out.
#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/amount.hpp"
#include "core/job.hpp"
#include "core/procedures.hpp"
#include "core/records.hpp"

namespace quadrigo {

struct CausaleTotal {
    std::string causale;
    std::string name;  // what its documents are ("Fattura di vendita", ...; see SummaryBuilder)
    long documents = 0;
    Amount total;  // the document totals (T27), signed
};

struct VatTotal {
    std::string code;
    Amount taxable;
    Amount vat;
};

struct UnbalancedEntry {
    std::string date;    // dd/mm/yyyy
    std::string number;
    std::string party;   // code and name
    Amount debit;
    Amount credit;
};

// What the run was: for whom, from what, to where, when. The front ends fill it (the core knows
// neither the client's name nor when the user started).
struct RunDetails {
    std::string client;       // the client's name, for a client of the firm
    std::string vatNumber;
    std::string procedure;    // the procedure's description
    std::string input;
    std::string input2;       // the second file of a source that reads two
    std::string destination;
    std::string year;
    std::string started;      // dd/mm/yyyy hh:mm:ss
    std::string ended;

    bool empty() const { return vatNumber.empty() && procedure.empty() && input.empty() && destination.empty(); }
};

// The details a job gives (all but the client's name and the times); the procedure's description
// comes from `procedures`.
RunDetails runDetails(const ConversionJob& job, std::span<const Procedure> procedures);

// A document named by its date and number.
struct DatedDocument {
    std::string date;  // dd/mm/yyyy
    std::string number;
};

// How many of the documents shown by name a list of them shows at most.
inline constexpr std::size_t kOutOfYearShown = 5;

struct RunSummary {
    RunDetails details;
    long documents = 0;
    long parties = 0;
    // The documents dated in another year than the job's (late invoices of December are booked in
    // January, but a year left unchanged shows here): how many, and the first kOutOfYearShown.
    std::string year;
    long outOfYear = 0;
    std::vector<DatedDocument> firstOutOfYear;
    std::vector<CausaleTotal> causali;      // in the order they first appear
    std::vector<VatTotal> vat;              // likewise
    std::vector<UnbalancedEntry> unbalanced;
    std::vector<std::string> notes;         // what the run skipped or left unread, and why

    bool balanced() const { return unbalanced.empty(); }
};

// Gathers a RunSummary from the records as they are written. A causale is named after what its
// documents are, as their writer says (DocumentKind: "Fattura di vendita", "Nota di credito a
// cliente", "Fattura di acquisto", ...); a causale of journal entries only, by the description
// its documents carry (T11). Different names of one causale are joined with " / ".
class SummaryBuilder {
public:
    // `year`: the job's; documents dated in another are counted (none when empty).
    explicit SummaryBuilder(std::string year = {}) { summary_.year = std::move(year); }

    void party() { ++summary_.parties; }
    void document(const DocumentRecords& d);

    const RunSummary& summary() const { return summary_; }
    RunSummary& summary() { return summary_; }

private:
    struct Naming {
        std::vector<std::string_view> kinds;     // of the documents that have one
        std::vector<std::string> descriptions;   // of the journal entries, the first few
        bool moreDescriptions = false;
    };

    RunSummary summary_;
    std::unordered_map<std::string, std::size_t> causaleAt_;
    std::vector<Naming> naming_;  // by causale, as summary_.causali
    std::unordered_map<std::string, std::size_t> vatAt_;
};

// What a kind of document is called; empty for a journal entry.
std::string_view documentKindName(DocumentKind kind);

// The signed value of an amount field and its sign field as a record holds them ("000000001234,50"
// and "-"); a field that holds no amount (spaces) is 0.
Amount recordAmount(const Record& r, int field);

// An amount as a file for a spreadsheet takes it: two decimals, decimal comma ("-1234,50").
std::string moneyText(Amount a);
// An amount as people read it: thousands separated by dots ("-1.234,50").
std::string groupedMoneyText(Amount a);

// What the user must read first about the documents dated outside the job's year:
// "12 documenti hanno la data fuori dall'anno 2024: n. 1 del 02/01/2025, ..."; empty when none.
std::string outOfYearText(const RunSummary& s);

// The sums of the VAT codes.
VatTotal vatTotal(const RunSummary& s);

// The details as "label: value" lines, the empty ones left out.
std::vector<std::pair<std::string, std::string>> detailLines(const RunDetails& d);

// The summary as lines of text for the command line (Italian, thousands separated).
std::string summaryText(const RunSummary& s);

// The summary as a ";" file for a spreadsheet: the details, then one section a table; Italian
// decimals without thousands separators, so that a spreadsheet reads them as numbers.
std::string summaryCsv(const RunSummary& s);

}  // namespace quadrigo
