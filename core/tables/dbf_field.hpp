// The field codec of dBase tables: the physical fields of a table definition, the record layout
// and the conversion of single values between text or numbers and the bytes of a record.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.hpp"
#include "core/text.hpp"

namespace quadrigo::tables {

// Every failure of this module: damaged or unknown files, a table in use, a value that does not fit or
// does not convert. The message is Italian and names the table file.
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Level { Dbase4 = 4, Dbase7 = 7 };

// The kinds of value a table definition asks for; the physical field type depends on the level.
enum class Kind { Text, Integer, LargeInteger, Floating, Logical, Counter };

// A column of a table definition, e.g. {"RAGSOC", Kind::Text, 30}. `length` counts for text only.
struct Column {
    std::string name;
    Kind kind;
    int length = 0;
};

// A physical field: its type letter is one of C N F L D I +.
struct Field {
    std::string name;  // upper case as stored
    char type = 'C';
    int size = 0;
    int decimals = 0;
    std::uint32_t nextCounter = 0;  // '+' fields: the value the next appended row gets
    int offset = 0;                  // within the record, after the deletion flag
};

// The physical field the given level uses for a column: text n -> C n; integer -> I 4 (level 7) or
// N 9.0 (level 4); large integer -> N 18.0; float -> N 18.8; logical -> L 1; counter -> + 4 (level 7
// only).
Field physicalField(const Column& column, Level level);

// The record layout of a table and the conversion of single values between text/numbers and bytes.
// Values are read and written at a record (flag byte first, then the fields).
class RecordLayout {
public:
    RecordLayout() = default;
    RecordLayout(std::string tableName, std::vector<Field> fields);

    const std::string& tableName() const { return tableName_; }
    const std::vector<Field>& fields() const { return fields_; }
    std::vector<Field>& fields() { return fields_; }
    int recordLength() const { return recordLength_; }

    // Index of the field with this name, ignoring case; -1 when there is none.
    int find(std::string_view name) const;
    // Same, but a missing field is a TableError naming the table and the field.
    int index(std::string_view name) const;

    // A new record: live, every field empty (NULL).
    std::string blankRecord() const;

    // Reading. NULL reads as "" / 0 / false.
    // text: C and D as stored without trailing blanks; N and F as the shortest decimal text with ','
    // ("12,5"); I and + in decimal; L "T" or "F" ("" when never set).
    std::string text(std::string_view record, int field) const;
    bool isNull(std::string_view record, int field) const;
    std::int64_t integer(std::string_view record, int field) const;  // text fields are converted
    // Numeric fields, and text fields holding decimal text with a comma ("1234,5"). A value that
    // does not convert is a TableError naming the table, the field and the value.
    Amount amount(std::string_view record, int field) const;
    bool logical(std::string_view record, int field) const;

    // Writing. A text value is cut to the field's width; a number that does not fit its field is a
    // TableError (never a value with a digit lost).
    void setText(std::string& record, int field, std::string_view value) const;
    void setInteger(std::string& record, int field, std::int64_t value) const;
    // A text field receives the shortest decimal text ("123,45"), a numeric field the value rounded
    // half away from zero to its decimals.
    void setAmount(std::string& record, int field, Amount value) const;
    void setLogical(std::string& record, int field, bool value) const;
    void setNull(std::string& record, int field) const;

    // Raw bytes of a field, as stored.
    std::string_view raw(std::string_view record, int field) const;

private:
    [[noreturn]] void valueError(int field, std::string_view value, const char* why) const;
    void putNumericText(std::string& record, int field, const std::string& digitsText) const;

    std::string tableName_;
    std::vector<Field> fields_;
    int recordLength_ = 1;
};

// Field names and lookups compare in upper case ASCII letters (no locale is consulted).
inline std::string foldCase(std::string_view text) { return upperAscii(text); }

}  // namespace quadrigo::tables
