#pragma once
#include <string>
#include <string_view>

namespace quadrigo {

// Checks an Italian VAT number (partita IVA): eleven digits, the last the check digit of
// the first ten. Returns the message to show, empty when the number is valid. Only the
// first failing step is reported.
std::string checkVatNumber(std::string_view vatNumber);

// The check digit of the first ten digits of a VAT number.
char vatCheckDigit(std::string_view firstTen);

}  // namespace quadrigo
