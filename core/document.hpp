#pragma once
// The current document: what a reader fills for one document and the writers read. Every
// document starts from a fresh value, so nothing leaks from one document into the next.
#include <array>
#include <cstdint>
#include <string>

#include "core/amount.hpp"
#include "core/text.hpp"

namespace quadrigo {

// The most VAT lines a document carries.
constexpr int kVatLines = 7;

// One VAT line of a document: a VAT code with its taxable amount and its VAT.
struct VatLine {
    Amount taxable;
    Amount vat;
    std::string code;
    std::string description;
    Amount rate;
    std::string account;  // the counter-entry account of the line, for the sources that give one
};

struct Document {
    std::string causale;        // "001" sales invoice, "002" sales credit note, ...
    std::string description;
    std::string date;           // ddmmyyyy
    std::int64_t protocol = 0;  // document (protocol) number

    // The party: customer ("C") or supplier ("F").
    std::string partyKind = "C";
    std::string partyCode;      // empty when the document names no party
    std::string partyName;      // at most 30 characters
    std::string address;
    std::string town;
    std::string province;
    std::string postcode;
    std::string taxCode;
    std::string vatNumber;

    Amount total;    // document total
    Amount taxable;  // taxable total
    Amount vat;      // VAT total

    // The VAT lines, index 0 for line 1; a line whose taxable amount is 0 is not written.
    std::array<VatLine, kVatLines> vatLines{};

    // Used by some sources only.
    Amount stampDuty;
    Amount discount;
    std::string secondDate;       // ddmmyyyy: the registration date of a purchase
    std::int64_t progressive = 0;  // the number the export joins a document's lines by
};

// The code of a party known by who it is, as the electronic invoices code it: its VAT number,
// or without one (a private customer) its tax code; empty with neither.
inline std::string fiscalPartyCode(const Document& doc) {
    const std::string_view vatNumber = trimmedWhite(doc.vatNumber);
    return std::string(vatNumber.empty() ? trimmedWhite(doc.taxCode) : vatNumber);
}

}  // namespace quadrigo
