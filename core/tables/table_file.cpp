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

std::function<void()>& replace_hook() {
    static std::function<void()> hook;
    return hook;
}

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw TableError(std::string(what) + " la tabella " + table_name_of(path) + ": " + systemErrorText(error) + ".");
}

[[noreturn]] void fail_in_use(const std::filesystem::path& path) {
    throw TableError("La tabella " + table_name_of(path) + " è già in uso da un altro programma.");
}

void lock_or_fail(const FileHandle& file, const std::filesystem::path& path) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EWOULDBLOCK) fail_in_use(path);
    fail("Impossibile bloccare", path, errno);
}

bool same_file(const FileHandle& file, const std::filesystem::path& path) {
    struct stat open_file{}, on_disk{};
    if (::fstat(file.get(), &open_file) != 0 || ::stat(path.c_str(), &on_disk) != 0) return false;
    return open_file.st_dev == on_disk.st_dev && open_file.st_ino == on_disk.st_ino;
}

void write_all(const FileHandle& file, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("Impossibile scrivere", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void sync_folder(const std::filesystem::path& path) {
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

std::string table_name_of(const std::filesystem::path& path) { return path.filename().string(); }

FileHandle open_locked(const std::filesystem::path& path) {
    // A file replaced by its owner between our open and our lock is the old one: open again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) fail("Impossibile aprire", path, errno);
        lock_or_fail(file, path);
        if (same_file(file, path)) return file;
    }
    fail_in_use(path);
}

std::string read_all(int fd, const std::filesystem::path& path) {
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

FileHandle replace_file(const std::filesystem::path& path, std::string_view bytes) {
    auto temporary = path;
    temporary += ".tmp";
    FileHandle file(::open(temporary.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!file) fail("Impossibile scrivere", path, errno);
    // The lock on the new file is taken before it gets the table's name, so the name is never free.
    lock_or_fail(file, path);
    try {
        if (::ftruncate(file.get(), 0) != 0) fail("Impossibile scrivere", path, errno);
        struct stat previous{};
        if (::stat(path.c_str(), &previous) == 0) ::fchmod(file.get(), previous.st_mode & 07777);
        std::size_t half = bytes.size() / 2;
        write_all(file, bytes.substr(0, half), path);
        if (replace_hook()) replace_hook()();
        write_all(file, bytes.substr(half), path);
        if (::fsync(file.get()) != 0) fail("Impossibile scrivere", path, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail("Impossibile scrivere", path, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    sync_folder(path);
    return file;
}

void set_replace_hook(std::function<void()> hook) { replace_hook() = std::move(hook); }

}  // namespace quadrigo::tables
