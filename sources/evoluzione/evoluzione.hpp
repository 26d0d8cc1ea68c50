#pragma once
// Evoluzione: a fixed-width export of sales invoices, one invoice per line, each with a
// single VAT line of code "22".
#include <string_view>

#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/document.hpp"
#include "core/reference_writer.hpp"
#include "core/text_input.hpp"

namespace quadrigo::evoluzione {

void convert(Conversion& run);

// The invoice of one line.
void readInvoice(const LineReader& in, std::string_view line, Document& doc);

// The reference records with every customer of subject kind "4" and the revenue on
// "PROVVIGIONI".
DocumentRecords recordsOf(const Document& doc, const ConversionJob& job);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::evoluzione
