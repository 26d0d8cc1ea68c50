/*
 * Turns a list of sheets into an .xlsx package. writeXlsx renders each sheet to worksheet XML
 * through sheetXml, which gathers text cells into one shared string table that the cells refer to
 * by index. It then builds the content types, workbook, relationships, styles and shared strings
 * parts and hands them all to writeZip, which stores them with libzip. writeStreamedZip instead
 * builds a whole zip archive in memory, deflating each part with zlib and following it with a data
 * descriptor, then writes the file in one go.
 */
#include "sheets/xlsx_writer.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <unordered_map>

#include "core/errors.hpp"
#include "sheets/cell_text.hpp"
#include "sheets/workbook.hpp"

namespace quadrigo::sheets {
namespace {

// Both values index the cellXfs list in the styles part that writeXlsx writes, so they must match
// the order of its xf entries: 0 general, 1 date only, 2 date and time.
constexpr int kDateStyle = 1;      // numFmtId 14
constexpr int kDateTimeStyle = 2;  // dd/mm/yyyy hh:mm:ss

// Escapes text for both attribute values and element content, so the same routine serves sheet
// names and shared strings.
void appendEscaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Byte 0x01 becomes "_x0001_". An underscore followed by 'x', with another underscore
            // five places later, becomes "_x005F_", so a reader keeps the literal text rather than
            // unescaping it; the four characters between are not checked.
            if ((c < 0x20 && c != '\t' && c != '\n') ||
                (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_')) {
                // Characters XML cannot hold, and a literal "_xHHHH_", as escapes.
                static constexpr char hex[] = "0123456789ABCDEF";
                out += "_x00";
                out += hex[c >> 4];
                out += hex[c & 15];
                out += '_';
            } else {
                // Tab, newline and every byte from 0x20 up, including UTF-8 sequences, pass
                // through unchanged.
                out += static_cast<char>(c);
            }
        }
    }
}

void appendDouble(std::string& out, double v) {
    // 32 bytes is enough, since the shortest form of any double is at most 24 characters.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);  // shortest text that reads back exactly
    out.append(buffer, end);
}

void check(bool ok, const std::string& path, const std::string& what) {
    // The message names the target path and the failed step, which every writer in this file
    // passes in.
    if (!ok) quadrigo::fail("Impossibile scrivere la cartella di lavoro " + path + ": " + what);
}

// Shares stringIndex and strings with writeXlsx across all sheets, so a text seen on any earlier
// sheet reuses its index, and indices follow the order in which each text first appears.
std::string sheetXml(const XlsxSheet& sheet, std::unordered_map<std::string, std::size_t>& stringIndex,
                     std::vector<const std::string*>& strings) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    // The range the cells take, as spreadsheet programs write it.
    std::size_t columns = 1;
    // For 3 rows whose widest row has 5 cells, the range ends at column 5 and row 3; an empty
    // sheet still gives column 1 and row 1.
    for (const XlsxRow& row : sheet.rows) columns = std::max(columns, row.size());
    xml += "<dimension ref=\"A1:" + columnName(static_cast<std::uint32_t>(columns)) +
           std::to_string(std::max<std::size_t>(sheet.rows.size(), 1)) + "\"/><sheetData>";
    // Row numbers come from position, starting at 1, and each row is written even when all its
    // cells are empty.
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const XlsxRow& row = sheet.rows[r];
        std::string rowNumber = std::to_string(r + 1);
        xml += "<row r=\"" + rowNumber + "\">";
        for (std::size_t c = 0; c < row.size(); ++c) {
            const XlsxCell& cell = row[c];
            // Skipping an empty cell still advances c, so the next cell keeps its own column.
            if (cell.kind == XlsxCell::Kind::Empty) continue;
            xml += "<c r=\"" + columnName(static_cast<std::uint32_t>(c + 1)) + rowNumber + "\"";
            switch (cell.kind) {
            case XlsxCell::Kind::Text: {
                // Pointers to unordered_map keys stay valid when the map rehashes, so strings can
                // hold them until the shared table is written.
                auto [it, added] = stringIndex.try_emplace(cell.text, strings.size());
                if (added) strings.push_back(&it->first);
                xml += " t=\"s\"><v>" + std::to_string(it->second) + "</v></c>";
                break;
            }
            case XlsxCell::Kind::Boolean:
                // Any nonzero number is written as true.
                xml += cell.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
                break;
            case XlsxCell::Kind::Date:
                xml += " s=\"";
                // A whole serial such as 45000 gets the date-only style; 45000.5 has a fraction
                // and gets the date-and-time style.
                xml += std::to_string(cell.number == static_cast<double>(static_cast<long long>(cell.number))
                                          ? kDateStyle
                                          : kDateTimeStyle);
                xml += "\"><v>";
                appendDouble(xml, cell.number);
                xml += "</v></c>";
                break;
            default:
                // Every other kind is written with no type attribute, which spreadsheet readers
                // take as a number.
                xml += "><v>";
                appendDouble(xml, cell.number);
                xml += "</v></c>";
            }
        }
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

}  // namespace

XlsxCell XlsxCell::boolean(bool b) {
    XlsxCell c;
    c.kind = Kind::Boolean;
    // Keeps the flag in number, which sheetXml reads back with a nonzero test.
    c.number = b ? 1 : 0;
    return c;
}

XlsxCell XlsxCell::date(int year, int month, int day, int hour, int minute, int second) {
    // Time is passed on as seconds of the day: 12:30:15 gives 43200 + 1800 + 15 = 45015.
    return serial(dateSerial(year, month, day, hour * 3600.0 + minute * 60.0 + second));
}

XlsxCell XlsxCell::serial(double dateSerial) {
    XlsxCell c;
    c.kind = Kind::Date;
    c.number = dateSerial;
    return c;
}

void writeXlsx(const std::string& path, const std::vector<XlsxSheet>& sheets) {
    std::vector<ZipPart> parts;
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    const std::string relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdStyles\" Type=\"" + relType + "styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rIdStrings\" Type=\"" + relType + "sharedStrings\" Target=\"sharedStrings.xml\"/>";

    // Filled while the sheets are rendered; the shared strings part can only be built after the
    // loop ends.
    std::unordered_map<std::string, std::size_t> stringIndex;
    std::vector<const std::string*> strings;
    std::vector<ZipPart> sheetParts;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The same n ties together the sheetId, the relationship id "rId" n and the part sheet n
        // .xml, so all three must stay in step.
        std::string n = std::to_string(i + 1);
        std::string name;
        appendEscaped(name, sheets[i].name);
        workbook += "<sheet name=\"" + name + "\" sheetId=\"" + n + "\"" +
                    (sheets[i].hidden ? " state=\"hidden\"" : "") + " r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + relType + "worksheet\" Target=\"worksheets/sheet" + n +
                ".xml\"/>";
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        sheetParts.push_back({"xl/worksheets/sheet" + n + ".xml", sheetXml(sheets[i], stringIndex, strings)});
    }
    workbook += "</sheets></workbook>";
    rels += "</Relationships>";
    types += "</Types>";

    std::string shared =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" uniqueCount=\"" +
        std::to_string(strings.size()) + "\">";
    for (const std::string* s : strings) {
        shared += "<si><t xml:space=\"preserve\">";
        appendEscaped(shared, *s);
        shared += "</t></si>";
    }
    shared += "</sst>";

    // The xf entries must stay in this order, because sheetXml refers to them by index through
    // kDateStyle and kDateTimeStyle.
    const std::string styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm:ss\"/></numFmts>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";

    // The content types part goes first in the archive; the sheet parts come after all the
    // workbook-level parts.
    parts.push_back({"[Content_Types].xml", std::move(types)});
    parts.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" + relType + "officeDocument\" Target=\"xl/workbook.xml\"/>"
                     "</Relationships>"});
    parts.push_back({"xl/workbook.xml", std::move(workbook)});
    parts.push_back({"xl/_rels/workbook.xml.rels", std::move(rels)});
    parts.push_back({"xl/styles.xml", styles});
    parts.push_back({"xl/sharedStrings.xml", std::move(shared)});
    for (ZipPart& p : sheetParts) parts.push_back(std::move(p));
    writeZip(path, parts);
}

void writeZip(const std::string& path, const std::vector<ZipPart>& parts) {
    int error = 0;
    // ZIP_TRUNCATE replaces any existing file at path instead of adding to it.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    check(archive != nullptr, path, "impossibile creare l'archivio (errore zip " + std::to_string(error) + ")");
    for (const ZipPart& part : parts) {
        // With freep 0, libzip neither copies nor frees the bytes. It reads them at zip_close, so
        // parts must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, part.bytes.data(), part.bytes.size(), 0);
        if (!source || zip_file_add(archive, part.name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // A source that zip_file_add refused still belongs to the caller. zip_discard then
            // drops the archive so nothing is written, before check reports the failed part.
            if (source) zip_source_free(source);
            zip_discard(archive);
            check(false, path, "impossibile aggiungere " + part.name);
        }
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it is discarded before the error is
        // reported.
        zip_discard(archive);
        check(false, path, "impossibile completare l'archivio");
    }
}

namespace {

// Writes the value little endian, as zip headers need: put32 of 0x04034B50 gives the bytes 50 4B
// 03 04.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Raw deflate, as zip stores it.
std::string deflated(const std::string& bytes, const std::string& path) {
    z_stream z{};
    // Level 6, memLevel 8, and a negative window size of 15 for raw deflate with no zlib header or
    // checksum.
    check(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK, path, "zlib");
    // deflateBound sizes the buffer so that a single Z_FINISH call can finish the whole stream.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // The stream is freed before the result is checked, so a failure does not keep zlib's memory.
    deflateEnd(&z);
    check(result == Z_STREAM_END, path, "zlib");
    return out;
}

}  // namespace

void writeStreamedZip(const std::string& path, const std::vector<ZipPart>& parts, StreamedHeader header) {
    // Flag 0x0008 says sizes follow the data in a descriptor, and 0x0800 says names are UTF-8.
    // Method 8 is deflate.
    constexpr std::uint32_t kDataDescriptor = 0x0008, kUtf8 = 0x0800, kDeflate = 8, kTime = 0x6000, kDate = 0x5821;
    std::string zip, directory;
    for (const ZipPart& part : parts) {
        const std::string data = deflated(part.bytes, path);
        // The CRC is taken over the uncompressed bytes, as zip requires.
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(part.bytes.data()),
                                             static_cast<uInt>(part.bytes.size())));
        // The offset is taken before the local header, since the central directory points at the
        // header's start.
        const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
        const bool zip64 = header == StreamedHeader::Zip64Placeholder;
        put32(zip, 0x04034B50);
        // 45 is the version needed to read Zip64 fields; 20 covers plain deflate with a
        // descriptor.
        put16(zip, zip64 ? 45 : 20);
        put16(zip, kDataDescriptor | kUtf8);
        put16(zip, kDeflate);
        put16(zip, kTime);
        put16(zip, kDate);
        // Only the CrcKnown mode puts the CRC in the local header; other modes leave 0 and rely on
        // the descriptor.
        put32(zip, header == StreamedHeader::CrcKnown ? crc : 0);
        // In Zip64 mode, 0xFFFFFFFF in both size fields points readers to the extra field;
        // otherwise the sizes are left at 0.
        put32(zip, zip64 ? 0xFFFFFFFF : 0);
        put32(zip, zip64 ? 0xFFFFFFFF : 0);
        put16(zip, static_cast<std::uint32_t>(part.name.size()));
        // 20 bytes of extra field: a 2-byte tag, a 2-byte length and 16 bytes for two 8-byte
        // sizes.
        put16(zip, zip64 ? 20 : 0);
        zip += part.name;
        if (zip64) {
            put16(zip, 0x0001);  // Zip64 sizes, to be known after the data
            put16(zip, 16);
            zip.append(16, '\0');
        }
        zip += data;
        // The data descriptor carries the real CRC and sizes. In Zip64 mode each size is 8 bytes,
        // with the high half written as 0.
        put32(zip, 0x08074B50);
        put32(zip, crc);
        put32(zip, static_cast<std::uint32_t>(data.size()));
        if (zip64) put32(zip, 0);
        put32(zip, static_cast<std::uint32_t>(part.bytes.size()));
        if (zip64) put32(zip, 0);

        // Central directory entries always carry the real CRC, sizes and offset and no extra
        // field, whatever the header mode.
        put32(directory, 0x02014B50);
        put16(directory, 20);  // made by
        put16(directory, 20);  // needed
        put16(directory, kDataDescriptor | kUtf8);
        put16(directory, kDeflate);
        put16(directory, kTime);
        put16(directory, kDate);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(data.size()));
        put32(directory, static_cast<std::uint32_t>(part.bytes.size()));
        put16(directory, static_cast<std::uint32_t>(part.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += part.name;
    }
    // The directory is built beside the data and appended after the last part, so its offset is
    // the archive size at that moment.
    const std::uint32_t directoryAt = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    // The end-of-central-directory record has disk numbers 0, the entry count on this disk and in
    // total, the directory size and offset, and an empty comment.
    put32(zip, 0x06054B50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<std::uint32_t>(parts.size()));
    put16(zip, static_cast<std::uint32_t>(parts.size()));
    put32(zip, static_cast<std::uint32_t>(directory.size()));
    put32(zip, directoryAt);
    put16(zip, 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
    // Only the flush is checked, so a failed open or write shows up here as a failed stream.
    check(static_cast<bool>(out.flush()), path, "scrittura non riuscita");
}

}  // namespace quadrigo::sheets
