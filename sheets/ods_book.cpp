// The .ods reader (OpenDocument spreadsheets): content.xml streamed row by row, each row read
// by pugixml. The tables are the worksheets, in document order; the cell's value type says
// what its value is, so no style is read.
#include <optional>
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

constexpr const char* kContent = "content.xml";

// Rows stand in a table, or in its groups of rows (nested or not) and its heading rows.
StreamSelection rowsAndTables() {
    return {.parents = {"table", "table-row-group", "table-header-rows", "table-rows"},
            .element = "table-row",
            .marker = "table",
            .markerParent = "spreadsheet"};
}

// How many times a row or a cell repeats: at least once, and never more than any sheet holds.
std::uint64_t repeats(const pugi::xml_node& node, std::string_view attribute) {
    pugi::xml_attribute a = attributeNamed(node, attribute);
    if (!a) return 1;
    std::optional<std::uint64_t> n = parseUnsigned<std::uint64_t>(a.value());
    return n && *n > 0 ? std::min<std::uint64_t>(*n, std::uint64_t{1} << 32) : 1;
}

// What a cell's attributes say. The office value type says what the value is; a calculation
// extension may add that it is an error (whose text is then the error shown). An attribute
// that is not there has no data().
struct CellAttributes {
    std::string_view type;
    bool error = false;
    std::string_view value, dateValue, timeValue, booleanValue, stringValue, styleName;
    std::uint64_t repeated = 1;  // number-columns-repeated

    // A value type: the office's (the first one counts), or the calculation extension's, which
    // only tells an error.
    void takeValueType(std::string_view text, bool calculationExtension) {
        if (text == "error") error = true;
        else if (!calculationExtension && type.empty()) type = text;
    }

    // Takes the attribute `name` (with its prefix) of value `value`.
    void take(std::string_view name, std::string_view text) {
        // The names LibreOffice writes on nearly every cell, told at once.
        if (name == "office:value-type") return takeValueType(text, false);
        if (name == "office:value") {
            value = text;
            return;
        }
        const std::string_view local = localName(name);
        if (local.empty()) return;
        switch (local[0]) {  // the names told apart by their first letter first
        case 'v':
            if (local == "value-type") {
                takeValueType(text, name.starts_with("calcext:"));
            } else if (local == "value") {
                value = text;
            }
            break;
        case 'd':
            if (local == "date-value") dateValue = text;
            break;
        case 't':
            if (local == "time-value") timeValue = text;
            break;
        case 'b':
            if (local == "boolean-value") booleanValue = text;
            break;
        case 's':
            if (local == "string-value") stringValue = text;
            else if (local == "style-name") styleName = text;
            break;
        case 'n':
            if (local == "number-columns-repeated") {
                std::optional<std::uint64_t> n = parseUnsigned<std::uint64_t>(text);
                repeated = n && *n > 0 ? std::min<std::uint64_t>(*n, std::uint64_t{1} << 32) : 1;
            }
            break;
        }
    }
};

// A cell of the row being read: what its attributes say, and its paragraphs' text (where it
// stands in the texts of the row, when read straight) or its element (for pugixml to give
// the text), kept as pugixml's own pointer.
struct OdsCell {
    // Each member starts as written below, without the whole cell being cleared first: a row
    // makes one per cell, and clearing it costs more than reading the cell.
    OdsCell() {}

    CellAttributes a;
    pugi::xml_node_struct* node = nullptr;
    std::size_t textFrom = 0, textTo = 0;
};

OdsCell cellOf(const pugi::xml_node& cell) {
    OdsCell c;
    for (pugi::xml_attribute at = cell.first_attribute(); at; at = at.next_attribute()) c.a.take(at.name(), at.value());
    c.node = cell.internal_object();
    return c;
}

// The text of a paragraph: its characters, spaces (<text:s text:c="3"/>), tabs and line
// breaks, and the text of its spans and links; annotations are not part of it.
void appendParagraph(const pugi::xml_node& node, std::string& out, int depth = 0) {
    for (pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            out += c.value();
        } else if (c.type() != pugi::node_element) {
            continue;
        } else if (named(c, "s")) {
            std::optional<std::uint32_t> n = parseUnsigned<std::uint32_t>(attributeNamed(c, "c").value());
            out.append(n ? std::min<std::uint32_t>(*n, 1u << 16) : 1, ' ');
        } else if (named(c, "tab")) {
            out += '\t';
        } else if (named(c, "line-break")) {
            out += '\n';
        } else if (!named(c, "annotation") && !named(c, "note") && depth < 64) {
            appendParagraph(c, out, depth + 1);
        }
    }
}

// The text of a cell: its paragraphs, one line each.
std::string cellText(const pugi::xml_node& cell) {
    std::string text;
    bool first = true;
    for (pugi::xml_node c : cell.children()) {
        if (!named(c, "p") && !named(c, "h")) continue;
        if (!first) text += '\n';
        first = false;
        appendParagraph(c, text);
    }
    return text;
}

// Reads a row written the plain way (what LibreOffice writes for most rows; see PlainXml):
// <table:table-row ...><table:table-cell ...><text:p>text</text:p></table:table-cell>...
// </table:table-row>, cells empty or of paragraphs of text, covered cells the same; no other
// element. Returns its length in `xml`, which may go on after it; 0 for anything else, read
// then by pugixml.
std::size_t plainRow(std::string_view xml, std::uint64_t& times, std::vector<OdsCell>& cells, std::string& texts) {
    using TagEnd = PlainXml::TagEnd;
    cells.clear();
    texts.clear();
    times = 1;
    PlainXml in(xml);
    if (!in.take("<table:table-row")) return 0;
    TagEnd end = in.attributes([&](std::string_view name, std::string_view value) {
        if (localName(name) == "number-rows-repeated") {  // whatever the prefix, as pugixml's reading takes it
            std::optional<std::uint64_t> n = parseUnsigned<std::uint64_t>(value);
            times = n && *n > 0 ? std::min<std::uint64_t>(*n, std::uint64_t{1} << 32) : 1;
        }
    });
    if (end == TagEnd::Empty) return in.position();
    if (end != TagEnd::Open) return 0;
    while (!in.take("</table:table-row>")) {
        std::string_view close;
        if (in.take("<table:table-cell")) {
            close = "</table:table-cell>";
        } else if (in.take("<table:covered-table-cell")) {
            close = "</table:covered-table-cell>";
        } else {
            return 0;
        }
        OdsCell& cell = cells.emplace_back();
        // The style, the value's type and the value, as most cells begin.
        std::string_view value;
        if (in.takeAttribute("table:style-name", value)) cell.a.styleName = value;
        if (in.takeAttribute("office:value-type", value)) {
            cell.a.takeValueType(value, false);
            if (in.takeAttribute("office:value", value)) cell.a.value = value;
            if (in.takeAttribute("calcext:value-type", value)) cell.a.takeValueType(value, true);
        }
        end = in.attributes([&](std::string_view name, std::string_view value) { cell.a.take(name, value); });
        if (end == TagEnd::NotPlain) return 0;
        cell.textFrom = texts.size();
        if (end == TagEnd::Open) {
            for (bool first = true; !in.take(close); first = false) {
                if (!first) texts += '\n';
                if (!in.take("<text:p")) return 0;
                TagEnd p = in.attributes([](std::string_view, std::string_view) {});
                if (p == TagEnd::NotPlain || (p == TagEnd::Open && !(in.text(texts) && in.take("</text:p>"))))
                    return 0;
            }
        }
        cell.textTo = texts.size();
    }
    return in.position();
}

// Stops when a cell with a value stands past the last row or column a sheet can have.
void checkPlace(const CellSink& out, std::uint64_t rowNumber, std::uint64_t lastColumn) {
    if (rowNumber > kMaxRow) out.fail({}, "il foglio ha più di " + std::to_string(kMaxRow) + " righe");
    if (lastColumn > kMaxColumn)
        out.fail({}, "la riga " + std::to_string(rowNumber) + " ha più di " + std::to_string(kMaxColumn) + " colonne");
}

class OdsBook final : public Book {
public:
    explicit OdsBook(std::unique_ptr<Package> package) : package_(std::move(package)) {
        std::string type = package_->has("mimetype") ? package_->readWhole("mimetype") : "";
        if (!type.empty() && !type.starts_with("application/vnd.oasis.opendocument.spreadsheet"))
            package_->fail("il file è un documento OpenDocument ma non un foglio di calcolo");
        if (!package_->has(kContent)) package_->fail("manca la parte content.xml: non è un foglio di calcolo .ods valido");
    }

    std::size_t sheetCount() override {
        listSheets();
        return names_.size();
    }
    const std::string& sheetName(std::size_t number) override {
        listSheets();
        return names_.at(number - 1);
    }
    // Dates are kept as dates, whatever the day the document counts from.
    bool uses1904Calendar() override { return false; }

    void read(std::size_t number, CellSink& out) override;

private:
    const std::string& path() const { return package_->path(); }

    // The name of the table whose start tag is `tag`.
    std::string tableName(std::span<char> tag) {
        std::string xml(tag.data(), tag.size());
        if (!xml.ends_with("/>")) xml.insert(xml.size() - 1, "/");
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
        if (!r) package_->fail(notValidXml(kContent, r));
        return attributeNamed(doc.document_element(), "name").value();
    }

    void listSheets() {
        if (listed_) return;
        names_.clear();
        PartReader in = package_->open(kContent);
        ElementStream items(in, rowsAndTables(), package_->limits().elementBytes, path(), {});
        for (std::span<char> xml; items.next(xml);)
            if (items.atMarker()) names_.push_back(tableName(xml));
        listed_ = true;
    }

    void readRow(CellSink& out, std::uint64_t rowNumber, std::uint64_t times);
    template <typename Emit>
    std::uint64_t readCells(const CellSink& out, std::uint64_t rowNumber, Emit&& emit);
    std::optional<Cell> readCell(const CellSink& out, const OdsCell& c, std::uint32_t row, std::uint64_t column,
                                 std::string_view& source);

    std::unique_ptr<Package> package_;
    bool listed_ = false;
    std::vector<std::string> names_;
    std::vector<OdsCell> row_;  // the cells of the row being read, as the file has them
    std::string rowText_;       // the texts of its cells read straight, one after another
    std::vector<Cell> cells_;   // their values, kept for the rows that repeat it
    std::vector<std::string_view> sources_;
};

void OdsBook::read(std::size_t number, CellSink& out) {
    const Limits& limits = package_->limits();
    PartReader in = package_->open(kContent);
    ElementStream items(in, rowsAndTables(), limits.elementBytes, path(), {});
    items.handOutStarts(true);
    std::size_t tables = 0;
    bool inTable = false;         // the table asked for is being read
    std::uint64_t rowNumber = 0;  // of the last row read
    pugi::xml_document doc;
    for (std::span<char> xml; items.next(xml);) {
        if (items.atMarker()) {
            if (inTable) return;  // the next table: the sheet is whole
            if (++tables == number) {
                inTable = true;
                out.begin(tableName(xml));
                items.nameSheet(out.sheetName());
            }
            continue;
        }
        if (!inTable) continue;
        if (in.size() > 0) out.read(static_cast<double>(items.offset()) / static_cast<double>(in.size()));
        // Rows written the plain way are read straight; pugixml reads any other.
        std::uint64_t times = 1;
        if (!items.readPlain(xml, [&](std::string_view bytes) { return plainRow(bytes, times, row_, rowText_); })) {
            pugi::xml_parse_result parsed =
                doc.load_buffer_inplace(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
            if (!parsed) out.fail({}, notValidXml(kContent, parsed, items.offset()));
            pugi::xml_node row = doc.document_element();
            times = repeats(row, "number-rows-repeated");
            row_.clear();
            for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling())
                if (named(c, "table-cell") || named(c, "covered-table-cell")) row_.push_back(cellOf(c));
        }
        readRow(out, rowNumber + 1, times);
        rowNumber += times;
    }
    if (!inTable) noSuchSheet(path(), number, tables);
}

// Reads the cells of the row at `rowNumber`: hands each cell with a value to `emit`, with its
// source (see readCell()), in the order of its columns, and returns the last column its
// formatted empty cells reach (0 when it has none: they count towards the used range too).
template <typename Emit>
std::uint64_t OdsBook::readCells(const CellSink& out, std::uint64_t rowNumber, Emit&& emit) {
    std::uint64_t column = 1;  // of the next cell
    std::uint64_t lastFormatted = 0;
    const std::uint32_t row = rowNumber <= kMaxRow ? static_cast<std::uint32_t>(rowNumber) : 0;
    for (const OdsCell& c : row_) {
        const std::uint64_t count = c.a.repeated;
        std::string_view source;
        std::optional<Cell> cell = readCell(out, c, row, column, source);
        if (cell) {
            checkPlace(out, rowNumber, column + count - 1);
            for (std::uint64_t k = 1; k < count; ++k) {
                Cell copy = *cell;
                copy.column = static_cast<std::uint32_t>(column + k - 1);
                emit(std::move(copy), source);
            }
            cell->column = static_cast<std::uint32_t>(column + count - 1);
            emit(std::move(*cell), source);
        } else if (c.a.styleName.data() && column + count - 1 <= kMaxColumn) {
            lastFormatted = column + count - 1;  // a formatted empty cell counts, as in the other formats
        }
        column += count;
        if (column > std::uint64_t{1} << 40) break;  // past any sheet: nothing more can count
    }
    return lastFormatted;
}

// Reads the row at `rowNumber`, repeated `times`. A row that does not repeat, as most are,
// sends each cell on as soon as it is read; one that repeats keeps its cells to send them for
// each of its rows.
void OdsBook::readRow(CellSink& out, std::uint64_t rowNumber, std::uint64_t times) {
    if (times == 1) {
        const std::uint64_t lastFormatted =
            readCells(out, rowNumber, [&](Cell&& cell, std::string_view source) { out.add(std::move(cell), source); });
        if (lastFormatted == 0) return;
        if (rowNumber > kMaxRow) out.fail({}, "il foglio ha più di " + std::to_string(kMaxRow) + " righe");
        out.touch(static_cast<std::uint32_t>(rowNumber), static_cast<std::uint32_t>(lastFormatted));
        return;
    }
    cells_.clear();
    sources_.clear();
    const std::uint64_t lastFormatted = readCells(out, rowNumber, [&](Cell&& cell, std::string_view source) {
        if (cells_.size() >= out.limits().cells)
            out.fail({}, "il foglio supera il limite di " + std::to_string(out.limits().cells) + " celle");
        cells_.push_back(std::move(cell));
        sources_.push_back(source);
    });
    if (cells_.empty() && lastFormatted == 0) return;  // empty rows count for nothing
    if (rowNumber + times - 1 > kMaxRow) out.fail({}, "il foglio ha più di " + std::to_string(kMaxRow) + " righe");
    if (cells_.empty()) {  // formatted empty cells alone: the last of the rows is as far as they reach
        out.touch(static_cast<std::uint32_t>(rowNumber + times - 1), static_cast<std::uint32_t>(lastFormatted));
        return;
    }
    for (std::uint64_t k = 0; k < times; ++k) {
        const std::uint32_t r = static_cast<std::uint32_t>(rowNumber + k);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            Cell cell = k + 1 < times ? cells_[i] : std::move(cells_[i]);
            cell.row = r;
            out.add(std::move(cell), sources_[i]);
        }
        if (lastFormatted > 0) out.touch(r, static_cast<std::uint32_t>(lastFormatted));
    }
}

// The value of a cell by its value type; none for an empty cell. `source` is the text of a
// number, or of a Text cell left without its own (see CellSink::add()), which lives as long
// as the row.
std::optional<Cell> OdsBook::readCell(const CellSink& out, const OdsCell& c, std::uint32_t row, std::uint64_t column,
                                      std::string_view& source) {
    const CellAttributes& a = c.a;
    const std::string_view type = a.type;
    Cell cell;
    cell.row = row;
    cell.column = column <= kMaxColumn ? static_cast<std::uint32_t>(column) : kMaxColumn;
    auto bad = [&](std::string_view attribute, const std::string& what) {
        out.fail(cell.reference(), "il valore " + quoted(attribute) + " " + what);
    };
    const std::string_view ownText = std::string_view(rowText_).substr(c.textFrom, c.textTo - c.textFrom);
    auto text = [&] { return c.node ? cellText(pugi::xml_node(c.node)) : std::string(ownText); };
    // A formula's error: its text is the error ("#DIV/0!").
    if (a.error) {
        cell.type = CellType::Error;
        cell.text = std::string(trimmedWhite(text()));
        if (cell.text.empty()) cell.text = "#N/A";
        return cell;
    }
    if (type == "float" || type == "percentage" || type == "currency") {
        source = a.value;
        std::optional<double> n = parseNumber(source);
        if (!n) bad(a.value, "non è un numero valido");
        setNumber(cell, *n, false, false);
    } else if (type == "date") {
        std::optional<double> serial = isoSerial(a.dateValue);
        if (!serial) bad(a.dateValue, "non è una data valida");
        setNumber(cell, *serial, true, false);
    } else if (type == "time") {
        bool calendarParts = false;
        std::optional<double> days = isoDuration(a.timeValue, calendarParts);
        if (!days) bad(a.timeValue, "non è un'ora valida");
        if (calendarParts) bad(a.timeValue, "ha anni o mesi, che non hanno una lunghezza in giorni");
        setNumber(cell, *days, true, false);
    } else if (type == "boolean") {
        std::string_view b = trimmedWhite(a.booleanValue);
        if (b != "true" && b != "false" && b != "1" && b != "0") bad(a.booleanValue, "non è un valore logico valido");
        cell.type = CellType::Boolean;
        cell.number = b == "true" || b == "1" ? 1 : 0;
    } else if (type == "string") {
        cell.type = CellType::Text;
        if (a.stringValue.data())
            source = a.stringValue;
        else if (!c.node)
            source = ownText;
        else
            cell.text = cellText(pugi::xml_node(c.node));
    } else if (type.empty() || type == "void") {
        return std::nullopt;
    } else {
        out.fail(cell.reference(), "tipo di valore sconosciuto " + quoted(type));
    }
    return cell;
}

}  // namespace

std::unique_ptr<Book> openOds(std::unique_ptr<Package> package) { return std::make_unique<OdsBook>(std::move(package)); }

}  // namespace quadrigo::sheets
