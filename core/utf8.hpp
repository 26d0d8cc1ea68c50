#pragma once
// Cutting byte strings without splitting a UTF-8 character. The values are bytes as the
// sources give them (UTF-8 or a single-byte code page): only a well-formed multi-byte sequence
// that a cut would split is kept whole, by cutting before it.
#include <cstddef>
#include <string_view>

namespace quadrigo {

// The largest length up to `limit` at which `text` can be cut.
inline std::size_t utf8CutPoint(std::string_view text, std::size_t limit) {
    if (limit >= text.size()) return text.size();
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    if (!continuation(limit)) return limit;
    // Look back for the lead byte of the sequence the cut falls into.
    for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
        std::size_t lead = limit - back;
        unsigned char b = byte(lead);
        if (continuation(lead)) continue;
        std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        if (length == 0 || lead + length <= limit || lead + length > text.size()) return limit;
        for (std::size_t i = lead + 1; i < lead + length; ++i)
            if (!continuation(i)) return limit;
        return lead;
    }
    return limit;
}

// `text` cut to at most `limit` bytes, never inside a UTF-8 character.
inline std::string_view utf8Prefix(std::string_view text, std::size_t limit) {
    return text.substr(0, utf8CutPoint(text, limit));
}

}  // namespace quadrigo
