#include "core/tables/table_file.hpp"

#include "core/tables/dbf.hpp"
#include "core/system_text.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quadrigo::tables {

namespace {

std::function<void()>& replaceHook() {
    static std::function<void()> hook;
    return hook;
}

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw TableError(std::string(what) + " la tabella " + tableNameOf(path) + ": " + systemErrorText(error) + ".");
}

[[noreturn]] void failInUse(const std::filesystem::path& path) {
    throw TableError("La tabella " + tableNameOf(path) + " è già in uso da un altro programma.");
}

void lockOrFail(const FileHandle& file, const std::filesystem::path& path) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EWOULDBLOCK) failInUse(path);
    fail("Impossibile bloccare", path, errno);
}

bool sameFile(const FileHandle& file, const std::filesystem::path& path) {
    struct stat openFile{}, onDisk{};
    if (::fstat(file.get(), &openFile) != 0 || ::stat(path.c_str(), &onDisk) != 0) return false;
    return openFile.st_dev == onDisk.st_dev && openFile.st_ino == onDisk.st_ino;
}

void writeAll(const FileHandle& file, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("Impossibile scrivere", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void syncFolder(const std::filesystem::path& path) {
    auto folder = path.parent_path();
    FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());  // best effort: some file systems refuse fsync on folders
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

std::string tableNameOf(const std::filesystem::path& path) { return path.filename().string(); }

FileHandle openLocked(const std::filesystem::path& path) {
    // A file replaced by its owner between our open and our lock is the old one: open again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) fail("Impossibile aprire", path, errno);
        lockOrFail(file, path);
        if (sameFile(file, path)) return file;
    }
    failInUse(path);
}

std::string readAll(int fd, const std::filesystem::path& path) {
    struct stat info{};
    if (::fstat(fd, &info) != 0) fail("Impossibile leggere", path, errno);
    if (S_ISDIR(info.st_mode)) fail("Impossibile leggere", path, EISDIR);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("Impossibile leggere", path, errno);
        }
        if (got == 0) break;  // shrunk meanwhile: what was read is judged by the parser
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

FileHandle replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    auto temporary = path;
    temporary += ".tmp";
    FileHandle file(::open(temporary.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!file) fail("Impossibile scrivere", path, errno);
    // The lock on the new file is taken before it gets the table's name, so the name is never free.
    lockOrFail(file, path);
    try {
        if (::ftruncate(file.get(), 0) != 0) fail("Impossibile scrivere", path, errno);
        struct stat previous{};
        if (::stat(path.c_str(), &previous) == 0) ::fchmod(file.get(), previous.st_mode & 07777);
        std::size_t half = bytes.size() / 2;
        writeAll(file, bytes.substr(0, half), path);
        if (replaceHook()) replaceHook()();
        writeAll(file, bytes.substr(half), path);
        if (::fsync(file.get()) != 0) fail("Impossibile scrivere", path, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail("Impossibile scrivere", path, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(path);
    return file;
}

void setReplaceHook(std::function<void()> hook) { replaceHook() = std::move(hook); }

}  // namespace quadrigo::tables
