// The .xlsx reader (and .xlsm: the same package with macros, which are not read). libzip opens
// the package, pugixml reads the small parts whole and each row of a worksheet on its own.
#include <optional>
#include <unordered_map>
#include <vector>

#include "sheets/book.hpp"
#include "sheets/cell_text.hpp"
#include "sheets/package.hpp"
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

// Reads the rows of one worksheet.
class SheetReader {
public:
    SheetReader(SheetBuilder& out, const std::vector<std::string>& strings, const std::vector<bool>& dateStyles,
                bool date1904, const Limits& limits)
        : out_(out), strings_(strings), dateStyles_(dateStyles), date1904_(date1904), limits_(limits) {}

    void read(PartReader& in) {
        ElementStream rowElements(in, "sheetData", "row", limits_.elementBytes, out_.workbook(), out_.sheetName());
        pugi::xml_document doc;
        std::uint32_t rowNumber = 0;
        for (std::span<char> xml; rowElements.next(xml);) {
            pugi::xml_parse_result parsed =
                doc.load_buffer_inplace(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
            if (!parsed) out_.fail({}, notValidXml(in.name(), parsed, rowElements.offset()));
            pugi::xml_node row = doc.document_element();
            // Row and cell references may be left out: then they follow the previous one.
            if (pugi::xml_attribute r = row.attribute("r")) {
                std::optional<std::uint32_t> n = parseUnsigned<std::uint32_t>(r.value());
                if (!n || *n < 1 || *n > kMaxRow) out_.fail({}, "numero di riga non valido " + quoted(r.value()));
                rowNumber = *n;
            } else if (++rowNumber > kMaxRow) {
                out_.fail({}, "il foglio ha più di " + std::to_string(kMaxRow) + " righe");
            }
            std::uint32_t column = 0;
            for (pugi::xml_node c : row.children()) {
                if (!named(c, "c")) continue;
                Cell cell;
                if (pugi::xml_attribute ref = c.attribute("r")) {
                    if (!parseReference(ref.value(), cell.row, cell.column))
                        out_.fail({}, "riferimento di cella non valido " + quoted(ref.value()));
                } else {
                    cell.row = rowNumber;
                    cell.column = column + 1;
                    if (cell.column > kMaxColumn)
                        out_.fail({}, "la riga " + std::to_string(rowNumber) + " ha più di " +
                                          std::to_string(kMaxColumn) + " colonne");
                }
                column = cell.column;
                readValue(c, cell);
                if (cell.type == CellType::Empty)
                    out_.touch(cell.row, cell.column);
                else
                    out_.add(std::move(cell));
            }
        }
    }

private:
    bool dateStyle(const pugi::xml_node& c) const {
        std::size_t style = c.attribute("s").as_ullong(0);
        return style < dateStyles_.size() && dateStyles_[style];
    }

    void readValue(const pugi::xml_node& c, Cell& cell) const {
        std::string_view type = c.attribute("t").value();
        pugi::xml_node v = child(c, "v");
        std::string value;
        appendText(v, value);
        auto badValue = [&](const std::string& what) {
            out_.fail(cell.reference(), "il valore " + quoted(value) + " " + what);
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
            setNumber(cell, *n, dateStyle(c), date1904_);
        } else if (type == "s") {
            std::optional<std::uint64_t> index = parseUnsigned<std::uint64_t>(value);
            if (!index || *index >= strings_.size())
                out_.fail(cell.reference(),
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
            readIsoValue(c, cell, value);
        } else {
            out_.fail(cell.reference(), "tipo di cella sconosciuto " + quoted(type));
        }
    }

    // A `t="d"` cell: an ISO 8601 date and time, or a duration (strict files keep [h]:mm cells
    // so), which is its length in days.
    void readIsoValue(const pugi::xml_node& c, Cell& cell, const std::string& value) const {
        std::string_view text = trimmed(value);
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

    SheetBuilder& out_;
    const std::vector<std::string>& strings_;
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

    Sheet sheet(std::size_t number) override {
        if (number < 1 || number > sheets_.size()) noSuchSheet(path(), number, sheets_.size());
        const SheetPart& part = sheets_[number - 1];
        // A sheet listed without its part: only asking for it is an error.
        if (part.part.empty())
            package_->fail("il foglio \"" + part.name + "\" non ha una parte nella cartella di lavoro");
        readTables();
        SheetBuilder out(path(), part.name, package_->limits());
        PartReader in = package_->open(part.part);
        SheetReader(out, strings_, dateStyles_, date1904_, package_->limits()).read(in);
        return out.finish();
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
        ElementStream items(in, "sst", "si", limits.elementBytes, path(), {});
        pugi::xml_document doc;
        std::uint64_t text = 0;
        for (std::span<char> xml; items.next(xml);) {
            pugi::xml_parse_result r =
                doc.load_buffer_inplace(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
            if (!r) package_->fail(notValidXml(stringsPart_, r, items.offset()));
            if (strings_.size() >= limits.cells)
                package_->fail("la tabella delle stringhe supera il limite di " + std::to_string(limits.cells) +
                               " stringhe");
            strings_.push_back(stringItemText(doc.document_element()));
            text += strings_.back().size();
            if (text > limits.textBytes)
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
    std::vector<std::string> strings_;
    std::vector<bool> dateStyles_;  // by style index (the cell's s)
};

}  // namespace

std::unique_ptr<Book> openXlsx(std::unique_ptr<Package> package) {
    return std::make_unique<XlsxBook>(std::move(package));
}

}  // namespace quadrigo::sheets
