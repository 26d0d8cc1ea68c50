#include "core/tables/decimal_text.hpp"

#include <algorithm>

namespace quadrigo::tables {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Adds one unit in the last place of a digit string ("0999" -> "1000"); may grow by one digit.
void increment_digits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

}  // namespace

std::optional<DecimalText> parse_decimal_text(std::string_view text) {
    text = trim_blanks(text);
    DecimalText value;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        value.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    bool separator_seen = false;
    bool digit_seen = false;
    for (char c : text) {
        if (is_digit(c)) {
            digit_seen = true;
            (separator_seen ? value.fraction_digits : value.integer_digits) += c;
        } else if ((c == ',' || c == '.') && !separator_seen) {
            separator_seen = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit_seen) return std::nullopt;
    value.integer_digits.erase(0, value.integer_digits.find_first_not_of('0'));
    auto last = value.fraction_digits.find_last_not_of('0');
    value.fraction_digits.erase(last == std::string::npos ? 0 : last + 1);
    if (value.is_zero()) value.negative = false;
    return value;
}

std::string shortest_decimal_text(const DecimalText& value, char separator) {
    std::string text = value.negative ? "-" : "";
    text += value.integer_digits.empty() ? "0" : value.integer_digits;
    if (!value.fraction_digits.empty()) {
        text += separator;
        text += value.fraction_digits;
    }
    return text;
}

std::string fixed_decimal_text(const DecimalText& value, int decimals) {
    std::string fraction = value.fraction_digits;
    bool round_up = static_cast<int>(fraction.size()) > decimals && fraction[decimals] >= '5';
    fraction.resize(decimals, '0');
    // Work on all digits at once so that a carry runs from the decimals into the integer part.
    std::string digits = (value.integer_digits.empty() ? "0" : value.integer_digits) + fraction;
    if (round_up) increment_digits(digits);
    std::string integer_part = digits.substr(0, digits.size() - decimals);
    std::string fraction_part = digits.substr(digits.size() - decimals);
    integer_part.erase(0, std::min(integer_part.find_first_not_of('0'), integer_part.size() - 1));
    bool zero = integer_part == "0" && fraction_part.find_first_not_of('0') == std::string::npos;
    std::string text = value.negative && !zero ? "-" : "";
    text += integer_part;
    if (decimals > 0) text += "." + fraction_part;
    return text;
}

}  // namespace quadrigo::tables
