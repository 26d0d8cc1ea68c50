/*
 * Turns column descriptions into dBase fields and reads and writes single values inside a raw
 * record string. physicalField chooses each field's type and size. RecordLayout places the fields
 * one after another behind a one-byte flag and serves getters and setters by field index. Binary
 * integers take four bytes, numeric fields hold right-aligned text, logical fields hold one
 * letter, and text is padded with spaces. The setters convert between types by calling one
 * another; for example, setText on a numeric field ends in setInteger or setAmount. A value that
 * does not fit becomes a TableError through valueError.
 */
#include "core/tables/dbf_field.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "core/utf8.hpp"

namespace quadrigo::tables {

namespace {

// Strips trailing spaces and NUL bytes, so a field padded with either reads as empty.
std::string_view trimRight(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

// Only spaces are stripped at the front; trimRight then strips spaces and NULs at the end.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return trimRight(text);
}

// I and + fields: 4 bytes big-endian, sign bit inverted; all zero bytes mean NULL.
std::int32_t decodeBinaryInteger(std::string_view bytes) {
    // Needs at least four bytes. For example, 80 00 00 2A gives raw 0x8000002A, which is 42 after
    // the flip, and 7F FF FF FF gives 0xFFFFFFFF, which is -1.
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw = raw << 8 | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(raw ^ 0x80000000u);
}

void encodeBinaryInteger(char* bytes, std::int32_t value) {
    // For example, 1 becomes 0x80000001 and is written most significant byte first as 80 00 00 01.
    auto raw = static_cast<std::uint32_t>(value) ^ 0x80000000u;
    for (int i = 3; i >= 0; --i) {
        bytes[i] = static_cast<char>(raw & 0xFF);
        raw >>= 8;
    }
}

bool isBinaryInteger(char type) { return type == 'I' || type == '+'; }
bool isNumericText(char type) { return type == 'N' || type == 'F'; }

// The value of a numeric field as stored ("  12.50000000"), or as typed by a user, who may
// write the decimal comma.
std::optional<Amount> storedAmount(std::string_view text) {
    // The comma is tried only when parsing with the point fails.
    if (auto value = Amount::parse(text, '.')) return value;
    return Amount::parse(text, ',');
}

// A whole number as a numeric field stores it ("   42", "-7", "12.00"): digits with an optional
// sign, and decimals that are all zeros. Wider than an amount: large integers have 18 digits.
std::optional<std::int64_t> storedInteger(std::string_view text) {
    // "  12.00" trims to "12.00", keeps "12" and gives 12. "12.50" gives nothing, and so do "+"
    // and an empty text, because from_chars must use up the whole remaining text.
    text = trimBlanks(text);
    if (auto point = text.find('.'); point != std::string_view::npos) {
        if (text.substr(point + 1).find_first_not_of('0') != std::string_view::npos) return std::nullopt;
        text = text.substr(0, point);
    }
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A value counts as whole when its millionths are a multiple of Amount::kScale.
bool isWhole(Amount value) { return value.millionths() % Amount::kScale == 0; }

}  // namespace

Field physicalField(const Column& column, Level level) {
    Field field;
    field.name = foldCase(column.name);
    switch (column.kind) {
    case Kind::Text: field.type = 'C'; field.size = column.length; break;
    case Kind::Integer:
        if (level == Level::Dbase7) { field.type = 'I'; field.size = 4; }
        else { field.type = 'N'; field.size = 9; }
        break;
    case Kind::LargeInteger: field.type = 'N'; field.size = 18; break;
    case Kind::Floating: field.type = 'N'; field.size = 18; field.decimals = 8; break;
    case Kind::Logical: field.type = 'L'; field.size = 1; break;
    case Kind::Counter:
        if (level == Level::Dbase4)
            throw TableError("Il campo contatore " + field.name + " richiede una tabella dBase di livello 7.");
        field.type = '+';
        field.size = 4;
        break;
    }
    return field;
}

// ---------------------------------------------------------------------------------------------------
// RecordLayout

RecordLayout::RecordLayout(std::string tableName, std::vector<Field> fields)
    : tableName_(std::move(tableName)), fields_(std::move(fields)) {
    int offset = 1;
    for (auto& field : fields_) {
        field.offset = offset;
        offset += field.size;
    }
    recordLength_ = offset;
}

// Names are compared without case. The first match wins, and -1 means no such field; index() turns
// that into a TableError.
int RecordLayout::find(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (equalIgnoringCase(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

int RecordLayout::index(std::string_view name) const {
    int found = find(name);
    if (found < 0) throw TableError("La tabella " + tableName_ + " non ha il campo " + std::string(name) + ".");
    return found;
}

std::string RecordLayout::blankRecord() const {
    std::string record(static_cast<std::size_t>(recordLength_), ' ');
    for (const auto& field : fields_)
        if (isBinaryInteger(field.type)) record.replace(field.offset, 4, 4, '\0');
    return record;
}

std::string_view RecordLayout::raw(std::string_view record, int field) const {
    // at() throws std::out_of_range for a field index outside the layout.
    const Field& f = fields_.at(field);
    return record.substr(f.offset, f.size);
}

bool RecordLayout::isNull(std::string_view record, int field) const {
    auto bytes = raw(record, field);
    if (isBinaryInteger(fields_[field].type)) return bytes == std::string_view("\0\0\0\0", 4);
    return trimRight(bytes).empty();
}

// In a whole-number field, "   42" reads as "42" and "12.00" as "12". A decimal field goes through
// storedAmount. A logical field reads as "T" or "F".
std::string RecordLayout::text(std::string_view record, int field) const {
    const Field& f = fields_.at(field);
    if (isNull(record, field)) return {};
    auto bytes = raw(record, field);
    if (isBinaryInteger(f.type)) return std::to_string(decodeBinaryInteger(bytes));
    if (isNumericText(f.type)) {
        // A value another program stored in a form we do not know is shown as it is.
        if (f.decimals == 0)
            if (auto whole = storedInteger(bytes)) return std::to_string(*whole);
        auto value = storedAmount(bytes);
        return value ? value->plainText() : std::string(trimBlanks(bytes));
    }
    if (f.type == 'L') return logical(record, field) ? "T" : "F";
    return std::string(trimRight(bytes));
}

// NULL reads as 0 and a logical field as 1 or 0. "12.50" in a numeric field is not whole, so it
// throws.
std::int64_t RecordLayout::integer(std::string_view record, int field) const {
    const Field& f = fields_.at(field);
    if (isNull(record, field)) return 0;
    auto bytes = raw(record, field);
    if (isBinaryInteger(f.type)) return decodeBinaryInteger(bytes);
    if (f.type == 'L') return logical(record, field) ? 1 : 0;
    if (auto value = storedInteger(bytes)) return *value;
    throw TableError("Il campo " + f.name + " della tabella " + tableName_ + " contiene \"" +
                     std::string(trimBlanks(bytes)) + "\", che non è un numero intero.");
}

Amount RecordLayout::amount(std::string_view record, int field) const {
    const Field& f = fields_.at(field);
    if (isNull(record, field)) return Amount();
    auto bytes = raw(record, field);
    // A C field is parsed only with Amount::parse, while numeric fields go through storedAmount
    // and so also accept the decimal comma.
    if (isBinaryInteger(f.type) || f.type == 'L') return Amount::fromUnits(integer(record, field));
    if (auto value = f.type == 'C' ? Amount::parse(trimRight(bytes)) : storedAmount(bytes)) return *value;
    throw TableError("Il campo " + f.name + " della tabella " + tableName_ + " contiene \"" +
                     std::string(trimBlanks(bytes)) + "\", che non è un numero.");
}

// A field that is not logical is true when its integer is non-zero. A logical field is true only
// for T, t, Y or y, so blanks read as false.
bool RecordLayout::logical(std::string_view record, int field) const {
    char c = raw(record, field).front();
    if (fields_[field].type != 'L') return integer(record, field) != 0;
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// Never returns: every call throws the TableError it builds.
void RecordLayout::valueError(int field, std::string_view value, const char* why) const {
    const Field& f = fields_.at(field);
    throw TableError("Il valore \"" + std::string(value) + "\" " + why + " " + f.name + " (" + f.type + " " +
                     std::to_string(f.size) + ") della tabella " + tableName_ + ".");
}

// Right-aligns the text: "42" in a field of 9 becomes seven blanks followed by "42". Text longer
// than the field is refused rather than cut.
void RecordLayout::putNumericText(std::string& record, int field, const std::string& text) const {
    const Field& f = fields_.at(field);
    if (static_cast<int>(text.size()) > f.size) valueError(field, text, "non entra nel campo");
    char* at = record.data() + f.offset;
    const std::size_t blanks = static_cast<std::size_t>(f.size) - text.size();
    std::fill_n(at, blanks, ' ');
    std::copy(text.begin(), text.end(), at + blanks);
}

void RecordLayout::setNull(std::string& record, int field) const {
    const Field& f = fields_.at(field);
    // Binary integers are zeroed and every other type is filled with spaces, matching what isNull
    // tests.
    record.replace(f.offset, f.size, f.size, isBinaryInteger(f.type) ? '\0' : ' ');
}

void RecordLayout::setText(std::string& record, int field, std::string_view value) const {
    const Field& f = fields_.at(field);
    if (f.type == 'C') {
        // The value is cut to the field's size in bytes by utf8Prefix, and the rest of the field
        // is padded with spaces.
        value = utf8Prefix(value, static_cast<std::size_t>(f.size));
        char* at = record.data() + f.offset;
        std::copy(value.begin(), value.end(), at);
        std::fill(at + value.size(), at + f.size, ' ');
        return;
    }
    // For every type except text, a blank value means NULL.
    if (trimBlanks(value).empty()) return setNull(record, field);
    if (f.type == 'L') {
        auto v = trimBlanks(value);
        if (v.size() == 1 && std::string_view("TtYyFfNn").find(v.front()) != std::string_view::npos)
            return setLogical(record, field, std::string_view("TtYy").find(v.front()) != std::string_view::npos);
        valueError(field, value, "non è un valore logico per il campo");
    }
    if (f.type == 'D') {
        auto v = trimBlanks(value);
        // Only the form is checked: eight digits, stored as given.
        if (v.size() != 8 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            valueError(field, value, "non è una data AAAAMMGG per il campo");
        record.replace(f.offset, 8, v);
        return;
    }
    // "42" in a whole-number field goes through setInteger. "12,50" is parsed as an amount, and a
    // whole-number field then refuses the fraction.
    if (f.decimals == 0)
        if (auto whole = storedInteger(value)) return setInteger(record, field, *whole);
    auto amount = storedAmount(value);
    if (!amount) valueError(field, value, "non è un numero valido per il campo");
    setAmount(record, field, *amount);
}

void RecordLayout::setInteger(std::string& record, int field, std::int64_t value) const {
    const Field& f = fields_.at(field);
    if (isBinaryInteger(f.type)) {
        // The lowest 32-bit value would be stored as four zero bytes, which mean "empty".
        if (value <= std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            valueError(field, std::to_string(value), "non entra nel campo");
        encodeBinaryInteger(record.data() + f.offset, static_cast<std::int32_t>(value));
        return;
    }
    if (f.type == 'L') return setLogical(record, field, value != 0);
    if (f.type == 'D') valueError(field, std::to_string(value), "non è una data AAAAMMGG per il campo");
    // A date field has thrown by now, so only text and numeric fields reach this point.
    std::string text = std::to_string(value);
    if (f.type == 'C') {
        if (static_cast<int>(text.size()) > f.size) valueError(field, text, "non entra nel campo");
        return setText(record, field, text);
    }
    // In a field with 8 decimals, 42 is written as "42.00000000", which is 11 characters
    // right-aligned in 18.
    if (f.decimals > 0) text += '.' + std::string(static_cast<std::size_t>(f.decimals), '0');
    putNumericText(record, field, text);
}

void RecordLayout::setAmount(std::string& record, int field, Amount value) const {
    const Field& f = fields_.at(field);
    if (f.type == 'C') {
        // A number is never cut: a text that loses digits would be another number.
        std::string text = value.plainText();
        if (static_cast<int>(text.size()) > f.size) valueError(field, text, "non entra nel campo");
        return setText(record, field, text);
    }
    // fixedPointText gives exactly the field's number of decimals, and putNumericText refuses the
    // text if it is wider than the field.
    if (isNumericText(f.type)) {
        // A whole-number field given a fraction would silently hold another value.
        if (f.decimals == 0 && !isWhole(value))
            valueError(field, value.plainText(), "non è un numero intero per il campo");
        return putNumericText(record, field, value.fixedPointText(f.decimals));
    }
    if (isBinaryInteger(f.type) || f.type == 'L') {
        if (!isWhole(value)) valueError(field, value.plainText(), "non è un numero intero per il campo");
        // Only whole values reach this point, so dividing by the scale loses nothing.
        return setInteger(record, field, value.millionths() / Amount::kScale);
    }
    // Any type not handled above, a date field among them, refuses an amount.
    valueError(field, value.plainText(), "non è una data AAAAMMGG per il campo");
}

void RecordLayout::setLogical(std::string& record, int field, bool value) const {
    const Field& f = fields_.at(field);
    if (f.type == 'L') {
        record[f.offset] = value ? 'T' : 'F';
        return;
    }
    // A binary or numeric field stores true as 1 and false as 0.
    setInteger(record, field, value ? 1 : 0);
}

}  // namespace quadrigo::tables
