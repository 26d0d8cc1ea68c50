// The header of a dBase table file: its levels' layouts, reading and building it. Shared by the
// table and its merge; not for use outside core/tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/tables/dbf_field.hpp"

namespace quadrigo::tables {

inline constexpr unsigned char kHeaderEnd = 0x0D;
inline constexpr unsigned char kEndOfFile = 0x1A;
inline constexpr char kLiveFlag = ' ';
inline constexpr char kDeletedFlag = '*';

struct LevelFormat {
    std::size_t descriptorsAt;    // offset of the first field descriptor
    std::size_t descriptorSize;
    std::size_t nameSize;         // bytes of the name area in a descriptor
    std::size_t typeAt, sizeAt, decimalsAt;
    std::size_t maxNameLength;
};

inline constexpr LevelFormat kFormat4{32, 32, 11, 11, 16, 17, 10};
inline constexpr LevelFormat kFormat7{68, 48, 32, 32, 33, 34, 31};
inline constexpr std::size_t kCounterAt = 42;  // level 7 descriptor: next value of an automatic counter


inline const LevelFormat& formatOf(Level level) { return level == Level::Dbase4 ? kFormat4 : kFormat7; }

inline std::uint32_t readU32(std::string_view bytes, std::size_t at) {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

inline void writeU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// A table file that is damaged or not a dBase file at all: a TableError naming the table and why.
[[noreturn]] void damaged(const std::string& tableName, const std::string& why);

// Today's date in bytes 1 to 3 of a header.
void stampToday(std::string& header);

struct ParsedHeader {
    Level level;
    std::size_t headerLength;
    std::size_t recordCount;
    std::vector<Field> fields;
};

// The header of a table file's bytes; a damaged or foreign one is a TableError naming the table.
ParsedHeader parseHeader(std::string_view bytes, const std::string& tableName);

// The header of a new table (no records, not yet dated).
std::string buildHeader(Level level, const std::vector<Field>& fields, const std::string& tableName);

// Stops a definition a table file cannot hold (names too long, text fields of 0 or more than 254).
void checkDefinition(const std::vector<Field>& fields, Level level, const std::string& tableName);

}  // namespace quadrigo::tables
