#include "core/amount.hpp"

#include <cstdlib>

namespace quadrigo {
namespace {

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Amounts from 10^12 on never fit an import field; texts up to 10^12 are read exactly so that
// the writer can name the amount that does not fit, and anything larger is no amount at all.
constexpr std::int64_t kMaxMillionths = 1'000'000'000'000LL * Amount::kScale;

}  // namespace

std::optional<Amount> Amount::parse(std::string_view text) {
    std::string_view s = trimmed(text);
    if (s.empty()) return Amount();
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Mantissa digits, as one digit string with the position of the comma.
    std::string digits;
    int decimals = 0;
    bool comma = false;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (isDigit(c)) {
            digits.push_back(c);
            if (comma) ++decimals;
        } else if (c == ',' && !comma) {
            comma = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return std::nullopt;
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
            if (exponent > 400) return std::nullopt;
        }
        if (expNegative) exponent = -exponent;
    }
    // value = digits * 10^(exponent - decimals); we want millionths = value * 10^6.
    int shift = exponent - decimals + 6;
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return Amount();
    digits.erase(0, first);
    std::int64_t m = 0;
    std::size_t kept = digits.size();
    if (shift < 0) {
        std::size_t drop = static_cast<std::size_t>(-shift);
        kept = drop >= digits.size() ? 0 : digits.size() - drop;
    }
    if (kept > 19) return std::nullopt;
    for (std::size_t k = 0; k < kept; ++k) {
        m = m * 10 + (digits[k] - '0');
        if (m > kMaxMillionths) return std::nullopt;
    }
    if (shift > 0) {
        for (int k = 0; k < shift; ++k) {
            if (m > kMaxMillionths / 10) return std::nullopt;
            m *= 10;
        }
    } else if (kept < digits.size()) {
        // Half away from zero on the first dropped digit (all further digits only push away).
        std::size_t droppedAt = kept;
        bool roundUp = digits[droppedAt] >= '5';
        if (roundUp) ++m;
        if (m > kMaxMillionths) return std::nullopt;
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
