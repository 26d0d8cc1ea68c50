/*
 * Checks Amount, a signed quantity held as a whole count of millionths. parse reads Italian
 * decimal text (comma mark, optional sign, padding blanks, exponent), or a table field with a
 * chosen mark, rounding at the sixth decimal and refusing anything past 10^12 units. plainText,
 * fixedPointText and importText write it back, and sums of amounts stay exact.
 */
#include "core/amount.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quadrigo {
namespace {

// One text and the millionths it must parse to; one unit is 1'000'000 millionths, so "1234,56" is
// 1234 × 10^6 + 560'000.
struct ParseCase {
    const char* text;
    long long millionths;
};

TEST(Amount, ParsesItalianDecimalText) {
    // Empty or blank text reads as zero rather than failing, and leading zeros count for nothing.
    // An exponent moves the point, so "1,5E3" is 1500 units. A seventh decimal rounds half away
    // from zero: 0,0000005 gives 1, -0,0000005 gives -1, and 0,00000049 gives 0.
    const ParseCase cases[] = {
        {"1234,56", 1'234'560'000},  {"-0,5", -500'000},   {",5", 500'000},
        {"12,", 12'000'000},         {"+7", 7'000'000},    {"  42  ", 42'000'000},
        {"", 0},                     {"   ", 0},           {"0000001234,56", 1'234'560'000},
        {"1,5E3", 1'500'000'000},    {"1e-6", 1},          {"0,0000005", 1},
        {"-0,0000005", -1},          {"0,00000049", 0},    {"999999999999,99", 999'999'999'999'990'000},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<Amount> a = Amount::parse(c.text);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->millionths(), c.millionths);
    }
}

TEST(Amount, RefusesTextThatIsNoNumber) {
    // Each of these is refused whole, never read in part: a point used as thousands mark, a sign
    // after digits, a lone comma or sign, two commas, an exponent missing its digits or its
    // mantissa, a blank inside the number, and magnitudes past the limit.
    for (const char* text : {"1.234,56", "12a", "000-123456,78", ",", "-", "1,2,3", "1e", "e5", "1 2",
                             "99999999999999999999", "1e400"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Amount::parse(text).has_value());
    }
}

// Free text may carry any number of digits: every length is read without leaving the 64-bit
// range, up to 10^12 exactly and no further.
TEST(Amount, LongDigitRunsNeverOverflow) {
    const std::string nines18(18, '9'), nines19(19, '9'), digits25(25, '7'), digits400(400, '1');
    const std::string zeros400(400, '0');
    struct Case {
        std::string text;
        std::optional<long long> millionths;
    };
    // Plain digit runs of 18 or more are past 10^12 whatever their length. The same digits still
    // read when an exponent or a leading "0," brings them back in range: 400 ones with e-398 give
    // 11,111111 units.
    const Case cases[] = {
        {nines18, std::nullopt},
        {nines19, std::nullopt},
        {"-" + nines19, std::nullopt},
        {digits25, std::nullopt},
        {digits400, std::nullopt},
        {"+" + digits400 + "e-398", 11'111'111},          // 11,111111...: 400 digits read
        {"0," + digits400, 111'111},                      // decimals past the sixth round
        {"-0," + digits400 + "e5", -11'111'111'111},
        {zeros400 + "1234,5", 1'234'500'000},             // leading zeros are no digits
        {"1" + std::string(12, '0'), 1'000'000'000'000'000'000},  // 10^12 itself is read
        {"1" + std::string(12, '0') + ",000001", std::nullopt},
        {"9223372036854775807", std::nullopt},            // the largest int64 as text
        {"9,223372036854775807E18", std::nullopt},
        {"1e12", 1'000'000'000'000'000'000},
        {"1e13", std::nullopt},
        {"-1,5e-6", -2},
        {digits25 + "e-20", 77'777'777'778},              // 77777,77777777... rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::optional<Amount> a = Amount::parse(c.text);
        // Presence must match first, so a refused text never reaches the dereference below.
        ASSERT_EQ(a.has_value(), c.millionths.has_value());
        if (a) {
            EXPECT_EQ(a->millionths(), *c.millionths);
        }
    }
}

// The texts dBase numeric fields hold, with a decimal point, and those typed with a comma.
TEST(Amount, ReadsAndWritesTheTextsOfTableFields) {
    struct Case {
        const char* text;
        char mark;
        const char* shortest;  // nullptr: not a number
        const char* fixed2;
        const char* fixed0;
    };
    // The mark given is the only decimal separator accepted, so "12,5" with '.' is refused.
    // plainText writes a comma and no trailing zeros. fixedPointText writes a point and rounds
    // half away from zero (0,005 gives 0.01, -0,005 gives -0.01), but a zero result has no sign:
    // -0,004 gives 0.00.
    const Case cases[] = {
        {"0000000123,45", ',', "123,45", "123.45", "123"},
        {"-12.5", '.', "-12,5", "-12.50", "-13"},
        {" 12.50000000 ", '.', "12,5", "12.50", "13"},
        {"7", '.', "7", "7.00", "7"},
        {",5", ',', "0,5", "0.50", "1"},
        {"-0,004", ',', "-0,004", "0.00", "0"},
        {"-0", ',', "0", "0.00", "0"},
        {"+3,", ',', "3", "3.00", "3"},
        {"0,005", ',', "0,005", "0.01", "0"},
        {"-0,005", ',', "-0,005", "-0.01", "0"},
        {"999,995", ',', "999,995", "1000.00", "1000"},
        {"12,5", '.', nullptr, nullptr, nullptr},
        {"1.234,56", ',', nullptr, nullptr, nullptr},
        {"1.234.56", '.', nullptr, nullptr, nullptr},
        {"12 3", ',', nullptr, nullptr, nullptr},
        {"abc", '.', nullptr, nullptr, nullptr},
        {"-", '.', nullptr, nullptr, nullptr},
        {"123456789012345678,12", ',', nullptr, nullptr, nullptr},  // past the largest amount
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<Amount> value = Amount::parse(c.text, c.mark);
        if (!c.shortest) {
            EXPECT_FALSE(value.has_value());
            continue;
        }
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->plainText(), c.shortest);
        EXPECT_EQ(value->fixedPointText(2), c.fixed2);
        EXPECT_EQ(value->fixedPointText(0), c.fixed0);
    }
    EXPECT_EQ(Amount::parse("12,5")->fixedPointText(8), "12.50000000");
}

TEST(Amount, WritesTheImportPatternRoundingHalfAwayFromZero) {
    // A missing import text shows as "overflow"; every text here must parse, since the result is
    // dereferenced unchecked.
    auto text = [](const char* t) { return Amount::parse(t)->importText().value_or("overflow"); };
    EXPECT_EQ(text("1234,5"), "000000001234,50");
    EXPECT_EQ(text("0"), "000000000000,00");
    EXPECT_EQ(text("0,005"), "000000000000,01");
    EXPECT_EQ(text("0,0049"), "000000000000,00");
    // 2,675 is held exactly as 2'675'000 millionths, so rounding sees a true half and gives 2,68.
    EXPECT_EQ(text("2,675"), "000000000002,68");
    EXPECT_EQ(text("-2,675"), "000000000002,68");  // the sign goes in its own field
    EXPECT_EQ(text("999999999999,99"), "999999999999,99");
    EXPECT_EQ(text("999999999999,995"), "overflow");
    EXPECT_EQ(text("1000000000000"), "overflow");
}

TEST(Amount, SumsAreExactAndSaturate) {
    Amount sum;
    for (int i = 0; i < 10; ++i) sum += *Amount::parse("0,1");
    EXPECT_EQ(sum, Amount::fromUnits(1));
    Amount big = *Amount::parse("999999999999");
    Amount total;
    // Twenty passes each add seven times 999999999999, about 1.4 × 10^14 units in all, far past
    // the import range; the total must not wrap to a negative.
    for (int i = 0; i < 20'000'000; i += 1'000'000) total += big + big + big + big + big + big + big;
    EXPECT_FALSE(total.importText().has_value());
    EXPECT_FALSE(total.isNegative());
    EXPECT_EQ(Amount::parse("-3,10")->plainText(), "-3,1");
}

}  // namespace
}  // namespace quadrigo
