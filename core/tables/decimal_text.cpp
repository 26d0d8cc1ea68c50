/*
 * Converts decimal numbers held as text without binary floating point. parseDecimalText splits a
 * string into a sign, integer digits and fraction digits, dropping leading and trailing zeros. The
 * two writers turn that DecimalText back into text: the shortest form with a chosen separator, or
 * a form rounded to a fixed number of decimals with '.'. Both writers rely on the digits having
 * been stripped by the parser.
 */
#include "core/tables/decimal_text.hpp"

#include <algorithm>

namespace quadrigo::tables {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Adds one unit in the last place of a digit string ("0999" -> "1000"); may grow by one digit.
void incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    // Reached only when every digit was 9, e.g. "99" becomes "100".
    digits.insert(digits.begin(), '1');
}

}  // namespace

// " -0012,500 " gives negative with digits "12" and "5"; "1.2.3", "1e5" and a lone "-" give
// nothing.
std::optional<DecimalText> parseDecimalText(std::string_view text) {
    text = trimBlanks(text);
    DecimalText value;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        value.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    bool separatorSeen = false;
    bool digitSeen = false;
    for (char c : text) {
        if (isDigit(c)) {
            digitSeen = true;
            (separatorSeen ? value.fractionDigits : value.integerDigits) += c;
        } else if ((c == ',' || c == '.') && !separatorSeen) {
            separatorSeen = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digitSeen) return std::nullopt;
    value.integerDigits.erase(0, value.integerDigits.find_first_not_of('0'));
    auto last = value.fractionDigits.find_last_not_of('0');
    // When no fraction digit is non-zero, npos makes the whole fraction empty.
    value.fractionDigits.erase(last == std::string::npos ? 0 : last + 1);
    // Clearing the sign makes "-0,00" parse as plain zero.
    if (value.isZero()) value.negative = false;
    return value;
}

std::string shortestDecimalText(const DecimalText& value, char separator) {
    std::string text = value.negative ? "-" : "";
    text += value.integerDigits.empty() ? "0" : value.integerDigits;
    if (!value.fractionDigits.empty()) {
        text += separator;
        text += value.fractionDigits;
    }
    return text;
}

std::string fixedDecimalText(const DecimalText& value, int decimals) {
    std::string fraction = value.fractionDigits;
    // Only the first dropped digit decides the rounding. For 0.995 to 2 decimals it is '9', so the
    // digits "099" become "100", giving "1.00".
    bool roundUp = static_cast<int>(fraction.size()) > decimals && fraction[decimals] >= '5';
    fraction.resize(decimals, '0');
    // Work on all digits at once so that a carry runs from the decimals into the integer part.
    std::string digits = (value.integerDigits.empty() ? "0" : value.integerDigits) + fraction;
    if (roundUp) incrementDigits(digits);
    std::string integerPart = digits.substr(0, digits.size() - decimals);
    std::string fractionPart = digits.substr(digits.size() - decimals);
    // Leading zeros are dropped but one digit always stays, so 0.4 to 0 decimals gives "0".
    integerPart.erase(0, std::min(integerPart.find_first_not_of('0'), integerPart.size() - 1));
    bool zero = integerPart == "0" && fractionPart.find_first_not_of('0') == std::string::npos;
    std::string text = value.negative && !zero ? "-" : "";
    text += integerPart;
    if (decimals > 0) text += "." + fractionPart;
    return text;
}

}  // namespace quadrigo::tables
