#include "sheets/package.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/errors.hpp"
#include "core/system_text.hpp"

namespace quadrigo::sheets {

void failIn(const std::string& workbook, std::string_view sheet, std::string_view cell, std::string_view problem) {
    std::string text = "Errore nel file \"" + workbook + "\"";
    if (!sheet.empty()) text += ", foglio \"" + std::string(sheet) + "\"";
    if (!cell.empty()) text += ", cella " + std::string(cell);
    text += ": ";
    text += problem;
    quadrigo::fail(std::move(text));
}

std::string sizeText(std::uint64_t bytes) {
    if (bytes >= (std::uint64_t{1} << 20)) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " byte";
}

namespace {

// What a libzip error means for the user.
std::string zipProblem(int code) {
    switch (code) {
    case ZIP_ER_NOZIP: return "il file non è una cartella di lavoro .xlsx, .xlsm, .xls o .ods";
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF: return "la cartella di lavoro è danneggiata o incompleta (archivio zip non valido)";
    case ZIP_ER_MULTIDISK: return "gli archivi zip su più volumi non sono gestiti";
    case ZIP_ER_CRC: return "dati danneggiati (controllo CRC non superato)";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return "dati compressi danneggiati";
    case ZIP_ER_COMPNOTSUPP: return "metodo di compressione non gestito";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return "la parte è cifrata";
    case ZIP_ER_MEMORY: return "memoria insufficiente";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return "errore di lettura del file";
    default: return "archivio zip non leggibile (errore zip " + std::to_string(code) + ")";
    }
}

bool startsWith(int fd, std::string_view signature) {
    char head[8] = {};
    return signature.size() <= sizeof head &&
           ::pread(fd, head, signature.size(), 0) == static_cast<ssize_t>(signature.size()) &&
           std::memcmp(head, signature.data(), signature.size()) == 0;
}

// The compound files of the older office formats (.xls, and .xlsx protected by a password).
constexpr std::string_view kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// A zip package begins with its first file; without the directory at its end it was cut short.
constexpr std::string_view kZipStart("PK\x03\x04", 4);

// The file open for reading; a missing file, a folder or an empty file stops with a message.
int openWorkbookFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        std::string reason = fd < 0 ? systemErrorText(errno) : "è una cartella";
        if (fd >= 0) ::close(fd);
        quadrigo::fail("Impossibile aprire il file " + path + ": " + reason, JobField::Input);
    }
    if (st.st_size == 0) {
        ::close(fd);
        failIn(path, {}, {}, "il file è vuoto");
    }
    return fd;
}

}  // namespace

Container containerOf(const std::string& path) {
    int fd = openWorkbookFile(path);
    Container container = startsWith(fd, kZipStart)       ? Container::Zip
                          : startsWith(fd, kCompoundFile) ? Container::Compound
                                                          : Container::Other;
    ::close(fd);
    return container;
}

Package::Package(const std::string& path, const Limits& limits) : path_(path), limits_(limits) {
    int fd = openWorkbookFile(path);
    int error = 0;
    // No consistency check of the local headers against the directory: writers that stream
    // their parts put the sizes after the data, and the directory is what is read. The sizes
    // that count against the limits are those actually read.
    zip_ = zip_fdopen(fd, 0, &error);  // owns fd from here on success
    if (!zip_) {
        if (error == ZIP_ER_NOZIP && startsWith(fd, kZipStart)) error = ZIP_ER_INCONS;
        ::close(fd);
        fail(zipProblem(error));
    }
    zip_int64_t entries = zip_get_num_entries(zip_, 0);
    if (entries < 0 || static_cast<std::uint64_t>(entries) > limits_.entries) {
        zip_discard(zip_);
        zip_ = nullptr;
        fail("l'archivio contiene troppi file (" + std::to_string(entries) + ", al massimo " +
             std::to_string(limits_.entries) + ")");
    }
}

Package::~Package() {
    if (zip_) zip_discard(zip_);
}

bool Package::has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

bool Package::isOpenDocument() const {
    if (!has("mimetype")) return has("content.xml") && !has("[Content_Types].xml");
    PartReader in(*this, "mimetype", locate("mimetype"), 256);
    std::string type;
    while (type.size() < 128 && in.read(type, 128)) {
    }
    return type.starts_with("application/vnd.oasis.opendocument.");
}

std::uint64_t Package::locate(const std::string& name) const {
    zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) fail("manca la parte " + name + ": non è una cartella di lavoro .xlsx valida");
    return static_cast<std::uint64_t>(index);
}

std::string Package::readWhole(const std::string& name) const {
    PartReader reader(*this, name, locate(name), limits_.documentBytes);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(reader.size()));  // at most the limit
    // Pieces as large as the part says it is (one more byte tells its end), within 4 KB..1 MB.
    const std::size_t piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(reader.size() + 1, 4096, 1 << 20));
    while (reader.read(bytes, piece)) {
    }
    return bytes;
}

PartReader Package::open(const std::string& name) const {
    return PartReader(*this, name, locate(name), limits_.partBytes);
}

PartReader::PartReader(const Package& package, std::string name, std::uint64_t index, std::uint64_t limit)
    : package_(package), name_(std::move(name)), limit_(limit) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(package_.zip_, index, 0, &st) != 0) package_.fail("la parte " + name_ + " non è leggibile");
    if (st.valid & ZIP_STAT_SIZE) size_ = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE) packed_ = st.comp_size;
    if (size_ > limit_)
        package_.fail("la parte " + name_ + " decompressa occupa " + sizeText(size_) + ", oltre il limite di " +
                      sizeText(limit_));
    checkRatio(size_);
    file_ = zip_fopen_index(package_.zip_, index, 0);
    if (!file_)
        package_.fail("la parte " + name_ +
                      " non è leggibile: " + zipProblem(zip_error_code_zip(zip_get_error(package_.zip_))));
}

PartReader::~PartReader() {
    if (file_) zip_fclose(file_);
}

bool PartReader::read(std::string& buffer, std::size_t chunk) {
    // One byte past the limit tells a part that is too large from one that ends there.
    std::uint64_t left = limit_ - read_ + 1;
    std::size_t want = left < chunk ? static_cast<std::size_t>(left) : chunk;
    std::size_t old = buffer.size();
    buffer.resize(old + want);
    zip_int64_t n = zip_fread(file_, buffer.data() + old, want);
    if (n < 0) {
        buffer.resize(old);
        package_.fail("la parte " + name_ +
                      " non è leggibile: " + zipProblem(zip_error_code_zip(zip_file_get_error(file_))));
    }
    buffer.resize(old + static_cast<std::size_t>(n));
    read_ += static_cast<std::uint64_t>(n);
    if (read_ > limit_) package_.fail("la parte " + name_ + " decompressa supera il limite di " + sizeText(limit_));
    checkRatio(read_);
    return n > 0;
}

void PartReader::checkRatio(std::uint64_t unpacked) const {
    if (unpacked <= package_.limits_.ratioFreeBytes || packed_ == 0) return;
    if (unpacked / package_.limits_.ratio > packed_)
        package_.fail("la parte " + name_ + " si espande da " + sizeText(packed_) + " a oltre " + sizeText(unpacked) +
                      ": non è una cartella di lavoro credibile");
}

}  // namespace quadrigo::sheets
