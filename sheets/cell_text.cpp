#include "sheets/cell_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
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
// 15 digits: a plain decimal ("-1234.50", "0.004") of at most 15 significant digits within
// the range of normal doubles, which any double read from it gives back. None otherwise.
std::optional<Decimal15> sourceDecimal(std::string_view text) {
    Decimal15 d;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    int integerDigits = 0;  // after the leading zeros
    int leadingZeros = 0;   // after the point, before the first significant digit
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
            if (c != '0') return std::nullopt;  // a 16th significant digit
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
    const std::string_view digits(d.digits, static_cast<std::size_t>(d.count));
    // The value in hundredths: the digits before the point of value x 100, then one more
    // digit decides the rounding, half away from zero.
    long wanted = static_cast<long>(d.exponent) + 3;
    std::string cents;
    bool roundUp = false;
    if (wanted >= 0) {
        std::size_t n = static_cast<std::size_t>(wanted);
        cents = std::string(digits.substr(0, n));
        if (cents.size() < n) cents.append(n - cents.size(), '0');
        roundUp = n < digits.size() && digits[n] >= '5';
    }
    if (roundUp) {
        std::size_t i = cents.size();
        while (i > 0 && cents[i - 1] == '9') cents[--i] = '0';
        if (i == 0)
            cents.insert(cents.begin(), '1');
        else
            ++cents[i - 1];
    }
    std::size_t first = cents.find_first_not_of('0');
    if (first == std::string::npos) return;  // rounds to 0: empty text
    cents.erase(0, first);
    if (cents.size() < 3) cents.insert(0, 3 - cents.size(), '0');
    std::string_view units = std::string_view(cents).substr(0, cents.size() - 2);
    std::string_view hundredths = std::string_view(cents).substr(cents.size() - 2);
    while (!hundredths.empty() && hundredths.back() == '0') hundredths.remove_suffix(1);
    if (d.negative) out += '-';
    if (units != "0") out += units;
    if (!hundredths.empty()) {
        out += ',';
        out += hundredths;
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

void appendTwo(std::string& out, long long n) {
    out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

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
    appendTwo(out, c.day);
    out += '/';
    appendTwo(out, c.month);
    out += '/';
    out += std::to_string(c.year);
    if (ms != 0) {
        long long seconds = ms / 1000;
        out += ' ';
        appendTwo(out, seconds / 3600);
        out += ':';
        appendTwo(out, seconds / 60 % 60);
        out += ':';
        appendTwo(out, seconds % 60);
    }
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
    case CellType::Text:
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
