/*
 * Builds BIFF8 byte strings for .xls test workbooks. The le16, le32 and le64 helpers encode
 * little-endian integers and a double's raw bits, and each record builder wraps a type code around
 * a body made from them. workbookStream then lays the records out as a globals part followed by
 * one substream per sheet, and each BOUNDSHEET entry holds the byte offset of its sheet's
 * substream. writeXls stores that stream in a compound file under the name "Workbook".
 */
#include "tests/sheets/xls_test_support.hpp"

#include <cstring>

#include "sheets/xlsx_writer.hpp"

namespace quadrigo::sheets::test::xls {

// Only the low 16 bits of v are kept: 0x1234 gives the bytes 0x34, 0x12.
std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
std::string le64(double v) {
    std::uint64_t bits;
    // The double's bit pattern is copied as an integer, then written low word first, so 1.0
    // (0x3FF0000000000000) ends in the bytes F0 3F.
    std::memcpy(&bits, &v, sizeof bits);
    return le32(static_cast<std::uint32_t>(bits)) + le32(static_cast<std::uint32_t>(bits >> 32));
}

namespace {

std::string cellHead(unsigned row, unsigned column, unsigned xf) { return le16(row) + le16(column) + le16(xf); }

// The characters of a string: one byte each, or two when `wide`.
std::string characters(const std::u16string& text, bool wide) {
    std::string out;
    // In narrow mode only the low byte of each character is written.
    for (char16_t c : text) out += wide ? le16(c) : std::string(1, static_cast<char>(c));
    return out;
}

std::u16string widen(const std::string& latin1) {
    std::u16string out;
    // Going through unsigned char maps bytes above 0x7F to code points 128 to 255 rather than to
    // negative values.
    for (char c : latin1) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

}  // namespace

// The body is the BIFF version 0x0600, the substream kind, then 12 zero bytes.
Record bof(std::uint16_t kind) { return {0x0809, le16(0x0600) + le16(kind) + std::string(12, '\0')}; }
Record eof() { return {0x000A, ""}; }
Record dateMode1904() { return {0x0022, le16(1)}; }
Record filePass() { return {0x002F, le16(0) + le16(0) + le16(0)}; }
Record format(std::uint16_t id, const std::string& code) {
    // The zero byte after the length flags one-byte characters, and code.size() counts bytes.
    return {0x041E, le16(id) + le16(static_cast<unsigned>(code.size())) + '\0' + code};
}
Record xf(std::uint16_t formatId) { return {0x00E0, le16(0) + le16(formatId) + std::string(16, '\0')}; }

Record sst(const std::vector<std::string>& strings, bool wide) {
    // The total and unique counts are both the number of strings, because duplicates are never
    // merged.
    std::string body = le32(static_cast<std::uint32_t>(strings.size())) + le32(static_cast<std::uint32_t>(strings.size()));
    for (const std::string& s : strings)
        body += le16(static_cast<unsigned>(s.size())) + (wide ? '\x01' : '\0') + characters(widen(s), wide);
    return {0x00FC, body};
}
Record continued(std::string body) { return {0x003C, std::move(body)}; }

Record number(unsigned row, unsigned column, unsigned xf, double value) {
    return {0x0203, cellHead(row, column, xf) + le64(value)};
}
Record rk(unsigned row, unsigned column, unsigned xf, std::uint32_t rk) {
    return {0x027E, cellHead(row, column, xf) + le32(rk)};
}
Record mulRk(unsigned row, unsigned firstColumn, const std::vector<std::pair<unsigned, std::uint32_t>>& xfAndRk) {
    std::string body = le16(row) + le16(firstColumn);
    for (const auto& [xf, value] : xfAndRk) body += le16(xf) + le32(value);
    // The last column is firstColumn plus the count minus 1: first column 2 with three entries
    // gives 4.
    return {0x00BD, body + le16(firstColumn + static_cast<unsigned>(xfAndRk.size()) - 1)};
}
Record labelSst(unsigned row, unsigned column, unsigned xf, std::uint32_t index) {
    return {0x00FD, cellHead(row, column, xf) + le32(index)};
}
Record label(unsigned row, unsigned column, unsigned xf, const std::u16string& text, bool wide) {
    return {0x0204, cellHead(row, column, xf) + le16(static_cast<unsigned>(text.size())) + (wide ? '\x01' : '\0') +
                        characters(text, wide)};
}
Record richText(unsigned row, unsigned column, unsigned xf, const std::u16string& text, bool wide, unsigned runs) {
    Record r = label(row, column, xf, text, wide);
    // The label body is reused unchanged under the rich-text type, and run i is the pair
    // (character i, font i+1).
    r.type = 0x00D6;
    r.body += le16(runs);
    for (unsigned i = 0; i < runs; ++i) r.body += le16(i) + le16(i + 1);
    return r;
}
Record boolErr(unsigned row, unsigned column, unsigned xf, std::uint8_t value, bool error) {
    // A value byte, then a flag byte that is 1 for an error.
    return {0x0205, cellHead(row, column, xf) + static_cast<char>(value) + static_cast<char>(error ? 1 : 0)};
}
// The formula itself (tokens) does not matter to the reader: one token, the number 1.
const std::string kFormulaTail = le16(0) + le32(0) + le16(3) + "\x1E\x01\x00";
Record formulaNumber(unsigned row, unsigned column, unsigned xf, double value) {
    return {0x0006, cellHead(row, column, xf) + le64(value) + kFormulaTail};
}
Record formulaOther(unsigned row, unsigned column, unsigned xf, std::uint8_t kind, std::uint8_t value) {
    // In the eight-byte result, the kind sits at offset 0 and the value at offset 2, and the
    // closing 0xFFFF marks the result as not a number.
    std::string result = {static_cast<char>(kind), '\0', static_cast<char>(value), '\0', '\0', '\0', '\xFF', '\xFF'};
    return {0x0006, cellHead(row, column, xf) + result + kFormulaTail};
}
Record string(const std::u16string& text) {
    return {0x0207, le16(static_cast<unsigned>(text.size())) + '\x01' + characters(text, true)};
}
Record blank(unsigned row, unsigned column, unsigned xf) { return {0x0201, cellHead(row, column, xf)}; }
Record mulBlank(unsigned row, unsigned firstColumn, unsigned lastColumn) {
    std::string body = le16(row) + le16(firstColumn);
    // Every blank column gets XF 15.
    for (unsigned c = firstColumn; c <= lastColumn; ++c) body += le16(15);
    return {0x00BE, body + le16(lastColumn)};
}

namespace {

// The four-byte header is the type and the body length.
std::string bytesOf(const Record& r) { return le16(r.type) + le16(static_cast<unsigned>(r.body.size())) + r.body; }

}  // namespace

std::string workbookStream(const std::vector<Record>& globals, const std::vector<Sheet>& sheets) {
    std::vector<Record> head = {bof(0x0005)};
    bool ownXfs = false;
    // A single XF record among the globals suppresses the whole default XF table.
    for (const Record& r : globals) ownXfs = ownXfs || r.type == 0x00E0;
    if (!ownXfs) {
        for (int i = 0; i < 16; ++i) head.push_back(xf(0));
        head.push_back(xf(14));
        head.push_back(xf(22));
    }
    head.insert(head.end(), globals.begin(), globals.end());
    // The sheets' entries hold the offsets of their substreams: their sizes come first.
    std::size_t globalsSize = 0;
    for (const Record& r : head) globalsSize += bytesOf(r).size();
    // Each BOUNDSHEET is a 4-byte header, then an offset, visibility, kind, name length and a flag
    // byte (8 bytes), then the name: a sheet named "S1" takes 14 bytes.
    for (const Sheet& s : sheets) globalsSize += 4 + 8 + s.name.size();
    // The EOF record has a header and no body.
    globalsSize += 4;  // EOF
    std::string stream;
    for (const Record& r : head) stream += bytesOf(r);
    // The first substream starts just past the globals' EOF, so every size above must match the
    // bytes written below.
    std::size_t offset = globalsSize;
    std::vector<std::string> substreams;
    for (const Sheet& s : sheets) {
        // Kind 2 selects the chart BOF, and any other kind selects the worksheet BOF.
        std::string sub = bytesOf(bof(s.kind == 2 ? 0x0020 : 0x0010));
        for (const Record& r : s.records) sub += bytesOf(r);
        sub += bytesOf(eof());
        stream += bytesOf({0x0085, le32(static_cast<std::uint32_t>(offset)) + static_cast<char>(s.visibility) +
                                       static_cast<char>(s.kind) + static_cast<char>(s.name.size()) + '\0' + s.name});
        // The offset advances by this substream's size, so the next entry points just past it.
        offset += sub.size();
        substreams.push_back(std::move(sub));
    }
    stream += bytesOf(eof());
    for (const std::string& sub : substreams) stream += sub;
    return stream;
}

void writeXls(const std::string& path, const std::vector<Record>& globals, const std::vector<Sheet>& sheets) {
    sheets::writeCompoundFile(path, {{u"Workbook", workbookStream(globals, sheets)}});
}

}  // namespace quadrigo::sheets::test::xls
