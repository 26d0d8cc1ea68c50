#pragma once
// Alyante: a fixed-width export of sales documents, two lines per document (the first
// carries the document, the second is not used).
#include <string_view>

#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/document.hpp"
#include "core/text_input.hpp"

namespace quadrigo::alyante {

void convert(Conversion& run);

// The customer of a document line: name and VAT number (which is also its code).
void readCustomer(std::string_view line, Document& doc);

// The document of a document line: causale, description, date, number, VAT lines, totals.
void readDocument(const LineReader& in, std::string_view line, Document& doc);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::alyante
