#include "core/import_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "core/errors.hpp"
#include "core/system_text.hpp"

namespace quadrigo {

namespace {

std::string joinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

bool sameFile(int fd, const std::string& path) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

std::string randomLetters(std::size_t count) {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(letters[pick(device)]);
    return text;
}

// After a rename: the folder's entry reaches the disk too (best effort: some file systems
// refuse fsync on folders).
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

LineFile::~LineFile() { closeQuietly(); }

void LineFile::create(const std::string& path) {
    closeQuietly();
    path_ = path;
    onDisk_ = path;
    buffer_.clear();
    buffer_.reserve(kBlock + 8192);
    written_ = 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        fail("Impossibile creare il file " + path + ": " + systemErrorText(errno), JobField::Destination);
}

void LineFile::createPending(const std::string& folder, std::string_view name) {
    closeQuietly();
    path_ = joinPath(folder, name);
    buffer_.clear();
    buffer_.reserve(kBlock + 8192);
    written_ = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = path_ + std::string(kWritingSuffix) + randomLetters(6);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fail("Impossibile creare il file " + path_ + ": " + systemErrorText(errno), JobField::Destination);
        }
        // Another run clearing leftovers may have taken the new file for one between the open
        // and the lock: it is given up for another name. A file system without locks writes
        // unlocked (its leftovers are then never taken for abandoned).
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if ((locked == 0 || (errno != EWOULDBLOCK && errno != EINTR)) && sameFile(fd, candidate)) {
            fd_ = fd;
            onDisk_ = candidate;
            return;
        }
        ::close(fd);
    }
    fail("Impossibile creare il file " + path_ + ": troppi file con lo stesso nome nella cartella.",
         JobField::Destination);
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

std::size_t LineFile::add(const Record& r) {
    std::size_t at = buffer_.size();
    r.renderTo(buffer_);
    buffer_.append("\r\n");
    return at;
}

std::size_t LineFile::add(std::string_view line) {
    std::size_t at = buffer_.size();
    buffer_.append(line);
    buffer_.append("\r\n");
    return at;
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

void LineFile::sync() {
    if (fd_ < 0) return;
    flush();
    if (::fsync(fd_) != 0 && errno != EINVAL)
        fail("Errore di scrittura nel file " + path_ + ": " + systemErrorText(errno));
}

void LineFile::rename(const std::string& path) {
    if (::rename(onDisk_.c_str(), path.c_str()) != 0)
        fail("Impossibile sostituire il file " + path + ": " + systemErrorText(errno), JobField::Destination);
    onDisk_ = path;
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

void LineFile::removeQuietly() noexcept {
    if (fd_ < 0) return;
    ::unlink(onDisk_.c_str());  // while still locked: nobody else takes it meanwhile
    buffer_.clear();
    ::close(fd_);
    fd_ = -1;
}

bool holdsImportFiles(const std::string& folder) {
    std::error_code error;
    return std::filesystem::exists(joinPath(folder, kDocumentsFileName), error) ||
           std::filesystem::exists(joinPath(folder, kPartiesFileName), error);
}

void clearAbandonedImportFiles(const std::string& folder) noexcept {
    try {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
            std::string name = entry.path().filename().string();
            bool pending = false;
            for (std::string_view file : {kDocumentsFileName, kPartiesFileName})
                pending = pending || name.starts_with(std::string(file) + std::string(kWritingSuffix));
            if (!pending) continue;
            std::string path = entry.path().string();
            // Open for writing where allowed: some network file systems lock only such files.
            int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0) continue;
            // Only a file nobody holds: its writer is gone.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path)) ::unlink(path.c_str());
            ::close(fd);
        }
    } catch (...) {
        // Leftovers are tidied up by the next run; they are never taken for import files.
    }
}

ImportFiles::~ImportFiles() {
    documentsFile_.removeQuietly();
    partiesFile_.removeQuietly();
}

void ImportFiles::create(const std::string& folder, std::string year) {
    clearAbandonedImportFiles(folder);
    folder_ = folder.empty() ? "." : folder;
    summary_ = SummaryBuilder(std::move(year));
    // What a run writes is Quadrigo's own: the fillers are spaces by construction, so only the
    // fields are looked at.
    checker_ = std::make_unique<ImportChecker>(CheckOptions{1, false, false, false});
    partiesPlaced_ = false;
    documentsFile_.createPending(folder_, kDocumentsFileName);
    partiesFile_.createPending(folder_, kPartiesFileName);
}

void ImportFiles::commit() {
    // A document may name a party whose record comes later in the run: only now is it known
    // to have none.
    if (checker_ && checker_->finish().recordFaults() != 0) fail(faultMessage());
    documentsFile_.sync();
    partiesFile_.sync();
    // The parties first: a new documents file never stands beside the parties file of an
    // earlier run, whose records it may not find.
    partiesFile_.rename(joinPath(folder_, kPartiesFileName));
    partiesFile_.close();
    partiesPlaced_ = true;
    documentsFile_.rename(joinPath(folder_, kDocumentsFileName));
    documentsFile_.close();
    syncFolder(folder_);
    for (std::string_view name : {kDocumentsFileName, kPartiesFileName})
        ::unlink((joinPath(folder_, name) + std::string(kIncompleteSuffix)).c_str());
}

std::string ImportFiles::abandon() noexcept {
    if (folder_.empty()) return {};
    const bool wrote = documentsFile_.size() > 0 || partiesFile_.size() > 0;
    std::vector<std::string> kept;
    for (LineFile* file : {&documentsFile_, &partiesFile_}) {
        if (!file->isOpen()) continue;  // already in place, or never created
        const std::string incomplete = file->path() + std::string(kIncompleteSuffix);
        if (!wrote) {
            file->removeQuietly();
            ::unlink(incomplete.c_str());
            continue;
        }
        try {
            file->flush();
        } catch (...) {
            // Cut back to its last whole line.
        }
        try {
            file->rename(incomplete);
            kept.push_back(std::filesystem::path(incomplete).filename().string());
        } catch (...) {
            // Left under its temporary name; the next run deletes it.
        }
        file->closeQuietly();
    }
    std::string text;
    if (partiesPlaced_)
        text = "IMPCFVLM.TXT nella cartella destinazione è già quello di questa conversione, IMPVLM.TXT quello della "
               "conversione precedente: ripetere la conversione prima di importare.";
    else if (holdsImportFiles(folder_))
        text = kPreviousPairNote;
    else
        text = "Nella cartella destinazione non è stato scritto nessun file da importare.";
    if (kept.size() == 2)
        text += "\rQuanto scritto da questa conversione è in " + kept[0] + " e " + kept[1] +
                ", solo da consultare: Velmo non li importa.";
    else if (kept.size() == 1)
        text += "\rQuanto scritto da questa conversione è in " + kept[0] + ", solo da consultare: Velmo non lo importa.";
    return text;
}

std::string ImportFiles::faultMessage() const {
    // The run stops at its first fault, the one the checker keeps.
    const std::vector<ImportFault>& faults = checker_->soFar().faults;
    return "Un record scritto non supera il controllo dei file di importazione:\r" +
           (faults.empty() ? std::string("errore non descritto") : faultText(faults.front()));
}

void ImportFiles::party(const Record& r) {
    std::size_t at = partiesFile_.add(r);
    if (checker_) {
        checker_->partyLine(partiesFile_.buffered(at, partiesFile_.bufferedSize() - 2));
        if (checker_->soFar().recordFaults() != 0) {
            partiesFile_.dropFrom(at);
            failRecord(faultMessage());
        }
    }
    summary_.party();
    partiesFile_.flushIfFull();
}

void ImportFiles::write(const DocumentRecords& d) {
    static const std::string filler(kFillerLineWidth, ' ');
    if (d.party) party(*d.party);
    LineFile& file = documentsFile_;
    lineStarts_.clear();
    lineStarts_.push_back(file.add(d.header));
    for (const Record& i : d.vat) lineStarts_.push_back(file.add(i));
    for (const Record& m : d.lines) {
        lineStarts_.push_back(file.add(m));
        if (m.layout().fillerLineAfter()) lineStarts_.push_back(file.add(filler));
    }
    if (checker_) {
        lineStarts_.push_back(file.bufferedSize());
        for (std::size_t k = 0; k + 1 < lineStarts_.size(); ++k)
            checker_->documentLine(file.buffered(lineStarts_[k], lineStarts_[k + 1] - 2));
        checker_->endDocument();
        if (checker_->soFar().recordFaults() != 0) {
            file.dropFrom(lineStarts_.front());
            failRecord(faultMessage());
        }
    }
    summary_.document(d);
    file.flushIfFull();
}

}  // namespace quadrigo
