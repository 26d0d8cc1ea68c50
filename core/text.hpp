#pragma once
// Small operations on byte strings that readers, writers and checks share: trimming, ASCII
// letter case, digits and real dates. No locale: a byte outside ASCII is never changed or
// compared as a letter.
#include <string>
#include <string_view>

namespace quadrigo {

// `s` without the spaces at its ends (only ' ').
constexpr std::string_view trimmed(std::string_view s) {
    std::size_t begin = s.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

// `s` without the spaces at its end.
constexpr std::string_view trimmedRight(std::string_view s) {
    std::size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// `s` without the spaces and tabs at its ends.
constexpr std::string_view trimmedBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A space or a control byte (tab, line break...): every byte up to ' '.
constexpr bool isSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// `s` without the spaces and control bytes at its ends.
constexpr std::string_view trimmedWhite(std::string_view s) {
    while (!s.empty() && isSpaceOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpaceOrControl(s.back())) s.remove_suffix(1);
    return s;
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `s` is one digit or more, and nothing else.
constexpr bool isDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` with its ASCII letters in upper case.
inline std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}

// Comparisons that ignore the case of ASCII letters.
constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}
constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && equalIgnoringCase(text.substr(0, start.size()), start);
}
constexpr bool containsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
        if (equalIgnoringCase(text.substr(at, part.size()), part)) return true;
    return false;
}

// Whether day, month and year make a date of the calendar (year from 1).
constexpr bool isRealDate(int day, int month, int year) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Whether `ddmmyyyy` is eight digits that make a date of the calendar.
constexpr bool isRealDate(std::string_view ddmmyyyy) {
    if (ddmmyyyy.size() != 8 || !isDigits(ddmmyyyy)) return false;
    auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (ddmmyyyy[i] - '0');
        return v;
    };
    return isRealDate(number(0, 2), number(2, 2), number(4, 4));
}

}  // namespace quadrigo
