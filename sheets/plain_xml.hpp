#pragma once
// XML written the plain way, as spreadsheet programs write the rows of a sheet and the items of
// a string table: tags one after another with nothing between them, attributes separated by
// one space and quoted, text with no entity but the five predefined ones and character
// references. The readers take
// elements of that shape straight, a byte at a time, and hand any other to pugixml, which is
// the reference: on what PlainXml reads, both give the same names, attribute values and text.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sheets/reading.hpp"  // appendUtf8

namespace quadrigo::sheets {

class PlainXml {
public:
    explicit PlainXml(std::string_view xml) : xml_(xml) {}

    std::size_t position() const { return at_; }

    // What is left to read, and passing over `n` bytes of it.
    std::string_view rest() const { return xml_.substr(at_); }
    void skip(std::size_t n) { at_ += n; }

    // Whether `literal` comes next; take() also passes over it.
    bool at(std::string_view literal) const {
        return xml_.size() - at_ >= literal.size() && same(xml_.data() + at_, literal.data(), literal.size());
    }
    bool take(std::string_view literal) {
        if (!at(literal)) return false;
        at_ += literal.size();
        return true;
    }

    // After the name of a start tag: its attributes, each name and value handed to `attribute`,
    // up to the tag's end. How the tag ends: Open at ">", Empty at "/>", NotPlain for anything
    // else (a name pugixml would refuse, a value with an entity, a tab or a line end in it).
    enum class TagEnd { NotPlain, Open, Empty };
    template <typename Attribute>
    TagEnd attributes(Attribute&& attribute) {
        for (;;) {
            if (at_ >= xml_.size()) return TagEnd::NotPlain;
            if (xml_[at_] == '>') {
                ++at_;
                return TagEnd::Open;
            }
            if (take("/>")) return TagEnd::Empty;
            if (xml_[at_] != ' ' || at_ + 1 >= xml_.size() || !startsName(xml_[at_ + 1])) return TagEnd::NotPlain;
            const std::size_t nameStart = ++at_;
            while (xml_.size() - at_ >= 4 && inName(xml_[at_]) && inName(xml_[at_ + 1]) && inName(xml_[at_ + 2]) &&
                   inName(xml_[at_ + 3]))
                at_ += 4;
            while (at_ < xml_.size() && inName(xml_[at_])) ++at_;
            if (at_ + 1 >= xml_.size() || xml_[at_] != '=' || (xml_[at_ + 1] != '"' && xml_[at_ + 1] != '\''))
                return TagEnd::NotPlain;
            const std::string_view name = xml_.substr(nameStart, at_ - nameStart);
            const char quote = xml_[at_ + 1];
            const ByteSet& valueEnds = quote == '"' ? kDoubleQuotedEnds : kSingleQuotedEnds;
            const std::size_t valueStart = at_ + 2;
            const std::size_t end = scan(valueEnds, valueStart);
            if (end >= xml_.size() || xml_[end] != quote) return TagEnd::NotPlain;
            attribute(name, xml_.substr(valueStart, end - valueStart));
            at_ = end + 1;
        }
    }

    // Whether the attribute `name` comes next, one space before it and its value in double
    // quotes; takes it, its value given in `value`, when that value is plain. Faster than
    // attributes() for the names a producer writes again and again; attributes() then reads
    // whatever else the tag holds.
    template <std::size_t N>
    [[gnu::always_inline]] bool takeAttribute(const char (&literal)[N], std::string_view& value) {
        constexpr std::size_t size = N - 1;  // the name, without the literal's NUL
        const std::size_t valueStart = at_ + size + 3;
        if (xml_.size() < valueStart || xml_[at_] != ' ' || xml_[at_ + 1] != literal[0] ||
            !same(xml_.data() + at_ + 1, literal, size) || xml_[valueStart - 2] != '=' ||
            xml_[valueStart - 1] != '"')
            return false;
        const std::size_t end = scan(kDoubleQuotedEnds, valueStart);
        if (end >= xml_.size() || xml_[end] != '"') return false;
        value = xml_.substr(valueStart, end - valueStart);
        at_ = end + 1;
        return true;
    }

    // The text up to the next '<', which must be there, as it stands; false when it holds an
    // entity, a CR or a NUL.
    bool rawText(std::string_view& text) {
        const std::size_t start = at_;
        at_ = scan(kTextStops, at_);
        if (at_ >= xml_.size() || xml_[at_] != '<') return false;
        text = xml_.substr(start, at_ - start);
        return true;
    }

    // Passes over the text up to the next '<', whatever entities it holds; false at a NUL.
    bool skipText() {
        while (at_ < xml_.size() && xml_[at_] != '<' && xml_[at_] != 0) ++at_;
        return at_ < xml_.size() && xml_[at_] == '<';
    }

    // The same text appended to `out`, the five predefined entities ("&amp;") and character
    // references of a character ("&#13;", "&#x20AC;") decoded.
    bool text(std::string& out) {
        for (;;) {
            const std::size_t start = at_;
            at_ = scan(kTextStops, at_);
            out.append(xml_.data() + start, at_ - start);
            if (at_ >= xml_.size()) return false;
            if (xml_[at_] == '<') return true;
            if (xml_[at_] != '&') return false;
            if (at("&#")) {
                if (!characterReference(out)) return false;
                continue;
            }
            const char c = entity();
            if (c == 0) return false;
            out += c;
        }
    }

private:
    // Whether the `n` bytes at `a` and at `b` are the same: eight at a time, the last eight
    // overlapping the ones before, in a few instructions when `n` is a literal's length.
    [[gnu::always_inline]] static bool same(const char* a, const char* b, std::size_t n) {
        if (n < 8) return std::memcmp(a, b, n) == 0;
        auto word = [](const char* p) {
            std::uint64_t w;
            std::memcpy(&w, p, sizeof w);
            return w;
        };
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (word(a + i) != word(b + i)) return false;
        return word(a + n - 8) == word(b + n - 8);
    }

    // [A-Za-z_:] and any byte of a UTF-8 sequence start a name; digits, '-' and '.' go on one.
    using ByteSet = std::array<bool, 256>;
    static constexpr ByteSet kNameStarts = [] {
        ByteSet set{};
        for (int c = 0; c < 256; ++c)
            set[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        return set;
    }();
    static constexpr ByteSet kNameBytes = [] {
        ByteSet set = kNameStarts;
        for (int c = '0'; c <= '9'; ++c) set[c] = true;
        set['-'] = set['.'] = true;
        return set;
    }();
    static bool startsName(char c) { return kNameStarts[static_cast<unsigned char>(c)]; }
    static bool inName(char c) { return kNameBytes[static_cast<unsigned char>(c)]; }

    // The bytes that end plain text: markup, an entity, and the CR that pugixml changes and
    // the NUL it stops at. And those that end a plain attribute value: the same and every
    // control character (pugixml turns tabs and line ends into spaces there).
    static constexpr ByteSet kTextStops = [] {
        ByteSet set{};
        set['<'] = set['&'] = set['\r'] = set[0] = true;
        return set;
    }();
    static constexpr ByteSet kValueStops = [] {
        ByteSet set = kTextStops;
        for (int c = 0; c < 0x20; ++c) set[c] = true;
        return set;
    }();
    // Where a value in double or in single quotes ends, plainly or not.
    static constexpr ByteSet kDoubleQuotedEnds = [] {
        ByteSet set = kValueStops;
        set['"'] = true;
        return set;
    }();
    static constexpr ByteSet kSingleQuotedEnds = [] {
        ByteSet set = kValueStops;
        set['\''] = true;
        return set;
    }();
    static bool stops(const ByteSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

    // The first byte from `from` on that is in `set`, or the end; four bytes a step.
    std::size_t scan(const ByteSet& set, std::size_t from) const {
        while (xml_.size() - from >= 4 && !stops(set, xml_[from]) && !stops(set, xml_[from + 1]) &&
               !stops(set, xml_[from + 2]) && !stops(set, xml_[from + 3]))
            from += 4;
        while (from < xml_.size() && !stops(set, xml_[from])) ++from;
        return from;
    }

    // The character of the predefined entity at at_ (passed over), or 0 for any other.
    char entity() {
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& [name, c] : kEntities)
            if (take(name)) return c;
        return 0;
    }

    // The character of the reference at at_ ("&#233;", "&#xE9;"), appended to `out` as UTF-8
    // and passed over. False for any reference that is not a character: no digits, a digit
    // of another base, no ';', zero, a surrogate or past U+10FFFF.
    bool characterReference(std::string& out) {
        std::size_t i = at_ + 2;
        const bool hex = i < xml_.size() && xml_[i] == 'x';
        if (hex) ++i;
        const std::size_t digitsStart = i;
        std::uint32_t cp = 0;
        for (; i < xml_.size() && i - digitsStart <= 7; ++i) {
            const char c = xml_[i];
            const char lower = static_cast<char>(c | 0x20);
            if (c >= '0' && c <= '9')
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(c - '0');
            else if (hex && lower >= 'a' && lower <= 'f')
                cp = cp * 16 + static_cast<std::uint32_t>(lower - 'a' + 10);
            else
                break;
        }
        if (i == digitsStart || i >= xml_.size() || xml_[i] != ';') return false;
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        appendUtf8(out, cp);
        at_ = i + 1;
        return true;
    }

    std::string_view xml_;
    std::size_t at_ = 0;
};

}  // namespace quadrigo::sheets
