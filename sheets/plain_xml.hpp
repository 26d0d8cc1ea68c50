#pragma once
// XML written the plain way, as spreadsheet programs write the rows of a sheet and the items of
// a string table: tags one after another with nothing between them, attributes separated by
// one space and quoted, text with no entity but the five predefined ones. The readers take
// elements of that shape straight, a byte at a time, and hand any other to pugixml, which is
// the reference: on what PlainXml reads, both give the same names, attribute values and text.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace quadrigo::sheets {

class PlainXml {
public:
    explicit PlainXml(std::string_view xml) : xml_(xml) {}

    std::size_t position() const { return at_; }

    // Whether `literal` comes next; take() also passes over it.
    bool at(std::string_view literal) const { return xml_.substr(at_, literal.size()) == literal; }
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
            while (at_ < xml_.size() && inName(xml_[at_])) ++at_;
            if (at_ + 1 >= xml_.size() || xml_[at_] != '=' || (xml_[at_ + 1] != '"' && xml_[at_ + 1] != '\''))
                return TagEnd::NotPlain;
            const std::string_view name = xml_.substr(nameStart, at_ - nameStart);
            const char quote = xml_[at_ + 1];
            const std::size_t valueStart = at_ + 2;
            std::size_t end = valueStart;
            while (end < xml_.size() && xml_[end] != quote && !stops(kValueStops, xml_[end])) ++end;
            if (end >= xml_.size() || xml_[end] != quote) return TagEnd::NotPlain;
            attribute(name, xml_.substr(valueStart, end - valueStart));
            at_ = end + 1;
        }
    }

    // The text up to the next '<', which must be there, as it stands; false when it holds an
    // entity, a CR or a NUL.
    bool rawText(std::string_view& text) {
        const std::size_t start = at_;
        while (at_ < xml_.size() && !stops(kTextStops, xml_[at_])) ++at_;
        if (at_ >= xml_.size() || xml_[at_] != '<') return false;
        text = xml_.substr(start, at_ - start);
        return true;
    }

    // Passes over the text up to the next '<', whatever entities it holds; false at a NUL.
    bool skipText() {
        while (at_ < xml_.size() && xml_[at_] != '<' && xml_[at_] != 0) ++at_;
        return at_ < xml_.size() && xml_[at_] == '<';
    }

    // The same text appended to `out`, the five predefined entities ("&amp;") decoded.
    bool text(std::string& out) {
        for (;;) {
            const std::size_t start = at_;
            while (at_ < xml_.size() && !stops(kTextStops, xml_[at_])) ++at_;
            out += xml_.substr(start, at_ - start);
            if (at_ >= xml_.size()) return false;
            if (xml_[at_] == '<') return true;
            const char c = xml_[at_] == '&' ? entity() : 0;
            if (c == 0) return false;
            out += c;
        }
    }

private:
    // [A-Za-z_:] and any byte of a UTF-8 sequence start a name; digits, '-' and '.' go on one.
    static bool startsName(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
               static_cast<unsigned char>(c) >= 0x80;
    }
    static bool inName(char c) { return startsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    // The bytes that end plain text: markup, an entity, and the CR that pugixml changes and
    // the NUL it stops at. And those that end a plain attribute value: the same and every
    // control character (pugixml turns tabs and line ends into spaces there).
    using ByteSet = std::array<bool, 256>;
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
    static bool stops(const ByteSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

    // The character of the predefined entity at at_ (passed over), or 0 for any other.
    char entity() {
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& [name, c] : kEntities)
            if (take(name)) return c;
        return 0;
    }

    std::string_view xml_;
    std::size_t at_ = 0;
};

}  // namespace quadrigo::sheets
