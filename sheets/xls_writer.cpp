// Writes the rows of XlsxSheet as an Excel 97-2003 workbook: a compound file holding the
// BIFF8 records of the workbook stream, as Excel writes them (shared strings split across
// CONTINUE records, numbers, dates with the built-in date formats, booleans).
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "core/errors.hpp"
#include "sheets/xlsx_writer.hpp"

namespace quadrigo::sheets {
namespace {

// Stores the low 16 bits of v little-endian, low byte first; anything above bit 15 is dropped, so
// callers pass values already known to fit.
void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Copies the IEEE 754 bits of the double and writes them as two little-endian 32-bit halves, low
// half first, giving the 8 bytes a number cell stores.
void putDouble(std::string& out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(out, static_cast<std::uint32_t>(bits));
    put32(out, static_cast<std::uint32_t>(bits >> 32));
}

// Each record is a 2-byte type, a 2-byte body length and the body, so a body must stay under 65536
// bytes; the string table splits itself at 8224 bytes to keep within that.
void record(std::string& out, unsigned type, const std::string& body) {
    put16(out, type);
    put16(out, static_cast<unsigned>(body.size()));
    out += body;
}

// The UTF-16 code units of UTF-8 text (a byte that does not decode stands for itself).
std::u16string utf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = c;
        // The lead byte gives the sequence length (below 0x80 one byte, 0xC0 two, 0xE0 three, 0xF0
        // four); a stray continuation byte counts as a single byte.
        std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (n > 1 && i + n <= text.size()) {
            // Keeps the lead byte's payload bits (mask 0x1F for two bytes, 0x0F for three, 0x07
            // for four); each following byte adds its low six bits, e.g. C3 A9 gives 0x03 << 6 |
            // 0x29 = 0xE9.
            cp = c & (0xFF >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        } else {
            n = 1;
        }
        i += n;
        // Code points past the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// True when every code unit is at most 0xFF, so the text can be stored one byte per character,
// with width flag 0.
bool fitsOneByte(const std::u16string& text) {
    for (char16_t c : text)
        if (c > 0xFF) return false;
    return true;
}

// Writes count characters from index from, two bytes each when wide and otherwise only the low
// byte, which callers choose only after fitsOneByte has passed.
void putCharacters(std::string& out, const std::u16string& text, std::size_t from, std::size_t count, bool wide) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (wide)
            put16(out, text[i]);
        else
            out += static_cast<char>(text[i]);
    }
}

// The shared string table: an SST record and as many CONTINUE records as it takes, each at
// most 8224 bytes; a string cut there goes on in the next record after a byte telling the
// width of its characters.
void appendStringTable(std::string& stream, const std::vector<const std::string*>& strings, std::size_t references) {
    // The largest body allowed for the SST record and for each CONTINUE record after it.
    constexpr std::size_t kMax = 8224;
    std::vector<std::string> bodies(1);
    // The first body starts with the total number of text cells, then the number of distinct
    // strings.
    put32(bodies[0], static_cast<std::uint32_t>(references));
    put32(bodies[0], static_cast<std::uint32_t>(strings.size()));
    for (const std::string* s : strings) {
        const std::u16string text = utf16(*s);
        const bool wide = !fitsOneByte(text);
        const std::size_t unit = wide ? 2 : 1;
        // A string's 2-byte length, its flag byte and its first character always stay in one
        // record; if they would not fit, the string starts a new CONTINUE body instead.
        if (bodies.back().size() + 3 + unit > kMax) bodies.emplace_back();  // the header and a character together
        put16(bodies.back(), static_cast<unsigned>(text.size()));
        bodies.back() += wide ? '\x01' : '\0';
        for (std::size_t done = 0; done < text.size();) {
            // Room counts whole characters, so a wide string with one byte left gets 0; the string
            // then goes on in a new body that opens with its width flag, not with a fresh string
            // header.
            std::size_t room = (kMax - bodies.back().size()) / unit;
            if (room == 0) {
                bodies.emplace_back(1, wide ? '\x01' : '\0');
                continue;
            }
            std::size_t n = std::min(room, text.size() - done);
            putCharacters(bodies.back(), text, done, n, wide);
            done += n;
        }
    }
    record(stream, 0x00FC, bodies[0]);
    for (std::size_t i = 1; i < bodies.size(); ++i) record(stream, 0x003C, bodies[i]);
}

}  // namespace

void writeXls(const std::string& path, const std::vector<XlsxSheet>& sheets) {
    // These index the XF records written into the globals: 15 is the last of the sixteen zeroed
    // ones, and 16 and 17 are the two added with formats 14 and 22.
    constexpr unsigned kGeneral = 15, kDate = 16, kDateTime = 17;  // XF indexes
    std::unordered_map<std::string, std::uint32_t> index;
    std::vector<const std::string*> strings;
    // Counts every text cell, duplicates included, while strings holds each distinct text once in
    // first-seen order.
    std::size_t references = 0;
    // The sheets' substreams first: the globals point at them.
    std::vector<std::string> substreams;
    for (const XlsxSheet& sheet : sheets) {
        std::size_t columns = 0;
        for (const XlsxRow& row : sheet.rows) columns = std::max(columns, row.size());
        // The widest row gives the column count; a sheet over 65536 rows or 256 columns is refused
        // before any of it is written.
        if (sheet.rows.size() > 65536 || columns > 256)
            quadrigo::fail("Impossibile scrivere la cartella di lavoro " + path + ": un foglio .xls ha al massimo "
                           "65536 righe e 256 colonne");
        std::string sub;
        std::string bof;
        put16(bof, 0x0600);
        put16(bof, 0x0010);
        bof.append(12, '\0');
        record(sub, 0x0809, bof);
        std::string dimension;
        put32(dimension, 0);
        // The row range ends at rows.size() and the column range at columns, both one past the
        // last index used.
        put32(dimension, static_cast<std::uint32_t>(sheet.rows.size()));
        put16(dimension, 0);
        put16(dimension, static_cast<unsigned>(columns));
        put16(dimension, 0);
        record(sub, 0x0200, dimension);
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const XlsxCell& cell = sheet.rows[r][c];
                if (cell.kind == XlsxCell::Kind::Empty) continue;
                std::string body;
                put16(body, static_cast<unsigned>(r));
                put16(body, static_cast<unsigned>(c));
                switch (cell.kind) {
                case XlsxCell::Kind::Text: {
                    // The same text reuses its first index. strings points at the map's own key,
                    // which stays valid because unordered_map nodes do not move on rehash.
                    auto [it, added] = index.try_emplace(cell.text, static_cast<std::uint32_t>(strings.size()));
                    if (added) strings.push_back(&it->first);
                    // Every text cell counts here, so three cells holding one text add 3
                    // references and 1 string.
                    ++references;
                    put16(body, kGeneral);
                    put32(body, it->second);
                    record(sub, 0x00FD, body);
                    break;
                }
                case XlsxCell::Kind::Boolean:
                    put16(body, kGeneral);
                    body += cell.number != 0 ? '\x01' : '\0';
                    body += '\0';
                    record(sub, 0x0205, body);
                    break;
                default: {
                    bool date = cell.kind == XlsxCell::Kind::Date;
                    // A date with no fraction takes kDate, so 45000.0 gets format 14 and 45000.5
                    // gets format 22 through kDateTime; other numbers stay General.
                    bool wholeDay = cell.number == static_cast<double>(static_cast<long long>(cell.number));
                    put16(body, date ? (wholeDay ? kDate : kDateTime) : kGeneral);
                    putDouble(body, cell.number);
                    record(sub, 0x0203, body);
                }
                }
            }
        }
        record(sub, 0x000A, "");
        substreams.push_back(std::move(sub));
    }

    std::string globals;
    std::string bof;
    put16(bof, 0x0600);
    put16(bof, 0x0005);
    bof.append(12, '\0');
    record(globals, 0x0809, bof);
    std::string codepage;
    put16(codepage, 1200);  // UTF-16
    record(globals, 0x0042, codepage);
    std::string xf(20, '\0');
    // Sixteen all-zero XF bodies fill indexes 0 to 15, so the two below land at 16 and 17.
    for (unsigned i = 0; i < 16; ++i) record(globals, 0x00E0, xf);  // the styles and General
    // In these XF bodies the number-format index sits at byte 2.
    for (unsigned format : {14u, 22u}) {
        std::string cellXf(20, '\0');
        cellXf[2] = static_cast<char>(format);
        record(globals, 0x00E0, cellXf);
    }
    std::string table;
    appendStringTable(table, strings, references);
    // The sheets' entries come before the string table; their offsets count everything.
    std::size_t entries = 0;
    // Each sheet entry is a 4-byte header, 4 bytes of offset, bytes for hidden, kind, name length
    // and width flag, and two bytes per name character: "Data" takes 4 + 8 + 8 = 20.
    for (const XlsxSheet& sheet : sheets) entries += 4 + 8 + utf16(sheet.name).size() * 2;
    // The first substream starts after the records already written, all the sheet entries, the
    // string table and the 4-byte end record; an entry for a three-character name in a 1000-byte
    // globals makes 1000 + 18 + table + 4.
    std::size_t offset = globals.size() + entries + table.size() + 4;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::u16string name = utf16(sheets[i].name);
        std::string body;
        put32(body, static_cast<std::uint32_t>(offset));
        body += sheets[i].hidden ? '\x01' : '\0';
        body += '\0';  // a worksheet
        body += static_cast<char>(name.size());
        body += '\x01';
        putCharacters(body, name, 0, name.size(), true);
        record(globals, 0x0085, body);
        // Substreams are appended in sheet order, so each next offset is the previous one plus
        // that substream's size.
        offset += substreams[i].size();
    }
    globals += table;
    record(globals, 0x000A, "");
    for (const std::string& sub : substreams) globals += sub;
    // The whole workbook stream goes out as the single stream of the compound file.
    writeCompoundFile(path, {{u"Workbook", globals}});
}

void writeCompoundFile(const std::string& path, const std::vector<std::pair<std::u16string, std::string>>& streams) {
    constexpr std::uint32_t kSector = 512, kPerSector = kSector / 4, kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF,
                            kFatSector = 0xFFFFFFFD, kDifatSector = 0xFFFFFFFC;
    std::vector<std::string> sectors;  // the file's sectors after the header
    std::vector<std::uint32_t> fat;
    // A chain of whole sectors holding `bytes`; its first sector.
    auto addChain = [&](const std::string& bytes) -> std::uint32_t {
        // An empty stream takes no sector and gets the end marker as its start.
        if (bytes.empty()) return kEnd;
        std::uint32_t first = static_cast<std::uint32_t>(sectors.size());
        for (std::size_t at = 0; at < bytes.size(); at += kSector) {
            std::string s = bytes.substr(at, kSector);
            s.resize(kSector, '\0');
            sectors.push_back(std::move(s));
            // Each sector's FAT entry names the next sector; the last is then set to kEnd, so 1300
            // bytes at sector k give entries k+1, k+2, kEnd.
            fat.push_back(static_cast<std::uint32_t>(sectors.size()));
        }
        fat.back() = kEnd;
        return first;
    };
    // Small streams in 64-byte sectors of the mini stream.
    std::string mini;
    std::vector<std::uint32_t> miniFat;
    std::vector<std::uint32_t> starts;
    for (const auto& [name, bytes] : streams) {
        // Streams of 4096 bytes or more, and empty ones, take regular sectors; smaller ones go
        // into 64-byte mini sectors chained in miniFat.
        if (bytes.size() >= 4096 || bytes.empty()) {
            starts.push_back(addChain(bytes));
            continue;
        }
        // The start is the stream's first mini-sector index, found the same way, with the mini
        // stream itself stored as one regular chain afterwards.
        starts.push_back(static_cast<std::uint32_t>(mini.size() / 64));
        for (std::size_t at = 0; at < bytes.size(); at += 64) {
            std::string s = bytes.substr(at, 64);
            s.resize(64, '\0');
            mini += s;
            miniFat.push_back(static_cast<std::uint32_t>(mini.size() / 64));
        }
        miniFat.back() = kEnd;
    }
    std::uint32_t miniStart = addChain(mini);
    std::string miniFatBytes;
    for (std::uint32_t n : miniFat) put32(miniFatBytes, n);
    std::uint32_t miniFatStart = addChain(miniFatBytes);
    // The directory: the root, then the streams, each the right sibling of the one before.
    auto entry = [](const std::u16string& name, std::uint8_t type, std::uint32_t right, std::uint32_t child,
                    std::uint32_t start, std::uint32_t size) {
        std::string e;
        for (char16_t c : name) put16(e, c);
        e.resize(64, '\0');
        // The name size in bytes includes the terminating unit: "Workbook" gives (8 + 1) * 2 = 18;
        // unused entries give 0.
        put16(e, static_cast<unsigned>(name.empty() ? 0 : (name.size() + 1) * 2));
        e += static_cast<char>(type);
        e += '\x01';  // black
        put32(e, 0xFFFFFFFF);
        put32(e, right);
        put32(e, child);
        e.append(36, '\0');  // class, state, times
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    // Root is entry 0 and stream i is entry i + 1, so the root's child is entry 1 and each
    // stream's right sibling is i + 2.
    std::string directory = entry(u"Root Entry", 5, 0xFFFFFFFF, streams.empty() ? 0xFFFFFFFF : 1, miniStart,
                                  static_cast<std::uint32_t>(mini.size()));
    for (std::size_t i = 0; i < streams.size(); ++i)
        directory += entry(streams[i].first, 2, i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : 0xFFFFFFFF,
                           0xFFFFFFFF, starts[i], static_cast<std::uint32_t>(streams[i].second.size()));
    while (directory.size() % kSector) directory += entry(u"", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
    std::uint32_t directoryStart = addChain(directory);
    // The allocation table and, past 109 of its sectors, the chain that lists the rest; each
    // marks its own sectors.
    std::uint32_t fatSectors = 1, difatSectors = 0;
    for (;;) {
        // The header lists 109 FAT sectors, and each DIFAT sector lists 127 more plus a link; the
        // loop grows fatSectors until all sectors, these included, fit in fatSectors * 128
        // entries, e.g. 10 data sectors need one FAT sector.
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + kPerSector - 2) / (kPerSector - 1) : 0;
        if (sectors.size() + fatSectors + difatSectors <= std::size_t{fatSectors} * kPerSector) break;
        ++fatSectors;
    }
    const std::uint32_t fatStart = static_cast<std::uint32_t>(sectors.size());
    const std::uint32_t difatStart = fatStart + fatSectors;
    for (std::uint32_t i = 0; i < fatSectors; ++i) fat.push_back(kFatSector);
    for (std::uint32_t i = 0; i < difatSectors; ++i) fat.push_back(kDifatSector);
    // Unused entries of the last FAT sector are marked free so the table fills whole sectors.
    fat.resize(std::size_t{fatSectors} * kPerSector, kFree);
    for (std::uint32_t i = 0; i < fatSectors; ++i) {
        std::string s;
        for (std::uint32_t k = 0; k < kPerSector; ++k) put32(s, fat[i * kPerSector + k]);
        sectors.push_back(std::move(s));
    }
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        std::string s;
        for (std::uint32_t k = 0; k + 1 < kPerSector; ++k) {
            // DIFAT sector d lists FAT sectors from 109 + d * 127; slots past the last FAT sector
            // are free.
            std::uint32_t n = 109 + d * (kPerSector - 1) + k;
            put32(s, n < fatSectors ? fatStart + n : kFree);
        }
        // The last slot links to the next DIFAT sector, or ends the chain.
        put32(s, d + 1 < difatSectors ? difatStart + d + 1 : kEnd);
        sectors.push_back(std::move(s));
    }
    std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
    put16(header, 0x003E);
    put16(header, 3);
    put16(header, 0xFFFE);
    // Shifts 9 and 6 give the 512-byte sectors and the 64-byte mini sectors used above.
    put16(header, 9);
    put16(header, 6);
    header.append(6, '\0');
    put32(header, 0);
    put32(header, fatSectors);
    put32(header, directoryStart);
    put32(header, 0);
    // The mini-stream cutoff matches the 4096 used when the streams were placed.
    put32(header, 4096);
    put32(header, miniFatStart);
    put32(header, static_cast<std::uint32_t>((miniFatBytes.size() + kSector - 1) / kSector));
    put32(header, difatSectors > 0 ? difatStart : kEnd);
    put32(header, difatSectors);
    // The first 109 FAT sector numbers sit in the header; the rest are reached through the DIFAT
    // chain.
    for (std::uint32_t i = 0; i < 109; ++i) put32(header, i < fatSectors ? fatStart + i : kFree);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header;
    for (const std::string& s : sectors) out << s;
    // Stream errors while opening or writing are caught only here, when the flush fails.
    if (!out.flush()) quadrigo::fail("Impossibile scrivere la cartella di lavoro " + path);
}

}  // namespace quadrigo::sheets
