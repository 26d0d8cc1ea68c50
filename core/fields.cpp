/*
 * Implements the shared field helpers: fitting a value into a fixed width, turning implied-decimal
 * digits into comma text, dropping slashes and reading a slice of a fixed-width line.
 */
#include "core/fields.hpp"

#include "core/utf8.hpp"

namespace quadrigo {

std::string fitField(std::string_view value, int width) {
    std::string out;
    fitField(out, value, width);
    return out;
}

void fitField(std::string& line, std::string_view value, int width) {
    if (width <= 0) return;
    // With no '*' in the value, find gives npos and the whole value is kept.
    std::string_view text = value.substr(0, value.find('*'));
    auto w = static_cast<std::size_t>(width);
    // An over-long value is cut by utf8Prefix; the padding then counts the bytes actually kept.
    if (text.size() > w) text = utf8Prefix(text, w);
    line.append(text);
    line.append(w - text.size(), ' ');
}

std::string impliedDecimalText(std::string_view digits, int length) {
    std::string out;
    // Lengths below 3 leave no room for the comma and two decimals, so they give "".
    if (length < 3) return out;
    out.reserve(static_cast<std::size_t>(length));
    // The output is `length` characters long: "0012345" with length 8 gives "00123,45", the comma
    // being placed just before the character at position length-2.
    for (int p = 1; p <= length - 1; ++p) {
        if (p == length - 2) out.push_back(',');
        auto i = static_cast<std::size_t>(p - 1);
        char c = i < digits.size() ? digits[i] : ' ';
        out.push_back(c == ' ' ? '0' : c);
    }
    return out;
}

std::string withoutSlashes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '/') out.push_back(c);
    return out;
}

std::string fixedField(std::string_view line, std::size_t pos, std::size_t len) {
    std::string out(len, ' ');
    // Position 0, or a position past the end, gives all spaces; "ABCDE" at position 4 with length
    // 4 gives "DE  ".
    if (pos >= 1 && pos - 1 < line.size()) {
        std::string_view part = line.substr(pos - 1, len);
        out.replace(0, part.size(), part);
    }
    return out;
}

}  // namespace quadrigo
