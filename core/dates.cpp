/*
 * Turns a date written in a source's own layout into ddmmyyyy, and builds the Italian stop for a
 * text that is not one. readDate reads three digit runs with takeNumber. It checks the separator
 * between them and what may follow the date, maps the numbers to day, month and year by the
 * layout's order, and adds the century to a two-digit year. It keeps the result only when
 * isRealDate accepts it and the year is at most 9999. dateAt gives the reader either the date or,
 * through failNotADate and failAt, a RunStopped.
 */
#include "core/dates.hpp"

#include "core/text.hpp"

namespace quadrigo {
namespace {

// The number of `least` to `most` digits at the front of `text`, taken off it; -1 when fewer
// than `least` digits are there.
int takeNumber(std::string_view& text, std::size_t least, std::size_t most) {
    std::size_t n = 0;
    int value = 0;
    while (n < most && n < text.size() && isDigit(text[n])) value = value * 10 + (text[n++] - '0');
    // With too few digits the text is left untouched, and -1 marks the failure because no run of
    // digits can give a negative value.
    if (n < least) return -1;
    text.remove_prefix(n);
    return value;
}

void appendTwoDigits(std::string& out, int v) {
    // Expects v from 0 to 99: the year goes in as two halves, so 2024 is written as 20 and then
    // 24.
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

std::optional<std::string> readDate(std::string_view text, const DateLayout& layout) {
    using Order = DateLayout::Order;
    const bool separated = layout.separator != '\0';
    const std::size_t yearDigits = layout.yearDigits == 2 ? 2 : 4;
    // One-digit day and month need a separator, because without one takeNumber would swallow the
    // next number's digit: "5032024" would read day 50.
    const std::size_t shortest = separated && layout.shortDayMonth ? 1 : 2;
    const bool yearFirst = layout.order == Order::YearMonthDay;

    std::string_view rest = text;
    int numbers[3];
    for (int k = 0; k < 3; ++k) {
        // The year is the first number in year-month-day order and the third in the other two
        // orders.
        const bool year = yearFirst ? k == 0 : k == 2;
        // With shortDayMonth, "5/3/2024" reads 5, then 3 after the '/', then 2024 as exactly four
        // digits.
        numbers[k] = year ? takeNumber(rest, yearDigits, yearDigits) : takeNumber(rest, shortest, 2);
        if (numbers[k] < 0) return std::nullopt;
        if (k < 2 && separated) {
            if (rest.empty() || rest.front() != layout.separator) return std::nullopt;
            rest.remove_prefix(1);
        }
    }
    switch (layout.tail) {
    case DateLayout::Tail::None:
        if (!rest.empty()) return std::nullopt;
        break;
    case DateLayout::Tail::AfterSpace:
        // AfterSpace accepts "15/03/2024" and "15/03/2024 10:30" but refuses "15/03/2024x".
        if (!rest.empty() && rest.front() != ' ') return std::nullopt;
        break;
    case DateLayout::Tail::Any: break;
    }

    int day = numbers[0], month = numbers[1], year = numbers[2];
    // Month-day-year swaps the first two numbers: "03/15/2024" gives day 15 and month 3.
    if (layout.order == Order::MonthDayYear) day = numbers[1], month = numbers[0];
    if (yearFirst) year = numbers[0], month = numbers[1], day = numbers[2];
    // A two-digit year is added to the century: "24" with century 2000 becomes 2024.
    if (yearDigits == 2) year += layout.century;
    if (!isRealDate(day, month, year) || year > 9999) return std::nullopt;

    std::string ddmmyyyy;
    appendTwoDigits(ddmmyyyy, day);
    appendTwoDigits(ddmmyyyy, month);
    // Day 5, month 3, year 2024 come out as "05032024".
    appendTwoDigits(ddmmyyyy, year / 100);
    appendTwoDigits(ddmmyyyy, year % 100);
    return ddmmyyyy;
}

std::string notADate(std::string_view text, const DateLayout& layout) {
    std::string problem = "la data \"";
    problem.append(text).append("\" non è una data nel formato ").append(layout.format).append(".");
    return problem;
}

void failNotADate(const Location& where, std::string_view text, const DateLayout& layout) {
    failAt(where, notADate(text, layout));
}

std::string dateAt(std::string_view text, const DateLayout& layout, const Location& where) {
    return dateAt(text, layout, [&]() -> const Location& { return where; });
}

}  // namespace quadrigo
