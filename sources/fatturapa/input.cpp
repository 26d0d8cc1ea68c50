/*
 * Reads the input of a run and hands each invoice file or zip entry, or the reason it cannot be
 * read, to an ItemSink in a fixed order. readInput either reads one path or has walk collect every
 * invoice-named file under a folder, sorted by relative path, and calls readFile for each.
 * readFile decides by the first bytes whether a file is a zip archive; archives go to readArchive,
 * which visits their entries in name order. A single buffer is reused for every file and entry, so
 * the bytes given to item point into it and are overwritten by the next read.
 */
#include "sources/fatturapa/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "core/system_text.hpp"

namespace quadrigo::fatturapa {
namespace {

namespace fs = std::filesystem;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `end` must already be lower case, since only `text` is lowered: "A.XML" matches ".xml", but
// nothing matches ".XML".
bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    text.remove_prefix(text.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (lowerAscii(text[i]) != end[i]) return false;
    return true;
}

bool isZip(std::string_view head) {
    // A head shorter than four bytes never matches, so tiny or empty files are read as invoice
    // files.
    return head.starts_with(std::string_view("PK\x03\x04", 4)) || head.starts_with(std::string_view("PK\x05\x06", 4));
}

// With kMaxItemBytes at 20 * 1024 * 1024 this gives "supera i 20 MiB (20971520 byte)".
std::string sizeLimitText() { return "supera i 20 MiB (" + std::to_string(kMaxItemBytes) + " byte)"; }

// What a libzip error means for the user.
std::string zipProblem(int code) {
    switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF: return "archivio zip danneggiato o incompleto";
    case ZIP_ER_MULTIDISK: return "gli archivi zip su più volumi non sono gestiti";
    case ZIP_ER_CRC: return "dati danneggiati (controllo CRC non superato)";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return "dati compressi danneggiati";
    case ZIP_ER_COMPNOTSUPP: return "metodo di compressione non gestito";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return "la voce è cifrata";
    case ZIP_ER_MEMORY: return "memoria insufficiente";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return "errore di lettura del file";
    // The libzip code is kept in the text so that errors not listed above can still be told apart.
    default: return "archivio zip non leggibile (errore zip " + std::to_string(code) + ")";
    }
}

// The entries of one zip archive, in byte order of their stored names.
void readArchive(const std::string& path, const std::string& file, std::string& buffer, ItemSink& sink) {
    int code = 0;
    // Closed however the reading ends (a run the user stops ends it inside the loop below).
    std::unique_ptr<zip_t, decltype(&zip_discard)> opened(zip_open(path.c_str(), ZIP_RDONLY, &code), &zip_discard);
    zip_t* archive = opened.get();
    if (!archive) {
        sink.unreadable({file, ""}, zipProblem(code));
        return;
    }

    struct Entry {
        std::string name;
        zip_uint64_t index;
    };
    std::vector<Entry> entries;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Raw names are the stored bytes without conversion, which is what ItemName::entry holds;
        // an entry whose name cannot be read is skipped without a report.
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name) entries.push_back({name, static_cast<zip_uint64_t>(i)});
    }
    // Sorting makes the order independent of how entries are stored in the archive.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    for (const Entry& e : entries) {
        ItemName name{file, e.name};
        // A name ending in "/" is a folder entry and has no content.
        if (e.name.ends_with('/')) continue;
        // A nested archive is reported before the extension filter, while other entries that are
        // not .xml or .p7m are skipped without a report.
        if (endsWithIgnoringCase(e.name, ".zip")) {
            sink.nestedArchive(name);
            continue;
        }
        if (!endsWithIgnoringCase(e.name, ".xml") && !endsWithIgnoringCase(e.name, ".p7m")) continue;
        zip_stat_t st;
        zip_stat_init(&st);
        // This only rejects early when libzip knows the size; if the stat fails or has no size,
        // the read loop below still enforces the limit.
        if (zip_stat_index(archive, e.index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > kMaxItemBytes) {
            sink.unreadable(name, "la voce " + sizeLimitText());
            continue;
        }
        zip_file_t* f = zip_fopen_index(archive, e.index, 0);
        if (!f) {
            sink.unreadable(name, zipProblem(zip_error_code_zip(zip_get_error(archive))));
            // The open error is stored on the archive, so it is cleared to keep it from being
            // reported again for a later entry.
            zip_error_clear(archive);
            continue;
        }
        // Read in pieces up to one byte past the limit, whatever size the archive declares.
        buffer.clear();
        std::string problem;
        constexpr std::size_t kPiece = 1 << 16;
        // Each pass grows the buffer by 64 KiB, reads into the new part and trims to what arrived.
        // A read error sets a problem and counts as zero bytes, so the loop ends. Passing the
        // limit sets a problem, which also ends the loop.
        while (problem.empty()) {
            std::size_t at = buffer.size();
            buffer.resize(at + kPiece);
            zip_int64_t n = zip_fread(f, buffer.data() + at, kPiece);
            if (n < 0) {
                problem = zipProblem(zip_error_code_zip(zip_file_get_error(f)));
                n = 0;
            }
            buffer.resize(at + static_cast<std::size_t>(n));
            if (buffer.size() > kMaxItemBytes) problem = "la voce " + sizeLimitText();
            if (n == 0) break;
        }
        zip_fclose(f);
        if (!problem.empty()) sink.unreadable(name, problem);
        else if (isZip(buffer)) sink.unreadable(name, "la voce è a sua volta un archivio zip: non viene aperta");
        else sink.item(name, buffer);
    }
}

// One file of the input: an invoice file, or a zip archive of them.
void readFile(const std::string& path, const std::string& file, std::string& buffer, ItemSink& sink) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        std::string reason = fd < 0 ? systemErrorText(errno) : "è una cartella";
        if (fd >= 0) ::close(fd);
        sink.unreadable({file, ""}, "il file non si può leggere: " + reason);
        return;
    }
    char head[4] = {};
    // pread leaves the file offset at 0, so the read loop below still starts at the first byte.
    ssize_t got = ::pread(fd, head, sizeof head, 0);
    // libzip reopens the archive by path, so the descriptor is closed first; archives skip the
    // size check that follows.
    if (got > 0 && isZip(std::string_view(head, static_cast<std::size_t>(got)))) {
        ::close(fd);
        readArchive(path, file, buffer, sink);
        return;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxItemBytes) {
        ::close(fd);
        sink.unreadable({file, ""}, "il file " + sizeLimitText());
        return;
    }
    // The extra byte lets a file of the size given by fstat end with a read of 0 without a resize.
    // For example, a 100-byte file fills 100 of 101 bytes, then the next read returns 0.
    buffer.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t size = 0;
    std::string problem;
    for (;;) {
        // Growth is capped at one byte past the limit, so a file that grew after fstat is caught
        // by the size check rather than read whole.
        if (size == buffer.size()) buffer.resize(std::min<std::size_t>(buffer.size() * 2, kMaxItemBytes + 1));
        ssize_t n = ::read(fd, buffer.data() + size, buffer.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = "il file non si può leggere: " + systemErrorText(errno);
            break;
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
        if (size > kMaxItemBytes) {
            problem = "il file " + sizeLimitText();
            break;
        }
    }
    ::close(fd);
    buffer.resize(size);
    if (!problem.empty()) sink.unreadable({file, ""}, problem);
    else sink.item({file, ""}, buffer);
}

void walk(const fs::path& root, const std::string& relative, std::vector<std::string>& files, ItemSink& sink) {
    std::error_code ec;
    fs::directory_iterator it(relative.empty() ? root : root / relative, ec);
    auto cannotList = [&] {
        sink.unreadable({relative.empty() ? root.string() : relative, ""},
                        "la cartella non si può leggere: " + systemErrorText(ec.value()));
    };
    // If the root itself cannot be listed, its full path is reported; otherwise the relative path
    // of the subfolder is used.
    if (ec) return cannotList();
    // An error while advancing ends the loop and is reported once, after it.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::string path = relative.empty() ? name : relative + "/" + name;
        std::error_code ignored;
        // symlink_status does not follow links, so a link to a folder is never walked into.
        fs::file_status own = it->symlink_status(ignored);
        // Folders are walked whatever their name; only files are filtered by extension.
        if (fs::is_directory(own)) {
            walk(root, path, files, sink);
        } else if (isInvoiceFileName(name)) {
            // A link is followed to a file, never to a folder; a broken link is read and reported.
            if (fs::is_symlink(own) && fs::is_directory(it->status(ignored))) continue;
            // Other file kinds, such as sockets or pipes, are skipped without a report.
            if (fs::is_regular_file(own) || fs::is_symlink(own)) files.push_back(path);
        }
    }
    if (ec) cannotList();
}

}  // namespace

std::string ItemName::label() const {
    // A name is shown on one line: a control character in it shows as "?".
    auto shown = [](std::string name) {
        // Bytes from 0x80 upward are left alone, so UTF-8 names show unchanged.
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        return name;
    };
    std::string text = "file \"" + shown(file) + "\"";
    if (!entry.empty()) text += ", voce \"" + shown(entry) + "\"";
    return text;
}

std::string_view ItemName::baseName() const {
    // For example, entry "x/c.xml" gives "c.xml", and a file "a/b.xml" outside any archive gives
    // "b.xml".
    std::string_view whole = entry.empty() ? std::string_view(file) : std::string_view(entry);
    std::size_t slash = whole.rfind('/');
    return slash == std::string_view::npos ? whole : whole.substr(slash + 1);
}

bool isInvoiceFileName(std::string_view name) {
    return endsWithIgnoringCase(name, ".xml") || endsWithIgnoringCase(name, ".p7m") ||
           endsWithIgnoringCase(name, ".zip");
}

std::vector<std::string> invoiceFiles(const std::string& folder, ItemSink& sink) {
    std::vector<std::string> files;
    walk(fs::path(folder), "", files, sink);
    // Sorting the whole list after the walk makes the order independent of directory listing
    // order.
    std::sort(files.begin(), files.end());
    return files;
}

void readInput(const std::string& input, ItemSink& sink) {
    std::string buffer;
    std::error_code ec;
    // A path that cannot be checked counts as a file, so readFile reports why it cannot be opened.
    if (!fs::is_directory(input, ec)) {
        readFile(input, input, buffer, sink);
        return;
    }
    std::vector<std::string> files = invoiceFiles(input, sink);
    std::string base = input;
    if (!base.ends_with('/')) base.push_back('/');
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Progress is reported before each file; with 4 files it is 0, 0.25, 0.5 and 0.75.
        sink.progress(static_cast<double>(i) / static_cast<double>(files.size()));
        // The full path is opened, while the sink sees only the path relative to the folder.
        readFile(base + files[i], files[i], buffer, sink);
    }
}

}  // namespace quadrigo::fatturapa
