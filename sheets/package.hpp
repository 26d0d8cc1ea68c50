#pragma once
// The zip package of a workbook: its parts by name, read whole or piece by piece, always
// within the limits. Used by the workbook reader only.
#include <cstdint>
#include <string>
#include <string_view>

#include "sheets/workbook.hpp"

struct zip;
struct zip_file;

namespace quadrigo::sheets {

// Stops the run with `Errore nel file "x.xlsx", foglio "Foglio1", cella C7: <problem>`; the
// sheet and the cell are left out when empty.
[[noreturn]] void failIn(const std::string& workbook, std::string_view sheet, std::string_view cell,
                         std::string_view problem);

// "512 KB", "32 MB": a limit as the user reads it.
std::string sizeText(std::uint64_t bytes);

// What holds a workbook, told by the file's first bytes: a zip package (.xlsx, .xlsm, .ods),
// a compound file (.xls, or an .xlsx protected by a password), or neither.
enum class Container { Zip, Compound, Other };

// Opens the file as every workbook is opened (a missing file, a folder, an empty file stop
// with a message) and tells its container.
Container containerOf(const std::string& path);

class Package;

// One part read in pieces: each read() appends at most `chunk` bytes to a buffer. More than
// `limit` bytes stops the reading, whatever size the package declares.
class PartReader {
public:
    ~PartReader();
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // Appends the next piece to `buffer`; false at the end of the part.
    bool read(std::string& buffer, std::size_t chunk = std::size_t{1} << 16);
    const std::string& name() const { return name_; }
    std::uint64_t size() const { return size_; }  // as the package declares it

private:
    friend class Package;
    PartReader(const Package& package, std::string name, std::uint64_t index, std::uint64_t limit);
    // Stops when `unpacked` bytes are far more than the packed part could credibly give.
    void checkRatio(std::uint64_t unpacked) const;

    const Package& package_;
    std::string name_;
    zip_file* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t packed_ = 0;  // compressed size, as the package declares it
    std::uint64_t limit_ = 0;
    std::uint64_t read_ = 0;
};

class Package {
public:
    Package(const std::string& path, const Limits& limits);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::string& path() const { return path_; }
    const Limits& limits() const { return limits_; }

    // Part names ignore letter case, as in the packages of office programs.
    bool has(const std::string& name) const;

    // An OpenDocument spreadsheet: its first part, "mimetype", names the kind.
    bool isOpenDocument() const;

    // The whole part, at most limits().documentBytes; a missing part stops with a message.
    std::string readWhole(const std::string& name) const;

    // The part for reading in pieces, at most limits().partBytes; a missing part stops with a message.
    PartReader open(const std::string& name) const;

    // Stops with a message naming the workbook.
    [[noreturn]] void fail(std::string_view problem) const { failIn(path_, {}, {}, problem); }

private:
    friend class PartReader;
    std::uint64_t locate(const std::string& name) const;  // stops when missing

    std::string path_;
    Limits limits_;
    zip* zip_ = nullptr;
};

}  // namespace quadrigo::sheets
