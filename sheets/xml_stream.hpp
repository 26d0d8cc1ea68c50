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

// What a stream hands out: elements named `element` whose parent is named one of `parents`;
// and, when `marker` is given, the start tag alone of each element named `marker` whose
// parent is named `markerParent` (the start of each table of a spreadsheet, say). Names
// compare without their namespace prefix.
struct StreamSelection {
    std::vector<std::string> parents;
    std::string element;
    std::string marker{};
    std::string markerParent{};
};

class ElementStream {
public:
    // The elements of `selection`, each at most `limit` bytes. Messages name `workbook` and
    // `sheet` (empty for the string table).
    ElementStream(PartReader& in, StreamSelection selection, std::uint64_t limit, std::string workbook,
                  std::string sheet);
    ElementStream(PartReader& in, std::string_view parent, std::string_view element, std::uint64_t limit,
                  std::string workbook, std::string sheet)
        : ElementStream(in, StreamSelection{{std::string(parent)}, std::string(element)}, limit, std::move(workbook),
                        std::move(sheet)) {}

    // The next element's text, from its start tag to its end tag, or the start tag of a
    // marker; false at the end of the part. The bytes are ours to change (pugixml reads them
    // in place) until the next call.
    //
    // With `handOutStarts` on, an element that is not empty is handed out at its start
    // instead: its bytes from the start tag to the end of what is read so far, which may or
    // may not hold its end (atStart()). The caller that reads the element from them says how
    // many bytes it took with skip(); otherwise whole() gives the element whole. These bytes
    // are not ours to change.
    bool next(std::span<char>& element);

    // Whether what next() last handed out is the start tag of a marker.
    bool atMarker() const { return atMarker_; }

    // Whether what next() last handed out is the start of an element (see next()).
    bool atStart() const { return atStart_; }
    void handOutStarts(bool on) { handOutStarts_ = on; }

    // The element whose start next() handed out ends `length` bytes after its start: its end
    // tag closes the element's start tag, and no other markup there opens an element that is
    // not closed. Scanning goes on after it.
    void skip(std::size_t length);

    // The element whose start next() handed out, whole, as next() would have handed it out.
    std::span<char> whole();

    // Reads the element next() handed out with `plainRead`, which takes bytes that begin with
    // an element and returns its length when it could read it whole, 0 otherwise. True when
    // it did (the stream then goes on after it); false with `element` whole otherwise.
    template <typename PlainRead>
    bool readPlain(std::span<char>& element, PlainRead&& plainRead) {
        if (!plainReading()) {
            if (atStart_) element = whole();
            return false;
        }
        std::size_t length = plainRead(std::string_view(element.data(), element.size()));
        if (atStart_) {
            if (length > 0) {
                skip(length);
                return true;
            }
            element = whole();  // not all read yet, or not plain
            length = plainRead(std::string_view(element.data(), element.size()));
        }
        return length == element.size();
    }

    // The sheet that messages name from here on (a part that holds several).
    void nameSheet(std::string sheet) { sheet_ = std::move(sheet); }

    // Offset in the part of the element last handed out, for messages.
    std::uint64_t offset() const { return offset_; }

    // Whether readPlain() reads at all (by default it does). Tests turn it off to compare what
    // the plain readers give with what pugixml gives.
    static bool plainReading();
    static void setPlainReadingForTests(bool on);

private:
    [[noreturn]] void malformed(const std::string& what);
    [[noreturn]] void tooLarge();            // the element being collected is past the limit
    bool more();                             // reads the next piece; false at the end
    bool handOut(std::span<char>& element);  // the element collected up to pos_
    bool skipToEndTag();
    bool nextSibling(std::span<char>& element);  // the start of the next element like the one skipped
    bool endOfPart();                        // false, or a message when elements are left open
    std::size_t tokenEnd(std::size_t lt);    // one past the '>' of the markup at lt, npos if not all here

    bool isParent(std::string_view name) const;

    PartReader& in_;
    StreamSelection selection_;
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
    bool atMarker_ = false;
    bool atStart_ = false;
    bool handOutStarts_ = false;
    bool afterSkip_ = false;  // the last call was skip()
    std::string sibling_;     // the name of the element skipped
};

}  // namespace quadrigo::sheets
