// The .xls reader (Excel 97 to 2003): the compound file that holds the workbook stream, and
// the BIFF8 records of that stream. Every cell comes out typed as in an .xlsx: numbers, dates
// by their format, text, booleans, errors, and the value each formula had when it was saved.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errors.hpp"
#include "core/system_text.hpp"
#include "sheets/book.hpp"
#include "sheets/cell_text.hpp"
#include "sheets/package.hpp"
#include "sheets/reading.hpp"
#include "sheets/sheet_builder.hpp"

namespace quadrigo::sheets {
namespace {

// Little-endian values of the file.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) { return le16(p) | static_cast<std::uint32_t>(le16(p + 2)) << 16; }
double leDouble(const unsigned char* p) {
    std::uint64_t bits = le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ---- The compound file ----

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

class CompoundFile;

// A stream of the compound file, read piece by piece: memory holds a piece of it and the list
// of its sectors, never the whole stream.
class Stream {
public:
    std::uint64_t size() const { return size_; }

    // The `n` bytes at `offset` into `out`; bytes past the stream's end stop as damage.
    void read(std::uint64_t offset, std::size_t n, std::string& out);

private:
    friend class CompoundFile;
    Stream(const CompoundFile& file, std::uint64_t size) : file_(&file), size_(size) {}

    const CompoundFile* file_;
    std::uint64_t size_;
    std::vector<std::uint32_t> sectors_;  // of a large stream
    std::string small_;                   // a small stream, whole
    std::string window_;                  // a piece of a large stream, from windowStart_
    std::uint64_t windowStart_ = 0;
};

// The streams of a compound file, read from the file as they are asked for. Every sector
// number, chain and size is checked against the file: a damaged file stops with a message,
// never a loop.
class CompoundFile {
public:
    CompoundFile(const std::string& path, const Limits& limits) : path_(path) {
        open(limits);
        readHeader();
        readAllocationTable();
        readDirectory();
    }
    ~CompoundFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // Whether the root storage holds a stream named `name` (letter case ignored).
    bool has(std::u16string_view name) const { return find(name) != nullptr; }

    // The stream named `name` in the root storage, if there is one.
    std::optional<Stream> stream(std::u16string_view name) const {
        const Entry* e = find(name);
        if (!e) return std::nullopt;
        // A chain never holds a sector twice, so no stream is larger than the file.
        if (e->size > fileSize_) damaged("flusso dichiarato più grande del file");
        Stream s(*this, e->size);
        if (e->size < miniCutoff_)
            s.small_ = miniStream(e->start, e->size);
        else
            s.sectors_ = chain(e->start, (e->size + sectorSize_ - 1) / sectorSize_);
        return s;
    }

    [[noreturn]] void fail(const std::string& problem) const { failIn(path_, {}, {}, problem); }
    [[noreturn]] void damaged(const std::string& what) const {
        fail("il file .xls è danneggiato o incompleto (" + what + ")");
    }

private:
    friend class Stream;

    struct Entry {
        std::u16string name;
        std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
        std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    static bool sameName(std::u16string_view a, std::u16string_view b) {
        if (a.size() != b.size()) return false;
        auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; };
        for (std::size_t i = 0; i < a.size(); ++i)
            if (lower(a[i]) != lower(b[i])) return false;
        return true;
    }

    const Entry* find(std::u16string_view name) const {
        for (std::uint32_t id : rootChildren_)
            if (entries_[id].type == 2 && sameName(entries_[id].name, name)) return &entries_[id];
        return nullptr;
    }

    void open(const Limits& limits) {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0)
            quadrigo::fail("Impossibile aprire il file " + path_ + ": " + systemErrorText(errno), JobField::Input);
        fileSize_ = static_cast<std::uint64_t>(st.st_size);
        if (fileSize_ > limits.partBytes)
            fail("il file occupa " + sizeText(fileSize_) + ", oltre il limite di " + sizeText(limits.partBytes));
    }

    // `n` bytes of the file at `offset` into `out`, all of them.
    void readAt(std::uint64_t offset, std::size_t n, char* out) const {
        if (offset + n > fileSize_) damaged("dati oltre la fine del file");
        for (std::size_t done = 0; done < n;) {
            ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0)
                fail("errore di lettura del file: " +
                     (got < 0 ? systemErrorText(errno) : std::string("il file si è accorciato durante la lettura")));
            done += static_cast<std::size_t>(got);
        }
    }

    void readHeader() {
        if (fileSize_ < 512) damaged("intestazione incompleta");
        unsigned char h[512];
        readAt(0, sizeof h, reinterpret_cast<char*>(h));
        std::uint16_t shift = le16(h + 30), miniShift = le16(h + 32);
        if (le16(h + 28) != 0xFFFE || (shift != 9 && shift != 12) || miniShift != 6)
            damaged("intestazione del file composto non valida");
        sectorSize_ = std::uint32_t{1} << shift;
        if (fileSize_ < sectorSize_) damaged("intestazione incompleta");
        sectors_ = static_cast<std::uint32_t>(
            std::min<std::uint64_t>((fileSize_ - sectorSize_ + sectorSize_ - 1) / sectorSize_, kEndOfChain - 1));
        fatSectors_ = le32(h + 44);
        firstDirectory_ = le32(h + 48);
        miniCutoff_ = le32(h + 56);
        firstMiniFat_ = le32(h + 60);
        firstDifat_ = le32(h + 68);
        difatSectors_ = le32(h + 72);
        if (fatSectors_ > sectors_) damaged("tabella di allocazione più grande del file");
        for (int i = 0; i < 109; ++i) headerTable_[i] = le32(h + 76 + 4 * i);
    }

    std::uint64_t sectorOffset(std::uint32_t n) const {
        if (n >= sectors_) damaged("settore " + std::to_string(n) + " oltre la fine del file");
        return (std::uint64_t{n} + 1) * sectorSize_;
    }

    // Sector `n` of the file (the last may be short).
    std::string sector(std::uint32_t n) const {
        std::uint64_t offset = sectorOffset(n);
        std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(sectorSize_, fileSize_ - offset)), '\0');
        readAt(offset, bytes.size(), bytes.data());
        return bytes;
    }

    void readAllocationTable() {
        // The sectors of the table: 109 in the header, the rest in a chain of their own.
        std::vector<std::uint32_t> tableSectors;
        for (int i = 0; i < 109 && tableSectors.size() < fatSectors_; ++i) tableSectors.push_back(headerTable_[i]);
        std::uint32_t next = firstDifat_;
        for (std::uint32_t k = 0; k < difatSectors_ && tableSectors.size() < fatSectors_; ++k) {
            std::string s = sector(next);
            if (s.size() < sectorSize_) damaged("settore incompleto");
            const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
            for (std::uint32_t i = 0; i + 1 < sectorSize_ / 4 && tableSectors.size() < fatSectors_; ++i)
                tableSectors.push_back(le32(p + 4 * i));
            next = le32(p + sectorSize_ - 4);
        }
        if (tableSectors.size() < fatSectors_) damaged("tabella di allocazione incompleta");
        fat_.reserve(std::size_t{fatSectors_} * (sectorSize_ / 4));
        for (std::uint32_t n : tableSectors) {
            std::string s = sector(n);
            const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
            for (std::size_t i = 0; i + 4 <= s.size(); i += 4) fat_.push_back(le32(p + i));
        }
    }

    // The sectors of the chain from `start`: `count` of them, or to its end when `count` is 0.
    std::vector<std::uint32_t> chain(std::uint32_t start, std::uint64_t count) const {
        std::vector<std::uint32_t> sectors;
        std::uint32_t n = start;
        while (count == 0 ? n != kEndOfChain : sectors.size() < count) {
            if (n >= fat_.size() || sectors.size() >= fat_.size()) damaged("catena di settori interrotta");
            sectors.push_back(n);
            n = fat_[n];
        }
        return sectors;
    }

    // Every byte of the chain from `start`, to its end.
    std::string chainBytes(std::uint32_t start) const {
        std::string out;
        for (std::uint32_t n : chain(start, 0)) out += sector(n);
        return out;
    }

    // `size` bytes of a small stream, kept in 64-byte sectors of the mini stream.
    std::string miniStream(std::uint32_t start, std::uint64_t size) const {
        if (!miniRead_) {
            miniRead_ = true;
            const std::string table = chainBytes(firstMiniFat_);
            miniFat_.resize(table.size() / 4);
            for (std::size_t i = 0; i < miniFat_.size(); ++i)
                miniFat_[i] = le32(reinterpret_cast<const unsigned char*>(table.data()) + 4 * i);
            const Entry& root = entries_[0];
            if (root.size > fileSize_) damaged("mini stream più grande del file");
            for (std::uint32_t n : chain(root.start, (root.size + sectorSize_ - 1) / sectorSize_))
                ministream_ += sector(n);
        }
        std::string out;
        std::uint32_t n = start;
        for (std::uint64_t steps = 0; out.size() < size; ++steps) {
            if (n >= miniFat_.size() || steps > miniFat_.size()) damaged("catena del mini stream interrotta");
            std::uint64_t offset = std::uint64_t{n} * 64;
            if (offset + 64 > ministream_.size()) damaged("settore del mini stream oltre la sua fine");
            out.append(ministream_, static_cast<std::size_t>(offset),
                       static_cast<std::size_t>(std::min<std::uint64_t>(64, size - out.size())));
            n = miniFat_[n];
        }
        return out;
    }

    void readDirectory() {
        std::string dir = chainBytes(firstDirectory_);
        for (std::size_t offset = 0; offset + 128 <= dir.size(); offset += 128) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(dir.data()) + offset;
            Entry e;
            // The name's length in bytes counts its closing zero.
            std::size_t characters = std::min<std::size_t>(le16(p + 64), 64) / 2;
            for (std::size_t i = 0; i + 1 < characters; ++i) e.name += static_cast<char16_t>(le16(p + 2 * i));
            e.type = p[66];
            e.left = le32(p + 68);
            e.right = le32(p + 72);
            e.child = le32(p + 76);
            e.start = le32(p + 116);
            e.size = sectorSize_ == 512 ? le32(p + 120) : le32(p + 120) | std::uint64_t{le32(p + 124)} << 32;
            entries_.push_back(std::move(e));
        }
        if (entries_.empty() || entries_[0].type != 5) damaged("manca la voce radice del file composto");
        // The root's children: a tree through the left and right links; each entry is seen once.
        std::vector<bool> seen(entries_.size());
        std::vector<std::uint32_t> pending = {entries_[0].child};
        while (!pending.empty()) {
            std::uint32_t id = pending.back();
            pending.pop_back();
            if (id >= entries_.size() || seen[id]) continue;
            seen[id] = true;
            rootChildren_.push_back(id);
            pending.push_back(entries_[id].left);
            pending.push_back(entries_[id].right);
        }
    }

    std::string path_;
    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::uint32_t sectorSize_ = 512;
    std::uint32_t sectors_ = 0;
    std::uint32_t fatSectors_ = 0, firstDirectory_ = 0, miniCutoff_ = 4096, firstMiniFat_ = 0, firstDifat_ = 0,
                  difatSectors_ = 0;
    std::uint32_t headerTable_[109] = {};
    std::vector<std::uint32_t> fat_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> rootChildren_;
    mutable bool miniRead_ = false;  // the mini stream and its table are read for the first small stream
    mutable std::vector<std::uint32_t> miniFat_;
    mutable std::string ministream_;
};

void Stream::read(std::uint64_t offset, std::size_t n, std::string& out) {
    if (offset > size_ || n > size_ - offset) file_->damaged("il flusso dei record finisce prima del tempo");
    if (sectors_.empty()) {
        out.assign(small_, static_cast<std::size_t>(offset), n);
        return;
    }
    if (offset < windowStart_ || offset + n > windowStart_ + window_.size()) {
        // A piece from `offset`, 64 KB or what is asked, read a run of adjacent sectors at a time.
        const std::uint32_t sectorSize = file_->sectorSize_;
        const std::uint64_t end = std::min<std::uint64_t>(size_, offset + std::max<std::size_t>(n, 1 << 16));
        window_.resize(static_cast<std::size_t>(end - offset));
        windowStart_ = offset;
        for (std::uint64_t at = offset; at < end;) {
            std::size_t index = static_cast<std::size_t>(at / sectorSize);
            std::uint64_t within = at % sectorSize;
            std::size_t run = 1;
            while (index + run < sectors_.size() && sectors_[index + run] == sectors_[index] + run &&
                   (index + run) * std::uint64_t{sectorSize} < end)
                ++run;
            std::uint64_t take = std::min<std::uint64_t>(run * std::uint64_t{sectorSize} - within, end - at);
            file_->readAt(file_->sectorOffset(sectors_[index]) + within, static_cast<std::size_t>(take),
                          window_.data() + (at - offset));
            at += take;
        }
    }
    out.assign(window_, static_cast<std::size_t>(offset - windowStart_), n);
}

// ---- BIFF8 records ----

namespace record {
constexpr std::uint16_t kFormula = 0x0006, kEof = 0x000A, kDateMode = 0x0022, kFilePass = 0x002F,
                        kContinue = 0x003C, kBoundSheet = 0x0085, kMulRk = 0x00BD, kMulBlank = 0x00BE,
                        kXf = 0x00E0, kSst = 0x00FC, kLabelSst = 0x00FD, kBlank = 0x0201, kNumber = 0x0203,
                        kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207, kRow = 0x0208, kRk = 0x027E,
                        kFormat = 0x041E, kDimension = 0x0200, kBof = 0x0809;
}

// A record's body and the bodies of the CONTINUE records after it, read as one: raw bytes
// run on from one body to the next; the characters of a string that runs on start the next
// body with a byte telling their width.
class RecordReader {
public:
    RecordReader(std::vector<std::string> bodies, const CompoundFile& file) : bodies_(std::move(bodies)), file_(file) {}

    std::uint8_t byte() {
        settle();
        if (body_ >= bodies_.size()) file_.damaged("record più corto del suo contenuto");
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
            if (body_ >= bodies_.size()) file_.damaged("record più corto del suo contenuto");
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
    // Past the end of a body, on to the next one (raw bytes run on).
    void settle() {
        while (body_ < bodies_.size() && at_ == bodies_[body_].size()) {
            ++body_;
            at_ = 0;
        }
    }

    std::vector<std::string> bodies_;
    const CompoundFile& file_;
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
    for (std::size_t offset = bof.next; !records.atEnd(offset);) {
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
    Records records(*stream_, file_);
    Record bof = records.at(entry.offset);
    if (bof.type != record::kBof) file_.damaged("il foglio \"" + entry.name + "\" non inizia dove indicato");
    // A formula whose text follows in a STRING record; without one, a formula without a value.
    Cell pending;
    bool textPending = false;
    auto flush = [&] {
        if (textPending) out.touch(pending.row, pending.column);
        textPending = false;
    };
    int depth = 0;  // substreams inside the sheet's own (embedded charts)
    for (std::size_t offset = bof.next;;) {
        if (records.atEnd(offset)) file_.damaged("il foglio \"" + entry.name + "\" non ha fine");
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
            if (r.body.size() < needs) file_.damaged("record di cella troppo corto");
            Cell cell;
            cell.row = std::uint32_t{row} + 1;
            cell.column = std::uint32_t{column} + 1;
            if (cell.column > kMaxColumn) file_.damaged("colonna oltre l'ultima");
            return cell;
        };
        if (r.type == record::kString) {
            if (textPending) {
                RecordReader in = records.withContinues(r);
                offset = r.next;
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
            if (r.body.size() < 6) file_.damaged("record di cella troppo corto");
            std::uint16_t row = le16(p), first = le16(p + 2);
            for (std::size_t k = 0; 4 + 6 * k + 6 <= r.body.size() - 2; ++k) {
                const unsigned char* item = p + 4 + 6 * k;
                Cell cell = cellAt(0, row, static_cast<std::uint16_t>(first + k));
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
        case record::kLabel: {
            flush();
            Cell cell = cellAt(9, le16(p), le16(p + 2));
            Record whole = r;
            whole.body = r.body.substr(6);
            RecordReader in = records.withContinues(whole);
            offset = whole.next;
            cell.type = CellType::Text;
            cell.text = in.unicodeString();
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
            if (r.body.size() < 6) file_.damaged("record di cella troppo corto");
            std::uint16_t last = le16(p + r.body.size() - 2);
            Cell cell = cellAt(6, le16(p), last);
            out.touch(cell.row, cell.column);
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
