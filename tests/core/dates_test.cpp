/*
 * Checks readDate and dateAt. readDate matches a text against a DateLayout and returns the date as
 * eight digits, day, month and year, or nothing when the text is off the layout or off the
 * calendar. The layout sets field order, separator, year digits and century, one- or two-digit day
 * and month, and what may follow the date. dateAt returns the same digits or throws RunStopped
 * with an error naming the place, the text and the layout's format. It builds a location given as
 * a callable only when it fails.
 */
#include "core/dates.hpp"

#include <gtest/gtest.h>

namespace quadrigo {
namespace {

using Order = DateLayout::Order;
using Tail = DateLayout::Tail;

// The layouts the sources write their dates in.
constexpr DateLayout kDigits{.separator = '\0', .format = "ggmmaaaa"};
// Left at their defaults, the members read day first, slashes, a four-digit year and nothing
// after, as the kDayFirst cases show. format is the text quoted in error messages.
constexpr DateLayout kDayFirst{.format = "gg/mm/aaaa"};
// AfterSpace allows nothing or a space followed by anything, so "15/03/2024x" and "15/03/20245"
// are refused. Any allows any bytes after the date.
constexpr DateLayout kDayFirstWithTime{.tail = Tail::AfterSpace, .format = "gg/mm/aaaa"};
constexpr DateLayout kDayFirstThenAnything{.tail = Tail::Any, .format = "gg/mm/aaaa"};
// The two year digits are added to the century, so "05/03/17" is 2017 and leap years are judged on
// the full year.
constexpr DateLayout kShortYear{.yearDigits = 2, .century = 2000, .format = "gg/mm/aa"};
constexpr DateLayout kYearFirst{.order = Order::YearMonthDay, .separator = '-', .format = "aaaa-mm-gg"};
// shortDayMonth lets day and month have one or two digits, so "2/29/2024" reads but "003/05/2024"
// does not; the year still needs four digits.
constexpr DateLayout kMonthFirst{.order = Order::MonthDayYear, .shortDayMonth = true, .tail = Tail::AfterSpace,
                                 .format = "mm/gg/aaaa"};

TEST(Dates, EachLayoutReadsItsDatesAndOnlyDatesOfTheCalendar) {
    struct Case {
        const DateLayout* layout;
        const char* text;
        const char* ddmmyyyy;  // "" for no date
    };
    // Calendar rules apply to the full date. Day 0, month 0 or 13, year 0, a 31st in a 30-day
    // month and 29 February outside a leap year all give no date; 1900 is no leap year, 2000 is. A
    // wrong length, separator or digit count, or a leading blank, also gives no date.
    const Case cases[] = {
        // Eight digits.
        {&kDigits, "15032024", "15032024"},
        {&kDigits, "29022024", "29022024"},     // a leap year
        {&kDigits, "29022023", ""},             // not one
        {&kDigits, "29021900", ""},             // a century is no leap year...
        {&kDigits, "29022000", "29022000"},     // ...unless it is a fourth one
        {&kDigits, "31022024", ""},
        {&kDigits, "31042024", ""},
        {&kDigits, "00012024", ""},             // day 0
        {&kDigits, "01002024", ""},             // month 0
        {&kDigits, "01132024", ""},
        {&kDigits, "01010000", ""},             // year 0
        {&kDigits, "1503202", ""},
        {&kDigits, "150320245", ""},
        {&kDigits, "15/03/2024", ""},
        {&kDigits, "1503 024", ""},
        {&kDigits, "", ""},
        // Day first with slashes: nothing after, or a time of day after a space, or anything.
        {&kDayFirst, "15/03/2024", "15032024"},
        {&kDayFirst, "31/12/2024", "31122024"},
        {&kDayFirst, "31/02/2024", ""},
        {&kDayFirst, "29/02/2023", ""},
        {&kDayFirst, "00/03/2024", ""},
        {&kDayFirst, "15/00/2024", ""},
        {&kDayFirst, "5/03/2024", ""},
        {&kDayFirst, "15-03-2024", ""},
        {&kDayFirst, "15/03/24", ""},
        {&kDayFirst, "15/03/2024 10:30:00", ""},
        {&kDayFirst, " 15/03/2024", ""},
        {&kDayFirst, "15/0O/2024", ""},
        {&kDayFirst, "15032024", ""},
        {&kDayFirstWithTime, "15/03/2024 10:30:00", "15032024"},
        {&kDayFirstWithTime, "15/03/2024", "15032024"},
        {&kDayFirstWithTime, "29/02/2024 23:59:59", "29022024"},
        {&kDayFirstWithTime, "31/02/2024 10:30:00", ""},
        {&kDayFirstWithTime, "15/03/20245", ""},
        {&kDayFirstWithTime, "15/03/2024x", ""},
        {&kDayFirstThenAnything, "15/03/2024x", "15032024"},
        {&kDayFirstThenAnything, "31/02/2024x", ""},
        // Two-digit years of the century 2000.
        {&kShortYear, "05/03/17", "05032017"},
        {&kShortYear, "29/02/24", "29022024"},
        {&kShortYear, "29/02/23", ""},
        {&kShortYear, "31/02/24", ""},
        {&kShortYear, "27/0O/24", ""},  // a letter O for a zero
        {&kShortYear, "27.03.24", ""},
        {&kShortYear, "27/03/2024", ""},
        {&kShortYear, "00/03/24", ""},
        // Year first with dashes.
        {&kYearFirst, "2024-03-15", "15032024"},
        {&kYearFirst, "2024-02-29", "29022024"},
        {&kYearFirst, "2023-02-29", ""},
        {&kYearFirst, "2024-02-31", ""},
        {&kYearFirst, "2024-0315", ""},
        {&kYearFirst, "20240315", ""},
        {&kYearFirst, "2024-3-15", ""},
        {&kYearFirst, "0000-01-01", ""},
        {&kYearFirst, "2024-03-15Z", ""},
        // Month first, day and month of one or two digits.
        {&kMonthFirst, "03/05/2024", "05032024"},
        {&kMonthFirst, "2/29/2024", "29022024"},
        {&kMonthFirst, "2/29/2023", ""},
        {&kMonthFirst, "02/30/2024", ""},
        {&kMonthFirst, "12/31/2024 9:15", "31122024"},
        {&kMonthFirst, "31/12/2024", ""},
        {&kMonthFirst, "003/05/2024", ""},
        {&kMonthFirst, "03/05/24", ""},
        {&kMonthFirst, "/05/2024", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout->format) + " \"" + c.text + "\"");
        // value_or maps no date to "", the value the cases expect for refused texts.
        EXPECT_EQ(readDate(c.text, *c.layout).value_or(""), c.ddmmyyyy);
    }
}

TEST(Dates, ATextThatIsNoDateStopsNamingFileLineFieldAndText) {
    // File name, line number and field name, each quoted in the error message.
    const Location where{"fatture.txt", 7, "data documento"};
    EXPECT_EQ(dateAt("31/12/2024", kDayFirst, where), "31122024");
    try {
        // February 2024 has 29 days, so this throws; the message ends with the layout's format.
        dateAt("31/02/2024", kDayFirst, where);
        FAIL() << "an impossible date converted";
    } catch (const RunStopped& stop) {
        EXPECT_EQ(stop.message().text, "Errore nel file \"fatture.txt\", riga 7, campo \"data documento\": "
                                       "la data \"31/02/2024\" non è una data nel formato gg/mm/aaaa.");
        EXPECT_EQ(stop.message().kind, MessageKind::Error);
    }
    // A location made only for a text that is no date.
    int made = 0;
    // A callable in place of a Location; dateAt calls it only to build the error, and made counts
    // the calls.
    auto lazy = [&] {
        ++made;
        return Location{"evoluzione.txt", 3, "data fattura"};
    };
    EXPECT_EQ(dateAt("05/03/17", kShortYear, lazy), "05032017");
    EXPECT_EQ(made, 0);
    try {
        dateAt("27/0O/24", kShortYear, lazy);
        FAIL() << "a date with a letter converted";
    } catch (const RunStopped& stop) {
        EXPECT_EQ(stop.message().text, "Errore nel file \"evoluzione.txt\", riga 3, campo \"data fattura\": "
                                       "la data \"27/0O/24\" non è una data nel formato gg/mm/aa.");
    }
    // Exactly one call, for the one date that failed.
    EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace quadrigo
