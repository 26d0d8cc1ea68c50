#pragma once
// The reference writers: a sales document (or sales credit note) and its party record as
// Velmo expects them. Other writers start from these records and state what they change.
#include <string_view>

#include "core/conversion.hpp"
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

// Header record as the reference writer fills it.
Record headerRecord(const Document& doc, const ConversionJob& job);
// VAT record of VAT line `k` (0-based).
Record vatRecord(const Document& doc, int k);
// A party account line (kind "C" or "F"): account, name, side, amount.
Record partyAccountLine(std::string_view kind, std::string_view account, std::string_view name,
                        char side, Amount amount);
// A general ledger line (kind "G").
Record ledgerLine(std::string_view account, std::string_view description, char side, Amount amount);
// Party record of IMPCFVLM.TXT.
Record partyRecord(const Document& doc, int procedure);

// C10: "4" for Evoluzione or without a VAT number, "2" for Concerto, "1" otherwise.
std::string_view subjectKind(const Document& doc, int procedure);

// Writes the document: header, a VAT record per line with a taxable amount, the customer
// line with its filler line, the revenue line and, when there is VAT, the VAT line.
void GENERA_VELMO(Conversion& run, const Document& doc);

// Writes the party record of the document.
void GENERA_VELMO_CLIENTI(Conversion& run, const Document& doc);

}  // namespace quadrigo
