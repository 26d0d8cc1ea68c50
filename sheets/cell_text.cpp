#include "sheets/cell_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "sheets/package.hpp"

namespace quadrigo::sheets {
namespace {

// A number rounded to 15 significant digits: digits[0].digits[1..] x 10^exponent, trailing
// zeros dropped. Zero has the one digit "0".
struct Decimal15 {
    bool negative = false;
    char digits[16] = {};
    int count = 0;
    int exponent = 0;
};

Decimal15 decimal15(double value) {
    Decimal15 d;
    char buffer[40];
    // Correct rounding of the binary value, as printf("%.14e") does.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const char* p = buffer;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') d.digits[d.count++] = *p;
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, d.exponent);
    if (d.count == 1 && d.digits[0] == '0') {
        d.negative = false;  // -0 is 0
        d.exponent = 0;
    }
    return d;
}

// The digits of a number as the file writes it, when they are those of its double rounded to
// 15 digits: a plain decimal ("-1234.50", "0.004") within the range of normal doubles. Up to
// 15 significant digits any double read from it gives them back. Past them ("1481.1499999999999",
// as programs write a double whole) they are rounded here: the double read from the text is
// within half a unit of its last binary place, which is under a quarter of a unit of the 15th
// digit, so both round alike unless what follows the 15th digit is near a half (".3" to ".7",
// then none).
std::optional<Decimal15> sourceDecimal(std::string_view text) {
    Decimal15 d;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    int integerDigits = 0;  // after the leading zeros
    int leadingZeros = 0;   // after the point, before the first significant digit
    int nextDigit = -1;     // the first after 15 significant ones
    bool point = false, digits = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        digits = true;
        if (d.count == 0 && c == '0') {
            if (point) ++leadingZeros;
            continue;
        }
        if (d.count == 15) {
            if (nextDigit < 0) nextDigit = c - '0';
            if (!point) ++integerDigits;
            continue;
        }
        d.digits[d.count++] = c;
        if (!point) ++integerDigits;
    }
    if (!digits) return std::nullopt;
    if (d.count == 0) return Decimal15{false, {'0'}, 1, 0};  // zero, "-0" too
    d.exponent = integerDigits > 0 ? integerDigits - 1 : -leadingZeros - 1;
    if (d.exponent > 300 || d.exponent < -300) return std::nullopt;
    if (nextDigit >= 3 && nextDigit <= 6) return std::nullopt;  // too near a half
    if (nextDigit >= 7) {
        int i = d.count - 1;
        while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
        if (i < 0) {  // 999999999999999|7 is 1 followed by 15 zeros
            d.digits[0] = '1';
            d.count = 1;
            ++d.exponent;
        } else {
            ++d.digits[i];
        }
    }
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

void appendDecimal(std::string& out, const Decimal15& d) {
    if (d.negative) out += '-';
    const std::string_view digits(d.digits, static_cast<std::size_t>(d.count));
    if (d.exponent > 14 || d.exponent < -5) {
        out += digits[0];
        if (d.count > 1) {
            out += ',';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(d.exponent);
        return;
    }
    if (d.exponent < 0) {
        out += "0,";
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += digits;
        return;
    }
    std::size_t integerDigits = static_cast<std::size_t>(d.exponent) + 1;
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
    } else {
        out += digits.substr(0, integerDigits);
        out += ',';
        out += digits.substr(integerDigits);
    }
}

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return;  // no cell holds one
    appendDecimal(out, decimal15(value));
}

void appendFormattedDecimal(std::string& out, const Decimal15& d) {
    // The value in hundredths: the digits before the point of value x 100, then one more
    // digit decides the rounding, half away from zero. A double has at most 309 integer
    // digits; one more place takes the carry.
    const long wanted = static_cast<long>(d.exponent) + 3;
    char buffer[320];
    char* cents = buffer + 1;
    std::size_t size = wanted > 0 ? static_cast<std::size_t>(wanted) : 0;
    for (std::size_t i = 0; i < size; ++i) cents[i] = static_cast<int>(i) < d.count ? d.digits[i] : '0';
    if (wanted >= 0 && static_cast<long>(d.count) > wanted && d.digits[wanted] >= '5') {
        std::size_t i = size;
        while (i > 0 && cents[i - 1] == '9') cents[--i] = '0';
        if (i == 0) {
            *--cents = '1';
            ++size;
        } else {
            ++cents[i - 1];
        }
    }
    std::size_t first = 0;
    while (first < size && cents[first] == '0') ++first;
    if (first == size) return;  // rounds to 0: empty text
    cents += first;
    size -= first;
    const char hundredths[2] = {size >= 2 ? cents[size - 2] : '0', cents[size - 1]};
    const std::size_t shown = hundredths[1] != '0' ? 2 : hundredths[0] != '0' ? 1 : 0;
    if (d.negative) out += '-';
    if (size > 2) out.append(cents, size - 2);
    if (shown > 0) {
        out += ',';
        out.append(hundredths, shown);
    }
}

void appendFormattedNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return;
    appendFormattedDecimal(out, decimal15(value));
}

// Days since 1970-01-01 of a day of the proleptic Gregorian calendar, and back.
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// Serial 0 from 01/03/1900 on; a constant, so that dates made before main() see it.
constexpr long long kDay0 = daysFromCivil(1899, 12, 30);

void appendDate(std::string& out, double serial) {
    double day = std::floor(serial);
    long long days = static_cast<long long>(day);
    long long ms = std::llround((serial - day) * 86'400'000.0);
    if (ms >= 86'400'000) {
        ++days;
        ms -= 86'400'000;
    }
    Civil c;
    if (days == 60) {
        c = {1900, 2, 29};  // the day the 1900 calendar counts and the real one does not
    } else {
        // Before 1 March 1900 the calendar is one day ahead of the real one (serial 1 is
        // 01/01/1900); serial 0, the day of times alone, is 30/12/1899.
        c = civilFromDays(kDay0 + days + (days >= 1 && days < 60 ? 1 : 0));
    }
    char text[40];
    char* end = text;
    auto two = [&](long long n) {
        *end++ = static_cast<char>('0' + n / 10 % 10);
        *end++ = static_cast<char>('0' + n % 10);
    };
    two(c.day);
    *end++ = '/';
    two(c.month);
    *end++ = '/';
    end = std::to_chars(end, text + 20, c.year).ptr;
    if (ms != 0) {
        long long seconds = ms / 1000;
        *end++ = ' ';
        two(seconds / 3600);
        *end++ = ':';
        two(seconds / 60 % 60);
        *end++ = ':';
        two(seconds % 60);
    }
    out.append(text, static_cast<std::size_t>(end - text));
}

bool isTimeLetter(char c) {
    c = static_cast<char>(c | 0x20);
    return c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 's';
}

// "[h]", "[mm]", "[ss]" and the like: elapsed hours, minutes or seconds.
bool isElapsedTime(std::string_view inside) {
    if (inside.empty()) return false;
    char first = static_cast<char>(inside[0] | 0x20);
    if (first != 'h' && first != 'm' && first != 's') return false;
    for (char c : inside)
        if (static_cast<char>(c | 0x20) != first) return false;
    return true;
}

// The text of a number written as most files write it, "1214.06", "-22", "1200.5": a first
// digit that is not 0, at most `maxDecimals` decimals and 15 digits in all. Its text is the
// same digits with a comma and without the zeros that end the decimals: nothing to round.
// False, writing nothing, for any other spelling.
bool appendPlainNumber(std::string& out, std::string_view s, std::size_t maxDecimals) {
    std::size_t i = s.starts_with('-') ? 1 : 0;
    const std::size_t first = i;
    if (i >= s.size() || s[i] < '1' || s[i] > '9') return false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    const std::size_t integerEnd = i;
    std::size_t decimalsEnd = i;
    if (i < s.size()) {
        if (s[i] != '.') return false;
        for (++i; i < s.size(); ++i)
            if (s[i] < '0' || s[i] > '9') return false;
        decimalsEnd = i;
        if (decimalsEnd == integerEnd + 1 || decimalsEnd - integerEnd - 1 > maxDecimals) return false;
    }
    const std::size_t digits = integerEnd - first + (decimalsEnd > integerEnd ? decimalsEnd - integerEnd - 1 : 0);
    if (digits > 15) return false;
    std::size_t shown = decimalsEnd;
    while (shown > integerEnd + 1 && s[shown - 1] == '0') --shown;
    char text[24];  // a sign, 15 digits and a comma
    std::memcpy(text, s.data(), shown);
    if (shown > integerEnd) text[integerEnd] = ',';
    out.append(text, shown > integerEnd + 1 ? shown : integerEnd);
    return true;
}

}  // namespace

std::string numberText(double value) {
    std::string out;
    appendNumber(out, value);
    return out;
}

std::string formattedNumberText(double value) {
    std::string out;
    appendFormattedNumber(out, value);
    return out;
}

std::string dateText(double serial) {
    std::string out;
    appendDate(out, serial);
    return out;
}

void appendCellText(std::string& out, const Cell& cell, CellMode mode, std::string_view source) {
    switch (cell.type) {
    case CellType::Empty: break;
    case CellType::Number:
        if (!source.empty()) {
            if (appendPlainNumber(out, source, mode == CellMode::Formatted ? 2 : 15)) break;
            if (std::optional<Decimal15> d = sourceDecimal(source)) {
                if (mode == CellMode::Formatted)
                    appendFormattedDecimal(out, *d);
                else
                    appendDecimal(out, *d);
                break;
            }
        }
        if (mode == CellMode::Formatted)
            appendFormattedNumber(out, cell.number);
        else
            appendNumber(out, cell.number);
        break;
    case CellType::Date: appendDate(out, cell.number); break;
    case CellType::Boolean: out += cell.number != 0 ? "True" : "False"; break;
    case CellType::Text: out += cell.text.empty() ? source : std::string_view(cell.text); break;
    case CellType::Error: out += cell.text; break;
    }
}

void RowTexts::read(const Sheet& sheet, std::uint32_t r) {
    row_ = r;
    texts_.resize(sheet.columns());
    for (std::string& t : texts_) t.clear();
    for (const Cell& cell : sheet.row(r)) {
        if (cell.column > texts_.size()) continue;
        std::string& text = texts_[cell.column - 1];
        appendCellText(text, cell, mode_);
        if (flatten_)
            for (char& c : text)
                if (c == '\r' || c == '\n') c = ' ';
    }
}

void stopAtErrorCell(const std::string& workbook, const Sheet& sheet, std::uint32_t firstRow) {
    for (std::uint32_t r = firstRow; r <= sheet.rows(); ++r)
        for (const Cell& cell : sheet.row(r))
            if (cell.type == CellType::Error)
                failIn(workbook, sheet.name(), cell.reference(),
                       "la cella contiene l'errore " + cell.text + ": correggere il foglio e riprovare");
}

double dateSerial(int year, int month, int day, double seconds) {
    long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDay0;
    if (year == 1900 && month == 2 && day == 29) {
        days = 60;  // the day the 1900 calendar counts and the real one does not
    } else if (days >= 1 && days <= 60) {
        // 01/01/1900 .. 28/02/1900 are serials 1 .. 59; 31/12/1899 is 0, as Excel writes it.
        --days;
    }
    return static_cast<double>(days) + seconds / 86'400.0;
}

bool isBuiltInDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool isDateFormat(std::string_view code) {
    std::string kept;
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"') {
            std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) break;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // an escaped character, a space as wide as the next one, a fill character
        } else if (c == '[') {
            std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) break;
            if (isElapsedTime(code.substr(i + 1, close - i - 1))) kept += 'h';
            i = close;
        } else {
            kept += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
    }
    for (std::size_t at = kept.find("general"); at != std::string::npos; at = kept.find("general")) kept.erase(at, 7);
    for (char c : kept)
        if (isTimeLetter(c)) return true;
    return false;
}

}  // namespace quadrigo::sheets
