// Exact decimal texts as the tables store them: parsing "-0000000123,45" or " 12.50000000 ", and
// writing the shortest form ("-123,45") or a fixed number of decimals ("12.50000000").
// Pure string work: no binary floating point, no locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quadrigo::tables {

struct DecimalText {
    bool negative = false;
    std::string integerDigits;   // no leading zeros; empty for 0
    std::string fractionDigits;  // no trailing zeros

    bool isZero() const { return integerDigits.empty() && fractionDigits.empty(); }
};

// Accepts optional blanks around, an optional sign, digits with at most one '.' or ',' and at least one
// digit. Anything else (exponents, thousands separators, words) gives nothing.
std::optional<DecimalText> parseDecimalText(std::string_view text);

// "123,45", "-0,5", "7", "0": the separator is the given one.
std::string shortestDecimalText(const DecimalText& value, char separator = ',');

// Rounded half away from zero to `decimals` digits, with '.' as dBase numeric fields store it:
// fixedDecimalText(12.5, 8) is "12.50000000". Never a "-0".
std::string fixedDecimalText(const DecimalText& value, int decimals);

}  // namespace quadrigo::tables
