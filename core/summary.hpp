#pragma once
// What a run wrote, gathered while the records are written (never by reading the files again):
// documents by causale, VAT by code, party records, the entries whose debits and credits differ,
// and what the run left out.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/amount.hpp"
#include "core/records.hpp"

namespace quadrigo {

struct CausaleTotal {
    std::string causale;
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

struct RunSummary {
    long documents = 0;
    long parties = 0;
    std::vector<CausaleTotal> causali;      // in the order they first appear
    std::vector<VatTotal> vat;              // likewise
    std::vector<UnbalancedEntry> unbalanced;
    std::vector<std::string> notes;         // what the run skipped or left unread, and why

    bool balanced() const { return unbalanced.empty(); }
};

// Gathers a RunSummary from the records as they are written.
class SummaryBuilder {
public:
    void party() { ++summary_.parties; }
    void document(const DocumentRecords& d);

    const RunSummary& summary() const { return summary_; }
    RunSummary& summary() { return summary_; }

private:
    RunSummary summary_;
    std::unordered_map<std::string, std::size_t> causaleAt_;
    std::unordered_map<std::string, std::size_t> vatAt_;
};

// The signed value of an amount field and its sign field as a record holds them ("000000001234,50"
// and "-"); a field that holds no amount (spaces) is 0.
Amount recordAmount(const Record& r, int field);

// An amount as the summary writes it: two decimals, decimal comma ("-1234,50").
std::string moneyText(Amount a);

// The summary as lines of text for the command line (Italian, decimal comma).
std::string summaryText(const RunSummary& s);

// The summary as a ";" file for a spreadsheet: one section a table, Italian decimals.
std::string summaryCsv(const RunSummary& s);

}  // namespace quadrigo
