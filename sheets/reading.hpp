#pragma once
// What the readers of .xlsx, .xls and .ods share: values as the files spell them (numbers,
// ISO dates and durations), message texts, and the XML helpers of the two zip formats.
#include <string.h>  // memrchr

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/text.hpp"
#include "sheets/workbook.hpp"

namespace quadrigo::sheets {

inline constexpr double kDays1904 = 1462;            // 01/01/1904 in the 1900 calendar
inline constexpr double kEndOfCalendar = 2'958'466;  // 01/01/10000: dates stop the day before

// A value from the file as a message shows it: in quotes, cut after 40 bytes (never inside a
// UTF-8 character).
std::string quoted(std::string_view value);

template <typename T>
std::optional<T> parseUnsigned(std::string_view s) {
    static_assert(sizeof(T) >= 4, "nine digits must fit");
    if (!s.empty() && s.size() <= 9) {  // digits alone, as nearly every file writes them
        T value{};
        std::size_t i = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10 + static_cast<T>(s[i] - '0');
        if (i == s.size()) return value;
    }
    s = trimmedWhite(s);  // without characters 0-32 at either end
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// A finite number in the file's notation ("1234.5", "-1E-6", " +7 ").
std::optional<double> parseNumber(std::string_view s);

// ISO 8601 date and time ("2024-03-15", "2024-03-15T10:30:00.5", "10:30:00", with or without
// a zone, which is ignored) as a serial of the 1900 calendar: 1899-12-31 and 1899-12-30 are
// 0, 1900-01-01 is 1, 1900-02-29 is the 60 that calendar counts, 1900-03-01 is 61.
std::optional<double> isoSerial(std::string_view s);

// An ISO 8601 duration ("PT24H0M0.000S", "PT1H30M", "P1DT2H", "-PT30M") as its length in
// days. Years and months have no length in days: `calendarParts` is set when the duration
// has some that are not zero.
std::optional<double> isoDuration(std::string_view s, bool& calendarParts);

// Appends the UTF-8 bytes of a code point.
void appendUtf8(std::string& out, std::uint32_t cp);

// A number of a cell whose format shows a date (`dateFormat`): a Date when it is a day of the
// calendar, a Number otherwise. `date1904`: the workbook counts days from 01/01/1904.
void setNumber(Cell& cell, double value, bool dateFormat, bool date1904);

// ---- XML ----

// pugixml keeps whitespace-only text (a cell of one space) and reads UTF-8 as it is.
inline constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// "la parte X non è un XML valido (tag di chiusura non valido, al byte 1234)"; `base` is the
// offset in the part of the text pugixml read.
std::string notValidXml(const std::string& part, const pugi::xml_parse_result& result, std::uint64_t base = 0);

// Names compare without their namespace prefix: "x:row" is a row.
inline std::string_view localName(std::string_view name) {
    if (name.size() <= 8) {  // "row", "c", "x:row": faster than a call
        std::size_t colon = name.rfind(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
    const void* colon = memrchr(name.data(), ':', name.size());
    return colon ? name.substr(static_cast<std::size_t>(static_cast<const char*>(colon) - name.data()) + 1) : name;
}
inline bool named(const pugi::xml_node& node, std::string_view local) {
    return node.type() == pugi::node_element && localName(node.name()) == local;
}
pugi::xml_node child(const pugi::xml_node& node, std::string_view local);

// An attribute by its local name, whatever its prefix ("table:name", "r:id").
pugi::xml_attribute attributeNamed(const pugi::xml_node& node, std::string_view local);

// All the text of an element, CDATA sections included, appended to `out`.
void appendText(const pugi::xml_node& node, std::string& out);

}  // namespace quadrigo::sheets
