// The .ods reader (OpenDocument spreadsheets): content.xml streamed row by row, each row read
// by pugixml. The tables are the worksheets, in document order; the cell's value type says
// what its value is, so no style is read.
#include <optional>
#include <vector>

#include "sheets/book.hpp"
#include "sheets/cell_text.hpp"
#include "sheets/package.hpp"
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

// The value type of a cell ("float", "string"...), and whether it is an error: the office
// value type says what the value is, a calculation extension may add that it is an error
// (whose text is then the error shown).
std::string_view valueType(const pugi::xml_node& cell, bool& error) {
    std::string_view type;
    error = false;
    for (pugi::xml_attribute a : cell.attributes()) {
        std::string_view name = a.name();
        if (localName(name) != "value-type") continue;
        std::string_view value = a.value();
        if (value == "error") error = true;
        else if (!name.starts_with("calcext:") && type.empty()) type = value;
    }
    return type;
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

    Sheet sheet(std::size_t number) override;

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

    void readRow(SheetBuilder& out, const pugi::xml_node& row, std::uint64_t rowNumber, std::uint64_t times);
    std::optional<Cell> readCell(const SheetBuilder& out, const pugi::xml_node& c, std::uint32_t row,
                                 std::uint64_t column);

    std::unique_ptr<Package> package_;
    bool listed_ = false;
    std::vector<std::string> names_;
};

Sheet OdsBook::sheet(std::size_t number) {
    const Limits& limits = package_->limits();
    PartReader in = package_->open(kContent);
    ElementStream items(in, rowsAndTables(), limits.elementBytes, path(), {});
    std::size_t tables = 0;
    std::optional<SheetBuilder> out;
    std::uint64_t rowNumber = 0;  // of the last row read
    pugi::xml_document doc;
    for (std::span<char> xml; items.next(xml);) {
        if (items.atMarker()) {
            if (out) break;  // the next table: the sheet is whole
            if (++tables == number) {
                out.emplace(path(), tableName(xml), limits);
                items.nameSheet(out->sheetName());
            }
            continue;
        }
        if (!out) continue;
        pugi::xml_parse_result parsed = doc.load_buffer_inplace(xml.data(), xml.size(), kParseOptions, pugi::encoding_utf8);
        if (!parsed) out->fail({}, notValidXml(kContent, parsed, items.offset()));
        pugi::xml_node row = doc.document_element();
        std::uint64_t times = repeats(row, "number-rows-repeated");
        readRow(*out, row, rowNumber + 1, times);
        rowNumber += times;
    }
    if (!out) noSuchSheet(path(), number, tables);
    return out->finish();
}

// Reads the row at `rowNumber`, repeated `times`: its cells with a value, and its formatted
// empty cells, which count towards the used range.
void OdsBook::readRow(SheetBuilder& out, const pugi::xml_node& row, std::uint64_t rowNumber, std::uint64_t times) {
    std::vector<Cell> cells;
    std::uint64_t column = 1;  // of the next cell
    std::uint64_t lastFormatted = 0;
    for (pugi::xml_node c : row.children()) {
        if (!named(c, "table-cell") && !named(c, "covered-table-cell")) continue;
        std::uint64_t count = repeats(c, "number-columns-repeated");
        std::optional<Cell> cell = readCell(out, c, rowNumber <= kMaxRow ? static_cast<std::uint32_t>(rowNumber) : 0,
                                            column);
        if (cell) {
            if (rowNumber > kMaxRow) out.fail({}, "il foglio ha più di " + std::to_string(kMaxRow) + " righe");
            if (column + count - 1 > kMaxColumn)
                out.fail({}, "la riga " + std::to_string(rowNumber) + " ha più di " + std::to_string(kMaxColumn) +
                                 " colonne");
            for (std::uint64_t k = 0; k < count; ++k) {
                if (cells.size() >= out.limits().cells)
                    out.fail({}, "il foglio supera il limite di " + std::to_string(out.limits().cells) + " celle");
                cells.push_back(*cell);
                cells.back().column = static_cast<std::uint32_t>(column + k);
            }
        } else if (attributeNamed(c, "style-name") && column + count - 1 <= kMaxColumn) {
            // A formatted empty cell counts, as in the other formats; a format running to the
            // sheet's last column formats the row, not cells.
            lastFormatted = column + count - 1;
        }
        column += count;
        if (column > std::uint64_t{1} << 40) break;  // past any sheet: nothing more can count
    }
    if (cells.empty() && lastFormatted == 0) return;  // empty rows count for nothing
    if (rowNumber + times - 1 > kMaxRow) out.fail({}, "il foglio ha più di " + std::to_string(kMaxRow) + " righe");
    if (cells.empty()) {  // formatted empty cells alone: the last of the rows is as far as they reach
        out.touch(static_cast<std::uint32_t>(rowNumber + times - 1), static_cast<std::uint32_t>(lastFormatted));
        return;
    }
    for (std::uint64_t k = 0; k < times; ++k) {
        const std::uint32_t r = static_cast<std::uint32_t>(rowNumber + k);
        for (const Cell& cell : cells) {
            Cell copy = cell;
            copy.row = r;
            out.add(std::move(copy));
        }
        if (lastFormatted > 0) out.touch(r, static_cast<std::uint32_t>(lastFormatted));
    }
}

// The value of a cell by its value type; none for an empty cell.
std::optional<Cell> OdsBook::readCell(const SheetBuilder& out, const pugi::xml_node& c, std::uint32_t row,
                                      std::uint64_t column) {
    bool error = false;
    std::string_view type = valueType(c, error);
    Cell cell;
    cell.row = row;
    cell.column = column <= kMaxColumn ? static_cast<std::uint32_t>(column) : kMaxColumn;
    auto bad = [&](std::string_view attribute, const std::string& what) {
        out.fail(cell.reference(), "il valore " + quoted(attributeNamed(c, attribute).value()) + " " + what);
    };
    // A formula's error: its text is the error ("#DIV/0!").
    if (error) {
        cell.type = CellType::Error;
        cell.text = std::string(trimmed(cellText(c)));
        if (cell.text.empty()) cell.text = "#N/A";
        return cell;
    }
    if (type == "float" || type == "percentage" || type == "currency") {
        std::optional<double> n = parseNumber(attributeNamed(c, "value").value());
        if (!n) bad("value", "non è un numero valido");
        setNumber(cell, *n, false, false);
    } else if (type == "date") {
        std::optional<double> serial = isoSerial(attributeNamed(c, "date-value").value());
        if (!serial) bad("date-value", "non è una data valida");
        setNumber(cell, *serial, true, false);
    } else if (type == "time") {
        bool calendarParts = false;
        std::optional<double> days = isoDuration(attributeNamed(c, "time-value").value(), calendarParts);
        if (!days) bad("time-value", "non è un'ora valida");
        if (calendarParts) bad("time-value", "ha anni o mesi, che non hanno una lunghezza in giorni");
        setNumber(cell, *days, true, false);
    } else if (type == "boolean") {
        std::string_view b = trimmed(attributeNamed(c, "boolean-value").value());
        if (b != "true" && b != "false" && b != "1" && b != "0") bad("boolean-value", "non è un valore logico valido");
        cell.type = CellType::Boolean;
        cell.number = b == "true" || b == "1" ? 1 : 0;
    } else if (type == "string") {
        pugi::xml_attribute value = attributeNamed(c, "string-value");
        cell.type = CellType::Text;
        cell.text = value ? std::string(value.value()) : cellText(c);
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
