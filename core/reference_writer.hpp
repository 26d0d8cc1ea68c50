#pragma once
// The reference writers: a sales document (or sales credit note) and its party record as
// Velmo expects them. A document is built whole as records before any is written; other
// writers start from these records and state what they change.
#include <optional>
#include <string_view>
#include <vector>

#include "core/document.hpp"
#include "core/job.hpp"
#include "core/records.hpp"

namespace quadrigo {

inline constexpr std::string_view kLedgerDescription = "CONTABILE          ";  // with ten spaces

// The sides of a document's lines: the party line on one, the ledger lines on the other.
struct Sides {
    char party;   // 'D' debit (dare) or 'A' credit (avere)
    char ledger;
};

// "001" invoice: party "D", ledger "A"; "002" credit note: the reverse. Any other causale
// stops the run: it would give lines with no side letter.
Sides salesSides(std::string_view causale);

// An invoice or a credit note by its party's kind ("C" customer, "F" supplier) and the side of
// its party line: a sales invoice debits the customer, a purchase invoice credits the supplier.
DocumentKind invoiceKind(std::string_view partyKind, char partySide);

// Header record as the reference writer fills it.
Record headerRecord(const Document& doc, const ConversionJob& job);
// VAT record of VAT line `k` (0-based) in `layout` (the VAT layout or one derived from it).
Record vatRecord(const Document& doc, int k, const Layout& layout = vatLayout());
// A VAT record for each of the first `lines` VAT lines whose taxable amount is not 0.
std::vector<Record> vatRecords(const Document& doc, const Layout& layout = vatLayout(), int lines = kVatLines);
// A party account line (kind "C" or "F"): account, name, side, amount.
Record partyAccountLine(std::string_view kind, std::string_view account, std::string_view name,
                        char side, Amount amount);
// A general ledger line (kind "G") in `layout` (the ledger line layout or one derived from it).
Record ledgerLine(std::string_view account, std::string_view description, char side, Amount amount,
                  const Layout& layout = ledgerLineLayout());

// The account lines of the reference document, by their place in `DocumentRecords::lines`.
enum ReferenceLine : std::size_t { kCustomerLine = 0, kRevenueLine = 1, kVatLine = 2 };

// The party record of IMPCFVLM.TXT. C10, the subject kind, is "4" without a VAT number and
// "1" with one.
Record partyRecord(const Document& doc);

// The reference document: the party record (when the document names a party), the header, a
// VAT record per line with a taxable amount, the customer line (on the generic "CCLIENTE" when
// the document names no party), the revenue line on "MERCI" and, when there is VAT, the VAT
// line on "IVA". The sides follow the causale, or are given; the kind follows the sides and the
// document's party kind.
DocumentRecords referenceDocument(const Document& doc, const ConversionJob& job);
DocumentRecords referenceDocument(const Document& doc, const ConversionJob& job, Sides sides);

}  // namespace quadrigo
