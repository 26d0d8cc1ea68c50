#include "core/import_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/system_text.hpp"

#include "core/errors.hpp"

namespace quadrigo {

LineFile::~LineFile() { close(); }

void LineFile::create(const std::string& path) {
    close();
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        fail("Impossibile creare il file " + path + ": " + systemErrorText(errno), JobField::Destination);
}

void LineFile::writeLine(std::string_view line) {
    buffer_.assign(line);
    buffer_.append("\r\n");
    writeBytes(buffer_);
}

void LineFile::writeBytes(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("Errore di scrittura nel file " + path_ + ": " + systemErrorText(errno));
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void LineFile::close() {
    if (fd_ >= 0) ::close(fd_);  // errors on close are of no use here: every line was written
    fd_ = -1;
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
    documents_ = 0;
    parties_ = 0;
}

void ImportFiles::close() {
    documentsFile_.close();
    partiesFile_.close();
}

void ImportFiles::writeRecord(LineFile& file, const Record& r) {
    scratch_.clear();
    r.renderTo(scratch_);
    scratch_.append("\r\n");
    file.writeBytes(scratch_);
}

void ImportFiles::party(const Record& r) {
    writeRecord(partiesFile_, r);
    ++parties_;
}

void ImportFiles::write(const DocumentRecords& d) {
    static const std::string filler = std::string(kFillerLineWidth, ' ') + "\r\n";
    if (d.party) party(*d.party);
    writeRecord(documentsFile_, d.header);
    ++documents_;
    for (const Record& i : d.vat) writeRecord(documentsFile_, i);
    for (const Record& m : d.lines) {
        writeRecord(documentsFile_, m);
        if (m.layout().fillerLineAfter()) documentsFile_.writeBytes(filler);
    }
}

}  // namespace quadrigo
