#pragma once
// The compound file that holds an Excel 97-2003 workbook: a small file system of sectors,
// allocation tables and a directory of named streams. Streams are read from the file as they
// are asked for; every sector number, chain and size is checked against the file, so a
// damaged file stops with a message naming it, never a loop.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheets/workbook.hpp"

namespace quadrigo::sheets {

// Little-endian values of the file.
inline std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t le32(const unsigned char* p) {
    return le16(p) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}
inline double leDouble(const unsigned char* p) {
    std::uint64_t bits = le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Streams smaller than this are kept in the mini stream; the header states it, and no other
// value is valid.
constexpr std::uint32_t kMiniStreamCutoff = 4096;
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

class CompoundFile {
public:
    // Opens the file at `path` and reads its header, allocation table and directory; a file
    // larger than the limits allow stops.
    CompoundFile(const std::string& path, const Limits& limits);
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // Whether the root storage holds a stream named `name` (letter case ignored).
    bool has(std::u16string_view name) const;

    // The stream named `name` in the root storage, if there is one.
    std::optional<Stream> stream(std::u16string_view name) const;

    // Stop naming the file.
    [[noreturn]] void fail(const std::string& problem) const;
    [[noreturn]] void damaged(const std::string& what) const;

private:
    friend class Stream;

    struct Entry {
        std::u16string name;
        std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
        std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    static bool sameName(std::u16string_view a, std::u16string_view b);
    const Entry* find(std::u16string_view name) const;
    void open(const Limits& limits);
    // `n` bytes of the file at `offset` into `out`, all of them.
    void readAt(std::uint64_t offset, std::size_t n, char* out) const;
    void readHeader();
    std::uint64_t sectorOffset(std::uint32_t n) const;
    // Sector `n` of the file (the last may be short).
    std::string sector(std::uint32_t n) const;
    void readAllocationTable();
    // The sectors of the chain from `start`: `count` of them, or to its end when `count` is 0.
    std::vector<std::uint32_t> chain(std::uint32_t start, std::uint64_t count) const;
    // Every byte of the chain from `start`, to its end.
    std::string chainBytes(std::uint32_t start) const;
    // `size` bytes of a small stream, kept in 64-byte sectors of the mini stream.
    std::string miniStream(std::uint32_t start, std::uint64_t size) const;
    void readDirectory();

    // The open file, closed with the object or when its constructor stops half way.
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
    };

    std::string path_;
    Descriptor descriptor_;
    std::uint64_t fileSize_ = 0;
    std::uint32_t sectorSize_ = 512;
    std::uint32_t sectors_ = 0;
    std::uint32_t fatSectors_ = 0, firstDirectory_ = 0, firstMiniFat_ = 0, firstDifat_ = 0, difatSectors_ = 0;
    std::uint32_t headerTable_[109] = {};
    std::vector<std::uint32_t> fat_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> rootChildren_;
    mutable bool miniRead_ = false;  // the mini stream and its table are read for the first small stream
    mutable std::vector<std::uint32_t> miniFat_;
    mutable std::string ministream_;
};

}  // namespace quadrigo::sheets
