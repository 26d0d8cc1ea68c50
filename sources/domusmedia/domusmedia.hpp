#pragma once
// Domusmedia: one tag-structured text file, one element per line, holding documents (receipts,
// invoices, credit notes, article 22 invoices) with their customer and body rows, and the payments
// collected on them. The file is read line by line with plain substring tests (it is not parsed as
// XML); documents, payments, customers, body rows and VAT totals are staged in the work tables
// `pnt`, `pconti`, `pnr` and `pni`; the rows of each entry are consolidated into `pnr_1`; then
// `pnr_1` is walked and each entry written.
#include <string>
#include <string_view>

#include "core/amount.hpp"
#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/document.hpp"
#include "core/records.hpp"

namespace quadrigo::domusmedia {

// The text after the first ">" of a tag line, up to the next "<" (or the end).
std::string_view tagValue(std::string_view line);

// The converter: stage, consolidate, write.
void convert(Conversion& run);

// One consolidated journal row of an entry (a `pnr_1` row) as the writers get it: the amount is
// already a magnitude, the side "D" or "A".
struct JournalRow {
    std::string account;
    char side = 'D';
    Amount amount;
    std::string description;
};

// The account of a row as `pconti` holds it: "C" customer, "P" account.
struct Account {
    std::string kind;
    std::string name;  // cut to 30
    std::string taxCode;
};

// The customer record of a document: C4 to C7 and C9 blank, the tax code in C8, subject kind "4".
Record customerRecord(const Document& doc);

// The header of a document; `first` is the entry's first row, its customer.
Record invoiceHeader(const Document& doc, const JournalRow& first, const ConversionJob& job);
// The VAT records of a document (VAT lines 1 to 4 whose taxable
// amount is not 0, as magnitudes) and the account record of its first row.
void addInvoiceFirstRecords(const Document& doc, const JournalRow& first, DocumentRecords& out);
// The header of a payment and the account record of its first row, one line of 5,004 columns.
void addPaymentFirstRecords(const Document& doc, const JournalRow& first, const ConversionJob& job,
                                DocumentRecords& out);
// A further row of an entry: a kind "G" record with the row's description, or for a customer a
// kind "C" record with the description after its sign.
Record rowRecord(const JournalRow& row, const Account& account);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::domusmedia
