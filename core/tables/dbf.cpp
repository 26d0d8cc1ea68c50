#include "core/tables/dbf.hpp"

#include "core/tables/decimal_text.hpp"
#include "core/tables/table_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

namespace quadrigo::tables {

namespace {

constexpr unsigned char header_end = 0x0D;
constexpr unsigned char end_of_file = 0x1A;
constexpr char live_flag = ' ';
constexpr char deleted_flag = '*';

struct LevelFormat {
    std::size_t descriptors_at;    // offset of the first field descriptor
    std::size_t descriptor_size;
    std::size_t name_size;         // bytes of the name area in a descriptor
    std::size_t type_at, size_at, decimals_at;
    std::size_t max_name_length;
};

constexpr LevelFormat format4{32, 32, 11, 11, 16, 17, 10};
constexpr LevelFormat format7{68, 48, 32, 32, 33, 34, 31};
constexpr std::size_t counter_at = 42;  // level 7 descriptor: next value of an automatic counter

const LevelFormat& format_of(Level level) { return level == Level::dbase4 ? format4 : format7; }

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void write_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

void write_u16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void stamp_today(std::string& header) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    header[1] = static_cast<char>(local.tm_year % 256);
    header[2] = static_cast<char>(local.tm_mon + 1);
    header[3] = static_cast<char>(local.tm_mday);
}

std::string_view trim_right(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return trim_right(text);
}

// I and + fields: 4 bytes big-endian, sign bit inverted; all zero bytes mean NULL.
std::int32_t decode_binary_integer(std::string_view bytes) {
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw = raw << 8 | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(raw ^ 0x80000000u);
}

void encode_binary_integer(char* bytes, std::int32_t value) {
    auto raw = static_cast<std::uint32_t>(value) ^ 0x80000000u;
    for (int i = 3; i >= 0; --i) {
        bytes[i] = static_cast<char>(raw & 0xFF);
        raw >>= 8;
    }
}

bool is_binary_integer(char type) { return type == 'I' || type == '+'; }
bool is_numeric_text(char type) { return type == 'N' || type == 'F'; }

std::string shortest_double_text(double value) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    std::replace(text.begin(), text.end(), '.', ',');
    if (text == "-0") text = "0";
    return text;
}

}  // namespace

std::string fold_case(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

Field physical_field(const Column& column, Level level) {
    Field field;
    field.name = fold_case(column.name);
    switch (column.kind) {
    case Kind::text: field.type = 'C'; field.size = column.length; break;
    case Kind::integer:
        if (level == Level::dbase7) { field.type = 'I'; field.size = 4; }
        else { field.type = 'N'; field.size = 9; }
        break;
    case Kind::large_integer: field.type = 'N'; field.size = 18; break;
    case Kind::floating: field.type = 'N'; field.size = 18; field.decimals = 8; break;
    case Kind::logical: field.type = 'L'; field.size = 1; break;
    case Kind::counter:
        if (level == Level::dbase4)
            throw TableError("Il campo contatore " + field.name + " richiede una tabella dBase di livello 7.");
        field.type = '+';
        field.size = 4;
        break;
    }
    return field;
}

// ---------------------------------------------------------------------------------------------------
// RecordLayout

RecordLayout::RecordLayout(std::string table_name, std::vector<Field> fields)
    : table_name_(std::move(table_name)), fields_(std::move(fields)) {
    int offset = 1;
    for (auto& field : fields_) {
        field.offset = offset;
        offset += field.size;
    }
    record_length_ = offset;
}

int RecordLayout::find(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (equal_ignoring_case(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

int RecordLayout::index(std::string_view name) const {
    int found = find(name);
    if (found < 0) throw TableError("La tabella " + table_name_ + " non ha il campo " + std::string(name) + ".");
    return found;
}

std::string RecordLayout::blank_record() const {
    std::string record(static_cast<std::size_t>(record_length_), ' ');
    for (const auto& field : fields_)
        if (is_binary_integer(field.type)) record.replace(field.offset, 4, 4, '\0');
    return record;
}

std::string_view RecordLayout::raw(std::string_view record, int field) const {
    const Field& f = fields_.at(field);
    return record.substr(f.offset, f.size);
}

bool RecordLayout::is_null(std::string_view record, int field) const {
    auto bytes = raw(record, field);
    if (is_binary_integer(fields_[field].type)) return bytes == std::string_view("\0\0\0\0", 4);
    return trim_right(bytes).empty();
}

std::string RecordLayout::text(std::string_view record, int field) const {
    const Field& f = fields_.at(field);
    if (is_null(record, field)) return {};
    auto bytes = raw(record, field);
    if (is_binary_integer(f.type)) return std::to_string(decode_binary_integer(bytes));
    if (is_numeric_text(f.type)) {
        // A value another program stored in a form we do not know is shown as it is.
        auto value = parse_decimal_text(bytes);
        return value ? shortest_decimal_text(*value) : std::string(trim_blanks(bytes));
    }
    if (f.type == 'L') return logical(record, field) ? "T" : "F";
    return std::string(trim_right(bytes));
}

std::int64_t RecordLayout::integer(std::string_view record, int field) const {
    const Field& f = fields_.at(field);
    if (is_null(record, field)) return 0;
    auto bytes = raw(record, field);
    if (is_binary_integer(f.type)) return decode_binary_integer(bytes);
    if (f.type == 'L') return logical(record, field) ? 1 : 0;
    auto value = parse_decimal_text(bytes);
    std::int64_t result = 0;
    if (value && value->fraction_digits.empty()) {
        auto digits = value->integer_digits.empty() ? std::string("0") : value->integer_digits;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
        if (error == std::errc() && end == digits.data() + digits.size()) return value->negative ? -result : result;
    }
    throw TableError("Il campo " + f.name + " della tabella " + table_name_ + " contiene \"" +
                     std::string(trim_blanks(bytes)) + "\", che non è un numero intero.");
}

double RecordLayout::number(std::string_view record, int field) const {
    const Field& f = fields_.at(field);
    if (is_null(record, field)) return 0;
    auto bytes = raw(record, field);
    if (is_binary_integer(f.type) || f.type == 'L') return static_cast<double>(integer(record, field));
    auto value = parse_decimal_text(bytes);
    if (value) {
        std::string text = shortest_decimal_text(*value, '.');
        double result = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
        if (error == std::errc() && end == text.data() + text.size()) return result;
    }
    throw TableError("Il campo " + f.name + " della tabella " + table_name_ + " contiene \"" +
                     std::string(trim_blanks(bytes)) + "\", che non è un numero.");
}

bool RecordLayout::logical(std::string_view record, int field) const {
    char c = raw(record, field).front();
    if (fields_[field].type != 'L') return integer(record, field) != 0;
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

void RecordLayout::value_error(int field, std::string_view value, const char* why) const {
    const Field& f = fields_.at(field);
    throw TableError("Il valore \"" + std::string(value) + "\" " + why + " " + f.name + " (" + f.type + " " +
                     std::to_string(f.size) + ") della tabella " + table_name_ + ".");
}

void RecordLayout::put_numeric_text(std::string& record, int field, const std::string& text) const {
    const Field& f = fields_.at(field);
    if (static_cast<int>(text.size()) > f.size) value_error(field, text, "non entra nel campo");
    record.replace(f.offset, f.size, std::string(f.size - text.size(), ' ') + text);
}

void RecordLayout::set_null(std::string& record, int field) const {
    const Field& f = fields_.at(field);
    record.replace(f.offset, f.size, f.size, is_binary_integer(f.type) ? '\0' : ' ');
}

void RecordLayout::set_text(std::string& record, int field, std::string_view value) const {
    const Field& f = fields_.at(field);
    if (f.type == 'C') {
        value = value.substr(0, f.size);
        record.replace(f.offset, f.size, std::string(value) + std::string(f.size - value.size(), ' '));
        return;
    }
    if (trim_blanks(value).empty()) return set_null(record, field);
    if (f.type == 'L') {
        auto v = trim_blanks(value);
        if (v.size() == 1 && std::string_view("TtYyFfNn").find(v.front()) != std::string_view::npos)
            return set_logical(record, field, std::string_view("TtYy").find(v.front()) != std::string_view::npos);
        value_error(field, value, "non è un valore logico per il campo");
    }
    if (f.type == 'D') {
        auto v = trim_blanks(value);
        if (v.size() != 8 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            value_error(field, value, "non è una data AAAAMMGG per il campo");
        record.replace(f.offset, 8, v);
        return;
    }
    set_decimal(record, field, value);
}

void RecordLayout::set_integer(std::string& record, int field, std::int64_t value) const {
    const Field& f = fields_.at(field);
    if (is_binary_integer(f.type)) {
        // The lowest 32-bit value would be stored as four zero bytes, which mean "empty".
        if (value <= std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            value_error(field, std::to_string(value), "non entra nel campo");
        encode_binary_integer(record.data() + f.offset, static_cast<std::int32_t>(value));
        return;
    }
    if (f.type == 'L') return set_logical(record, field, value != 0);
    if (f.type == 'D') value_error(field, std::to_string(value), "non è una data AAAAMMGG per il campo");
    set_decimal(record, field, std::to_string(value));
}

void RecordLayout::set_number(std::string& record, int field, double value) const {
    if (!std::isfinite(value)) value_error(field, std::to_string(value), "non è un numero valido per il campo");
    set_decimal(record, field, shortest_double_text(value));
}

void RecordLayout::set_decimal(std::string& record, int field, std::string_view decimal_text) const {
    const Field& f = fields_.at(field);
    auto value = parse_decimal_text(decimal_text);
    if (!value) value_error(field, decimal_text, "non è un numero valido per il campo");
    if (f.type == 'C') {
        // A number is never cut: a text that loses digits would be another number.
        auto text = shortest_decimal_text(*value);
        if (static_cast<int>(text.size()) > f.size) value_error(field, text, "non entra nel campo");
        return set_text(record, field, text);
    }
    if (is_numeric_text(f.type)) {
        // A whole-number field given a fraction would silently hold another value.
        if (f.decimals == 0 && !value->fraction_digits.empty())
            value_error(field, decimal_text, "non è un numero intero per il campo");
        return put_numeric_text(record, field, fixed_decimal_text(*value, f.decimals));
    }
    if (is_binary_integer(f.type) || f.type == 'L') {
        if (!value->fraction_digits.empty()) value_error(field, decimal_text, "non è un numero intero per il campo");
        std::int64_t integer = 0;
        const auto& digits = value->integer_digits;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), integer);
        if (!digits.empty() && (error != std::errc() || end != digits.data() + digits.size()))
            value_error(field, decimal_text, "non entra nel campo");
        return set_integer(record, field, value->negative ? -integer : integer);
    }
    value_error(field, decimal_text, "non è una data AAAAMMGG per il campo");
}

void RecordLayout::set_logical(std::string& record, int field, bool value) const {
    const Field& f = fields_.at(field);
    if (f.type == 'L') {
        record[f.offset] = value ? 'T' : 'F';
        return;
    }
    set_integer(record, field, value ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------------
// File images

namespace {

[[noreturn]] void damaged(const std::string& table_name, const std::string& why) {
    throw TableError("La tabella " + table_name + " non è un file dBase valido (" + why + ").");
}

Level level_of_version(unsigned char version, const std::string& table_name) {
    switch (version) {
    case 0x03:
    case 0x83:
    case 0x8B: return Level::dbase4;
    case 0x04:
    case 0x8C: return Level::dbase7;
    default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", version);
        damaged(table_name, std::string("formato ") + hex + " non riconosciuto");
    }
    }
}

void check_field(const Field& field, const std::string& table_name) {
    auto bad = [&](const std::string& why) { damaged(table_name, "campo " + field.name + ": " + why); };
    switch (field.type) {
    case 'C': if (field.size < 1) bad("lunghezza 0"); break;
    case 'N':
    case 'F':
        if (field.size < 1 || field.size > 20) bad("lunghezza " + std::to_string(field.size));
        if (field.decimals > 0 && field.decimals >= field.size) bad("decimali " + std::to_string(field.decimals));
        break;
    case 'L': if (field.size != 1) bad("lunghezza " + std::to_string(field.size)); break;
    case 'D': if (field.size != 8) bad("lunghezza " + std::to_string(field.size)); break;
    case 'I':
    case '+': if (field.size != 4) bad("lunghezza " + std::to_string(field.size)); break;
    default: {
        bool printable = field.type >= 0x21 && field.type <= 0x7E;
        bad(printable ? std::string("tipo '") + field.type + "' non gestito" : "tipo non valido");
    }
    }
}

struct ParsedHeader {
    Level level;
    std::size_t header_length;
    std::size_t record_count;
    std::vector<Field> fields;
};

ParsedHeader parse_header(std::string_view bytes, const std::string& table_name) {
    if (bytes.size() < 32) damaged(table_name, "file troncato");
    ParsedHeader header;
    header.level = level_of_version(static_cast<unsigned char>(bytes[0]), table_name);
    if (bytes[15] != 0) damaged(table_name, "tabella cifrata");
    const auto& format = format_of(header.level);
    header.record_count = read_u32(bytes, 4);
    header.header_length = read_u16(bytes, 8);
    std::size_t record_length = read_u16(bytes, 10);
    if (header.header_length > bytes.size()) damaged(table_name, "file troncato");
    if (header.header_length < format.descriptors_at + 1) damaged(table_name, "intestazione danneggiata");

    std::size_t at = format.descriptors_at;
    while (static_cast<unsigned char>(bytes[at]) != header_end) {
        if (at + format.descriptor_size >= header.header_length)
            damaged(table_name, "intestazione danneggiata");
        auto descriptor = bytes.substr(at, format.descriptor_size);
        Field field;
        auto name = descriptor.substr(0, format.name_size);
        field.name = std::string(name.substr(0, name.find('\0')));
        if (field.name.empty() || field.name.find_first_of(" \r\x1A") != std::string::npos)
            damaged(table_name, "intestazione danneggiata: campo " + std::to_string(header.fields.size() + 1) +
                                    " senza nome valido");
        field.type = descriptor[format.type_at];
        field.size = static_cast<unsigned char>(descriptor[format.size_at]);
        field.decimals = static_cast<unsigned char>(descriptor[format.decimals_at]);
        if (header.level == Level::dbase7 && field.type == '+') field.next_counter = read_u32(descriptor, counter_at);
        check_field(field, table_name);
        for (const auto& other : header.fields)
            if (equal_ignoring_case(other.name, field.name)) damaged(table_name, "campo " + field.name + " ripetuto");
        header.fields.push_back(std::move(field));
        at += format.descriptor_size;
    }
    if (header.fields.empty()) damaged(table_name, "nessun campo");

    std::size_t expected_length = 1;
    for (const auto& field : header.fields) expected_length += static_cast<std::size_t>(field.size);
    if (record_length != expected_length) damaged(table_name, "lunghezza della riga errata");
    std::uint64_t needed = header.header_length + static_cast<std::uint64_t>(header.record_count) * record_length;
    if (needed > bytes.size()) damaged(table_name, "il numero di righe supera la lunghezza del file");
    return header;
}

std::string build_header(Level level, const std::vector<Field>& fields, const std::string& table_name) {
    const auto& format = format_of(level);
    std::size_t header_length = format.descriptors_at + format.descriptor_size * fields.size() + 1;
    std::size_t record_length = 1;
    for (const auto& field : fields) record_length += static_cast<std::size_t>(field.size);
    if (header_length > 0xFFFF || record_length > 0xFFFF)
        throw TableError("La tabella " + table_name + " ha troppi campi.");
    std::string header(header_length, '\0');
    header[0] = level == Level::dbase4 ? 0x03 : 0x04;
    write_u16(header, 8, static_cast<std::uint16_t>(header_length));
    write_u16(header, 10, static_cast<std::uint16_t>(record_length));
    if (level == Level::dbase4) header[29] = 0x58;
    else header.replace(32, 8, "DBWINWE0");
    std::size_t at = format.descriptors_at;
    for (const auto& field : fields) {
        header.replace(at, field.name.size(), field.name);
        header[at + format.type_at] = field.type;
        header[at + format.size_at] = static_cast<char>(field.size);
        header[at + format.decimals_at] = static_cast<char>(field.decimals);
        at += format.descriptor_size;
    }
    header[at] = static_cast<char>(header_end);
    return header;
}

void check_definition(const std::vector<Field>& fields, Level level, const std::string& table_name) {
    const auto& format = format_of(level);
    for (const auto& field : fields) {
        bool bad_size = field.type == 'C' && (field.size < 1 || field.size > 254);
        if (field.name.empty() || field.name.size() > format.max_name_length || bad_size)
            throw TableError("Definizione non valida del campo " + field.name + " della tabella " + table_name + ".");
    }
}

}  // namespace

std::string empty_table_image(const std::string& table_name, Level level, const std::vector<Column>& columns) {
    std::vector<Field> fields;
    for (const auto& column : columns) fields.push_back(physical_field(column, level));
    check_definition(fields, level, table_name);
    std::string image = build_header(level, fields, table_name);
    stamp_today(image);
    image += static_cast<char>(end_of_file);
    return image;
}

// ---------------------------------------------------------------------------------------------------
// Table

Table::Table(Table&& other) noexcept { *this = std::move(other); }

Table& Table::operator=(Table&& other) noexcept {
    if (this != &other) {
        { FileHandle releasing(lock_fd_); }  // our own lock, if any, goes
        path_ = std::move(other.path_);
        lock_fd_ = std::exchange(other.lock_fd_, -1);
        level_ = other.level_;
        header_ = std::move(other.header_);
        layout_ = std::move(other.layout_);
        records_ = std::move(other.records_);
        live_ = std::move(other.live_);
    }
    return *this;
}

Table::~Table() { FileHandle closing(lock_fd_); }

Table Table::open(const std::filesystem::path& path) {
    Table table;
    table.path_ = path;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        throw TableError("La tabella " + table_name_of(path) + " non esiste nella cartella " +
                         path.parent_path().string() + ".");
    FileHandle file = open_locked(path);
    table.load(read_all(file.get(), path));
    table.lock_fd_ = file.release();
    return table;
}

Table Table::create(const std::filesystem::path& path, Level level, const std::vector<Column>& columns) {
    std::string image = empty_table_image(table_name_of(path), level, columns);
    // A file already there is first locked, so that one held by another program is not replaced.
    FileHandle previous;
    std::error_code error;
    if (std::filesystem::exists(path, error)) previous = open_locked(path);
    FileHandle file = replace_file(path, image);
    Table table;
    table.path_ = path;
    table.load(image);
    table.lock_fd_ = file.release();
    return table;
}

// Parses the whole file first and only then replaces what the table holds: a damaged file read by
// reload() leaves the table as it was.
void Table::load(std::string_view bytes) {
    std::string name = table_name_of(path_);
    ParsedHeader header = parse_header(bytes, name);
    RecordLayout layout(name, std::move(header.fields));
    std::vector<std::string> records;
    records.reserve(header.record_count);
    auto length = static_cast<std::size_t>(layout.record_length());
    for (std::size_t row = 0; row < header.record_count; ++row) {
        auto record = bytes.substr(header.header_length + row * length, length);
        if (record[0] != live_flag && record[0] != deleted_flag)
            damaged(name, "riga " + std::to_string(row + 1) + " danneggiata");
        records.emplace_back(record);
    }
    // A counter behind the values already handed out (written so by other software) would repeat them.
    for (int i = 0; i < static_cast<int>(layout.fields().size()); ++i) {
        Field& field = layout.fields()[i];
        if (field.type != '+') continue;
        for (const auto& record : records) {
            if (layout.is_null(record, i)) continue;
            auto used = layout.integer(record, i);
            if (used >= 0 && static_cast<std::uint64_t>(used) >= field.next_counter)
                field.next_counter = static_cast<std::uint32_t>(used + 1);
        }
    }
    level_ = header.level;
    header_ = std::string(bytes.substr(0, header.header_length));
    layout_ = std::move(layout);
    records_ = std::move(records);
    rebuild_live();
}

void Table::rebuild_live() {
    live_.clear();
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i][0] != deleted_flag) live_.push_back(i);
}

const std::string& Table::record(std::size_t row) const {
    if (row >= live_.size())
        throw TableError("La tabella " + file_name() + " non ha la riga " + std::to_string(row + 1) + ".");
    return records_[live_[row]];
}

std::string& Table::record_for_update(std::size_t row, std::string_view field, int& index) {
    index = layout_.index(field);
    if (layout_.fields()[index].type == '+')
        throw TableError("Il campo " + layout_.fields()[index].name + " della tabella " + file_name() +
                         " è un contatore automatico e non si modifica.");
    record(row);
    return records_[live_[row]];
}

std::string Table::text(std::size_t row, std::string_view field) const {
    return layout_.text(record(row), layout_.index(field));
}
std::int64_t Table::integer(std::size_t row, std::string_view field) const {
    return layout_.integer(record(row), layout_.index(field));
}
double Table::number(std::size_t row, std::string_view field) const {
    return layout_.number(record(row), layout_.index(field));
}
bool Table::logical(std::size_t row, std::string_view field) const {
    return layout_.logical(record(row), layout_.index(field));
}
bool Table::is_null(std::size_t row, std::string_view field) const {
    return layout_.is_null(record(row), layout_.index(field));
}

void Table::set_text(std::size_t row, std::string_view field, std::string_view value) {
    int index;
    auto& r = record_for_update(row, field, index);
    layout_.set_text(r, index, value);
}
void Table::set_integer(std::size_t row, std::string_view field, std::int64_t value) {
    int index;
    auto& r = record_for_update(row, field, index);
    layout_.set_integer(r, index, value);
}
void Table::set_number(std::size_t row, std::string_view field, double value) {
    int index;
    auto& r = record_for_update(row, field, index);
    layout_.set_number(r, index, value);
}
void Table::set_decimal(std::size_t row, std::string_view field, std::string_view decimal_text) {
    int index;
    auto& r = record_for_update(row, field, index);
    layout_.set_decimal(r, index, decimal_text);
}
void Table::set_logical(std::size_t row, std::string_view field, bool value) {
    int index;
    auto& r = record_for_update(row, field, index);
    layout_.set_logical(r, index, value);
}
void Table::set_null(std::size_t row, std::string_view field) {
    int index;
    auto& r = record_for_update(row, field, index);
    layout_.set_null(r, index);
}

std::size_t Table::append() {
    std::string record = layout_.blank_record();
    for (int i = 0; i < static_cast<int>(layout_.fields().size()); ++i) {
        Field& field = layout_.fields()[i];
        if (field.type != '+') continue;
        if (field.next_counter > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            throw TableError("Il contatore " + field.name + " della tabella " + file_name() + " è esaurito.");
        layout_.set_integer(record, i, field.next_counter++);
    }
    records_.push_back(std::move(record));
    live_.push_back(records_.size() - 1);
    return live_.size() - 1;
}

void Table::remove(std::size_t row) {
    record(row);
    records_[live_[row]][0] = deleted_flag;
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(row));
}

void Table::clear() {
    records_.clear();
    live_.clear();
}

std::uint32_t Table::next_counter(std::string_view field) const {
    return layout_.fields()[layout_.index(field)].next_counter;
}

void Table::save() {
    if (records_.size() > std::numeric_limits<std::uint32_t>::max())
        throw TableError("La tabella " + file_name() + " ha troppe righe.");
    std::string image = header_;
    stamp_today(image);
    write_u32(image, 4, static_cast<std::uint32_t>(records_.size()));
    image[14] = 0;  // no transaction left open
    image[28] = 0;  // an index file of other software would not follow our changes: tell it to ignore it
    if (level_ == Level::dbase7) {
        const auto& format = format_of(level_);
        for (std::size_t i = 0; i < layout_.fields().size(); ++i)
            if (layout_.fields()[i].type == '+')
                write_u32(image, format.descriptors_at + i * format.descriptor_size + counter_at,
                          layout_.fields()[i].next_counter);
    }
    image.reserve(image.size() + records_.size() * static_cast<std::size_t>(layout_.record_length()) + 1);
    for (const auto& record : records_) image += record;
    image += static_cast<char>(end_of_file);
    FileHandle file = replace_file(path_, image);
    FileHandle previous(std::exchange(lock_fd_, file.release()));
}

void Table::reload() { load(read_all(lock_fd_, path_)); }

void set_rewrite_hook_for_tests(std::function<void()> hook) { set_replace_hook(std::move(hook)); }

}  // namespace quadrigo::tables
