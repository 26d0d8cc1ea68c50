#pragma once
// Reading the dates of a source export. Each source writes its dates in its own layout (the
// order of day, month and year, the separator, a year of two or four digits, what may follow);
// every one of them is read here, and only a date of the calendar is one: 31/02/2024, 29/02/2023,
// 00/01/2024 and "27/0O/24" are not. A date is handed on as ddmmyyyy.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.hpp"

namespace quadrigo {

struct DateLayout {
    enum class Order : std::uint8_t { DayMonthYear, MonthDayYear, YearMonthDay };
    // What may follow the date: nothing, a space and then anything (a time of day), anything.
    enum class Tail : std::uint8_t { None, AfterSpace, Any };

    Order order = Order::DayMonthYear;
    char separator = '/';      // between the three numbers; '\0' for none ("15032024")
    int yearDigits = 4;        // 4, or 2 for a year yy that is `century` + yy
    int century = 2000;
    bool shortDayMonth = false;  // day and month of one digit allowed ("5/3/2024"); needs a separator
    Tail tail = Tail::None;
    std::string_view format;   // the layout as messages show it: "gg/mm/aaaa"
};

// The date `text` holds as ddmmyyyy, when `text` is written in `layout` and is a date of the
// calendar; none otherwise. No allocation: the result fits in the string itself.
std::optional<std::string> readDate(std::string_view text, const DateLayout& layout);

// What a text that is not a date in `layout` is called in messages:
// la data "31/02/2024" non è una data nel formato gg/mm/aaaa.
std::string notADate(std::string_view text, const DateLayout& layout);

// Stops the run naming the file, the line and the field of `where` and the text.
[[noreturn]] void failNotADate(const Location& where, std::string_view text, const DateLayout& layout);

// The date of `text` (readDate), or the stop above.
std::string dateAt(std::string_view text, const DateLayout& layout, const Location& where);

// The same, with the location made only when the text is no date: `where()` gives it.
template <std::invocable Where>
std::string dateAt(std::string_view text, const DateLayout& layout, Where&& where) {
    std::optional<std::string> date = readDate(text, layout);
    if (!date) failNotADate(where(), text, layout);
    return std::move(*date);
}

}  // namespace quadrigo
