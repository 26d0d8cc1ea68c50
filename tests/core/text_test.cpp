/*
 * Tests that dates are checked against the calendar, that each trim removes only its own set of
 * characters, and that letter case works on ASCII only.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

namespace quadrigo {
namespace {

TEST(Text, RealDatesFollowTheCalendar) {
    // Dates are DDMMYYYY in exactly eight digits. 2000 is a leap year but 1900 is not. Day 00,
    // month 13, year 0000, seven digits or dashes all fail.
    const std::pair<const char*, bool> cases[] = {
        {"29022024", true},  {"29022023", false}, {"29022000", true},  {"29021900", false},
        {"31042024", false}, {"31122024", true},  {"00012024", false}, {"01132024", false},
        {"01010000", false}, {"0101202", false},  {"01-01-24", false}, {"", false},
    };
    for (const auto& [date, real] : cases) EXPECT_EQ(isRealDate(date), real) << date;
}

TEST(Text, TrimsOnlyWhatEachTrimNames) {
    // trimmed drops spaces only and keeps tabs. trimmedBlanks drops spaces and tabs but keeps "\n"
    // and "\r". trimmedWhite also drops line ends and control bytes such as "\x01".
    EXPECT_EQ(trimmed("  a b  "), "a b");
    EXPECT_EQ(trimmed("\ta\t"), "\ta\t");
    EXPECT_EQ(trimmed("   "), "");
    EXPECT_EQ(trimmedRight("  a  "), "  a");
    EXPECT_EQ(trimmedBlanks("\t a \t"), "a");
    EXPECT_EQ(trimmedBlanks("\na\r"), "\na\r");
    EXPECT_EQ(trimmedWhite("\r\n\t a \x01"), "a");
}

TEST(Text, LetterCaseIsAsciiOnly) {
    EXPECT_EQ(upperAscii("pnr_1 \xc3\xa8"), "PNR_1 \xc3\xa8");  // è stays as it is
    EXPECT_TRUE(equalIgnoringCase("Codice", "CODICE"));
    EXPECT_FALSE(equalIgnoringCase("Codice", "CODICI"));
    EXPECT_TRUE(startsWithIgnoringCase("NOTA DI CREDITO n. 3", "Nota di credito"));
    EXPECT_FALSE(startsWithIgnoringCase("Nota", "Nota di credito"));
    EXPECT_TRUE(containsIgnoringCase("/tmp/FATTURE.XLSX", "xlsx"));
    EXPECT_FALSE(containsIgnoringCase("/tmp/fatture.xls", "xlsx"));
}

}  // namespace
}  // namespace quadrigo
