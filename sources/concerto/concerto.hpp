#pragma once
// Concerto: two ";"-separated files. The documents file holds one document per line with its
// customer or supplier; the counterpart file holds the posting lines, joined to the documents
// by a progressive number. A documents file holds either active documents (sales, customers)
// or passive ones (purchases, suppliers): its name says which, with "_A_" or "_P_".
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/amount.hpp"
#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/delimited.hpp"
#include "core/document.hpp"
#include "core/reference_writer.hpp"
#include "core/text_input.hpp"

namespace quadrigo::concerto {

// Which documents a documents file holds.
struct Kind {
    bool active;                       // sales to customers; otherwise purchases from suppliers
    std::string_view partyKind;            // "C" or "F": record type and party account prefix
    std::string_view genericAccount;   // the party account of a document that names no party
};

// The kind from the documents file's path: "_A_" active, otherwise "_P_" passive. A path
// with neither stops the run before it starts.
Kind kindOf(std::string_view documentsPath);

// One account of a document's counterpart table, with its amounts summed.
struct Counterpart {
    std::string account;
    Amount amount;
};

// The counterpart file read once and indexed by progressive number. Each document's accounts
// keep the order in which they first appear in the file; a line on an account already seen
// for the document adds to it. There is no limit to the accounts of a document.
class Counterparts {
public:
    void add(std::int64_t progressive, std::string_view account, Amount amount);
    std::span<const Counterpart> of(std::int64_t progressive) const;
    std::size_t documents() const { return groups_.size(); }

private:
    struct Group {
        std::vector<Counterpart> accounts;
        // Built only for a document with many accounts, so that adding stays constant time.
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> slotOf;
    };
    std::unordered_map<std::int64_t, Group> groups_;
};

// Reads the counterpart file up to its first empty line (a note tells of lines left unread
// after it). A line that does not convert stops the run, naming the file, line and field.
Counterparts readCounterparts(Conversion& run, const std::string& path);

// What stops a Concerto run before it starts: a documents file whose name says neither
// "_A_" nor "_P_", and the same file given twice.
void checkInputs(const ConversionJob& job);

void convert(Conversion& run);

// Fields 10 and 34 to 40 of a documents line: the customer or supplier.
void readParty(const SemicolonFields& f, Document& doc);

// Fields 1 to 29 of a documents line: progressive, causale, date, number, totals, VAT slots.
void readDocument(const LineReader& in, const SemicolonFields& f, Document& doc);

// The counterpart table of the document: its accounts in the order of the file.
std::span<const Counterpart> counterpartsOf(const Counterparts& index, const Document& doc);

// The sides of a document's lines, from the class letter of its causale ("F" or "R"
// invoice, "N" credit note) and the kind of the file.
Sides sidesOf(std::string_view causale, const Kind& kind);

// The document's records: the party record, the header, a VAT record per slot with a taxable
// amount, the party line, a line per counterpart account and the VAT line.
DocumentRecords documentRecords(const Document& doc, const ConversionJob& job, const Kind& kind,
                                      std::span<const Counterpart> counterparts);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::concerto
