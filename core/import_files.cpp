#include "core/import_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.hpp"
#include "core/system_text.hpp"

namespace quadrigo {

LineFile::~LineFile() { closeQuietly(); }

void LineFile::create(const std::string& path) {
    closeQuietly();
    path_ = path;
    buffer_.clear();
    buffer_.reserve(kBlock + 8192);
    written_ = 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        fail("Impossibile creare il file " + path + ": " + systemErrorText(errno), JobField::Destination);
}

void LineFile::writeLine(std::string_view line) {
    buffer_.append(line);
    buffer_.append("\r\n");
    flushIfFull();
}

void LineFile::writeRecord(const Record& r) {
    r.renderTo(buffer_);
    buffer_.append("\r\n");
    flushIfFull();
}

void LineFile::writeLines(std::string_view lines) {
    buffer_.append(lines);
    flushIfFull();
}

void LineFile::flush() {
    if (fd_ < 0 || buffer_.empty()) return;
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = n < 0 ? errno : ENOSPC;
            // What went out of this block may end inside a line: the file goes back to the last
            // line end, so that it never holds half a line.
            std::string_view done(buffer_.data(), static_cast<std::size_t>(p - buffer_.data()));
            std::size_t lineEnd = done.rfind("\r\n");
            std::uint64_t whole = written_ + (lineEnd == std::string_view::npos ? 0 : lineEnd + 2);
            if (::ftruncate(fd_, static_cast<off_t>(whole)) == 0) written_ = whole;
            buffer_.clear();
            fail("Errore di scrittura nel file " + path_ + ": " + systemErrorText(error));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    written_ += buffer_.size();
    buffer_.clear();
}

void LineFile::close() {
    if (fd_ < 0) return;
    try {
        flush();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    ::close(fd_);  // errors on close are of no use here: every line was written
    fd_ = -1;
}

void LineFile::closeQuietly() noexcept {
    try {
        close();
    } catch (...) {
        // The file holds its whole lines; the run is already reporting why it stopped.
    }
}

namespace {
std::string joinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}
}  // namespace

void ImportFiles::create(const std::string& folder) {
    documentsFile_.create(joinPath(folder, kDocumentsFileName));
    partiesFile_.create(joinPath(folder, kPartiesFileName));
    summary_ = SummaryBuilder();
}

void ImportFiles::close() {
    // Both files are closed even when the first fails.
    try {
        documentsFile_.close();
    } catch (...) {
        partiesFile_.closeQuietly();
        throw;
    }
    partiesFile_.close();
}

void ImportFiles::closeQuietly() noexcept {
    documentsFile_.closeQuietly();
    partiesFile_.closeQuietly();
}

void ImportFiles::party(const Record& r) {
    partiesFile_.writeRecord(r);
    summary_.party();
}

void ImportFiles::write(const DocumentRecords& d) {
    static const std::string filler = std::string(kFillerLineWidth, ' ') + "\r\n";
    if (d.party) party(*d.party);
    documentsFile_.writeRecord(d.header);
    for (const Record& i : d.vat) documentsFile_.writeRecord(i);
    for (const Record& m : d.lines) {
        documentsFile_.writeRecord(m);
        if (m.layout().fillerLineAfter()) documentsFile_.writeLines(filler);
    }
    summary_.document(d);
}

}  // namespace quadrigo
