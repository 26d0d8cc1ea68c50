// The .xls reader (Excel 97 to 2003): the BIFF8 records of the workbook stream of the compound
// file (compound_file.hpp). Every cell comes out typed as in an .xlsx: numbers, dates
// by their format, text, booleans, errors, and the value each formula had when it was saved.
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errors.hpp"
#include "sheets/book.hpp"
#include "sheets/compound_file.hpp"
#include "sheets/cell_text.hpp"
#include "sheets/package.hpp"
#include "sheets/reading.hpp"
#include "sheets/sheet_builder.hpp"

namespace quadrigo::sheets {
namespace {

// ---- BIFF8 records ----

namespace record {
constexpr std::uint16_t kFormula = 0x0006, kEof = 0x000A, kDateMode = 0x0022, kFilePass = 0x002F,
                        kContinue = 0x003C, kBoundSheet = 0x0085, kMulRk = 0x00BD, kMulBlank = 0x00BE,
                        kXf = 0x00E0, kSst = 0x00FC, kLabelSst = 0x00FD, kBlank = 0x0201, kNumber = 0x0203,
                        kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207, kRow = 0x0208, kRk = 0x027E,
                        kRString = 0x00D6, kFormat = 0x041E, kDimension = 0x0200, kBof = 0x0809;
}

// A record's body and the bodies of the CONTINUE records after it, read as one: raw bytes
// run on from one body to the next; the characters of a string that runs on start the next
// body with a byte telling their width.
class RecordReader {
public:
    RecordReader(std::vector<std::string> bodies, const CompoundFile& file) : bodies_(std::move(bodies)), file_(file) {}

    // The record is a cell's: damage found in it names the sheet of `sink` and `cell`.
    void ofCell(const CellSink& sink, std::string cell) {
        sink_ = &sink;
        cell_ = std::move(cell);
    }

    std::uint8_t byte() {
        settle();
        if (body_ >= bodies_.size()) cutShort();
        return static_cast<std::uint8_t>(bodies_[body_][at_++]);
    }
    std::uint16_t u16() {
        std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | byte() << 8);
    }
    std::uint32_t u32() {
        std::uint32_t lo = u16();
        return lo | static_cast<std::uint32_t>(u16()) << 16;
    }
    void skip(std::uint64_t n) {
        while (n > 0) {
            settle();
            if (body_ >= bodies_.size()) cutShort();
            std::uint64_t take = std::min<std::uint64_t>(n, bodies_[body_].size() - at_);
            at_ += static_cast<std::size_t>(take);
            n -= take;
        }
    }

    // `count` characters, one or two bytes each as `wide` says at first, in UTF-8.
    void characters(std::uint32_t count, bool wide, std::string& out) {
        char16_t high = 0;  // the first half of a pair, waiting for the second
        for (std::uint32_t i = 0; i < count; ++i) {
            if (body_ < bodies_.size() && at_ == bodies_[body_].size() && body_ + 1 < bodies_.size()) {
                ++body_;
                at_ = 0;
                wide = (byte() & 0x01) != 0;
            }
            char16_t c = wide ? static_cast<char16_t>(u16()) : static_cast<char16_t>(byte());
            if (high != 0) {
                if (c >= 0xDC00 && c <= 0xDFFF) {
                    appendUtf8(out, 0x10000 + ((high - 0xD800u) << 10) + (c - 0xDC00u));
                    high = 0;
                    continue;
                }
                appendUtf8(out, 0xFFFD);
                high = 0;
            }
            if (c >= 0xD800 && c <= 0xDBFF) {
                high = c;
            } else {
                appendUtf8(out, c >= 0xDC00 && c <= 0xDFFF ? 0xFFFD : c);
            }
        }
        if (high != 0) appendUtf8(out, 0xFFFD);
    }

    // An XLUnicodeString: 16-bit length, flags, characters.
    std::string unicodeString() {
        std::uint16_t count = u16();
        std::uint8_t flags = byte();
        std::string out;
        characters(count, (flags & 0x01) != 0, out);
        return out;
    }

private:
    [[noreturn]] void cutShort() const {
        const std::string what = "record più corto del suo contenuto";
        if (sink_) sink_->fail(cell_, "il file .xls è danneggiato o incompleto (" + what + ")");
        file_.damaged(what);
    }

    // Past the end of a body, on to the next one (raw bytes run on).
    void settle() {
        while (body_ < bodies_.size() && at_ == bodies_[body_].size()) {
            ++body_;
            at_ = 0;
        }
    }

    std::vector<std::string> bodies_;
    const CompoundFile& file_;
    const CellSink* sink_ = nullptr;
    std::string cell_;
    std::size_t body_ = 0;
    std::size_t at_ = 0;
};

struct Record {
    std::uint16_t type = 0;
    std::string_view body;   // until the next record is read
    std::uint64_t next = 0;  // offset of the record after it
};

// The records of the workbook stream, one after another from an offset.
class Records {
public:
    Records(Stream& stream, const CompoundFile& file) : stream_(stream), file_(file) {}

    Record at(std::uint64_t offset) {
        if (offset + 4 > stream_.size()) file_.damaged("il flusso dei record finisce prima del tempo");
        stream_.read(offset, 4, header_);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(header_.data());
        std::uint16_t length = le16(p + 2);
        if (offset + 4 + length > stream_.size()) file_.damaged("record troncato al byte " + std::to_string(offset));
        stream_.read(offset + 4, length, body_);
        return {le16(p), body_, offset + 4 + length};
    }

    bool atEnd(std::uint64_t offset) const { return offset >= stream_.size(); }

    // The record at `r.next` onwards joined to `r` while they are CONTINUE records; `r.next`
    // moves past them.
    RecordReader withContinues(Record& r) {
        std::vector<std::string> bodies = {std::string(r.body)};
        while (!atEnd(r.next)) {
            Record c = at(r.next);
            if (c.type != record::kContinue) break;
            bodies.emplace_back(c.body);
            r.next = c.next;
        }
        return RecordReader(std::move(bodies), file_);
    }

private:
    Stream& stream_;
    const CompoundFile& file_;
    std::string header_;
    std::string body_;
};

std::string errorText(std::uint8_t code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#ERR" + std::to_string(code);
    }
}

// An RK number: a 30-bit integer or the high 30 bits of a double, perhaps in hundredths.
double rkValue(std::uint32_t rk) {
    double value;
    if (rk & 0x02) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        std::uint64_t bits = std::uint64_t{rk & 0xFFFFFFFCu} << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100 : value;
}

class XlsBook final : public Book {
public:
    XlsBook(const std::string& path, const Limits& limits) : path_(path), limits_(limits), file_(path, limits) {
        if (file_.has(u"EncryptedPackage"))
            file_.fail("la cartella di lavoro è protetta da password: salvarla senza password e riprovare");
        stream_ = file_.stream(u"Workbook");
        if (!stream_) {
            if (file_.has(u"Book"))
                file_.fail("il file è nel formato di Excel 5.0/95, non gestito: salvarlo come .xlsx e riprovare");
            file_.fail("il file non contiene una cartella di lavoro Excel");
        }
        readGlobals();
    }

    std::size_t sheetCount() override { return sheets_.size(); }
    const std::string& sheetName(std::size_t number) override { return sheets_.at(number - 1).name; }
    bool uses1904Calendar() override { return date1904_; }
    void read(std::size_t number, CellSink& out) override;

private:
    struct SheetEntry {
        std::string name;
        std::uint32_t offset;  // of its BOF record in the stream
    };

    void readGlobals();
    void readStrings(RecordReader in);
    // Stop on damage found in the sheet being read, naming it and `cell` (when not empty).
    [[noreturn]] void damaged(const CellSink& out, std::string_view cell, const std::string& what) const {
        out.fail(cell, "il file .xls è danneggiato o incompleto (" + what + ")");
    }
    bool dateFormat(std::uint16_t xf) const { return xf < dateXfs_.size() && dateXfs_[xf]; }

    // A number of a cell with format `xf`; one that is not finite cannot come from a spreadsheet.
    void setValue(CellSink& out, Cell& cell, double value, std::uint16_t xf) const {
        if (!std::isfinite(value)) out.fail(cell.reference(), "il valore non è un numero valido");
        setNumber(cell, value, dateFormat(xf), date1904_);
    }

    std::string path_;
    Limits limits_;
    CompoundFile file_;
    std::optional<Stream> stream_;  // the workbook stream
    bool date1904_ = false;
    std::vector<SheetEntry> sheets_;
    std::uint64_t globalsEnd_ = 0;  // the sheets' records start after the workbook's own
    std::vector<std::string> strings_;
    std::vector<bool> dateXfs_;  // by XF index: the cell's format shows a date
};

void XlsBook::readGlobals() {
    Records records(*stream_, file_);
    Record bof = records.at(0);
    if (bof.type != record::kBof || bof.body.size() < 4)
        file_.fail("il file è in un formato di Excel anteriore al 97, non gestito: salvarlo come .xlsx e riprovare");
    if (le16(reinterpret_cast<const unsigned char*>(bof.body.data())) != 0x0600)
        file_.fail("il file è nel formato di Excel 5.0/95, non gestito: salvarlo come .xlsx e riprovare");
    std::unordered_map<std::uint16_t, bool> customDates;
    std::vector<std::uint16_t> xfFormats;
    std::size_t offset = bof.next;
    while (!records.atEnd(offset)) {
        Record r = records.at(offset);
        offset = r.next;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(r.body.data());
        if (r.type == record::kEof) break;
        switch (r.type) {
        case record::kFilePass:
            file_.fail("la cartella di lavoro è protetta da password: salvarla senza password e riprovare");
        case record::kDateMode:
            if (r.body.size() >= 2) date1904_ = le16(p) == 1;
            break;
        case record::kFormat: {
            RecordReader in = records.withContinues(r);
            offset = r.next;
            std::uint16_t id = in.u16();
            customDates[id] = isDateFormat(in.unicodeString());
            break;
        }
        case record::kXf:
            if (r.body.size() >= 4) xfFormats.push_back(le16(p + 2));
            break;
        case record::kBoundSheet: {
            if (r.body.size() < 8) file_.damaged("voce di foglio troppo corta");
            RecordReader in({std::string(r.body.substr(6))}, file_);
            std::uint8_t count = in.byte();
            std::uint8_t flags = in.byte();
            std::string name;
            in.characters(count, (flags & 0x01) != 0, name);
            // Chart sheets, macro sheets and modules are sheets of the workbook but not worksheets.
            if (p[5] == 0) sheets_.push_back({std::move(name), le32(p)});
            break;
        }
        case record::kSst: {
            readStrings(records.withContinues(r));
            offset = r.next;
            break;
        }
        default: break;
        }
    }
    globalsEnd_ = offset;
    // A format of the workbook's own replaces the built-in one of the same id.
    for (std::uint16_t id : xfFormats) {
        auto custom = customDates.find(id);
        dateXfs_.push_back(custom != customDates.end() ? custom->second : isBuiltInDateFormat(id));
    }
}

void XlsBook::readStrings(RecordReader in) {
    in.u32();  // references to the strings
    std::uint32_t count = in.u32();
    if (count > limits_.cells)
        file_.fail("la tabella delle stringhe supera il limite di " + std::to_string(limits_.cells) + " stringhe");
    strings_.reserve(std::min<std::size_t>(count, 1 << 16));
    std::uint64_t text = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t length = in.u16();
        std::uint8_t flags = in.byte();
        std::uint16_t runs = flags & 0x08 ? in.u16() : 0;
        std::uint32_t phonetic = flags & 0x04 ? in.u32() : 0;
        std::string s;
        in.characters(length, (flags & 0x01) != 0, s);
        in.skip(std::uint64_t{runs} * 4 + phonetic);  // formatting runs and phonetic text are not text
        text += s.size();
        if (text > limits_.textBytes)
            file_.fail("il testo della tabella delle stringhe supera il limite di " + sizeText(limits_.textBytes));
        strings_.push_back(std::move(s));
    }
}

void XlsBook::read(std::size_t number, CellSink& out) {
    if (number < 1 || number > sheets_.size()) noSuchSheet(path_, number, sheets_.size());
    const SheetEntry& entry = sheets_[number - 1];
    out.begin(entry.name);
    if (entry.offset < globalsEnd_)
        damaged(out, {}, "il foglio inizia al byte " + std::to_string(entry.offset) +
                             ", dentro i record della cartella di lavoro");
    if (entry.offset + std::uint64_t{4} > stream_->size())
        damaged(out, {}, "il foglio inizia al byte " + std::to_string(entry.offset) +
                             ", oltre la fine del flusso dei record (" + std::to_string(stream_->size()) + " byte)");
    Records records(*stream_, file_);
    Record bof = records.at(entry.offset);
    if (bof.type != record::kBof) damaged(out, {}, "il foglio non inizia dove indicato");
    // A formula whose text follows in a STRING record; without one, a formula without a value.
    Cell pending;
    bool textPending = false;
    auto flush = [&] {
        if (textPending) out.touch(pending.row, pending.column);
        textPending = false;
    };
    int depth = 0;  // substreams inside the sheet's own (embedded charts)
    for (std::size_t offset = bof.next;;) {
        if (records.atEnd(offset)) damaged(out, {}, "il foglio non ha fine");
        Record r = records.at(offset);
        offset = r.next;
        if (r.type == record::kBof) {
            ++depth;
            continue;
        }
        if (r.type == record::kEof) {
            if (depth-- == 0) break;
            continue;
        }
        if (depth > 0) continue;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(r.body.data());
        if (r.type == record::kDimension && r.body.size() >= 8) {
            out.begin(entry.name, std::min<std::uint32_t>(le32(p + 4), kMaxRow));  // one past the last row, from 0
            continue;
        }
        if (r.type == record::kRow) out.read(static_cast<double>(offset) / static_cast<double>(stream_->size()));
        auto cellAt = [&](std::size_t needs, std::uint16_t row, std::uint16_t column) {
            if (r.body.size() < needs) damaged(out, {}, "record di cella troppo corto");
            Cell cell;
            cell.row = std::uint32_t{row} + 1;
            cell.column = std::uint32_t{column} + 1;
            if (cell.column > kMaxColumn) damaged(out, cell.reference(), "colonna oltre l'ultima");
            return cell;
        };
        // A record of cells side by side in a row (MULRK, MULBLANK): row, first column, one
        // item of `itemSize` bytes a cell, last column. Its first cell and how many there are.
        auto runOfCells = [&](std::size_t itemSize) -> std::pair<Cell, std::uint32_t> {
            if (r.body.size() < 6 + itemSize) damaged(out, {}, "record di cella troppo corto");
            Cell first;
            first.row = std::uint32_t{le16(p)} + 1;
            first.column = std::uint32_t{le16(p + 2)} + 1;
            const std::uint32_t last = std::uint32_t{le16(p + r.body.size() - 2)} + 1;
            const std::size_t items = (r.body.size() - 6) / itemSize;
            if ((r.body.size() - 6) % itemSize != 0 || last < first.column || last - first.column + 1 != items)
                damaged(out, first.reference(),
                        "record di più celle dalla colonna " + columnName(first.column) + " alla " + columnName(last) +
                            " con " + std::to_string(items) + " celle");
            if (last > kMaxColumn)
                damaged(out, first.reference(), "record di più celle oltre l'ultima colonna, " + columnName(kMaxColumn));
            return {first, static_cast<std::uint32_t>(items)};
        };
        if (r.type == record::kString) {
            if (textPending) {
                RecordReader in = records.withContinues(r);
                offset = r.next;
                in.ofCell(out, pending.reference());
                pending.type = CellType::Text;
                pending.text = in.unicodeString();
                textPending = false;
                out.add(std::move(pending));
            }
            continue;
        }
        switch (r.type) {
        case record::kNumber: {
            flush();
            Cell cell = cellAt(14, le16(p), le16(p + 2));
            setValue(out, cell, leDouble(p + 6), le16(p + 4));
            out.add(std::move(cell));
            break;
        }
        case record::kRk: {
            flush();
            Cell cell = cellAt(10, le16(p), le16(p + 2));
            setValue(out, cell, rkValue(le32(p + 6)), le16(p + 4));
            out.add(std::move(cell));
            break;
        }
        case record::kMulRk: {
            flush();
            auto [first, count] = runOfCells(6);
            for (std::uint32_t k = 0; k < count; ++k) {
                const unsigned char* item = p + 4 + 6 * k;
                Cell cell;
                cell.row = first.row;
                cell.column = first.column + k;
                setValue(out, cell, rkValue(le32(item + 2)), le16(item));
                out.add(std::move(cell));
            }
            break;
        }
        case record::kLabelSst: {
            flush();
            Cell cell = cellAt(10, le16(p), le16(p + 2));
            std::uint32_t index = le32(p + 6);
            if (index >= strings_.size())
                out.fail(cell.reference(), "la stringa condivisa n. " + std::to_string(index) +
                                               " non esiste nella tabella delle stringhe");
            cell.type = CellType::Text;
            cell.text = strings_[index];
            out.add(std::move(cell));
            break;
        }
        case record::kLabel:
        case record::kRString: {
            flush();
            Cell cell = cellAt(9, le16(p), le16(p + 2));
            Record whole = r;
            whole.body = r.body.substr(6);
            RecordReader in = records.withContinues(whole);
            offset = whole.next;
            in.ofCell(out, cell.reference());
            cell.type = CellType::Text;
            cell.text = in.unicodeString();
            // Rich text: the formatting runs that follow (where each font starts) are not text.
            if (r.type == record::kRString) in.skip(std::uint64_t{in.u16()} * 4);
            out.add(std::move(cell));
            break;
        }
        case record::kBoolErr: {
            flush();
            Cell cell = cellAt(8, le16(p), le16(p + 2));
            if (p[7] == 0) {
                cell.type = CellType::Boolean;
                cell.number = p[6] != 0 ? 1 : 0;
            } else {
                cell.type = CellType::Error;
                cell.text = errorText(p[6]);
            }
            out.add(std::move(cell));
            break;
        }
        case record::kFormula: {
            flush();
            Cell cell = cellAt(20, le16(p), le16(p + 2));
            const unsigned char* value = p + 6;
            if (le16(value + 6) != 0xFFFF) {
                setValue(out, cell, leDouble(value), le16(p + 4));
                out.add(std::move(cell));
                break;
            }
            switch (value[0]) {
            case 0:  // text, in the STRING record that follows
                pending = std::move(cell);
                textPending = true;
                break;
            case 1:
                cell.type = CellType::Boolean;
                cell.number = value[2] != 0 ? 1 : 0;
                out.add(std::move(cell));
                break;
            case 2:
                cell.type = CellType::Error;
                cell.text = errorText(value[2]);
                out.add(std::move(cell));
                break;
            case 3:  // empty text
                cell.type = CellType::Text;
                out.add(std::move(cell));
                break;
            default: out.touch(cell.row, cell.column);
            }
            break;
        }
        case record::kBlank: {
            Cell cell = cellAt(6, le16(p), le16(p + 2));
            out.touch(cell.row, cell.column);
            break;
        }
        case record::kMulBlank: {
            auto [first, count] = runOfCells(2);
            out.touch(first.row, first.column + count - 1);
            break;
        }
        default: break;
        }
    }
    flush();
}

}  // namespace

std::unique_ptr<Book> openXls(const std::string& path, const Limits& limits) {
    return std::make_unique<XlsBook>(path, limits);
}

}  // namespace quadrigo::sheets
