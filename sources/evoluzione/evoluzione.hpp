#pragma once
// Evoluzione: a fixed-width export of sales invoices, one invoice per line, each with a
// single VAT line of code "22".
#include <string_view>

#include "core/conversion.hpp"
#include "core/document.hpp"
#include "core/text_input.hpp"

namespace quadrigo {

void EVOLUZIONE(Conversion& run);

// The invoice of one line.
void EVOLUZIONE_TRADUCI(const LineReader& in, std::string_view line, Document& doc);

}  // namespace quadrigo
