#include "core/amount.hpp"

#include <gtest/gtest.h>

namespace quadrigo {
namespace {

struct ParseCase {
    const char* text;
    long long millionths;
};

TEST(Amount, ParsesItalianDecimalText) {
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
    for (const char* text : {"1.234,56", "12a", "000-123456,78", ",", "-", "1,2,3", "1e", "e5", "1 2",
                             "99999999999999999999", "1e400"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Amount::parse(text).has_value());
    }
}

TEST(Amount, WritesTheImportPatternRoundingHalfAwayFromZero) {
    auto text = [](const char* t) { return Amount::parse(t)->importText().value_or("overflow"); };
    EXPECT_EQ(text("1234,5"), "000000001234,50");
    EXPECT_EQ(text("0"), "000000000000,00");
    EXPECT_EQ(text("0,005"), "000000000000,01");
    EXPECT_EQ(text("0,0049"), "000000000000,00");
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
    for (int i = 0; i < 20'000'000; i += 1'000'000) total += big + big + big + big + big + big + big;
    EXPECT_FALSE(total.importText().has_value());
    EXPECT_FALSE(total.isNegative());
    EXPECT_EQ(Amount::parse("-3,10")->plainText(), "-3,1");
}

}  // namespace
}  // namespace quadrigo
