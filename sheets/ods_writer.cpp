// Writes the rows of XlsxSheet as an OpenDocument spreadsheet, as spreadsheet programs do:
// the kind of each value in office:value-type, text in paragraphs, dates in ISO 8601.
#include <charconv>

#include "core/errors.hpp"
#include "sheets/cell_text.hpp"
#include "sheets/xlsx_writer.hpp"

namespace quadrigo::sheets {
namespace {

// Escapes each character for XML text or attribute values; a tab becomes a text:tab element
// instead of a character.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;  // a CR written as it is would be read as a line end
        case '\t': out += "<text:tab/>"; break;
        default: out += c;
        }
    }
}

// "2024-03-15T10:30:00" of a date serial of the 1900 calendar.
std::string isoDate(double serial) {
    const std::string text = dateText(serial);  // "15/03/2024" or "15/03/2024 10:30:00"
    // Year is the text from position 6 up to the space, or to the end for a date alone. For
    // "15/03/2024 10:30:00" the space is at 10, giving "2024"; the month "03" and day "15" then
    // make "2024-03-15".
    std::string iso = text.substr(6, text.find(' ') == std::string::npos ? std::string::npos : text.find(' ') - 6) +
                      "-" + text.substr(3, 2) + "-" + text.substr(0, 2);
    // Only a text longer than the ten date characters has a time, taken from position 11 after the
    // space, as "10:30:00".
    if (text.size() > 10) iso += "T" + text.substr(11);
    return iso;
}

// std::to_chars with no format gives the shortest text that parses back to the same double.
void appendNumberValue(std::string& out, double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);  // reads back exactly
    out.append(buffer, end);
}

// Writes one table:table-cell element per cell, choosing the value-type attribute by the cell's
// kind.
void appendCell(std::string& xml, const XlsxCell& cell) {
    switch (cell.kind) {
    case XlsxCell::Kind::Empty: xml += "<table:table-cell/>"; return;
    case XlsxCell::Kind::Number:
        xml += "<table:table-cell office:value-type=\"float\" office:value=\"";
        appendNumberValue(xml, cell.number);
        xml += "\"/>";
        return;
    case XlsxCell::Kind::Boolean:
        // Any nonzero number counts as true, so 2 or -1 are written as true.
        xml += cell.number != 0 ? "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
                                : "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/>";
        return;
    case XlsxCell::Kind::Date:
        xml += "<table:table-cell office:value-type=\"date\" office:date-value=\"" + isoDate(cell.number) + "\"/>";
        return;
    // Text is split at each LF: "a\nb" becomes <text:p>a</text:p><text:p>b</text:p>, and empty
    // text still gives one empty paragraph.
    case XlsxCell::Kind::Text: {
        xml += "<table:table-cell office:value-type=\"string\"><text:p>";
        // Each line a paragraph.
        for (std::size_t from = 0;;) {
            std::size_t lf = cell.text.find('\n', from);
            // When no LF is left the length is npos, so the rest of the text is taken.
            appendEscaped(xml, std::string_view(cell.text).substr(from, lf == std::string::npos ? lf : lf - from));
            if (lf == std::string::npos) break;
            xml += "</text:p><text:p>";
            from = lf + 1;
        }
        xml += "</text:p></table:table-cell>";
        return;
    }
    }
}

}  // namespace

// Builds all of content.xml in one string, then writes it into a zip with the mimetype and
// manifest parts. Hidden sheets point to the "hidden" table style declared in the header.
void writeOds(const std::string& path, const std::vector<XlsxSheet>& sheets) {
    std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\">"
        "<office:automatic-styles><style:style style:name=\"hidden\" style:family=\"table\">"
        "<style:table-properties table:display=\"false\"/></style:style></office:automatic-styles>"
        "<office:body><office:spreadsheet>";
    for (const XlsxSheet& sheet : sheets) {
        content += "<table:table table:name=\"";
        appendEscaped(content, sheet.name);
        content += sheet.hidden ? "\" table:style-name=\"hidden\">" : "\">";
        content += "<table:table-column/>";
        for (const XlsxRow& row : sheet.rows) {
            content += "<table:table-row>";
            std::size_t cells = row.size();
            while (cells > 0 && row[cells - 1].kind == XlsxCell::Kind::Empty) --cells;
            // Trailing empty cells are dropped, so a row ends at its last cell with a value.
            for (std::size_t c = 0; c < cells; ++c) appendCell(content, row[c]);
            // A row with no values still gets one empty cell, so no table-row element is left
            // without cells.
            if (cells == 0) content += "<table:table-cell/>";
            content += "</table:table-row>";
        }
        content += "</table:table>";
    }
    content += "</office:spreadsheet></office:body></office:document-content>";
    // The mimetype part comes first and names the OpenDocument spreadsheet kind; the manifest
    // lists the package root and content.xml.
    writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                    {"content.xml", std::move(content)},
                    {"META-INF/manifest.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                     "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
                     "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
                     "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                     "</manifest:manifest>"}});
}

}  // namespace quadrigo::sheets
