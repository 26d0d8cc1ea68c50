#pragma once
// Turning source text into numbers. A text that does not convert stops the run with a
// message naming the file, the line, the field and the text: a value never silently comes
// from another document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/amount.hpp"
#include "core/errors.hpp"

namespace quadrigo {

// A whole number, blanks around allowed ("  42", "-7").
std::int64_t wholeNumber(std::string_view text, const Location& where);

// Decimal text with the decimal comma; an empty or blank text is 0.
Amount decimalAmount(std::string_view text, const Location& where);

// Digits with two implied decimals, through impliedDecimalText with `length` (13 for 12-character
// fields, 10 for 9-character ones); blanks read as zeros.
Amount impliedDecimals(std::string_view digits, int length, const Location& where);

// An amount field of `width` characters whose last two digits are the decimals ("000000012345"
// is 123,45), blanks counting as zeros. A blank or empty field is 0. A field of any other width,
// or with more than blanks after it, would be read at the wrong scale: it stops the run.
Amount fixedWidthAmount(std::string_view text, std::size_t width, const Location& where);

// A code a workbook may have turned into a number gets its leading zeros back: digits only and
// shorter than `width` are padded with zeros to it (a VAT number to 11, a postal code to 5).
// Any other text is returned as it is.
std::string withLeadingZeros(std::string_view text, std::size_t width);

inline constexpr std::size_t kVatNumberDigits = 11;
inline constexpr std::size_t kPostcodeDigits = 5;

// Whether `text` is empty or only spaces.
inline bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace quadrigo
