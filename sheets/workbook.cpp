#include "sheets/workbook.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

#include <pugixml.hpp>

#include "sheets/cell_text.hpp"
#include "sheets/package.hpp"
#include "sheets/xml_stream.hpp"

namespace quadrigo::sheets {
namespace {

constexpr std::uint32_t kMaxRow = 1'048'576;
constexpr std::uint32_t kMaxColumn = 16'384;  // XFD
constexpr double kDays1904 = 1462;            // 01/01/1904 in the 1900 calendar
constexpr double kEndOfCalendar = 2'958'466;  // 01/01/10000: dates stop the day before

// pugixml keeps whitespace-only text (a cell of one space) and reads UTF-8 as it is.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

std::string parseProblem(pugi::xml_parse_status status) {
    switch (status) {
    case pugi::status_out_of_memory: return "memoria insufficiente";
    case pugi::status_bad_pi: return "dichiarazione o istruzione non valida";
    case pugi::status_bad_comment: return "commento non valido";
    case pugi::status_bad_cdata: return "sezione CDATA non valida";
    case pugi::status_bad_doctype: return "dichiarazione DOCTYPE non valida";
    case pugi::status_bad_pcdata: return "testo non valido";
    case pugi::status_bad_start_element: return "tag di apertura non valido";
    case pugi::status_bad_attribute: return "attributo non valido";
    case pugi::status_bad_end_element: return "tag di chiusura non valido";
    case pugi::status_end_element_mismatch: return "tag di chiusura diverso da quello di apertura";
    case pugi::status_no_document_element: return "nessun elemento";
    default: return "struttura non riconosciuta";
    }
}

// "la parte X non è un XML valido (tag di chiusura non valido, al byte 1234)"; `base` is the
// offset in the part of the text pugixml read.
std::string notValidXml(const std::string& part, const pugi::xml_parse_result& result, std::uint64_t base = 0) {
    return "la parte " + part + " non è un XML valido (" + parseProblem(result.status) + ", al byte " +
           std::to_string(base + static_cast<std::uint64_t>(result.offset)) + ")";
}

// Names compare without their namespace prefix: "x:row" is a row.
bool named(const pugi::xml_node& node, std::string_view local) {
    std::string_view name = node.name();
    std::size_t colon = name.rfind(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return node.type() == pugi::node_element && name == local;
}

pugi::xml_node child(const pugi::xml_node& node, std::string_view local) {
    for (pugi::xml_node c : node.children())
        if (named(c, local)) return c;
    return {};
}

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

// All the text of an element, CDATA sections included.
void appendText(const pugi::xml_node& node, std::string& out) {
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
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

// A value from the file as a message shows it: in quotes, cut after 40 bytes (never inside a
// UTF-8 character).
std::string quoted(std::string_view value) {
    if (value.size() <= 40) return "\"" + std::string(value) + "\"";
    std::size_t cut = 40;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(value.substr(0, cut)) + "…\"";
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

template <typename T>
std::optional<T> parseUnsigned(std::string_view s) {
    s = trimmed(s);
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<double> parseNumber(std::string_view s) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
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
    std::optional<std::uint32_t> r =
        i < s.size() && s[i] >= '0' && s[i] <= '9' ? parseUnsigned<std::uint32_t>(s.substr(i)) : std::nullopt;
    if (!r || *r < 1 || *r > kMaxRow) return false;
    row = *r;
    return true;
}

// ISO 8601 text of a `t="d"` cell ("2024-03-15", "2024-03-15T10:30:00.5", "10:30:00", with or
// without a zone, which is ignored) as a serial of the 1900 calendar.
std::optional<double> isoSerial(std::string_view s) {
    s = trimmed(s);
    auto number = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        if (at + n > s.size()) return std::nullopt;
        for (std::size_t k = at; k < at + n; ++k)
            if (s[k] < '0' || s[k] > '9') return std::nullopt;
        int v = 0;
        std::from_chars(s.data() + at, s.data() + at + n, v);
        return v;
    };
    std::size_t at = 0;
    int y = 0, m = 0, d = 0;
    bool hasDate = s.size() >= 10 && s[4] == '-' && s[7] == '-';
    if (hasDate) {
        auto yy = number(0, 4), mm = number(5, 2), dd = number(8, 2);
        if (!yy || !mm || !dd) return std::nullopt;
        y = *yy, m = *mm, d = *dd;
        static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (m < 1 || m > 12 || d < 1 || d > monthDays[m - 1] || (m == 2 && d == 29 && !leap)) return std::nullopt;
        at = 10;
    }
    double seconds = 0;
    if (at < s.size() && s[at] == 'T') ++at;
    if (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        auto hh = number(at, 2), mi = number(at + 3, 2);
        if (!hh || !mi || s[at + 2] != ':' || *hh > 23 || *mi > 59) return std::nullopt;
        seconds = *hh * 3600.0 + *mi * 60.0;
        at += 5;
        if (at < s.size() && s[at] == ':') {
            auto ss = number(at + 1, 2);
            if (!ss || *ss > 59) return std::nullopt;
            seconds += *ss;
            at += 3;
            if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
                std::size_t from = ++at;
                while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
                if (at == from) return std::nullopt;
                double fraction = 0, scale = 0.1;
                for (std::size_t k = from; k < at && k < from + 9; ++k, scale /= 10) fraction += (s[k] - '0') * scale;
                seconds += fraction;
            }
        }
    } else if (!hasDate) {
        return std::nullopt;
    }
    std::string_view zone = s.substr(at);
    bool zoneOk = zone.empty() || zone == "Z" ||
                  (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && number(at + 1, 2) && zone[3] == ':' &&
                   number(at + 4, 2));
    if (!zoneOk) return std::nullopt;
    return hasDate ? dateSerial(y, m, d, seconds) : seconds / 86'400.0;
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

}  // namespace

std::string columnName(std::uint32_t column) {
    std::string name;
    while (column > 0) {
        --column;
        name.insert(name.begin(), static_cast<char>('A' + column % 26));
        column /= 26;
    }
    return name;
}

std::string Cell::reference() const { return columnName(column) + std::to_string(row); }

std::span<const Cell> Sheet::row(std::uint32_t r) const {
    if (r < 1 || r >= rowStart_.size()) return {};
    return std::span<const Cell>(cells_).subspan(rowStart_[r - 1], rowStart_[r] - rowStart_[r - 1]);
}

const Cell* Sheet::find(std::uint32_t r, std::uint32_t column) const {
    std::span<const Cell> cells = row(r);
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell& c, std::uint32_t col) { return c.column < col; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

struct Workbook::Impl {
    Impl(const std::string& path, const Limits& limits) : package(path, limits) {}

    struct SheetPart {
        std::string name;
        std::string part;
    };

    Package package;
    bool date1904 = false;
    std::vector<SheetPart> sheets;
    std::string stringsPart;  // empty when the workbook has no string table
    std::string stylesPart;

    bool tablesRead = false;
    std::vector<std::string> strings;
    std::vector<bool> dateStyles;  // by style index (the cell's s)

    const std::string& path() const { return package.path(); }

    // A part read whole as an XML document.
    void load(pugi::xml_document& doc, const std::string& part) const {
        std::string bytes = package.readWhole(part);
        pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto);
        if (!r) package.fail(notValidXml(part, r));
    }

    // The relationships of `part` by id ("" for the package's own); a workbook must have them.
    std::unordered_map<std::string, Relationship> relationships(const std::string& part, bool required) const {
        std::unordered_map<std::string, Relationship> rels;
        std::string relsPart = folderOf(part) + "_rels/" + part.substr(folderOf(part).size()) + ".rels";
        if (!required && !package.has(relsPart)) return rels;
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
        if (!named(root, "workbook")) package.fail("la parte " + workbookPart + " non descrive una cartella di lavoro");
        std::string_view d1904 = child(root, "workbookPr").attribute("date1904").value();
        date1904 = d1904 == "1" || d1904 == "true";

        std::unordered_map<std::string, Relationship> rels = relationships(workbookPart, true);
        for (const auto& [id, rel] : rels) {
            if (rel.type.ends_with("/sharedStrings")) stringsPart = rel.target;
            if (rel.type.ends_with("/styles")) stylesPart = rel.target;
        }
        for (pugi::xml_node s : child(root, "sheets").children()) {
            if (!named(s, "sheet")) continue;
            std::string name = s.attribute("name").value();
            auto rel = rels.find(relationshipId(s).value());
            if (rel == rels.end()) package.fail("il foglio \"" + name + "\" non ha una parte nella cartella di lavoro");
            // Chart sheets and the like are sheets of the workbook but not worksheets.
            if (rel->second.type.ends_with("/worksheet")) sheets.push_back({std::move(name), rel->second.target});
        }
    }

    void readStyles() {
        if (stylesPart.empty() || !package.has(stylesPart)) return;
        pugi::xml_document doc;
        load(doc, stylesPart);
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
            dateStyles.push_back(custom != customDates.end() ? custom->second : isBuiltInDateFormat(id));
        }
    }

    void readStrings() {
        if (stringsPart.empty() || !package.has(stringsPart)) return;
        const Limits& limits = package.limits();
        PartReader in = package.open(stringsPart);
        ElementStream items(in, "sst", "si", limits.elementBytes, path(), {});
        pugi::xml_document doc;
        std::uint64_t text = 0;
        for (std::span<char> xml; items.next(xml);) {
            pugi::xml_parse_result r =
                doc.load_buffer_inplace(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
            if (!r) package.fail(notValidXml(stringsPart, r, items.offset()));
            if (strings.size() >= limits.cells)
                package.fail("la tabella delle stringhe supera il limite di " + std::to_string(limits.cells) +
                             " stringhe");
            strings.push_back(stringItemText(doc.document_element()));
            text += strings.back().size();
            if (text > limits.textBytes)
                package.fail("il testo della tabella delle stringhe supera il limite di " + sizeText(limits.textBytes));
        }
    }

    void readTables() {
        if (tablesRead) return;
        tablesRead = true;
        readStyles();
        readStrings();
    }
};

namespace {

// Reads the rows of one worksheet into a sheet.
class SheetReader {
public:
    SheetReader(const std::string& workbook, const std::string& sheetName, const std::vector<std::string>& strings,
                const std::vector<bool>& dateStyles, bool date1904, const Limits& limits)
        : workbook_(workbook),
          sheet_(sheetName),
          strings_(strings),
          dateStyles_(dateStyles),
          date1904_(date1904),
          limits_(limits) {}

    void read(PartReader& in, std::vector<Cell>& cells, std::uint32_t& rows, std::uint32_t& columns) {
        ElementStream rowElements(in, "sheetData", "row", limits_.elementBytes, workbook_, sheet_);
        pugi::xml_document doc;
        std::uint32_t rowNumber = 0;
        for (std::span<char> xml; rowElements.next(xml);) {
            pugi::xml_parse_result parsed =
                doc.load_buffer_inplace(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
            if (!parsed) fail({}, notValidXml(in.name(), parsed, rowElements.offset()));
            pugi::xml_node row = doc.document_element();
            // Row and cell references may be left out: then they follow the previous one.
            if (pugi::xml_attribute r = row.attribute("r")) {
                std::optional<std::uint32_t> n = parseUnsigned<std::uint32_t>(r.value());
                if (!n || *n < 1 || *n > kMaxRow) fail({}, "numero di riga non valido " + quoted(r.value()));
                rowNumber = *n;
            } else if (++rowNumber > kMaxRow) {
                fail({}, "il foglio ha più di " + std::to_string(kMaxRow) + " righe");
            }
            std::uint32_t column = 0;
            for (pugi::xml_node c : row.children()) {
                if (!named(c, "c")) continue;
                Cell cell;
                if (pugi::xml_attribute ref = c.attribute("r")) {
                    if (!parseReference(ref.value(), cell.row, cell.column))
                        fail({}, "riferimento di cella non valido " + quoted(ref.value()));
                } else {
                    cell.row = rowNumber;
                    cell.column = column + 1;
                    if (cell.column > kMaxColumn)
                        fail({}, "la riga " + std::to_string(rowNumber) + " ha più di " + std::to_string(kMaxColumn) +
                                     " colonne");
                }
                column = cell.column;
                count(cell, rows, columns);
                readValue(c, cell);
                if (cell.type == CellType::Empty) continue;
                text_ += cell.text.size();
                if (text_ > limits_.textBytes)
                    fail({}, "il testo delle celle supera il limite di " + sizeText(limits_.textBytes));
                if (!cells.empty() && !before(cells.back(), cell)) sorted_ = false;
                cells.push_back(std::move(cell));
            }
        }
        if (!sorted_) sortKeepingLast(cells);
    }

private:
    [[noreturn]] void fail(std::string_view cell, const std::string& problem) const {
        failIn(workbook_, sheet_, cell, problem);
    }

    static bool before(const Cell& a, const Cell& b) {
        return a.row < b.row || (a.row == b.row && a.column < b.column);
    }

    // Every <c> counts towards the used range and the limits, with or without a value.
    void count(const Cell& cell, std::uint32_t& rows, std::uint32_t& columns) {
        if (++elements_ > limits_.cells)
            fail({}, "il foglio supera il limite di " + std::to_string(limits_.cells) + " celle");
        if (cell.row <= rows && cell.column <= columns) return;
        rows = std::max(rows, cell.row);
        columns = std::max(columns, cell.column);
        std::uint64_t area = std::uint64_t{rows} * columns;
        if (area > limits_.rangeCells)
            fail({}, "l'area usata del foglio (A1:" + columnName(columns) + std::to_string(rows) + ") ha " +
                         std::to_string(area) + " celle, oltre il limite di " + std::to_string(limits_.rangeCells));
    }

    // A number read from the sheet: a date when the cell's format shows one and the value is
    // a day of the calendar, a number otherwise.
    void setNumber(Cell& cell, double value, const pugi::xml_node& c) const {
        std::size_t style = c.attribute("s").as_ullong(0);
        double serial = date1904_ ? value + kDays1904 : value;
        bool date = style < dateStyles_.size() && dateStyles_[style] && serial >= 0 && serial < kEndOfCalendar;
        cell.type = date ? CellType::Date : CellType::Number;
        cell.number = date ? serial : value;
    }

    void readValue(const pugi::xml_node& c, Cell& cell) const {
        std::string_view type = c.attribute("t").value();
        pugi::xml_node v = child(c, "v");
        std::string value;
        appendText(v, value);
        auto badValue = [&](const std::string& what) {
            fail(cell.reference(), "il valore " + quoted(value) + " " + what);
        };
        if (type == "inlineStr") {
            if (pugi::xml_node is = child(c, "is")) {
                cell.text = stringItemText(is);
            } else if (v) {
                decodeEscapes(value);
                cell.text = std::move(value);
            } else {
                return;
            }
            cell.type = CellType::Text;
            return;
        }
        // No value, or a formula never calculated.
        if (!v || (trimmed(value).empty() && type != "str")) return;
        if (type.empty() || type == "n") {
            std::optional<double> n = parseNumber(value);
            if (!n) badValue("non è un numero valido");
            setNumber(cell, *n, c);
        } else if (type == "s") {
            std::optional<std::uint64_t> index = parseUnsigned<std::uint64_t>(value);
            if (!index || *index >= strings_.size())
                fail(cell.reference(),
                     "la stringa condivisa n. " + quoted(value) + " non esiste nella tabella delle stringhe");
            cell.type = CellType::Text;
            cell.text = strings_[*index];
        } else if (type == "str") {
            decodeEscapes(value);
            cell.type = CellType::Text;
            cell.text = std::move(value);
        } else if (type == "b") {
            std::string_view b = trimmed(value);
            if (b != "0" && b != "1" && b != "true" && b != "false") badValue("non è un valore logico valido");
            cell.type = CellType::Boolean;
            cell.number = b == "1" || b == "true" ? 1 : 0;
        } else if (type == "e") {
            cell.type = CellType::Error;
            cell.text = std::string(trimmed(value));
        } else if (type == "d") {
            std::optional<double> serial = isoSerial(value);
            if (!serial) badValue("non è una data valida");
            setNumber(cell, date1904_ ? *serial - kDays1904 : *serial, c);
        } else {
            fail(cell.reference(), "tipo di cella sconosciuto " + quoted(type));
        }
    }

    // Cells out of order are put in order; of two cells with the same reference the later wins.
    static void sortKeepingLast(std::vector<Cell>& cells) {
        std::stable_sort(cells.begin(), cells.end(), before);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            bool sameAsNext =
                i + 1 < cells.size() && cells[i + 1].row == cells[i].row && cells[i + 1].column == cells[i].column;
            if (!sameAsNext) cells[kept++] = std::move(cells[i]);
        }
        cells.resize(kept);
    }

    const std::string& workbook_;
    const std::string& sheet_;
    const std::vector<std::string>& strings_;
    const std::vector<bool>& dateStyles_;
    bool date1904_;
    const Limits& limits_;
    std::uint64_t elements_ = 0;
    std::uint64_t text_ = 0;
    bool sorted_ = true;
};

}  // namespace

Workbook::Workbook(std::string path, Limits limits) : path_(std::move(path)) {
    impl_ = std::make_unique<Impl>(path_, limits);
    impl_->readWorkbook();
}

Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

std::size_t Workbook::sheetCount() const { return impl_->sheets.size(); }

const std::string& Workbook::sheetName(std::size_t number) const { return impl_->sheets.at(number - 1).name; }

bool Workbook::uses1904Calendar() const { return impl_->date1904; }

Sheet Workbook::sheet(std::size_t number) {
    std::size_t count = impl_->sheets.size();
    if (number < 1 || number > count)
        impl_->package.fail("il foglio " + std::to_string(number) + " non esiste (la cartella di lavoro ha " +
                            (count == 1 ? std::string("1 foglio") : std::to_string(count) + " fogli") + ")");
    impl_->readTables();
    const Impl::SheetPart& part = impl_->sheets[number - 1];
    Sheet sheet;
    sheet.name_ = part.name;
    PartReader in = impl_->package.open(part.part);
    SheetReader reader(path_, part.name, impl_->strings, impl_->dateStyles, impl_->date1904, impl_->package.limits());
    reader.read(in, sheet.cells_, sheet.rows_, sheet.columns_);
    sheet.rowStart_.resize(std::size_t{sheet.rows_} + 1);
    std::size_t at = 0;
    for (std::uint32_t r = 1; r <= sheet.rows_; ++r) {
        sheet.rowStart_[r - 1] = at;
        while (at < sheet.cells_.size() && sheet.cells_[at].row == r) ++at;
    }
    sheet.rowStart_[sheet.rows_] = at;
    return sheet;
}

}  // namespace quadrigo::sheets
