// Cell values as sheet text: numbers, formatted numbers, dates, date formats.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>

#include "sheets/cell_text.hpp"

namespace quadrigo::sheets {
namespace {

// One number with its expected text in both modes. Raw keeps up to 15 significant digits with a
// comma as decimal point. Formatted rounds to two decimals, drops trailing zeros and a leading
// zero, and gives an empty string when the rounded result is zero.
struct NumberCase {
    double value;
    const char* raw;        // the number's own text
    const char* formatted;  // its text in formatted mode
};

TEST(SheetText, NumbersAtFifteenDigitsAndTheirFormattedText) {
    // Raw text turns to an E exponent once the value, rounded to 15 significant digits, needs 16
    // or more integer digits or falls below 0,00001. So 999999999999999 stays plain,
    // 999999999999999,9 becomes 1E15, and 0,000009999999999999999 rounds up to 0,00001 and stays
    // plain. Formatted text never uses an exponent and writes every integer digit.
    const NumberCase cases[] = {
        {1234.5, "1234,5", "1234,5"},
        {0.1 + 0.2, "0,3", ",3"},
        {42, "42", "42"},
        {-0.0, "0", ""},
        {0, "0", ""},
        {1e20, "1E20", "100000000000000000000"},
        {1.5e20, "1,5E20", "150000000000000000000"},
        {1e-6, "1E-6", ""},
        {-1e-7, "-1E-7", ""},
        {1.23456789012346e15, "1,23456789012346E15", "1234567890123460"},
        {1e15, "1E15", "1000000000000000"},
        {999999999999999, "999999999999999", "999999999999999"},
        {999999999999999.9, "1E15", "1000000000000000"},  // rounding to 15 digits reaches 16 integer digits
        {1e-5, "0,00001", ""},
        {0.000009999999999999999, "0,00001", ""},
        {0.000123, "0,000123", ""},
        {123456789.123456789, "123456789,123457", "123456789,12"},
        {1.0 / 3, "0,333333333333333", ",33"},
        {-1234.567, "-1234,567", "-1234,57"},
        {2.675, "2,675", "2,68"},  // 2.67499999999999982 as a double: decimal rounding gives ,68
        {1.005, "1,005", "1,01"},
        {0.5, "0,5", ",5"},
        {-0.5, "-0,5", "-,5"},
        {0.005, "0,005", ",01"},
        {-0.005, "-0,005", "-,01"},
        {0.004, "0,004", ""},
        {-0.004, "-0,004", ""},
        {0.995, "0,995", "1"},
        {999.995, "999,995", "1000"},
        {1234.1, "1234,1", "1234,1"},
        {12.3456, "12,3456", "12,35"},
        {100, "100", "100"},
        {5e-324, "4,94065645841247E-324", ""},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(numberText(c.value), c.raw);
        EXPECT_EQ(formattedNumberText(c.value), c.formatted);
    }
    // The largest double: every one of its 309 integer digits.
    EXPECT_EQ(numberText(1.7976931348623157e308), "1,79769313486232E308");
    // The formatted text is the 15 rounded digits followed by 294 zeros, so no digit past the
    // fifteenth is taken from the double's exact value.
    EXPECT_EQ(formattedNumberText(1.7976931348623157e308), "179769313486232" + std::string(294, '0'));
}

// A serial day number in the 1900 date system, with the text dateText must give for it.
struct DateCase {
    double serial;
    const char* text;
};

TEST(SheetText, DatesInTheNineteenHundredCalendar) {
    // The date shows as dd/mm/yyyy, with hh:mm:ss added only when the time, rounded to the
    // millisecond, is not midnight. For example, 45366 is 15/03/2024 and 45366,5 adds 12:00:00.
    // 45366,999999995 lies less than half a millisecond before the next midnight, so rounding
    // carries into 16/03/2024 and no time is shown.
    const DateCase cases[] = {
        {45366, "15/03/2024"},
        {45366.5, "15/03/2024 12:00:00"},
        {dateSerial(2024, 3, 15, 86399), "15/03/2024 23:59:59"},
        {dateSerial(2024, 3, 15, 12 * 3600 + 34 * 60 + 56.789), "15/03/2024 12:34:56"},  // milliseconds dropped
        {dateSerial(2024, 3, 15, 12 * 3600 + 34 * 60 + 56.9996), "15/03/2024 12:34:57"}, // after rounding to ms
        {45366.999999995, "16/03/2024"},                                                // rounds to 24:00:00
        {45366 + 0.4 / 86400, "15/03/2024 00:00:00"},  // 400 ms: not midnight, shown without the ms
        {45366 + 0.0004 / 86400, "15/03/2024"},        // under half a millisecond: midnight
        {1, "01/01/1900"},
        {59, "28/02/1900"},
        {60, "29/02/1900"},
        {61, "01/03/1900"},
        {0, "30/12/1899"},
        {0.75, "30/12/1899 18:00:00"},
        {59.9999999999, "29/02/1900"},
        {2958465, "31/12/9999"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dateText(c.serial), c.text);
    }
    // Before 1 March 1900 serials sit one lower than the count of days from 30/12/1899, since
    // serial 60 is 29/02/1900. So 01/01/1900 is two days after 30/12/1899 but serial 1, and
    // 01/03/1900 is 61 either way.
    EXPECT_EQ(dateSerial(1900, 1, 1), 1);
    EXPECT_EQ(dateSerial(1900, 2, 28), 59);
    EXPECT_EQ(dateSerial(1900, 3, 1), 61);
    EXPECT_EQ(dateSerial(2024, 3, 15), 45366);
    EXPECT_EQ(dateSerial(1899, 12, 30, 43200), 0.5);
    EXPECT_EQ(dateSerial(1899, 12, 31), 0);  // Excel's serial 0
    EXPECT_EQ(dateSerial(1900, 2, 29), 60);  // the day only that calendar counts
}

TEST(SheetText, WhichNumberFormatsShowDates) {
    // Built-in ids 14 to 22, 27 to 36, 45 to 47 and 50 to 58 are expected to show dates, and every
    // other id below 200 to show numbers.
    for (int id = 0; id < 200; ++id) {
        bool date = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
        EXPECT_EQ(isBuiltInDateFormat(id), date) << id;
    }
    // These codes expect a date when a date or time letter stands outside quoted text, a backslash
    // escape, the character after _ or *, and square brackets, in either case. A bracket holding
    // only repeated h, m or s counts as elapsed time, as [h], [mm] and [ss] do, while [hm] does
    // not.
    const char* dates[] = {"dd/mm/yyyy", "d-mmm-yy", "[$-410]dd/mm/yyyy", "hh:mm AM/PM", "[h]:mm:ss", "[mm]:ss",
                           "[ss]", "[HH]", "yyyy", "DD/MM/YYYY", "\"Data:\" dd/mm", "mm \"ore\"",
                           "[Red][h]", "General dd", "dd\\/mm"};
    for (const char* code : dates) EXPECT_TRUE(isDateFormat(code)) << code;
    const char* numbers[] = {"General", "0.00", "#,##0.00 \"mq\"", "0.0 \\m", "#,##0_);(#,##0)", "0.00_m",
                             "*m0", "[Red]#,##0", "[$€-410] #,##0.00", "\"Data: \"General", "@", "0.00E+00",
                             "[<=9999999]###-####;(###) ###-####", "", "GENERAL", "[hm]0", "\"dd/mm\"0",
                             "[Color10]0"};
    for (const char* code : numbers) EXPECT_FALSE(isDateFormat(code)) << code;
}

TEST(SheetText, CellsByType) {
    // appendCellText appends to what the string holds, so every result keeps the leading x.
    // Booleans give True or False in either mode, text keeps its leading zeros, and an empty cell
    // adds nothing.
    auto text = [](Cell c, CellMode mode) {
        std::string out = "x";
        appendCellText(out, c, mode);
        return out;
    };
    EXPECT_EQ(text({CellType::Number, 1, 1, 2.675, ""}, CellMode::Raw), "x2,675");
    EXPECT_EQ(text({CellType::Number, 1, 1, 2.675, ""}, CellMode::Formatted), "x2,68");
    EXPECT_EQ(text({CellType::Date, 1, 1, 45366, ""}, CellMode::Formatted), "x15/03/2024");
    EXPECT_EQ(text({CellType::Boolean, 1, 1, 1, ""}, CellMode::Formatted), "xTrue");
    EXPECT_EQ(text({CellType::Boolean, 1, 1, 0, ""}, CellMode::Raw), "xFalse");
    EXPECT_EQ(text({CellType::Text, 1, 1, 0, "00184"}, CellMode::Formatted), "x00184");
    EXPECT_EQ(text({CellType::Empty, 1, 1, 0, ""}, CellMode::Formatted), "x");
}

// A number's own text in the file gives its digits straight when it has at most 15 of them:
// always the text its double gives.
TEST(SheetText, ANumbersOwnTextGivesTheSameDigits) {
    // Parses the source with from_chars and formats the same cell twice, once given the source
    // text and once without it. Both calls see the same double, so even text that does not match
    // its double, such as 1.2.3, must give the value's own text.
    auto both = [](const std::string& source, CellMode mode) {
        double value = 0;
        std::from_chars(source.data(), source.data() + source.size(), value);
        Cell cell{CellType::Number, 1, 1, value, ""};
        std::string fromText, fromValue;
        appendCellText(fromText, cell, mode, source);
        appendCellText(fromValue, cell, mode);
        return std::pair{fromText, fromValue};
    };
    const char* sources[] = {"0", "-0", "-0.000", "007", "0.5", ".5", "5.", "-2.675", "1234.5000", "100",
                             "0.00001", "0.000009999", "0.004", "999999999999999", "999999999999999.9",
                             "1000000000000000", "123456789012345000000", "0.30000000000000004", "1E+20", "1e-6",
                             "123456789.123456789", "0.1234567890123456789", "99.995", "-0.005",
                             "1481.1499999999999", "5372.650000000001", "2.6749999999999998", "999999999999999.7",
                             "-0.99999999999999977", "99999999999999990000", "123456789012345.5", "123456789012345.69",
                             "0.1000000000000000055511151231257827", "0.30000000000000004", "1.0000000000000002",
                             "1214.06", "-1214.50", "1200", "22.10", "7.00", "123456789012345", "12345678901234.5",
                             "1234567890123.45", "1234567890123.456", "-9.999", "1.2.3", "12-3"};
    for (const char* source : sources) {
        for (CellMode mode : {CellMode::Raw, CellMode::Formatted}) {
            auto [fromText, fromValue] = both(source, mode);
            EXPECT_EQ(fromText, fromValue) << source;
        }
    }
    // The fixed seed keeps the random values the same on every run.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200'000; ++i) {
        // Decimals as spreadsheets write them: up to 15 significant digits, or 17, any magnitude.
        const std::uint64_t digits = i % 2 ? 1'000'000'000'000'000ULL : 100'000'000'000'000'000ULL;
        double value = static_cast<double>(rng() % (rng() % 3 ? digits : 100'000)) *
                       std::pow(10.0, static_cast<int>(rng() % 40) - 25) * (rng() % 2 ? -1 : 1);
        char buffer[40];
        // Fixed notation writes every digit of the double. A value whose text does not fit the
        // 40-byte buffer makes to_chars report an error code, and that value is skipped.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        if (ec != std::errc()) continue;
        for (CellMode mode : {CellMode::Raw, CellMode::Formatted}) {
            auto [fromText, fromValue] = both(std::string(buffer, end), mode);
            // ASSERT ends the test at the first mismatch, so one bad value does not flood the log
            // over 400000 comparisons.
            ASSERT_EQ(fromText, fromValue) << std::string(buffer, end);
        }
    }
}

}  // namespace
}  // namespace quadrigo::sheets
