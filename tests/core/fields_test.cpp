/*
 * Checks the fixed-width field helpers: fitting a value to a width, putting a comma into an
 * implied-decimal number, dropping slashes, and reading columns with spaces past the end.
 */
#include "core/fields.hpp"

#include <gtest/gtest.h>

namespace quadrigo {
namespace {

TEST(FitField, PadsCutsAndStopsAtAsterisk) {
    struct Case {
        const char* value;
        int width;
        std::string expected;
    };
    // Text from an asterisk on is dropped and the rest padded. A width of zero or less gives an
    // empty field.
    const Case cases[] = {
        {"", 30, std::string(30, ' ')},
        {"ROSSI MARIO SRL", 5, "ROSSI"},
        {"ABCDE", 5, "ABCDE"},
        {"AB*CD", 6, "AB    "},
        {" x ", 5, " x   "},
        {" ", 4896, std::string(4896, ' ')},
        {"abc", 0, ""},
        {"abc", -3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + std::to_string(c.width));
        EXPECT_EQ(fitField(c.value, c.width), c.expected);
    }
    std::string line = "T";
    // This overload appends the fitted value to line, so two bytes get one pad space.
    fitField(line, "\xe8\x80", 3);  // bytes are bytes: no code page, no locale
    EXPECT_EQ(line, "T\xe8\x80 ");
}

TEST(ImpliedDecimalText, InsertsTheCommaBeforeTheLastTwoDigits) {
    // The first width-1 positions are read, blanks as zeros, and the comma goes before their last
    // two; width 13 reads 12 positions.
    EXPECT_EQ(impliedDecimalText("      123456", 13), "0000001234,56");
    EXPECT_EQ(impliedDecimalText("000000000000", 13), "0000000000,00");
    EXPECT_EQ(impliedDecimalText("   -12345678", 13), "000-123456,78");  // the sign stays where it stands
    EXPECT_EQ(impliedDecimalText("000012345", 10), "0000123,45");
    EXPECT_EQ(impliedDecimalText("0000123456789", 13), "0000123456,78");  // position 13 on is ignored
    EXPECT_EQ(impliedDecimalText("12", 10), "1200000,00");                // missing positions read as blanks
}

TEST(WithoutSlashes, RemovesSlashes) {
    EXPECT_EQ(withoutSlashes("31/01/2016"), "31012016");
    EXPECT_EQ(withoutSlashes("31012016"), "31012016");
}

TEST(FixedField, ReadsPastTheEndAsSpaces) {
    // start counts from 1.
    EXPECT_EQ(fixedField("abcdef", 2, 3), "bcd");
    EXPECT_EQ(fixedField("abcdef", 5, 4), "ef  ");
    EXPECT_EQ(fixedField("abc", 10, 2), "  ");
}

}  // namespace
}  // namespace quadrigo
