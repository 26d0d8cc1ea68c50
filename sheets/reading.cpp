/*
 * Turns values as spreadsheet files spell them into what the readers need: short quoted excerpts
 * for messages, finite numbers, ISO dates and times as serials of the 1900 calendar, ISO durations
 * as days, code points as UTF-8 bytes, and a cell's number as a Date or a Number. parseNumber
 * tries plainDecimal before falling back to from_chars, and isoSerial and isoDuration share
 * digitsAt and fractionAt for their fields. The XML half turns a pugixml failure into a message
 * and finds children and attributes by local name. No function keeps state between calls.
 */
#include "sheets/reading.hpp"

#include <cmath>

#include "sheets/cell_text.hpp"

namespace quadrigo::sheets {

// Past 40 bytes the cut starts at byte 40 and steps back while that byte is a UTF-8 continuation
// byte (10xxxxxx): when bytes 39 and 40 are the two bytes of "é", the cut moves to 39, so "é" is
// dropped whole and "…" ends the excerpt.
std::string quoted(std::string_view value) {
    if (value.size() <= 40) return "\"" + std::string(value) + "\"";
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(value.substr(0, cut)) + "…\"";
}

namespace {

// A plain decimal ("-1234.5", "5372.650000000001") whose digits, read as an integer, are at
// most 2^53, the way nearly every number is written: that integer is exact in a double, and
// so is the power of ten that divides it, so one division gives the correctly rounded value,
// as from_chars does. None for any other spelling.
std::optional<double> plainDecimal(std::string_view s) {
    // Traced: "-1234.5" gives negative, digits 12345, four integer digits and one decimal, so
    // 12345 / 1e1 = 1234.5. "1.", ".5", "+1" and "1e5" all come back empty.
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;  // wraps past 19 digits, which are then refused
    const char* const integer = p;
    while (p < end && static_cast<unsigned>(*p - '0') < 10) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    const std::ptrdiff_t integerDigits = p - integer;
    std::ptrdiff_t decimals = 0;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        while (p < end && static_cast<unsigned>(*p - '0') < 10)
            digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
        decimals = p - fraction;
        if (decimals == 0) return std::nullopt;
    }
    // With at most 19 digits the integer stays below 2^64, and `decimals` stays a valid index into
    // kPowers; the 2^53 bound keeps it exact as a double.
    if (p != end || integerDigits == 0 || integerDigits + decimals > 19 || digits > (std::uint64_t{1} << 53))
        return std::nullopt;
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    // Both operands are exact doubles, so the division rounds only once.
    const double value = static_cast<double>(digits) / kPowers[decimals];
    return negative ? -value : value;
}

}  // namespace

std::optional<double> parseNumber(std::string_view s) {
    s = trimmedWhite(s);
    if (std::optional<double> plain = plainDecimal(s)) return plain;
    // from_chars refuses a leading '+', so it is dropped here; the whole rest must then parse, and
    // isfinite refuses "inf", "nan" and the like.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {

// `n` digits at `at`, if they are all there.
std::optional<int> digitsAt(std::string_view s, std::size_t at, std::size_t n) {
    // Checking the length first keeps every s[k] inside the string.
    if (at + n > s.size()) return std::nullopt;
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
        v = v * 10 + (s[k] - '0');
    }
    return v;
}

// The digits after a decimal point at `at` as a fraction (at most nine count); `at` moves past
// them. None when there is no digit.
std::optional<double> fractionAt(std::string_view s, std::size_t& at) {
    // Digits past the ninth are passed over but not added. Traced: ".25" gives 2 × 0.1 + 5 × 0.01
    // = 0.25.
    std::size_t from = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == from) return std::nullopt;
    double fraction = 0, scale = 0.1;
    for (std::size_t k = from; k < at && k < from + 9; ++k, scale /= 10) fraction += (s[k] - '0') * scale;
    return fraction;
}

}  // namespace

std::optional<double> isoSerial(std::string_view s) {
    s = trimmedWhite(s);
    std::size_t at = 0;
    int y = 0, m = 0, d = 0;
    // The date has a fixed width: a four-digit year, then dashes at 4 and 7.
    bool hasDate = s.size() >= 10 && s[4] == '-' && s[7] == '-';
    if (hasDate) {
        auto yy = digitsAt(s, 0, 4), mm = digitsAt(s, 5, 2), dd = digitsAt(s, 8, 2);
        if (!yy || !mm || !dd) return std::nullopt;
        y = *yy, m = *mm, d = *dd;
        static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // 1900 is no leap year, but the 1900 calendar counts a 29 February in it.
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 || y == 1900;
        // Month days allow 29 for February; the leap test then refuses 29 February outside leap
        // years, 1900 counting as one.
        if (m < 1 || m > 12 || d < 1 || d > monthDays[m - 1] || (m == 2 && d == 29 && !leap)) return std::nullopt;
        at = 10;
    }
    double seconds = 0;
    // The 'T' is optional, so a space-free "2024-03-15 10:30" is not read as a time.
    if (at < s.size() && s[at] == 'T') ++at;
    if (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        auto hh = digitsAt(s, at, 2), mi = digitsAt(s, at + 3, 2);
        // digitsAt for the minutes succeeding proves at + 5 fits, so s[at + 2] is in range.
        if (!hh || !mi || s[at + 2] != ':' || *hh > 23 || *mi > 59) return std::nullopt;
        seconds = *hh * 3600.0 + *mi * 60.0;
        at += 5;
        if (at < s.size() && s[at] == ':') {
            auto ss = digitsAt(s, at + 1, 2);
            if (!ss || *ss > 59) return std::nullopt;
            seconds += *ss;
            at += 3;
            if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
                std::optional<double> fraction = fractionAt(s, ++at);
                if (!fraction) return std::nullopt;
                seconds += *fraction;
            }
        }
    } else if (!hasDate) {
        // Without a date, a time is required: "abc" or an empty string is refused.
        return std::nullopt;
    }
    std::string_view zone = s.substr(at);
    // A zone is "Z" or "+hh:mm" / "-hh:mm" exactly; it is checked but never added to the result.
    bool zoneOk = zone.empty() || zone == "Z" ||
                  (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digitsAt(s, at + 1, 2) &&
                   zone[3] == ':' && digitsAt(s, at + 4, 2));
    if (!zoneOk) return std::nullopt;
    // A time alone is a fraction of a day: "12:00" gives 43200 / 86400 = 0.5.
    return hasDate ? dateSerial(y, m, d, seconds) : seconds / 86'400.0;
}

std::optional<double> isoDuration(std::string_view s, bool& calendarParts) {
    s = trimmedWhite(s);
    calendarParts = false;
    std::size_t at = 0;
    bool negative = at < s.size() && s[at] == '-';
    if (negative) ++at;
    if (at >= s.size() || s[at] != 'P') return std::nullopt;
    ++at;
    double days = 0;
    bool time = false;     // past the 'T'
    bool any = false;      // a part was read
    // Each designator must follow those already read: after 'D' the prefix is removed up to it, so
    // "P1D2W" finds no 'W' and is refused, as is a repeated 'D'.
    std::string_view order = "YMWD";  // the designators still allowed, in order
    while (at < s.size()) {
        if (s[at] == 'T') {
            if (time) return std::nullopt;
            time = true;
            order = "HMS";
            ++at;
            if (at >= s.size()) return std::nullopt;  // "PT" alone
            continue;
        }
        std::size_t from = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        // At most 15 digits keep the integer part below 2^53, exact in the double from_chars
        // fills.
        if (at == from || at - from > 15) return std::nullopt;
        double value = 0;
        std::from_chars(s.data() + from, s.data() + at, value);
        if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
            std::optional<double> fraction = fractionAt(s, ++at);
            if (!fraction) return std::nullopt;
            value += *fraction;
        }
        // A number with no designator after it is refused.
        if (at >= s.size()) return std::nullopt;
        std::size_t place = order.find(s[at]);
        if (place == std::string_view::npos) return std::nullopt;
        order.remove_prefix(place + 1);
        const char unit = s[at++];
        if (time) {
            // In the time half 'M' means minutes, in the date half months. Traced: "P1DT2H" gives
            // 1 + 2 / 24 ≈ 1.0833 days.
            days += unit == 'H' ? value / 24 : unit == 'M' ? value / 1'440 : value / 86'400;
        } else if (unit == 'Y' || unit == 'M') {
            // Years and months add no days; they only set the flag, and only when not zero.
            calendarParts = calendarParts || value != 0;
        } else {
            days += unit == 'W' ? value * 7 : value;
        }
        any = true;
    }
    if (!any) return std::nullopt;
    return negative ? -days : days;
}

// One to four bytes by the code point's range. Traced: U+20AC is below 0x10000, so it gives E2 82
// AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void setNumber(Cell& cell, double value, bool dateFormat, bool date1904) {
    // A 1904 workbook's value is moved into the 1900 calendar by adding 1462 days: value 0 becomes
    // serial 1462, a Date when the format shows one. A Number keeps the original value.
    double serial = date1904 ? value + kDays1904 : value;
    bool date = dateFormat && serial >= 0 && serial < kEndOfCalendar;
    cell.type = date ? CellType::Date : CellType::Number;
    cell.number = date ? serial : value;
}

// ---- XML ----

namespace {

// Statuses not listed fall to the default message.
std::string parseProblem(pugi::xml_parse_status status) {
    switch (status) {
    case pugi::status_out_of_memory: return "memoria insufficiente";
    case pugi::status_bad_pi: return "dichiarazione o istruzione non valida";
    case pugi::status_bad_comment: return "commento non valido";
    case pugi::status_bad_cdata: return "sezione CDATA non valida";
    case pugi::status_bad_doctype: return "dichiarazione DOCTYPE non valida";
    case pugi::status_bad_pcdata: return "testo non valido";
    case pugi::status_bad_start_element: return "tag di apertura non valido";
    case pugi::status_bad_attribute: return "attributo non valido";
    case pugi::status_bad_end_element: return "tag di chiusura non valido";
    case pugi::status_end_element_mismatch: return "tag di chiusura diverso da quello di apertura";
    case pugi::status_no_document_element: return "nessun elemento";
    default: return "struttura non riconosciuta";
    }
}

}  // namespace

std::string notValidXml(const std::string& part, const pugi::xml_parse_result& result, std::uint64_t base) {
    // pugixml's offset counts from the start of the text it was given; `base` places it in the
    // whole part.
    return "la parte " + part + " non è un XML valido (" + parseProblem(result.status) + ", al byte " +
           std::to_string(base + static_cast<std::uint64_t>(result.offset)) + ")";
}

// The first element child whose local name matches, or a null node when none does.
pugi::xml_node child(const pugi::xml_node& node, std::string_view local) {
    for (pugi::xml_node c : node.children())
        if (named(c, local)) return c;
    return {};
}

// The first attribute in document order whose local name matches, or a null attribute.
pugi::xml_attribute attributeNamed(const pugi::xml_node& node, std::string_view local) {
    for (pugi::xml_attribute a : node.attributes())
        if (localName(a.name()) == local) return a;
    return {};
}

void appendText(const pugi::xml_node& node, std::string& out) {
    // Only the element's direct PCDATA and CDATA children are appended, in their order.
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
}

}  // namespace quadrigo::sheets
