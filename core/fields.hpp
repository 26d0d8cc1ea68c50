#pragma once
// The small text operations every reader and writer shares. Byte strings in, byte strings
// out; positions count from 1 where a reader speaks of positions.
#include <string>
#include <string_view>

namespace quadrigo {

// The field text of `value` in exactly `width` bytes: the value up to its first '*', cut to
// the width, left-aligned and padded with spaces. A width of 0 or less gives "".
std::string fitField(std::string_view value, int width);

// Appends fitField(value, width) to `line`.
void fitField(std::string& line, std::string_view value, int width);

// A digit run with two implied decimals as decimal text of `length` characters: the first
// length-3 characters of `digits` (blanks as "0"), a ",", then the next two. Characters from
// position `length` on are ignored; positions past the end of `digits` read as blanks.
std::string impliedDecimalText(std::string_view digits, int length);

// `s` without its slashes: dd/mm/yyyy becomes ddmmyyyy.
std::string withoutSlashes(std::string_view s);

// Bytes [pos, pos+len) of a fixed-width line, positions from 1; bytes past the end of the
// line read as spaces, so a short line never shifts a field.
std::string fixedField(std::string_view line, std::size_t pos, std::size_t len);

}  // namespace quadrigo
