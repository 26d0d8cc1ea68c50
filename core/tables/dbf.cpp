#include "core/tables/dbf.hpp"

#include "core/amount.hpp"
#include "core/utf8.hpp"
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

constexpr unsigned char kHeaderEnd = 0x0D;
constexpr unsigned char kEndOfFile = 0x1A;
constexpr char kLiveFlag = ' ';
constexpr char kDeletedFlag = '*';

struct LevelFormat {
    std::size_t descriptorsAt;    // offset of the first field descriptor
    std::size_t descriptorSize;
    std::size_t nameSize;         // bytes of the name area in a descriptor
    std::size_t typeAt, sizeAt, decimalsAt;
    std::size_t maxNameLength;
};

constexpr LevelFormat kFormat4{32, 32, 11, 11, 16, 17, 10};
constexpr LevelFormat kFormat7{68, 48, 32, 32, 33, 34, 31};
constexpr std::size_t kCounterAt = 42;  // level 7 descriptor: next value of an automatic counter

const LevelFormat& formatOf(Level level) { return level == Level::Dbase4 ? kFormat4 : kFormat7; }

std::uint32_t readU32(std::string_view bytes, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

std::uint16_t readU16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void writeU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

void writeU16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void stampToday(std::string& header) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    header[1] = static_cast<char>(local.tm_year % 256);
    header[2] = static_cast<char>(local.tm_mon + 1);
    header[3] = static_cast<char>(local.tm_mday);
}

std::string_view trimRight(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return trimRight(text);
}

// I and + fields: 4 bytes big-endian, sign bit inverted; all zero bytes mean NULL.
std::int32_t decodeBinaryInteger(std::string_view bytes) {
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw = raw << 8 | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(raw ^ 0x80000000u);
}

void encodeBinaryInteger(char* bytes, std::int32_t value) {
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
    if (auto value = Amount::parse(text, '.')) return value;
    return Amount::parse(text, ',');
}

// A whole number as a numeric field stores it ("   42", "-7", "12.00"): digits with an optional
// sign, and decimals that are all zeros. Wider than an amount: large integers have 18 digits.
std::optional<std::int64_t> storedInteger(std::string_view text) {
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

bool isWhole(Amount value) { return value.millionths() % Amount::kScale == 0; }

}  // namespace

std::string foldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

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
    const Field& f = fields_.at(field);
    return record.substr(f.offset, f.size);
}

bool RecordLayout::isNull(std::string_view record, int field) const {
    auto bytes = raw(record, field);
    if (isBinaryInteger(fields_[field].type)) return bytes == std::string_view("\0\0\0\0", 4);
    return trimRight(bytes).empty();
}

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
    if (isBinaryInteger(f.type) || f.type == 'L') return Amount::fromUnits(integer(record, field));
    if (auto value = f.type == 'C' ? Amount::parse(trimRight(bytes)) : storedAmount(bytes)) return *value;
    throw TableError("Il campo " + f.name + " della tabella " + tableName_ + " contiene \"" +
                     std::string(trimBlanks(bytes)) + "\", che non è un numero.");
}

bool RecordLayout::logical(std::string_view record, int field) const {
    char c = raw(record, field).front();
    if (fields_[field].type != 'L') return integer(record, field) != 0;
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

void RecordLayout::valueError(int field, std::string_view value, const char* why) const {
    const Field& f = fields_.at(field);
    throw TableError("Il valore \"" + std::string(value) + "\" " + why + " " + f.name + " (" + f.type + " " +
                     std::to_string(f.size) + ") della tabella " + tableName_ + ".");
}

void RecordLayout::putNumericText(std::string& record, int field, const std::string& text) const {
    const Field& f = fields_.at(field);
    if (static_cast<int>(text.size()) > f.size) valueError(field, text, "non entra nel campo");
    record.replace(f.offset, f.size, std::string(f.size - text.size(), ' ') + text);
}

void RecordLayout::setNull(std::string& record, int field) const {
    const Field& f = fields_.at(field);
    record.replace(f.offset, f.size, f.size, isBinaryInteger(f.type) ? '\0' : ' ');
}

void RecordLayout::setText(std::string& record, int field, std::string_view value) const {
    const Field& f = fields_.at(field);
    if (f.type == 'C') {
        value = utf8Prefix(value, static_cast<std::size_t>(f.size));
        record.replace(f.offset, f.size, std::string(value) + std::string(f.size - value.size(), ' '));
        return;
    }
    if (trimBlanks(value).empty()) return setNull(record, field);
    if (f.type == 'L') {
        auto v = trimBlanks(value);
        if (v.size() == 1 && std::string_view("TtYyFfNn").find(v.front()) != std::string_view::npos)
            return setLogical(record, field, std::string_view("TtYy").find(v.front()) != std::string_view::npos);
        valueError(field, value, "non è un valore logico per il campo");
    }
    if (f.type == 'D') {
        auto v = trimBlanks(value);
        if (v.size() != 8 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            valueError(field, value, "non è una data AAAAMMGG per il campo");
        record.replace(f.offset, 8, v);
        return;
    }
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
    std::string text = std::to_string(value);
    if (f.type == 'C') {
        if (static_cast<int>(text.size()) > f.size) valueError(field, text, "non entra nel campo");
        return setText(record, field, text);
    }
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
    if (isNumericText(f.type)) {
        // A whole-number field given a fraction would silently hold another value.
        if (f.decimals == 0 && !isWhole(value))
            valueError(field, value.plainText(), "non è un numero intero per il campo");
        return putNumericText(record, field, value.fixedPointText(f.decimals));
    }
    if (isBinaryInteger(f.type) || f.type == 'L') {
        if (!isWhole(value)) valueError(field, value.plainText(), "non è un numero intero per il campo");
        return setInteger(record, field, value.millionths() / Amount::kScale);
    }
    valueError(field, value.plainText(), "non è una data AAAAMMGG per il campo");
}

void RecordLayout::setLogical(std::string& record, int field, bool value) const {
    const Field& f = fields_.at(field);
    if (f.type == 'L') {
        record[f.offset] = value ? 'T' : 'F';
        return;
    }
    setInteger(record, field, value ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------------
// File images

namespace {

[[noreturn]] void damaged(const std::string& tableName, const std::string& why) {
    throw TableError("La tabella " + tableName + " non è un file dBase valido (" + why + ").");
}

Level levelOfVersion(unsigned char version, const std::string& tableName) {
    switch (version) {
    case 0x03:
    case 0x83:
    case 0x8B: return Level::Dbase4;
    case 0x04:
    case 0x8C: return Level::Dbase7;
    default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", version);
        damaged(tableName, std::string("formato ") + hex + " non riconosciuto");
    }
    }
}

void checkField(const Field& field, const std::string& tableName) {
    auto bad = [&](const std::string& why) { damaged(tableName, "campo " + field.name + ": " + why); };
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
    std::size_t headerLength;
    std::size_t recordCount;
    std::vector<Field> fields;
};

ParsedHeader parseHeader(std::string_view bytes, const std::string& tableName) {
    if (bytes.size() < 32) damaged(tableName, "file troncato");
    ParsedHeader header;
    header.level = levelOfVersion(static_cast<unsigned char>(bytes[0]), tableName);
    if (bytes[15] != 0) damaged(tableName, "tabella cifrata");
    const auto& format = formatOf(header.level);
    header.recordCount = readU32(bytes, 4);
    header.headerLength = readU16(bytes, 8);
    std::size_t recordLength = readU16(bytes, 10);
    if (header.headerLength > bytes.size()) damaged(tableName, "file troncato");
    if (header.headerLength < format.descriptorsAt + 1) damaged(tableName, "intestazione danneggiata");

    std::size_t at = format.descriptorsAt;
    while (static_cast<unsigned char>(bytes[at]) != kHeaderEnd) {
        if (at + format.descriptorSize >= header.headerLength)
            damaged(tableName, "intestazione danneggiata");
        auto descriptor = bytes.substr(at, format.descriptorSize);
        Field field;
        auto name = descriptor.substr(0, format.nameSize);
        field.name = std::string(name.substr(0, name.find('\0')));
        if (field.name.empty() || field.name.find_first_of(" \r\x1A") != std::string::npos)
            damaged(tableName, "intestazione danneggiata: campo " + std::to_string(header.fields.size() + 1) +
                                    " senza nome valido");
        field.type = descriptor[format.typeAt];
        field.size = static_cast<unsigned char>(descriptor[format.sizeAt]);
        field.decimals = static_cast<unsigned char>(descriptor[format.decimalsAt]);
        if (header.level == Level::Dbase7 && field.type == '+') field.nextCounter = readU32(descriptor, kCounterAt);
        checkField(field, tableName);
        for (const auto& other : header.fields)
            if (equalIgnoringCase(other.name, field.name)) damaged(tableName, "campo " + field.name + " ripetuto");
        header.fields.push_back(std::move(field));
        at += format.descriptorSize;
    }
    if (header.fields.empty()) damaged(tableName, "nessun campo");

    std::size_t expectedLength = 1;
    for (const auto& field : header.fields) expectedLength += static_cast<std::size_t>(field.size);
    if (recordLength != expectedLength) damaged(tableName, "lunghezza della riga errata");
    std::uint64_t needed = header.headerLength + static_cast<std::uint64_t>(header.recordCount) * recordLength;
    if (needed > bytes.size()) damaged(tableName, "il numero di righe supera la lunghezza del file");
    return header;
}

std::string buildHeader(Level level, const std::vector<Field>& fields, const std::string& tableName) {
    const auto& format = formatOf(level);
    std::size_t headerLength = format.descriptorsAt + format.descriptorSize * fields.size() + 1;
    std::size_t recordLength = 1;
    for (const auto& field : fields) recordLength += static_cast<std::size_t>(field.size);
    if (headerLength > 0xFFFF || recordLength > 0xFFFF)
        throw TableError("La tabella " + tableName + " ha troppi campi.");
    std::string header(headerLength, '\0');
    header[0] = level == Level::Dbase4 ? 0x03 : 0x04;
    writeU16(header, 8, static_cast<std::uint16_t>(headerLength));
    writeU16(header, 10, static_cast<std::uint16_t>(recordLength));
    if (level == Level::Dbase4) header[29] = 0x58;
    else header.replace(32, 8, "DBWINWE0");
    std::size_t at = format.descriptorsAt;
    for (const auto& field : fields) {
        header.replace(at, field.name.size(), field.name);
        header[at + format.typeAt] = field.type;
        header[at + format.sizeAt] = static_cast<char>(field.size);
        header[at + format.decimalsAt] = static_cast<char>(field.decimals);
        at += format.descriptorSize;
    }
    header[at] = static_cast<char>(kHeaderEnd);
    return header;
}

void checkDefinition(const std::vector<Field>& fields, Level level, const std::string& tableName) {
    const auto& format = formatOf(level);
    for (const auto& field : fields) {
        bool badSize = field.type == 'C' && (field.size < 1 || field.size > 254);
        if (field.name.empty() || field.name.size() > format.maxNameLength || badSize)
            throw TableError("Definizione non valida del campo " + field.name + " della tabella " + tableName + ".");
    }
}

}  // namespace

std::string emptyTableImage(const std::string& tableName, Level level, const std::vector<Column>& columns) {
    std::vector<Field> fields;
    for (const auto& column : columns) fields.push_back(physicalField(column, level));
    checkDefinition(fields, level, tableName);
    std::string image = buildHeader(level, fields, tableName);
    stampToday(image);
    image += static_cast<char>(kEndOfFile);
    return image;
}

// ---------------------------------------------------------------------------------------------------
// Table

Table::Table(Table&& other) noexcept { *this = std::move(other); }

Table& Table::operator=(Table&& other) noexcept {
    if (this != &other) {
        path_ = std::move(other.path_);
        level_ = other.level_;
        header_ = std::move(other.header_);
        layout_ = std::move(other.layout_);
        records_ = std::move(other.records_);
        live_ = std::move(other.live_);
        base_ = std::move(other.base_);
        cleared_ = other.cleared_;
    }
    return *this;
}

Table::~Table() = default;

Table Table::open(const std::filesystem::path& path) {
    Table table;
    table.path_ = path;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        throw TableError("La tabella " + tableNameOf(path) + " non esiste nella cartella " +
                         path.parent_path().string() + ".");
    table.load(readAll(openForReading(path, lockWait()).get(), path));
    return table;
}

Table Table::create(const std::filesystem::path& path, Level level, const std::vector<Column>& columns) {
    std::string image = emptyTableImage(tableNameOf(path), level, columns);
    // A file already there is first locked, so that one held by another program is not replaced.
    TableLock lock;
    std::error_code error;
    if (std::filesystem::exists(path, error))
        lock = lockTable(path, lockWait());
    replaceFile(path, image);
    Table table;
    table.path_ = path;
    table.load(image);
    return table;
}

Table Table::openOrCreate(const std::filesystem::path& path, Level level, const std::vector<Column>& columns,
                          bool& created) {
    std::error_code error;
    created = false;
    if (!std::filesystem::exists(path, error)) {
        std::string image = emptyTableImage(tableNameOf(path), level, columns);
        if (createFile(path, image)) {
            created = true;
            Table table;
            table.path_ = path;
            table.load(image);
            return table;
        }
    }
    return open(path);
}

Table::Image Table::parse(std::string_view bytes, const std::filesystem::path& path) {
    std::string name = tableNameOf(path);
    ParsedHeader header = parseHeader(bytes, name);
    Image image;
    image.level = header.level;
    image.header = std::string(bytes.substr(0, header.headerLength));
    image.layout = RecordLayout(name, std::move(header.fields));
    const RecordLayout& layout = image.layout;
    image.records.reserve(header.recordCount);
    auto length = static_cast<std::size_t>(layout.recordLength());
    for (std::size_t row = 0; row < header.recordCount; ++row) {
        auto record = bytes.substr(header.headerLength + row * length, length);
        if (record[0] != kLiveFlag && record[0] != kDeletedFlag)
            damaged(name, "riga " + std::to_string(row + 1) + " danneggiata");
        image.records.emplace_back(record);
    }
    // A counter behind the values already handed out (written so by other software) would repeat them.
    for (int i = 0; i < static_cast<int>(layout.fields().size()); ++i) {
        Field& field = image.layout.fields()[i];
        if (field.type != '+') continue;
        for (const auto& record : image.records) {
            if (layout.isNull(record, i)) continue;
            auto used = layout.integer(record, i);
            if (used >= 0 && static_cast<std::uint64_t>(used) >= field.nextCounter)
                field.nextCounter = static_cast<std::uint32_t>(used + 1);
        }
    }
    return image;
}

// Parses the whole file first and only then replaces what the table holds: a damaged file read by
// reload() leaves the table as it was.
void Table::load(std::string_view bytes) { adopt(parse(bytes, path_)); }

void Table::adopt(Image image) {
    level_ = image.level;
    header_ = std::move(image.header);
    layout_ = std::move(image.layout);
    records_ = std::move(image.records);
    base_ = records_;
    cleared_ = false;
    rebuildLive();
}

void Table::rebuildLive() {
    live_.clear();
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i][0] != kDeletedFlag) live_.push_back(i);
}

const std::string& Table::record(std::size_t row) const {
    if (row >= live_.size())
        throw TableError("La tabella " + fileName() + " non ha la riga " + std::to_string(row + 1) + ".");
    return records_[live_[row]];
}

std::string& Table::recordForUpdate(std::size_t row, std::string_view field, int& index) {
    index = layout_.index(field);
    if (layout_.fields()[index].type == '+')
        throw TableError("Il campo " + layout_.fields()[index].name + " della tabella " + fileName() +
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
Amount Table::amount(std::size_t row, std::string_view field) const {
    return layout_.amount(record(row), layout_.index(field));
}
bool Table::logical(std::size_t row, std::string_view field) const {
    return layout_.logical(record(row), layout_.index(field));
}
bool Table::isNull(std::size_t row, std::string_view field) const {
    return layout_.isNull(record(row), layout_.index(field));
}

void Table::setText(std::size_t row, std::string_view field, std::string_view value) {
    int index;
    auto& r = recordForUpdate(row, field, index);
    layout_.setText(r, index, value);
}
void Table::setInteger(std::size_t row, std::string_view field, std::int64_t value) {
    int index;
    auto& r = recordForUpdate(row, field, index);
    layout_.setInteger(r, index, value);
}
void Table::setAmount(std::size_t row, std::string_view field, Amount value) {
    int index;
    auto& r = recordForUpdate(row, field, index);
    layout_.setAmount(r, index, value);
}
void Table::setLogical(std::size_t row, std::string_view field, bool value) {
    int index;
    auto& r = recordForUpdate(row, field, index);
    layout_.setLogical(r, index, value);
}
void Table::setNull(std::size_t row, std::string_view field) {
    int index;
    auto& r = recordForUpdate(row, field, index);
    layout_.setNull(r, index);
}

std::size_t Table::append() {
    std::string record = layout_.blankRecord();
    for (int i = 0; i < static_cast<int>(layout_.fields().size()); ++i) {
        Field& field = layout_.fields()[i];
        if (field.type != '+') continue;
        if (field.nextCounter > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            throw TableError("Il contatore " + field.name + " della tabella " + fileName() + " è esaurito.");
        layout_.setInteger(record, i, field.nextCounter++);
    }
    records_.push_back(std::move(record));
    live_.push_back(records_.size() - 1);
    return live_.size() - 1;
}

void Table::remove(std::size_t row) {
    record(row);
    records_[live_[row]][0] = kDeletedFlag;
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(row));
}

void Table::clear() {
    records_.clear();
    live_.clear();
    cleared_ = true;
}

std::uint32_t Table::nextCounter(std::string_view field) const {
    return layout_.fields()[layout_.index(field)].nextCounter;
}

std::string Table::image() const {
    if (records_.size() > std::numeric_limits<std::uint32_t>::max())
        throw TableError("La tabella " + fileName() + " ha troppe righe.");
    std::string image = header_;
    stampToday(image);
    writeU32(image, 4, static_cast<std::uint32_t>(records_.size()));
    image[14] = 0;  // no transaction left open
    image[28] = 0;  // an index file of other software would not follow our changes: tell it to ignore it
    if (level_ == Level::Dbase7) {
        const auto& format = formatOf(level_);
        for (std::size_t i = 0; i < layout_.fields().size(); ++i)
            if (layout_.fields()[i].type == '+')
                writeU32(image, format.descriptorsAt + i * format.descriptorSize + kCounterAt,
                          layout_.fields()[i].nextCounter);
    }
    image.reserve(image.size() + records_.size() * static_cast<std::size_t>(layout_.recordLength()) + 1);
    for (const auto& record : records_) image += record;
    image += static_cast<char>(kEndOfFile);
    return image;
}

void Table::save() { saveShared(nullptr); }

void Table::update(const std::function<void(Table&)>& change) { saveShared(change); }

void Table::saveShared(const std::function<void(Table&)>& change) {
    TableLock lock = lockTable(path_, lockWait());
    rebaseOnto(parse(readAll(lock.fd(), path_), path_));
    if (change) change(*this);
    lock.adopt(replaceFile(path_, image()));
    base_ = records_;
    cleared_ = false;
}

namespace {

bool sameStructure(const std::vector<Field>& a, const std::vector<Field>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].size != b[i].size ||
            a[i].decimals != b[i].decimals)
            return false;
    return true;
}

// Three-way merge of one record: `theirs` with the spans (the deletion flag, then each field) this
// program changed. Returns the names of the fields both changed differently; a record that ends up
// deleted while either side changed a value is in conflict as a whole ("*" stands for that).
std::vector<std::string> mergeRecord(const RecordLayout& layout, std::string_view base, std::string_view mine,
                                     std::string& theirs) {
    std::vector<std::string> clashes;
    bool valuesChanged = false;
    auto span = [&](std::size_t at, std::size_t size, const std::string& name) {
        auto b = base.substr(at, size), m = mine.substr(at, size), t = std::string_view(theirs).substr(at, size);
        if (at > 0 && (m != b || t != b)) valuesChanged = true;
        if (m == b || m == t) return;
        if (t != b) clashes.push_back(name);
        else theirs.replace(at, size, m);
    };
    span(0, 1, "*");
    for (const Field& field : layout.fields())
        span(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.size), field.name);
    bool deleted = theirs[0] == kDeletedFlag || (!clashes.empty() && clashes.front() == "*");
    if (deleted && valuesChanged) return {"*"};
    return clashes;
}

}  // namespace

// Puts the changes made here since the last read on top of `disk`, the file as it is now.
void Table::rebaseOnto(Image disk) {
    if (disk.level != level_ || !sameStructure(disk.layout.fields(), layout_.fields()))
        throw TableError("La struttura della tabella " + fileName() +
                         " è stata cambiata da un altro programma: chiudere e riaprire Quadrigo.");
    std::vector<std::string> merged;
    struct Clash {
        std::size_t record;
        std::vector<std::string> fields;
    };
    std::vector<Clash> clashes;
    std::size_t ours = 0;  // the first record added here
    if (cleared_) {
        merged = {};
    } else {
        merged = disk.records;
        ours = std::min(base_.size(), records_.size());
        for (std::size_t i = 0; i < ours; ++i) {
            if (records_[i] == base_[i]) continue;
            if (i >= merged.size()) {
                clashes.push_back({i, {"*"}});
                continue;
            }
            std::string candidate = merged[i];
            auto fields = mergeRecord(layout_, base_[i], records_[i], candidate);
            if (fields.empty()) merged[i] = std::move(candidate);
            else clashes.push_back({i, std::move(fields)});  // the file's values stay
        }
    }
    // Rows added here follow the file's rows and take the file's next counter values.
    for (std::size_t i = ours; i < records_.size(); ++i) {
        std::string record = records_[i];
        for (int f = 0; f < static_cast<int>(disk.layout.fields().size()); ++f) {
            Field& field = disk.layout.fields()[f];
            if (field.type != '+') continue;
            if (field.nextCounter > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
                throw TableError("Il contatore " + field.name + " della tabella " + fileName() + " è esaurito.");
            disk.layout.setInteger(record, f, field.nextCounter++);
        }
        merged.push_back(std::move(record));
    }

    std::vector<std::string> read = std::move(disk.records);
    level_ = disk.level;
    header_ = std::move(disk.header);
    layout_ = std::move(disk.layout);
    records_ = std::move(merged);
    base_ = std::move(read);
    rebuildLive();
    if (clashes.empty()) return;

    // Nothing is written: the table shows the other desk's values, and says which.
    std::vector<std::size_t> rows;
    for (const Clash& clash : clashes) {
        auto live = std::find(live_.begin(), live_.end(), clash.record);
        if (live != live_.end()) rows.push_back(static_cast<std::size_t>(live - live_.begin()));
    }
    const Clash& first = clashes.front();
    std::string which;
    if (first.record < records_.size()) {
        for (int f = 0; f < static_cast<int>(layout_.fields().size()) && which.empty(); ++f)
            if (layout_.fields()[f].type == 'C') which = layout_.text(records_[first.record], f);
    }
    std::string message = "La riga " + (which.empty() ? std::to_string(first.record + 1) : "\"" + which + "\"") +
                          " della tabella " + fileName();
    bool deleted = first.fields.front() == "*";
    if (deleted && (first.record >= records_.size() || records_[first.record][0] == kDeletedFlag)) {
        message += " è stata cancellata da un'altra postazione mentre la modificavate";
    } else if (deleted) {
        message += " è stata cambiata da un'altra postazione mentre la cancellavate";
    } else {
        message += " è stata cambiata da un'altra postazione mentre la modificavate (";
        for (std::size_t i = 0; i < first.fields.size(); ++i) message += (i ? ", " : "") + first.fields[i];
        message += ")";
    }
    message += ": la vostra modifica non è stata salvata e ora vedete i valori nuovi.";
    if (clashes.size() > 1) message += " Lo stesso vale per altre " + std::to_string(clashes.size() - 1) + " righe.";
    throw RowConflict(message, std::move(rows));
}

void Table::reload() { load(readAll(openForReading(path_, lockWait()).get(), path_)); }

void setRewriteHookForTests(std::function<void()> hook) { setReplaceHook(std::move(hook)); }

}  // namespace quadrigo::tables
