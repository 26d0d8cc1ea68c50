/*
 * Reads the compound file of an Excel 97-2003 workbook through pread on one descriptor. The
 * constructor's steps depend on each other in order: open sizes the file, readHeader takes the
 * sector size and table positions, readAllocationTable builds the chain table, and readDirectory
 * follows it to list the root's streams. stream() hands out a Stream holding only its sector list,
 * or for small streams its bytes from the lazily loaded mini stream, and Stream::read fetches
 * windows of adjacent sectors on demand.
 */
#include "sheets/compound_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/errors.hpp"
#include "core/system_text.hpp"
#include "sheets/package.hpp"

namespace quadrigo::sheets {

CompoundFile::CompoundFile(const std::string& path, const Limits& limits) : path_(path) {
    open(limits);
    readHeader();
    readAllocationTable();
    readDirectory();
}

CompoundFile::Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

bool CompoundFile::has(std::u16string_view name) const { return find(name) != nullptr; }

std::optional<Stream> CompoundFile::stream(std::u16string_view name) const {
    const Entry* e = find(name);
    if (!e) return std::nullopt;
    // A chain never holds a sector twice, so no stream is larger than the file.
    if (e->size > fileSize_) damaged("flusso dichiarato più grande del file");
    Stream s(*this, e->size);
    // Example: a 5000-byte stream in 512-byte sectors takes the first (5000 + 511) / 512 = 10
    // sectors of its chain, while a 4095-byte stream comes from the mini stream.
    if (e->size < kMiniStreamCutoff)
        s.small_ = miniStream(e->start, e->size);
    else
        s.sectors_ = chain(e->start, (e->size + sectorSize_ - 1) / sectorSize_);
    return s;
}

void CompoundFile::fail(const std::string& problem) const { failIn(path_, {}, {}, problem); }

void CompoundFile::damaged(const std::string& what) const {
    fail("il file .xls è danneggiato o incompleto (" + what + ")");
}

bool CompoundFile::sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    // Only ASCII letters fold ('A' + 32 is 'a'), so every other character must match exactly.
    auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

const CompoundFile::Entry* CompoundFile::find(std::u16string_view name) const {
    // Only streams (type 2) that are direct children of the root can match, and on duplicate names
    // the first one found wins.
    for (std::uint32_t id : rootChildren_)
        if (entries_[id].type == 2 && sameName(entries_[id].name, name)) return &entries_[id];
    return nullptr;
}

void CompoundFile::open(const Limits& limits) {
    descriptor_.fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (descriptor_.fd < 0 || ::fstat(descriptor_.fd, &st) != 0)
        quadrigo::fail("Impossibile aprire il file " + path_ + ": " + systemErrorText(errno), JobField::Input);
    fileSize_ = static_cast<std::uint64_t>(st.st_size);
    if (fileSize_ > limits.partBytes)
        fail("il file occupa " + sizeText(fileSize_) + ", oltre il limite di " + sizeText(limits.partBytes));
}

void CompoundFile::readAt(std::uint64_t offset, std::size_t n, char* out) const {
    if (offset + n > fileSize_) damaged("dati oltre la fine del file");
    for (std::size_t done = 0; done < n;) {
        ssize_t got = ::pread(descriptor_.fd, out + done, n - done, static_cast<off_t>(offset + done));
        // A read interrupted by a signal is retried, and 0 bytes before n means the file shrank
        // after fstat.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
            fail("errore di lettura del file: " +
                 (got < 0 ? systemErrorText(errno) : std::string("il file si è accorciato durante la lettura")));
        done += static_cast<std::size_t>(got);
    }
}

void CompoundFile::readHeader() {
    if (fileSize_ < 512) damaged("intestazione incompleta");
    unsigned char h[512];
    readAt(0, sizeof h, reinterpret_cast<char*>(h));
    std::uint16_t shift = le16(h + 30), miniShift = le16(h + 32);
    // Shift 9 or 12 gives 512- or 4096-byte sectors, and mini shift 6 gives the 64-byte mini
    // sectors that miniStream() assumes.
    if (le16(h + 28) != 0xFFFE || (shift != 9 && shift != 12) || miniShift != 6)
        damaged("intestazione del file composto non valida");
    sectorSize_ = std::uint32_t{1} << shift;
    if (fileSize_ < sectorSize_) damaged("intestazione incompleta");
    // Sectors start after the header's sector-sized slot, and the last one may be short: a
    // 1636-byte file of 512-byte sectors has (1636 − 512 + 511) / 512 = 3. The cap keeps every
    // sector number below the end-of-chain mark.
    sectors_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((fileSize_ - sectorSize_ + sectorSize_ - 1) / sectorSize_, kEndOfChain - 1));
    fatSectors_ = le32(h + 44);
    firstDirectory_ = le32(h + 48);
    if (le32(h + 56) != kMiniStreamCutoff)
        damaged("soglia del mini stream di " + std::to_string(le32(h + 56)) + " byte invece di " +
                std::to_string(kMiniStreamCutoff));
    firstMiniFat_ = le32(h + 60);
    firstDifat_ = le32(h + 68);
    difatSectors_ = le32(h + 72);
    if (fatSectors_ > sectors_) damaged("tabella di allocazione più grande del file");
    for (int i = 0; i < 109; ++i) headerTable_[i] = le32(h + 76 + 4 * i);
}

std::uint64_t CompoundFile::sectorOffset(std::uint32_t n) const {
    if (n >= sectors_) damaged("settore " + std::to_string(n) + " oltre la fine del file");
    // Sector 0 of a 512-byte-sector file starts at byte 512, and that of a 4096-byte-sector file
    // at byte 4096.
    return (std::uint64_t{n} + 1) * sectorSize_;
}

std::string CompoundFile::sector(std::uint32_t n) const {
    std::uint64_t offset = sectorOffset(n);
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(sectorSize_, fileSize_ - offset)), '\0');
    readAt(offset, bytes.size(), bytes.data());
    return bytes;
}

void CompoundFile::readAllocationTable() {
    // The sectors of the table: 109 in the header, the rest in a chain of their own.
    std::vector<std::uint32_t> tableSectors;
    for (int i = 0; i < 109 && tableSectors.size() < fatSectors_; ++i) tableSectors.push_back(headerTable_[i]);
    std::uint32_t next = firstDifat_;
    for (std::uint32_t k = 0; k < difatSectors_ && tableSectors.size() < fatSectors_; ++k) {
        std::string s = sector(next);
        if (s.size() < sectorSize_) damaged("settore incompleto");
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
        // Each extension sector holds sectorSize / 4 − 1 table sector numbers (127 for 512-byte
        // sectors), and its last four bytes name the next extension sector.
        for (std::uint32_t i = 0; i + 1 < sectorSize_ / 4 && tableSectors.size() < fatSectors_; ++i)
            tableSectors.push_back(le32(p + 4 * i));
        next = le32(p + sectorSize_ - 4);
    }
    if (tableSectors.size() < fatSectors_) damaged("tabella di allocazione incompleta");
    fat_.reserve(std::size_t{fatSectors_} * (sectorSize_ / 4));
    for (std::uint32_t n : tableSectors) {
        std::string s = sector(n);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
        // Every four bytes give the sector that follows that sector in its chain, so a short last
        // sector gives fewer entries.
        for (std::size_t i = 0; i + 4 <= s.size(); i += 4) fat_.push_back(le32(p + i));
    }
}

std::vector<std::uint32_t> CompoundFile::chain(std::uint32_t start, std::uint64_t count) const {
    std::vector<std::uint32_t> sectors;
    std::uint32_t n = start;
    // With count 0 the chain runs to the end-of-chain mark; otherwise exactly count sectors are
    // taken.
    while (count == 0 ? n != kEndOfChain : sectors.size() < count) {
        // An end or free mark where a sector is expected fails the first test. A chain longer than
        // the table must revisit a sector, so the second test stops any loop.
        if (n >= fat_.size() || sectors.size() >= fat_.size()) damaged("catena di settori interrotta");
        sectors.push_back(n);
        n = fat_[n];
    }
    return sectors;
}

std::string CompoundFile::chainBytes(std::uint32_t start) const {
    std::string out;
    for (std::uint32_t n : chain(start, 0)) out += sector(n);
    return out;
}

std::string CompoundFile::miniStream(std::uint32_t start, std::uint64_t size) const {
    // The mini table and mini stream are read once, on the first small stream, into mutable
    // members, which keeps stream() const.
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
    // Mini sector n lies at n × 64 in the mini stream, so a 100-byte stream takes 64 bytes from
    // its first mini sector and 36 from its second; more steps than the table has entries means a
    // loop.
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

void CompoundFile::readDirectory() {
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
        // The high half of the size counts only with 4096-byte sectors.
        e.size = sectorSize_ == 512 ? le32(p + 120) : le32(p + 120) | std::uint64_t{le32(p + 124)} << 32;
        entries_.push_back(std::move(e));
    }
    if (entries_.empty() || entries_[0].type != 5) damaged("manca la voce radice del file composto");
    // The root's children: a tree through the left and right links; each entry is seen once.
    std::vector<bool> seen(entries_.size());
    // Child links of the entries found are not followed, so only the root's own children are
    // listed; ids past the table, such as kNoStream, are skipped.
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

void Stream::read(std::uint64_t offset, std::size_t n, std::string& out) {
    // Written as n > size_ − offset so that offset + n cannot overflow.
    if (offset > size_ || n > size_ - offset) file_->damaged("il flusso dei record finisce prima del tempo");
    if (sectors_.empty()) {
        out.assign(small_, static_cast<std::size_t>(offset), n);
        return;
    }
    // The file is read only when the asked range leaves the current window, so sequential record
    // reads mostly stay in memory.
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
            // The run grows while the next stream sectors sit next to each other in the file and
            // start before end. Example: with 512-byte sectors, offset 700 gives index 1 and
            // within 188; if stream sectors 1-3 are file sectors 10, 11 and 12, one pread takes up
            // to 1536 − 188 = 1348 bytes from byte 11 × 512 + 188.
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

}  // namespace quadrigo::sheets
