/*
 * Converts source text into whole numbers, amounts and padded codes. Any text that does not
 * convert goes to failNotANumber or failAt with the caller's Location, so the message names where
 * the value came from.
 */
#include "core/values.hpp"

#include <charconv>
#include <string>

#include "core/fields.hpp"

namespace quadrigo {

std::int64_t wholeNumber(std::string_view text, const Location& where) {
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // from_chars rejects a leading '+', so it is removed here; a leading '-' is read by from_chars
    // itself.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // All of the text must convert, so "4 2" fails; an empty text and a value that overflows 64
    // bits fail too.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) failNotANumber(where, text);
    return value;
}

Amount decimalAmount(std::string_view text, const Location& where) {
    std::optional<Amount> a = Amount::parse(text);
    if (!a) failNotANumber(where, text);
    return *a;
}

Amount impliedDecimals(std::string_view digits, int length, const Location& where) {
    std::optional<Amount> a = Amount::parse(impliedDecimalText(digits, length));
    if (!a) failNotANumber(where, digits);
    return *a;
}

std::string withLeadingZeros(std::string_view text, std::size_t width) {
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    // For example, "1234567890" with width 11 becomes "01234567890", while "12A" or an 11-digit
    // text comes back unchanged.
    if (!digits || text.size() >= width) return std::string(text);
    return std::string(width - text.size(), '0') + std::string(text);
}

Amount fixedWidthAmount(std::string_view text, std::size_t width, const Location& where) {
    if (isBlank(text)) return Amount{};
    // A text shorter than `width`, or with anything other than spaces after it, fails.
    if (text.size() < width || !isBlank(text.substr(width)))
        failAt(where, "l'importo \"" + std::string(text) + "\" non ha " + std::to_string(width) +
                          " caratteri (le ultime due cifre sono i decimali).");
    // Length is `width` + 1, so a 12-character field is read with length 13.
    return impliedDecimals(text, static_cast<int>(width) + 1, where);
}

}  // namespace quadrigo
