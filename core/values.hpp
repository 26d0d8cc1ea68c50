#pragma once
// Turning source text into numbers. A text that does not convert stops the run with a
// message naming the file, the line, the field and the text: a value never silently comes
// from another document.
#include <cstdint>
#include <string_view>

#include "core/amount.hpp"
#include "core/errors.hpp"

namespace quadrigo {

// A whole number, blanks around allowed ("  42", "-7").
std::int64_t wholeNumber(std::string_view text, const Location& where);

// Decimal text with the decimal comma; an empty or blank text is 0.
Amount decimalAmount(std::string_view text, const Location& where);

// Digits with two implied decimals, through METTIDECIMALI with `length` (13 for 12-character
// fields, 10 for 9-character ones); blanks read as zeros.
Amount impliedDecimals(std::string_view digits, int length, const Location& where);

}  // namespace quadrigo
