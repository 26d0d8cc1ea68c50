/*
 * Checks parseDecimalText against a table of inputs: each accepted text must print back through
 * shortestDecimalText with a comma and through fixedDecimalText, at 2 and at 0 places, with a dot.
 * Each rejected text must give no value. Outer blanks, leading zeros, a missing whole or fraction
 * part and either separator are accepted; grouping, exponents and inner blanks are not.
 */
#include "core/tables/decimal_text.hpp"

#include <gtest/gtest.h>

namespace quadrigo::tables {
namespace {

struct DecimalCase {
    const char* text;
    const char* shortest;  // nullptr: not a number
    const char* fixed2;
    const char* fixed0;
};

TEST(TablesDecimalText, ParsesAndWritesExactly) {
    // Rounding goes half away from zero: -12.5 gives -13, and -0,005 gives -0.01 at two places. A
    // result that rounds to zero, such as -0,004, prints without its sign.
    const DecimalCase cases[] = {
        {"0000000123,45", "123,45", "123.45", "123"},
        {"-12.5", "-12,5", "-12.50", "-13"},
        {" 12.50000000 ", "12,5", "12.50", "13"},
        {"7", "7", "7.00", "7"},
        {",5", "0,5", "0.50", "1"},
        {"-0,004", "-0,004", "0.00", "0"},
        {"-0", "0", "0.00", "0"},
        {"+3,", "3", "3.00", "3"},
        {"0,005", "0,005", "0.01", "0"},
        {"-0,005", "-0,005", "-0.01", "0"},
        {"999,995", "999,995", "1000.00", "1000"},
        {"123456789012345678,12", "123456789012345678,12", "123456789012345678.12", "123456789012345678"},
        {"", nullptr, nullptr, nullptr},
        {"-", nullptr, nullptr, nullptr},
        {"1.234,56", nullptr, nullptr, nullptr},
        {"1e5", nullptr, nullptr, nullptr},
        {"12 3", nullptr, nullptr, nullptr},
        {"abc", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = parseDecimalText(c.text);
        if (!c.shortest) {
            EXPECT_FALSE(value.has_value());
            continue;
        }
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(shortestDecimalText(*value), c.shortest);
        EXPECT_EQ(fixedDecimalText(*value, 2), c.fixed2);
        EXPECT_EQ(fixedDecimalText(*value, 0), c.fixed0);
    }
}

}  // namespace
}  // namespace quadrigo::tables
