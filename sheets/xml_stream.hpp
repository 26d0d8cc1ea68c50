#pragma once
// Large parts (worksheets, the string table) are read as a stream of small elements: this
// scanner finds each `<row>` of `<sheetData>` (or `<si>` of `<sst>`) and hands out its XML text,
// which pugixml then reads on its own. Memory holds one element and one piece of the part,
// never the whole part. The scanner checks that tags nest and close; it accepts no DOCTYPE,
// so no entity can expand.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/package.hpp"

namespace quadrigo::sheets {

class ElementStream {
public:
    // Elements named `element` whose parent is named `parent`, each at most `limit` bytes;
    // names compare without their namespace prefix. Messages name `workbook` and `sheet`
    // (empty for the string table).
    ElementStream(PartReader& in, std::string_view parent, std::string_view element, std::uint64_t limit,
                  std::string workbook, std::string sheet);

    // The next element's text, from its start tag to its end tag, or false at the end of the
    // part. The bytes are ours to change (pugixml reads them in place) until the next call.
    bool next(std::span<char>& element);

    // Offset in the part of the element last handed out, for messages.
    std::uint64_t offset() const { return offset_; }

private:
    [[noreturn]] void malformed(const std::string& what);
    [[noreturn]] void tooLarge();            // the element being collected is past the limit
    bool more();                             // reads the next piece; false at the end
    bool handOut(std::span<char>& element);  // the element collected up to pos_
    bool endOfPart();                        // false, or a message when elements are left open
    std::size_t tokenEnd(std::size_t lt);    // one past the '>' of the markup at lt, npos if not all here

    PartReader& in_;
    std::string parent_;
    std::string element_;
    std::uint64_t limit_;
    std::string workbook_;
    std::string sheet_;

    std::string buffer_;
    std::uint64_t base_ = 0;  // offset in the part of buffer_[0]
    std::size_t pos_ = 0;     // where scanning goes on
    bool atEnd_ = false;

    std::vector<std::string> open_;  // names of the open elements
    bool rootClosed_ = false;
    static constexpr std::size_t npos = std::string::npos;
    std::size_t captureStart_ = npos;  // start of the element being collected
    std::size_t captureDepth_ = 0;
    std::uint64_t offset_ = 0;
};

}  // namespace quadrigo::sheets
