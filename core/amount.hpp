#pragma once
// Money as an exact decimal: a count of millionths in 64 bits. Never a binary floating point.
#include <cstdint>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

namespace quadrigo {

class Amount {
public:
    static constexpr std::int64_t kScale = 1'000'000;  // six decimals

    constexpr Amount() = default;
    static constexpr Amount fromMillionths(std::int64_t m) { return Amount(m); }
    static constexpr Amount fromCents(std::int64_t c) { return Amount(c * (kScale / 100)); }
    static constexpr Amount fromUnits(std::int64_t u) { return Amount(u * kScale); }

    // Italian decimal text: optional blanks around, optional sign, digits with at most one
    // decimal comma ("1234,56", "-0,5", ",5", "12,"), optional exponent. An empty or blank
    // text is 0. A dot anywhere, letters or a second comma: no value. Digits beyond the sixth
    // decimal are rounded half away from zero; a value of 10^12 or more, however many digits
    // it is written with, is no value.
    // `decimalMark` is the separator to accept instead of the comma: dBase numeric fields
    // store a point.
    static std::optional<Amount> parse(std::string_view text, char decimalMark = ',');

    constexpr std::int64_t millionths() const { return m_; }
    constexpr bool isZero() const { return m_ == 0; }
    constexpr bool isNegative() const { return m_ < 0; }
    constexpr Amount magnitude() const { return Amount(m_ < 0 ? -m_ : m_); }

    // Rounded to cents, half away from zero.
    Amount roundedToCents() const;

    // The 15-character import pattern "000000000000,00" of the magnitude rounded to cents.
    // Empty when the rounded magnitude is 10^12 or more (it does not fit).
    std::optional<std::string> importText() const;

    // Plain decimal text with comma and no trailing decimal zeros ("1234,5", "-3", "0").
    std::string plainText() const;

    // Fixed decimal text with a point and exactly `decimals` digits after it, rounded half
    // away from zero, as dBase numeric fields store it ("12.50000000", "-3", never "-0").
    std::string fixedPointText(int decimals) const;

    // Sums saturate instead of wrapping: a total past the largest amount stays too large to
    // be written, and the writer says so.
    friend constexpr Amount operator+(Amount a, Amount b) { return Amount(saturated(a.m_, b.m_)); }
    friend constexpr Amount operator-(Amount a, Amount b) { return a + -b; }
    constexpr Amount operator-() const { return Amount(m_ == INT64_MIN ? INT64_MAX : -m_); }
    Amount& operator+=(Amount o) { return *this = *this + o; }
    friend constexpr auto operator<=>(Amount, Amount) = default;

private:
    constexpr explicit Amount(std::int64_t m) : m_(m) {}
    static constexpr std::int64_t saturated(std::int64_t a, std::int64_t b) {
        std::int64_t r = 0;
        if (__builtin_add_overflow(a, b, &r)) return a < 0 ? INT64_MIN + 1 : INT64_MAX;
        return r;
    }
    std::int64_t m_ = 0;
};

}  // namespace quadrigo
