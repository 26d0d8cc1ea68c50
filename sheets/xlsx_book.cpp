// The .xlsx reader (and .xlsm: the same package with macros, which are not read). libzip opens
// the package, pugixml reads the small parts whole and each row of a worksheet on its own.
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sheets/book.hpp"
#include "sheets/cell_text.hpp"
#include "sheets/package.hpp"
#include "sheets/plain_xml.hpp"
#include "sheets/reading.hpp"
#include "sheets/sheet_builder.hpp"
#include "sheets/xml_stream.hpp"

namespace quadrigo::sheets {
namespace {

// The relationship id of a <sheet>: the attribute "id" of the relationships namespace, whatever
// its prefix ("r:id").
pugi::xml_attribute relationshipId(const pugi::xml_node& node) {
    for (pugi::xml_attribute a : node.attributes()) {
        std::string_view name = a.name();
        std::size_t colon = name.rfind(':');
        if (colon != std::string_view::npos && name.substr(colon + 1) == "id") return a;
    }
    return {};
}

// The code unit of "_xHHHH_" at `at`, if there is one.
std::optional<std::uint32_t> escapeAt(std::string_view s, std::size_t at) {
    if (at + 7 > s.size() || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_') return std::nullopt;
    std::uint32_t unit = 0;
    auto [end, ec] = std::from_chars(s.data() + at + 2, s.data() + at + 6, unit, 16);
    if (ec != std::errc() || end != s.data() + at + 6) return std::nullopt;
    return unit;
}

// "_xHHHH_" is the character U+HHHH ("_x000D_" is CR), decoded left to right in one pass, so
// "_x005F_x000D_" is the text "_x000D_". A UTF-16 pair of escapes is one character; a lone
// half of a pair cannot be written in UTF-8 and becomes U+FFFD.
void decodeEscapes(std::string& s) {
    if (s.find("_x") == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::optional<std::uint32_t> unit = escapeAt(s, i);
        if (!unit) {
            out += s[i++];
            continue;
        }
        i += 7;
        std::uint32_t cp = *unit;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::optional<std::uint32_t> low = escapeAt(s, i);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                i += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    s = std::move(out);
}

// The text of a string item (<si> of the string table, <is> of a cell): its <t>, or the <t> of
// each rich-text run; phonetic runs (<rPh>) are not part of the text.
std::string stringItemText(const pugi::xml_node& item) {
    std::string text;
    for (pugi::xml_node c : item.children()) {
        if (named(c, "t")) {
            appendText(c, text);
        } else if (named(c, "r")) {
            for (pugi::xml_node t : c.children())
                if (named(t, "t")) appendText(t, text);
        }
    }
    decodeEscapes(text);
    return text;
}

// The text of a string item written the plain way, <si><t>text</t></si> (the <t> perhaps with
// xml:space="preserve"; see PlainXml), appended to `text`, escapes not yet decoded. Returns
// its length in `xml`, which may go on after it; 0 for anything else, read then by pugixml.
std::size_t plainItem(std::string_view xml, std::string& text) {
    using TagEnd = PlainXml::TagEnd;
    text.clear();
    PlainXml in(xml);
    if (!in.take("<si><t") || !(in.at(" ") || in.at(">") || in.at("/>"))) return 0;
    TagEnd end = in.attributes([](std::string_view, std::string_view) {});
    if (end == TagEnd::NotPlain || (end == TagEnd::Open && !(in.text(text) && in.take("</t>")))) return 0;
    return in.take("</si>") ? in.position() : 0;
}

// "C7" as row 7, column 3; false for anything else, or past XFD1048576.
bool parseReference(std::string_view s, std::uint32_t& row, std::uint32_t& column) {
    std::size_t i = 0;
    column = 0;
    for (; i < s.size() && i < 4; ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    }
    if (i == 0 || column > kMaxColumn) return false;
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    // The row's digits as nearly every file writes them, or any spelling parseUnsigned takes.
    std::uint32_t digits = 0;
    std::size_t end = i;
    for (; end < s.size() && end - i < 8 && s[end] >= '0' && s[end] <= '9'; ++end)
        digits = digits * 10 + static_cast<std::uint32_t>(s[end] - '0');
    std::optional<std::uint32_t> r = end == s.size() ? digits : parseUnsigned<std::uint32_t>(s.substr(i));
    if (!r || *r < 1 || *r > kMaxRow) return false;
    row = *r;
    return true;
}

struct Relationship {
    std::string type;
    std::string target;  // part name in the package
};

// The folder of a part, with its final "/": "xl/" for "xl/workbook.xml".
std::string folderOf(const std::string& part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// A relationship target relative to `folder` as a part name ("worksheets/sheet1.xml" from
// "xl/" is "xl/worksheets/sheet1.xml"; "/xl/styles.xml" is absolute; ".." goes up).
std::string resolveTarget(const std::string& folder, std::string_view target) {
    std::string path =
        !target.empty() && target.front() == '/' ? std::string(target.substr(1)) : folder + std::string(target);
    std::vector<std::string> segments;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        std::string segment = path.substr(from, slash - from);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(std::move(segment));
        }
        from = slash + 1;
    }
    std::string out;
    for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

// The last row of a <dimension ref="A1:J500"/> start tag, or 0.
std::uint32_t lastRowOf(std::span<char> tag) {
    std::string_view text(tag.data(), tag.size());
    std::size_t ref = text.find("ref=");
    if (ref == std::string_view::npos || ref + 5 >= text.size()) return 0;
    char quote = text[ref + 4];
    std::size_t end = text.find(quote, ref + 5);
    if (end == std::string_view::npos) return 0;
    std::string_view range = text.substr(ref + 5, end - ref - 5);
    range = range.substr(range.find(':') == std::string_view::npos ? 0 : range.find(':') + 1);
    std::uint32_t row = 0, column = 0;
    return parseReference(range, row, column) ? row : 0;
}

// The shared strings: their texts one after another in one block.
class StringTable {
public:
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t i) const {
        std::size_t from = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(texts_).substr(from, ends_[i] - from);
    }
    void push_back(std::string_view text) {
        texts_ += text;
        ends_.push_back(texts_.size());
    }
    std::uint64_t bytes() const { return texts_.size(); }
    // Room for `bytes` of text and `count` strings at once: nothing is moved as the table
    // grows, and the memory not used is never touched.
    void reserve(std::uint64_t bytes, std::uint64_t count) {
        texts_.reserve(static_cast<std::size_t>(bytes));
        ends_.reserve(static_cast<std::size_t>(count));
    }

private:
    std::string texts_;
    std::vector<std::size_t> ends_;
};

// Reads the rows of one worksheet.
class SheetReader {
public:
    SheetReader(CellSink& out, const StringTable& strings, const std::vector<bool>& dateStyles,
                bool date1904, const Limits& limits)
        : out_(out), strings_(strings), dateStyles_(dateStyles), date1904_(date1904), limits_(limits) {}

    void read(PartReader& in) {
        // The <dimension> the sheet may give before its rows tells the last row, for the progress.
        ElementStream rowElements(in, {.parents = {"sheetData"}, .element = "row", .marker = "dimension",
                                       .markerParent = "worksheet"},
                                  limits_.elementBytes, out_.workbook(), out_.sheetName());
        rowElements.handOutStarts(true);
        pugi::xml_document doc;
        std::uint32_t rowNumber = 0;
        for (std::span<char> xml; rowElements.next(xml);) {
            if (rowElements.atMarker()) {
                out_.begin(out_.sheetName(), lastRowOf(xml));
                continue;
            }
            if (in.size() > 0) out_.read(static_cast<double>(rowElements.offset()) / static_cast<double>(in.size()));
            // Rows as most producers write them are read straight; pugixml reads any other.
            std::string_view rowRef;
            bool hasRowRef = false;
            if (!rowElements.readPlain(xml, [&](std::string_view bytes) { return plainRow(bytes, rowRef, hasRowRef); })) {
                pugi::xml_parse_result parsed =
                    doc.load_buffer_inplace(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
                if (!parsed) out_.fail({}, notValidXml(in.name(), parsed, rowElements.offset()));
                pugi::xml_node row = doc.document_element();
                pugi::xml_attribute r = row.attribute("r");
                hasRowRef = !r.empty();
                rowRef = r.value();
                cells_.clear();
                for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling())
                    if (named(c, "c")) cells_.push_back(cellXml(c));
            }
            // Row and cell references may be left out: then they follow the previous one.
            if (hasRowRef) {
                std::optional<std::uint32_t> n = parseUnsigned<std::uint32_t>(rowRef);
                if (!n || *n < 1 || *n > kMaxRow) out_.fail({}, "numero di riga non valido " + quoted(rowRef));
                rowNumber = *n;
            } else if (++rowNumber > kMaxRow) {
                out_.fail({}, "il foglio ha più di " + std::to_string(kMaxRow) + " righe");
            }
            std::uint32_t column = 0;
            for (const CellXml& x : cells_) {
                Cell cell;
                if (x.row != 0) {
                    cell.row = x.row;
                    cell.column = x.column;
                } else if (x.hasRef) {
                    if (!parseReference(x.ref, cell.row, cell.column))
                        out_.fail({}, "riferimento di cella non valido " + quoted(x.ref));
                } else {
                    cell.row = rowNumber;
                    cell.column = column + 1;
                    if (cell.column > kMaxColumn)
                        out_.fail({}, "la riga " + std::to_string(rowNumber) + " ha più di " +
                                          std::to_string(kMaxColumn) + " colonne");
                }
                column = cell.column;
                std::string_view source;  // the cell's own text in the file (see readValue())
                readValue(x, cell, source);
                if (cell.type == CellType::Empty)
                    out_.touch(cell.row, cell.column);
                else
                    out_.add(std::move(cell), source);
            }
        }
    }

private:
    // What a <c> element says: its attributes, its value's text and its inline string.
    struct CellXml {
        // Each member starts as written below, without the whole record being cleared first:
        // a row makes one per cell, and clearing it costs more than reading the cell.
        CellXml() {}

        std::string_view ref;  // r
        bool hasRef = false;
        std::uint32_t row = 0, column = 0;  // of the reference, when read with the attributes
        std::string_view type;      // t
        std::uint64_t style = 0;    // s
        bool hasValue = false;      // a <v>
        std::string_view value;     // its text, when it stands as it is
        // Read by pugixml: the <v> element, whose pieces of text are joined, and the <is>.
        // Kept as pugixml's own pointers, which cost nothing to make for the cells read straight.
        pugi::xml_node_struct* v = nullptr;
        pugi::xml_node_struct* is = nullptr;
    };

    static CellXml cellXml(const pugi::xml_node& c) {
        CellXml x;
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            if (name[0] == '\0' || name[1] != '\0') continue;
            if (name[0] == 'r') {
                x.ref = a.value();
                x.hasRef = true;
            } else if (name[0] == 't') {
                x.type = a.value();
            } else if (name[0] == 's') {
                x.style = a.as_ullong(0);
            }
        }
        for (pugi::xml_node child = c.first_child(); child; child = child.next_sibling()) {
            if (named(child, "v")) {
                if (!x.v) x.v = child.internal_object();
            } else if (named(child, "is")) {
                if (!x.is) x.is = child.internal_object();
            }
        }
        x.hasValue = x.v != nullptr;
        return x;
    }

    // Reads a row written the plain way, <row r="2"><c r="A2" s="1" t="s"><v>7</v></c>...</row>,
    // with a formula before a value and cells without one, into cells_ (see PlainXml): no
    // entity in a value, no other element. Returns its length in `xml`, which may go on
    // after it; 0 for anything else, read then by pugixml.
    std::size_t plainRow(std::string_view xml, std::string_view& rowRef, bool& hasRowRef) {
        using TagEnd = PlainXml::TagEnd;
        cells_.clear();
        hasRowRef = false;
        PlainXml in(xml);
        if (!in.take("<row")) return 0;
        TagEnd end = in.attributes([&](std::string_view name, std::string_view value) {
            if (name == "r") rowRef = value, hasRowRef = true;
        });
        if (end == TagEnd::Empty) return in.position();
        if (end != TagEnd::Open) return 0;
        while (!in.take("</row>")) {
            CellXml& x = cells_.emplace_back();
            if (std::size_t length = quickCell(in.rest(), x)) {
                in.skip(length);
                continue;
            }
            x = CellXml();
            if (!in.take("<c") || !(in.at(" ") || in.at(">") || in.at("/>"))) return 0;
            bool plainStyle = true;
            end = in.attributes([&](std::string_view name, std::string_view value) {
                if (name == "r") {
                    x.ref = value;
                    x.hasRef = true;
                } else if (name == "t") {
                    x.type = value;
                } else if (name == "s") {
                    std::optional<std::uint64_t> style = parseUnsigned<std::uint64_t>(value);
                    if (style && value.find_first_not_of("0123456789") == std::string_view::npos)
                        x.style = *style;
                    else
                        plainStyle = false;
                }
            });
            if (end == TagEnd::NotPlain || !plainStyle || x.type == "inlineStr") return 0;
            if (end == TagEnd::Open && !cellContent(in, x)) return 0;
        }
        return in.position();
    }

    // A cell as nearly every producer writes it, <c r="B7" s="3" t="s"><v>12</v></c>, or the same
    // without a value: the attributes r, s and t each at most once, in any order, double-quoted,
    // the reference in capitals within the sheet, the style in digits; no formula. Read in one
    // pass over its bytes into `x`. Returns its length, 0 for anything else, which the general
    // reading then takes from the start.
    static std::size_t quickCell(std::string_view xml, CellXml& x) {
        const char* const begin = xml.data();
        const char* const end = begin + xml.size();
        const char* p = begin;
        if (end - p < 4 || p[0] != '<' || p[1] != 'c') return 0;
        p += 2;
        bool style = false;
        while (p < end && *p == ' ') {
            if (end - p < 5 || p[2] != '=' || p[3] != '"') return 0;
            const char* const value = p + 4;
            const char* q = value;
            switch (p[1]) {
            case 'r': {
                if (x.hasRef) return 0;
                std::uint32_t column = 0, row = 0;
                const char* const lettersEnd = value + std::min<std::ptrdiff_t>(3, end - value);
                for (; q < lettersEnd && static_cast<unsigned>(*q - 'A') < 26; ++q)
                    column = column * 26 + static_cast<std::uint32_t>(*q - 'A' + 1);
                if (q == value || q >= end || *q < '1' || *q > '9') return 0;
                const char* const digitsEnd = q + std::min<std::ptrdiff_t>(7, end - q);
                for (; q < digitsEnd && static_cast<unsigned>(*q - '0') < 10; ++q)
                    row = row * 10 + static_cast<std::uint32_t>(*q - '0');
                if (q >= end || *q != '"' || column > kMaxColumn || row > kMaxRow) return 0;
                x.ref = std::string_view(value, static_cast<std::size_t>(q - value));
                x.hasRef = true;
                x.row = row;
                x.column = column;
                break;
            }
            case 's': {
                if (style) return 0;
                std::uint64_t n = 0;
                for (; q < end && q - value < 9 && *q >= '0' && *q <= '9'; ++q)
                    n = n * 10 + static_cast<std::uint64_t>(*q - '0');
                if (q == value || q >= end || *q != '"') return 0;
                x.style = n;
                style = true;
                break;
            }
            case 't':  // "s", "n", "b", "e", "str", "d"
                if (x.type.data()) return 0;
                while (q < end && q - value < 3 && *q >= 'a' && *q <= 'z') ++q;
                if (q == value || q >= end || *q != '"') return 0;
                x.type = std::string_view(value, static_cast<std::size_t>(q - value));
                break;
            default: return 0;
            }
            p = q + 1;
        }
        if (end - p >= 2 && p[0] == '/' && p[1] == '>') return static_cast<std::size_t>(p + 2 - begin);
        if (p >= end || *p != '>') return 0;
        ++p;
        if (end - p >= 3 && p[0] == '<' && p[1] == 'v' && p[2] == '>') {
            p += 3;
            const char* const value = p;
            while (p < end && *p != '<' && *p != '&' && *p != '\r' && *p != '\0') ++p;
            if (end - p < 8 || std::memcmp(p, "</v></c>", 8) != 0) return 0;
            x.value = std::string_view(value, static_cast<std::size_t>(p - value));
            x.hasValue = true;
            return static_cast<std::size_t>(p + 8 - begin);
        }
        if (end - p >= 4 && std::memcmp(p, "</c>", 4) == 0) return static_cast<std::size_t>(p + 4 - begin);
        return 0;
    }

    // After a cell's start tag: a formula, its value, or both, and its end tag.
    static bool cellContent(PlainXml& in, CellXml& x) {
        using TagEnd = PlainXml::TagEnd;
        if (in.take("<f")) {  // the formula: its text does not matter
            TagEnd f = in.attributes([](std::string_view, std::string_view) {});
            if (f == TagEnd::NotPlain || (f == TagEnd::Open && !(in.skipText() && in.take("</f>")))) return false;
        }
        if (in.take("<v>")) {
            if (!in.rawText(x.value) || !in.take("</v>")) return false;
            x.hasValue = true;
        }
        return in.take("</c>");
    }

    bool dateStyle(const CellXml& x) const { return x.style < dateStyles_.size() && dateStyles_[x.style]; }

    // The text of a cell's <v>: as it stands, or its pieces joined in `joined`.
    static std::string_view valueText(const CellXml& x, std::string& joined) {
        if (!x.v) return x.value;
        const pugi::xml_node v(x.v);
        pugi::xml_node text = v.first_child();
        if (!text) return {};
        if (!text.next_sibling() && (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata))
            return text.value();
        joined.clear();
        appendText(v, joined);
        return joined;
    }

    // The value of a cell; `source` is the text of a number, or of a Text cell left without
    // its own (see CellSink::add()), which lives as long as the row.
    void readValue(const CellXml& x, Cell& cell, std::string_view& source) const {
        const std::string_view type = x.type;
        std::string joined;
        const std::string_view value = valueText(x, joined);
        auto badValue = [&](const std::string& what) {
            out_.fail(cell.reference(), "il valore " + quoted(value) + " " + what);
        };
        if (type == "inlineStr") {
            if (x.is) {
                cell.text = stringItemText(pugi::xml_node(x.is));
            } else if (x.hasValue) {
                cell.text = std::string(value);
                decodeEscapes(cell.text);
            } else {
                return;
            }
            cell.type = CellType::Text;
            return;
        }
        // No value, or a formula never calculated.
        if (!x.hasValue || (trimmedWhite(value).empty() && type != "str")) return;
        if (type.empty() || type == "n") {
            std::optional<double> n = parseNumber(value);
            if (!n) badValue("non è un numero valido");
            setNumber(cell, *n, dateStyle(x), date1904_);
            if (value.data() != joined.data()) source = value;
        } else if (type == "s") {
            std::optional<std::uint64_t> index = parseUnsigned<std::uint64_t>(value);
            if (!index || *index >= strings_.size())
                out_.fail(cell.reference(),
                          "la stringa condivisa n. " + quoted(value) + " non esiste nella tabella delle stringhe");
            cell.type = CellType::Text;
            source = strings_[*index];
        } else if (type == "str") {
            cell.type = CellType::Text;
            if (value.find("_x") == std::string_view::npos && value.data() != joined.data()) {
                source = value;
            } else {
                cell.text = std::string(value);
                decodeEscapes(cell.text);
            }
        } else if (type == "b") {
            std::string_view b = trimmedWhite(value);
            if (b != "0" && b != "1" && b != "true" && b != "false") badValue("non è un valore logico valido");
            cell.type = CellType::Boolean;
            cell.number = b == "1" || b == "true" ? 1 : 0;
        } else if (type == "e") {
            cell.type = CellType::Error;
            cell.text = std::string(trimmedWhite(value));
        } else if (type == "d") {
            readIsoValue(x, cell, value);
        } else {
            out_.fail(cell.reference(), "tipo di cella sconosciuto " + quoted(type));
        }
    }

    // A `t="d"` cell: an ISO 8601 date and time, or a duration (strict files keep [h]:mm cells
    // so), which is its length in days.
    void readIsoValue(const CellXml& c, Cell& cell, std::string_view value) const {
        std::string_view text = trimmedWhite(value);
        if (text.starts_with('P') || text.starts_with("-P")) {
            bool calendarParts = false;
            std::optional<double> days = isoDuration(text, calendarParts);
            if (!days) out_.fail(cell.reference(), "il valore " + quoted(value) + " non è una durata valida");
            if (calendarParts)
                out_.fail(cell.reference(), "la durata " + quoted(value) +
                                                " ha anni o mesi, che non hanno una lunghezza in giorni");
            setNumber(cell, *days, dateStyle(c), date1904_);
            return;
        }
        std::optional<double> serial = isoSerial(value);
        if (!serial) out_.fail(cell.reference(), "il valore " + quoted(value) + " non è una data valida");
        setNumber(cell, date1904_ ? *serial - kDays1904 : *serial, dateStyle(c), date1904_);
    }

    CellSink& out_;
    std::vector<CellXml> cells_;  // of the row being read
    const StringTable& strings_;
    const std::vector<bool>& dateStyles_;
    bool date1904_;
    const Limits& limits_;
};

class XlsxBook final : public Book {
public:
    explicit XlsxBook(std::unique_ptr<Package> package) : package_(std::move(package)) { readWorkbook(); }

    std::size_t sheetCount() override { return sheets_.size(); }
    const std::string& sheetName(std::size_t number) override { return sheets_.at(number - 1).name; }
    bool uses1904Calendar() override { return date1904_; }

    void read(std::size_t number, CellSink& out) override {
        if (number < 1 || number > sheets_.size()) noSuchSheet(path(), number, sheets_.size());
        const SheetPart& part = sheets_[number - 1];
        // A sheet listed without its part: only asking for it is an error.
        if (part.part.empty())
            package_->fail("il foglio \"" + part.name + "\" non ha una parte nella cartella di lavoro");
        readTables();
        out.begin(part.name);
        PartReader in = package_->open(part.part);
        SheetReader(out, strings_, dateStyles_, date1904_, package_->limits()).read(in);
    }

private:
    struct SheetPart {
        std::string name;
        std::string part;  // empty when the workbook lists the sheet without its part
    };

    const std::string& path() const { return package_->path(); }

    // A part read whole as an XML document.
    void load(pugi::xml_document& doc, const std::string& part) const {
        std::string bytes = package_->readWhole(part);
        pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto);
        if (!r) package_->fail(notValidXml(part, r));
    }

    // The relationships of `part` by id ("" for the package's own); a workbook must have them.
    std::unordered_map<std::string, Relationship> relationships(const std::string& part, bool required) const {
        std::unordered_map<std::string, Relationship> rels;
        std::string relsPart = folderOf(part) + "_rels/" + part.substr(folderOf(part).size()) + ".rels";
        if (!required && !package_->has(relsPart)) return rels;
        pugi::xml_document doc;
        load(doc, relsPart);
        for (pugi::xml_node r : doc.document_element().children()) {
            if (!named(r, "Relationship") || std::string_view(r.attribute("TargetMode").value()) == "External")
                continue;
            rels[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                               resolveTarget(folderOf(part), r.attribute("Target").value())};
        }
        return rels;
    }

    void readWorkbook() {
        // The package's relationships name the workbook part; the usual name otherwise.
        std::string workbookPart = "xl/workbook.xml";
        for (const auto& [id, rel] : relationships("", false))
            if (rel.type.ends_with("/officeDocument")) workbookPart = rel.target;
        pugi::xml_document doc;
        load(doc, workbookPart);
        pugi::xml_node root = doc.document_element();
        if (!named(root, "workbook")) package_->fail("la parte " + workbookPart + " non descrive una cartella di lavoro");
        std::string_view d1904 = child(root, "workbookPr").attribute("date1904").value();
        date1904_ = d1904 == "1" || d1904 == "true";

        std::unordered_map<std::string, Relationship> rels = relationships(workbookPart, true);
        for (const auto& [id, rel] : rels) {
            if (rel.type.ends_with("/sharedStrings")) stringsPart_ = rel.target;
            if (rel.type.ends_with("/styles")) stylesPart_ = rel.target;
        }
        for (pugi::xml_node s : child(root, "sheets").children()) {
            if (!named(s, "sheet")) continue;
            std::string name = s.attribute("name").value();
            auto rel = rels.find(relationshipId(s).value());
            if (rel == rels.end()) {
                // A very hidden sheet may be listed with an empty id: it keeps its place in tab order.
                sheets_.push_back({std::move(name), {}});
            } else if (rel->second.type.ends_with("/worksheet")) {
                // Chart sheets and the like are sheets of the workbook but not worksheets.
                sheets_.push_back({std::move(name), rel->second.target});
            }
        }
    }

    void readStyles() {
        if (stylesPart_.empty() || !package_->has(stylesPart_)) return;
        pugi::xml_document doc;
        load(doc, stylesPart_);
        pugi::xml_node root = doc.document_element();
        // A format of the workbook's own replaces the built-in one of the same id.
        std::unordered_map<int, bool> customDates;
        for (pugi::xml_node f : child(root, "numFmts").children())
            if (named(f, "numFmt"))
                customDates[f.attribute("numFmtId").as_int(-1)] = isDateFormat(f.attribute("formatCode").value());
        for (pugi::xml_node xf : child(root, "cellXfs").children()) {
            if (!named(xf, "xf")) continue;
            int id = xf.attribute("numFmtId").as_int(0);
            auto custom = customDates.find(id);
            dateStyles_.push_back(custom != customDates.end() ? custom->second : isBuiltInDateFormat(id));
        }
    }

    void readStrings() {
        if (stringsPart_.empty() || !package_->has(stringsPart_)) return;
        const Limits& limits = package_->limits();
        PartReader in = package_->open(stringsPart_);
        // The texts are shorter than their XML, and an item takes at least "<si><t></t></si>".
        strings_.reserve(std::min(in.size(), limits.textBytes), std::min(in.size() / 16, limits.cells));
        ElementStream items(in, "sst", "si", limits.elementBytes, path(), {});
        items.handOutStarts(true);
        pugi::xml_document doc;
        std::string text;
        for (std::span<char> xml; items.next(xml);) {
            if (strings_.size() >= limits.cells)
                package_->fail("la tabella delle stringhe supera il limite di " + std::to_string(limits.cells) +
                               " stringhe");
            // Plain items are read straight; pugixml reads any other.
            if (items.readPlain(xml, [&](std::string_view bytes) { return plainItem(bytes, text); })) {
                decodeEscapes(text);
                strings_.push_back(text);
            } else {
                pugi::xml_parse_result r =
                    doc.load_buffer_inplace(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
                if (!r) package_->fail(notValidXml(stringsPart_, r, items.offset()));
                strings_.push_back(stringItemText(doc.document_element()));
            }
            if (strings_.bytes() > limits.textBytes)
                package_->fail("il testo della tabella delle stringhe supera il limite di " +
                               sizeText(limits.textBytes));
        }
    }

    // The string table and the styles, read once, with the first sheet.
    void readTables() {
        if (tablesRead_) return;
        tablesRead_ = true;
        readStyles();
        readStrings();
    }

    std::unique_ptr<Package> package_;
    bool date1904_ = false;
    std::vector<SheetPart> sheets_;
    std::string stringsPart_;  // empty when the workbook has no string table
    std::string stylesPart_;
    bool tablesRead_ = false;
    StringTable strings_;
    std::vector<bool> dateStyles_;  // by style index (the cell's s)
};

}  // namespace

std::unique_ptr<Book> openXlsx(std::unique_ptr<Package> package) {
    return std::make_unique<XlsxBook>(std::move(package));
}

}  // namespace quadrigo::sheets
