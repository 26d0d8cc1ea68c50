#pragma once
// Electronic invoices (FatturaPA XML) of one client, issued and received: single .xml files,
// signed .xml.p7m files and .zip archives of them, one file or a whole folder. Each body of an
// invoice file is one document, a sale when the company is the seller and a purchase when it is
// the buyer, written as the reference writer writes a document with its causale class, its
// VAT summaries and its account lines (goods, VAT, rounding, split payment).
//
// Every file is read and checked before anything is written: a run that finds errors lists them
// all and writes no document. What is not converted (not an invoice, not the company's,
// simplified invoices, self-invoices, other currencies, duplicates) is named in the closing
// message and in the run summary. One file is in memory at a time: the documents to write wait
// in a temporary file, and only the keys that find duplicates stay in memory.
#include <optional>
#include <string>
#include <string_view>

#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/reference_writer.hpp"
#include "sources/fatturapa/invoice.hpp"

namespace quadrigo::fatturapa {

// The causale class of a document: its causale, party kind and sides.
struct Causale {
    std::string_view code;  // "001" to "004"
    std::string_view kind;  // "C" customer, "F" supplier
    Sides sides;            // the party line on one side, goods and VAT on the other
};
const Causale& causaleOf(Direction direction, bool creditNote);

// The exchange system's name of an invoice file, "IT01234567890_00001.xml" or the same with
// ".p7m", lower-cased, without ".p7m"; none for other names. Two files of one such name and the
// same XML inside their envelopes are one file, read once; a different file that only shares
// the name is read.
std::optional<std::string> sdiFileKey(std::string_view baseName);

// The records of one document: the party record, the header, a VAT record per summary with an
// amount, the party line (less the VAT under split payment), goods, VAT, rounding and split
// payment.
DocumentRecords invoiceRecords(const Invoice& invoice, const ConversionJob& job);

// The converter.
void convert(Conversion& run);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::fatturapa
