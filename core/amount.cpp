#include "core/amount.hpp"
#include "core/text.hpp"

#include <cstdlib>

namespace quadrigo {
namespace {

// Amounts from 10^12 on never fit an import field; texts up to 10^12 are read exactly so that
// the writer can name the amount that does not fit, and anything larger is no amount at all.
constexpr std::int64_t kMaxMillionths = 1'000'000'000'000LL * Amount::kScale;
constexpr int kMaxExponent = 400;

// m * 10 + digit, or nothing when that passes the largest amount. Checked before the step,
// so the arithmetic never leaves the 64-bit range whatever the number of digits.
bool appendDigit(std::int64_t& m, int digit) {
    if (m > (kMaxMillionths - digit) / 10) return false;
    m = m * 10 + digit;
    return true;
}

}  // namespace

std::optional<Amount> Amount::parse(std::string_view text, char decimalMark) {
    std::string_view s = trimmedWhite(text);
    if (s.empty()) return Amount();
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // The mantissa: where its digits are and where the decimal mark stands among them.
    std::size_t i = 0;
    std::size_t digitCount = 0;
    int decimals = 0;
    bool mark = false;
    std::size_t firstDigit = std::string_view::npos;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (isDigit(c)) {
            if (firstDigit == std::string_view::npos) firstDigit = i;
            ++digitCount;
            if (mark) ++decimals;
        } else if (c == decimalMark && !mark) {
            mark = true;
        } else {
            break;
        }
    }
    if (digitCount == 0) return std::nullopt;
    std::string_view mantissa = s.substr(firstDigit, i - firstDigit);
    int exponent = 0;
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        if (i >= s.size()) return std::nullopt;
        for (; i < s.size(); ++i) {
            if (!isDigit(s[i])) return std::nullopt;
            exponent = exponent * 10 + (s[i] - '0');
            if (exponent > kMaxExponent) return std::nullopt;
        }
        if (expNegative) exponent = -exponent;
    }
    // value = digits * 10^(exponent - decimals); millionths = value * 10^6. The digits are
    // taken one by one: those that stand for millionths or more build the value, the first
    // one below decides the rounding (half away from zero), the rest cannot change it.
    int shift = exponent - decimals + 6;  // the power of ten of the last digit, in millionths
    int power = shift + static_cast<int>(digitCount) - 1;  // that of the first digit
    std::int64_t m = 0;
    bool roundUp = false;
    for (char c : mantissa) {
        if (c == decimalMark) continue;
        int digit = c - '0';
        if (power >= 0) {
            if (!appendDigit(m, digit)) return std::nullopt;
        } else if (power == -1) {
            roundUp = digit >= 5;
        }
        --power;
    }
    // Whole digits that the exponent moves past the last written one.
    for (int k = 0; k <= power; ++k)
        if (!appendDigit(m, 0)) return std::nullopt;
    if (roundUp) {
        if (m >= kMaxMillionths) return std::nullopt;
        ++m;
    }
    return Amount(negative ? -m : m);
}

Amount Amount::roundedToCents() const {
    constexpr std::int64_t step = kScale / 100;
    std::int64_t mag = m_ < 0 ? -m_ : m_;
    if (mag > INT64_MAX - step) return *this;  // far too large for any field anyway
    std::int64_t rounded = (mag + step / 2) / step * step;
    return Amount(m_ < 0 ? -rounded : rounded);
}

std::optional<std::string> Amount::importText() const {
    std::int64_t cents = roundedToCents().magnitude().m_ / (kScale / 100);
    if (cents >= 100'000'000'000'000LL) return std::nullopt;  // 10^12 units
    std::string out(15, '0');
    out[12] = ',';
    for (int pos = 14; pos >= 0; --pos) {
        if (pos == 12) continue;
        out[pos] = static_cast<char>('0' + cents % 10);
        cents /= 10;
    }
    return out;
}

std::string Amount::fixedPointText(int decimals) const {
    // Millionths rounded to `decimals` (at most six), half away from zero.
    std::int64_t mag = m_ < 0 ? -m_ : m_;
    int dropped = decimals >= 6 ? 0 : 6 - decimals;
    std::int64_t step = 1;
    for (int k = 0; k < dropped; ++k) step *= 10;
    if (step > 1) mag = (mag + step / 2) / step * step;
    std::string out = std::to_string(mag / kScale);
    if (decimals > 0) {
        std::string frac = std::to_string(mag % kScale);
        frac.insert(0, 6 - frac.size(), '0');
        frac.resize(static_cast<std::size_t>(decimals), '0');
        out += '.' + frac;
    }
    if (m_ < 0 && mag != 0) out.insert(0, 1, '-');
    return out;
}

std::string Amount::plainText() const {
    std::int64_t mag = m_ < 0 ? -m_ : m_;
    std::string out = std::to_string(mag / kScale);
    std::int64_t frac = mag % kScale;
    if (frac != 0) {
        std::string f = std::to_string(frac);
        f.insert(0, 6 - f.size(), '0');
        while (f.back() == '0') f.pop_back();
        out += ',' + f;
    }
    if (m_ < 0) out.insert(0, 1, '-');
    return out;
}

}  // namespace quadrigo
