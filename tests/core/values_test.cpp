// Reading values from source text: ';' fields, fixed-width amounts, codes that lost their zeros.
#include "core/values.hpp"

#include <gtest/gtest.h>

#include "core/delimited.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

TEST(SemicolonFields, SplitsAndNamesTheFirstMissingField) {
    test::TempDir dir;
    test::writeFile(dir.file("righe.csv"), "a;;c;\r\nuno;due\r\n");
    LineReader in(dir.file("righe.csv"));
    std::string_view line;
    ASSERT_TRUE(in.next(line));
    // Fields are indexed from 1.
    SemicolonFields f(line);
    ASSERT_EQ(f.count(), 4u);  // the text after the last ';' is one more field, here empty
    EXPECT_EQ(f[1], "a");
    EXPECT_EQ(f[2], "");
    EXPECT_EQ(f[3], "c");
    EXPECT_NO_THROW(f.require(4, in));
    ASSERT_TRUE(in.next(line));
    f.split(line);
    try {
        // The second line holds 2 fields, and without names the message calls the first missing
        // one by its position, "campo 3".
        f.require(5, in);
        FAIL() << "a short line passed";
    } catch (const RunStopped& stopped) {
        EXPECT_EQ(stopped.message().text, "Errore nel file \"" + dir.file("righe.csv") +
                                              "\", riga 2, campo \"campo 3\": la riga ha 2 campi separati da \";\", "
                                              "ne servono almeno 5 (riga troncata?).");
    }
}

// A line cut short names the first field it misses; with names, the first missing one the
// reader uses. In files whose every field ends with ";", a field without its ";" is missing.
TEST(SemicolonFields, ALineCutShortNamesTheFirstFieldItMisses) {
    test::TempDir dir;
    const std::string path = dir.file("righe.csv");
    // Empty names mark fields the reader does not use, and a line cut short names the first
    // missing field that has a name. "a;b" lacks field 3, but field 3 is unnamed, so the message
    // names "importo (campo 4)".
    constexpr std::string_view names[] = {"codice", "", "", "importo", "", "segno"};
    struct Case {
        const char* line;
        bool ended;           // every field ends with ";"
        const char* message;  // "" when the line passes
    };
    // When every field must end with ";", a last field without its ";" is missing. "a;b;c;d;e;f"
    // then counts 5 fields and "a;b;c;12" counts 3. The empty line is 1 separated field but 0
    // ended fields, so only the ended check names "codice". Extra fields always pass.
    const Case cases[] = {
        {"a;b;c;d;e;f", false, ""},
        {"a;b;c;d;e;f;", true, ""},
        {"a;b;c;d;e;f;g;h", false, ""},
        {"a;b;c;d;e", false, "campo \"segno (campo 6)\": la riga ha 5 campi separati da \";\", ne servono almeno 6"},
        {"a;b", false, "campo \"importo (campo 4)\": la riga ha 2 campi separati da \";\""},
        {"a;b;c;d;e;f", true, "campo \"segno (campo 6)\": la riga ha 5 campi terminati da \";\", ne servono almeno 6"},
        {"a;b;c;d;e;", true, "campo \"segno (campo 6)\": la riga ha 5 campi terminati"},
        {"a;b;c;12", true, "campo \"importo (campo 4)\": la riga ha 3 campi terminati"},
        {"", true, "campo \"codice (campo 1)\": la riga ha 0 campi terminati"},
        {"", false, "campo \"importo (campo 4)\": la riga ha 1 campi separati"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::writeFile(path, std::string(c.line) + "\r\n");
        LineReader in(path);
        std::string_view line;
        ASSERT_TRUE(in.next(line));
        SemicolonFields f(line);
        try {
            c.ended ? f.requireEnded(std::size(names), in, names) : f.require(std::size(names), in, names);
            EXPECT_STREQ(c.message, "") << "a short line passed";
        } catch (const RunStopped& stopped) {
            EXPECT_NE(stopped.message().text.find("Errore nel file \"" + path + "\", riga 1, " + c.message),
                      std::string::npos)
                << stopped.message().text;
            // Every failure, whatever its field, closes with the same truncation hint.
            EXPECT_TRUE(stopped.message().text.ends_with(" (riga troncata?).")) << stopped.message().text;
            EXPECT_STRNE(c.message, "");
        }
    }
}

TEST(FixedWidthAmount, ReadsTwoImpliedDecimalsAtItsWidthOnly) {
    const Location at{"x.csv", 3, "importo"};
    struct Case {
        const char* text;
        std::size_t width;
        const char* value;  // nullptr: stops the run
    };
    // The last two digits are the decimals, and a blank counts as a zero: "      12345 " reads as
    // 000000123450, which is 1234,50. Characters past the width pass when they are blanks but stop
    // the run when one is a digit. An empty or all-blank text is zero, but a non-empty text
    // shorter than its width stops. A "-" is accepted only in the first position.
    const Case cases[] = {
        {"000000012345", 12, "123,45"}, {"      12345 ", 12, "1234,5"},  // a blank counts as a zero
        {"      012345", 12, "123,45"}, {"000000012345   ", 12, "123,45"},
        {"", 12, "0"},                  {"            ", 12, "0"},
        {"000012345", 9, "123,45"},     {"00001234", 9, nullptr},
        {"0000000123456", 12, nullptr}, {"00000001234a", 12, nullptr},
        {"-00000012345", 12, "-123,45"}, {"000-12345678", 12, nullptr},  // the sign stays where it stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.value) {
            EXPECT_THROW(fixedWidthAmount(c.text, c.width, at), RunStopped);
            continue;
        }
        EXPECT_EQ(fixedWidthAmount(c.text, c.width, at), *Amount::parse(c.value));
    }
}

TEST(WithLeadingZeros, GivesCodesTheirZerosBack) {
    // An all-digit code shorter than its length gets zeros on the left, so "184" becomes "00184".
    // Codes that are already long enough, longer codes, codes with letters or a comma, and the
    // empty string come back unchanged.
    EXPECT_EQ(withLeadingZeros("1234567890", kVatNumberDigits), "01234567890");
    EXPECT_EQ(withLeadingZeros("184", kPostcodeDigits), "00184");
    EXPECT_EQ(withLeadingZeros("00184", kPostcodeDigits), "00184");
    EXPECT_EQ(withLeadingZeros("123456789012", kVatNumberDigits), "123456789012");
    EXPECT_EQ(withLeadingZeros("RSSMRA80A01H501U", kVatNumberDigits), "RSSMRA80A01H501U");
    EXPECT_EQ(withLeadingZeros("IT123", kVatNumberDigits), "IT123");
    EXPECT_EQ(withLeadingZeros("", kPostcodeDigits), "");
    EXPECT_EQ(withLeadingZeros("12,5", kPostcodeDigits), "12,5");
}

}  // namespace
}  // namespace quadrigo
