/*
 * Reads and builds the header of a dBase table file at level 4 or 7, taking every byte offset from
 * the LevelFormat that formatOf picks. parseHeader checks the version byte and the stored lengths,
 * walks the field descriptors up to the terminator byte and validates each field. It then checks
 * that the record length and the record count fit the file, and every fault goes through damaged
 * as a TableError. emptyTableImage chains physicalField, checkDefinition, buildHeader and
 * stampToday into the bytes of a new, empty table.
 */
#include "core/tables/dbf_header.hpp"

#include <cstdio>
#include <ctime>

#include "core/tables/dbf.hpp"

namespace quadrigo::tables {
namespace {

std::uint16_t readU16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void writeU16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

}  // namespace

// The year byte is tm_year, which counts from 1900, taken modulo 256; the month is made 1-based;
// the local time zone is used.
void stampToday(std::string& header) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    header[1] = static_cast<char>(local.tm_year % 256);
    header[2] = static_cast<char>(local.tm_mon + 1);
    header[3] = static_cast<char>(local.tm_mday);
}

void damaged(const std::string& tableName, const std::string& why) {
    throw TableError("La tabella " + tableName + " non è un file dBase valido (" + why + ").");
}

namespace {

// Version bytes 0x03, 0x83 and 0x8B open at level 4, and 0x04 and 0x8C at level 7. Any other byte
// is reported as two hex digits, and the default branch needs no return because damaged never
// returns.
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

}  // namespace

ParsedHeader parseHeader(std::string_view bytes, const std::string& tableName) {
    if (bytes.size() < 32) damaged(tableName, "file troncato");
    ParsedHeader header;
    header.level = levelOfVersion(static_cast<unsigned char>(bytes[0]), tableName);
    if (bytes[15] != 0) damaged(tableName, "tabella cifrata");
    const auto& format = formatOf(header.level);
    header.recordCount = readU32(bytes, 4);
    header.headerLength = readU16(bytes, 8);
    std::size_t recordLength = readU16(bytes, 10);
    // headerLength must lie inside the file and leave room for at least the terminator after the
    // fixed part, so the first read at descriptorsAt is inside the header.
    if (header.headerLength > bytes.size()) damaged(tableName, "file troncato");
    if (header.headerLength < format.descriptorsAt + 1) damaged(tableName, "intestazione danneggiata");

    std::size_t at = format.descriptorsAt;
    // at stays below headerLength, because a descriptor is taken only when it and one more byte
    // fit. At level 4 with headerLength 65, the descriptor at 32 passes (32 + 32 < 65); at then
    // becomes 64, and byte 64 must be the terminator.
    while (static_cast<unsigned char>(bytes[at]) != kHeaderEnd) {
        if (at + format.descriptorSize >= header.headerLength)
            damaged(tableName, "intestazione danneggiata");
        auto descriptor = bytes.substr(at, format.descriptorSize);
        Field field;
        auto name = descriptor.substr(0, format.nameSize);
        field.name = std::string(name.substr(0, name.find('\0')));
        // The name is cut at its first NUL. An empty name, or one holding a blank, CR or 0x1A, is
        // refused, and the message counts fields from 1.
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

    // The stored record length must equal the deletion flag plus the field sizes, e.g. C 30 and I
    // 4 give 35.
    std::size_t expectedLength = 1;
    for (const auto& field : header.fields) expectedLength += static_cast<std::size_t>(field.size);
    if (recordLength != expectedLength) damaged(tableName, "lunghezza della riga errata");
    // The product is computed in 64 bits, so a huge record count cannot wrap before it is compared
    // with the file size.
    std::uint64_t needed = header.headerLength + static_cast<std::uint64_t>(header.recordCount) * recordLength;
    if (needed > bytes.size()) damaged(tableName, "il numero di righe supera la lunghezza del file");
    return header;
}

std::string buildHeader(Level level, const std::vector<Field>& fields, const std::string& tableName) {
    const auto& format = formatOf(level);
    // One descriptor per field plus the terminator byte: level 7 with two fields gives 68 + 96 + 1
    // = 165.
    std::size_t headerLength = format.descriptorsAt + format.descriptorSize * fields.size() + 1;
    std::size_t recordLength = 1;
    for (const auto& field : fields) recordLength += static_cast<std::size_t>(field.size);
    if (headerLength > 0xFFFF || recordLength > 0xFFFF)
        throw TableError("La tabella " + tableName + " ha troppi campi.");
    // The zero fill leaves the record count at 0 and pads each name area with NULs, which is where
    // parseHeader cuts the name.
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
        // Only C sizes are checked here, with 254 as the widest text accepted.
        bool badSize = field.type == 'C' && (field.size < 1 || field.size > 254);
        if (field.name.empty() || field.name.size() > format.maxNameLength || badSize)
            throw TableError("Definizione non valida del campo " + field.name + " della tabella " + tableName + ".");
    }
}

// A new table file: a header dated today, no records, and the end-of-file byte right after the
// header.
std::string emptyTableImage(const std::string& tableName, Level level, const std::vector<Column>& columns) {
    std::vector<Field> fields;
    for (const auto& column : columns) fields.push_back(physicalField(column, level));
    checkDefinition(fields, level, tableName);
    std::string image = buildHeader(level, fields, tableName);
    stampToday(image);
    image += static_cast<char>(kEndOfFile);
    return image;
}

}  // namespace quadrigo::tables
