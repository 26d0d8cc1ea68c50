/*
 * Manages table files on disk. An exclusive flock keeps writers apart, and a shared flock lets
 * readers wait out a writer. Files are read whole with pread, written to a locked temporary and
 * renamed into place, or created once with link() so that two desks do not both create the same
 * table. lockTable opens and locks the current file, and TableLock::holding writes the ".lck" note
 * naming this desk. replaceFile hands back the new file already locked so the caller can adopt()
 * it without ever leaving the name unlocked. Each failure becomes a TableError in Italian naming
 * the table and the system error.
 */
#include "core/tables/table_file.hpp"

#include "core/tables/dbf.hpp"
#include "core/system_text.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quadrigo::tables {

namespace {

// A process-wide hook, empty unless set. replaceFile calls it between the two halves of its write.
std::function<void()>& replaceHook() {
    static std::function<void()> hook;
    return hook;
}

// The message reads as what + " la tabella " + bare file name + ": " + the system's text for
// errno, ending with a full stop.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw TableError(std::string(what) + " la tabella " + tableNameOf(path) + ": " + systemErrorText(error) + ".");
}

std::filesystem::path noteOf(const std::filesystem::path& path) {
    auto note = path;
    note += ".lck";
    return note;
}

// The holder's note, as plain printable text of reasonable length: it comes from another desk.
std::string holderOf(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a note that is a symbolic link. A missing note yields an empty holder,
    // which failInUse turns into the generic "already in use" message.
    FileHandle note(::open(noteOf(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!note) return {};
    char buffer[160];
    // At most 160 bytes are read. A failed read returns -1, which the loop below treats as nothing
    // read.
    ssize_t got = ::read(note.get(), buffer, sizeof buffer);
    std::string holder;
    for (ssize_t i = 0; i < got; ++i) {
        auto c = static_cast<unsigned char>(buffer[i]);
        // Control bytes, including the note's trailing newline, and DEL are dropped, so "mario sul
        // computer ufficio2\n" becomes "mario sul computer ufficio2".
        if (c >= 0x20 && c != 0x7F) holder += static_cast<char>(c);
    }
    while (!holder.empty() && holder.back() == ' ') holder.pop_back();
    return holder;
}

[[noreturn]] void failInUse(const std::filesystem::path& path) {
    std::string holder = holderOf(path);
    if (holder.empty()) throw TableError("La tabella " + tableNameOf(path) + " è già in uso da un altro programma.");
    throw TableError("La tabella " + tableNameOf(path) + " è in uso da " + holder + ".");
}

// True with the lock taken, false when another open file description holds it.
bool tryLock(const FileHandle& file, const std::filesystem::path& path) {
    // A signal-interrupted flock is retried. Only EWOULDBLOCK, meaning held elsewhere, counts as
    // "not taken", and every other error throws.
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return false;
        if (errno != EINTR) fail("Impossibile bloccare", path, errno);
    }
    return true;
}

void lockOrFail(const FileHandle& file, const std::filesystem::path& path) {
    if (!tryLock(file, path)) failInUse(path);
}

bool sameFile(const FileHandle& file, const std::filesystem::path& path) {
    struct stat openFile{}, onDisk{};
    // The open file and the name agree only when device and inode match. A name that vanished
    // makes stat fail and counts as a different file.
    if (::fstat(file.get(), &openFile) != 0 || ::stat(path.c_str(), &onDisk) != 0) return false;
    return openFile.st_dev == onDisk.st_dev && openFile.st_ino == onDisk.st_ino;
}

void writeAll(const FileHandle& file, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        // write may take only part of the bytes. The loop drops what was written and repeats until
        // nothing is left.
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
    // A bare file name has an empty parent, so the working folder "." is synced. Syncing the
    // folder makes the rename or link itself durable.
    FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());  // best effort: some file systems refuse fsync on folders
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        // The handle's own descriptor is closed before it takes over the other's, and
        // self-assignment is skipped so a descriptor is never closed while still held.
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

TableLock& TableLock::operator=(TableLock&& other) noexcept {
    if (this != &other) {
        // The lock already held, with its note, is given up before taking the other's. The other's
        // note_ is cleared so its destructor does not delete the note now owned here.
        release();
        file_ = std::move(other.file_);
        note_ = std::move(other.note_);
        other.note_.clear();
    }
    return *this;
}

TableLock::~TableLock() { release(); }

// The note goes before the lock: a desk that takes the lock next writes its own.
void TableLock::release() {
    if (!note_.empty()) ::unlink(note_.c_str());
    note_.clear();
    file_ = FileHandle();
}

TableLock TableLock::holding(const std::filesystem::path& path, FileHandle locked) {
    TableLock lock;
    lock.file_ = std::move(locked);
    // Best effort: a folder where the note cannot be written still has its lock.
    auto note = noteOf(path);
    // O_TRUNC replaces any note left behind by a desk that died holding the lock.
    FileHandle noteFile(::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (noteFile) {
        std::string desk = thisDesk() + "\n";
        // note_ is set only after a complete write, so release() deletes only a note this desk
        // fully wrote. A short write removes the note at once.
        if (::write(noteFile.get(), desk.data(), desk.size()) == static_cast<ssize_t>(desk.size()))
            lock.note_ = note;
        else
            ::unlink(note.c_str());
    }
    return lock;
}

// Assigning over file_ closes the old descriptor, which drops its flock. The new file's lock was
// taken by replaceFile, and the note stays as it is.
void TableLock::adopt(FileHandle replacement) { file_ = std::move(replacement); }

namespace {
std::string lookUpDesk() {
    std::string user;
    // The name comes from the password entry of the effective user, then from $USER, then falls
    // back to "un utente". The host is added only when gethostname succeeds, and the buffer keeps
    // one zero byte spare so the name is always terminated.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name) user = entry->pw_name;
    if (user.empty())
        if (const char* name = std::getenv("USER")) user = name;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string desk = user.empty() ? std::string("un utente") : user;
    if (host[0]) desk += std::string(" sul computer ") + host;
    return desk;
}
}  // namespace

std::string thisDesk() {
    // Looked up once per process, on the first call.
    static const std::string desk = lookUpDesk();
    return desk;
}

TableLock lockTable(const std::filesystem::path& path, std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    // Each pass reopens the name, because a writer may have renamed a new file over it. With the
    // default zero wait the deadline is already past, so a lock held elsewhere fails on the first
    // pass.
    for (int replaced = 0;;) {
        FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) fail("Impossibile aprire", path, errno);
        if (tryLock(file, path)) {
            if (sameFile(file, path)) return TableLock::holding(path, std::move(file));
            // Replaced by its writer between our open and our lock: the new file is the table.
            if (++replaced < 1000) continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) failInUse(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {
std::chrono::milliseconds& configuredWait() {
    // Shared by the whole process. setLockWait changes what later lockWait calls return.
    static std::chrono::milliseconds wait{3000};
    return wait;
}
}  // namespace

std::chrono::milliseconds lockWait() { return configuredWait(); }
void setLockWait(std::chrono::milliseconds wait) { configuredWait() = wait; }

FileHandle openForReading(const std::filesystem::path& path, std::chrono::milliseconds wait) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) fail("Impossibile aprire", path, errno);
    auto deadline = std::chrono::steady_clock::now() + wait;
    // LOCK_SH lets any number of readers hold the file together and waits only while someone holds
    // LOCK_EX. It is polled every 20 ms until the deadline.
    while (::flock(file.get(), LOCK_SH | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) fail("Impossibile bloccare", path, errno);
        if (std::chrono::steady_clock::now() >= deadline) failInUse(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return file;
}

std::string readAll(int fd, const std::filesystem::path& path) {
    struct stat info{};
    if (::fstat(fd, &info) != 0) fail("Impossibile leggere", path, errno);
    // Opening a folder read-only succeeds, so it is rejected here as EISDIR.
    if (S_ISDIR(info.st_mode)) fail("Impossibile leggere", path, EISDIR);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pread reads at explicit offsets and leaves the descriptor's file position untouched.
        ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("Impossibile leggere", path, errno);
        }
        if (got == 0) break;  // shrunk meanwhile: what was read is judged by the parser
        done += static_cast<std::size_t>(got);
    }
    // A file that grew during the read is cut at its size from fstat.
    bytes.resize(done);
    return bytes;
}

FileHandle replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    auto temporary = path;
    temporary += ".tmp";
    // The temporary has one fixed name per table and is opened without O_EXCL. A leftover from an
    // interrupted save is reused once its lock is taken.
    FileHandle file(::open(temporary.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!file) fail("Impossibile scrivere", path, errno);
    // The lock on the new file is taken before it gets the table's name, so the name is never free.
    lockOrFail(file, path);
    try {
        if (::ftruncate(file.get(), 0) != 0) fail("Impossibile scrivere", path, errno);
        struct stat previous{};
        // The new file gets the old file's permission bits, keeping a table's mode across saves.
        if (::stat(path.c_str(), &previous) == 0) ::fchmod(file.get(), previous.st_mode & 07777);
        std::size_t half = bytes.size() / 2;
        writeAll(file, bytes.substr(0, half), path);
        if (replaceHook()) replaceHook()();
        writeAll(file, bytes.substr(half), path);
        // The data reaches the disk before the rename, so the name never leads to a half-written
        // file.
        if (::fsync(file.get()) != 0) fail("Impossibile scrivere", path, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail("Impossibile scrivere", path, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(path);
    // The returned handle carries the exclusive lock on the file that now bears the table's name.
    return file;
}

bool createFile(const std::filesystem::path& path, std::string_view bytes) {
    // A name of this program alone: another desk may be creating the same table right now.
    auto temporary = path;
    // Process id plus a random number, created with O_EXCL, so two programs never share a
    // temporary.
    temporary += "." + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()) + ".new";
    FileHandle file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file) fail("Impossibile scrivere", path, errno);
    bool created = true;
    try {
        writeAll(file, bytes, path);
        if (::fsync(file.get()) != 0) fail("Impossibile scrivere", path, errno);
        // link() never takes a name that exists; file systems without hard links get the rename.
        if (::link(temporary.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) {
                // Another desk created the table first. Its file is kept and this desk's copy is
                // discarded below.
                created = false;
            } else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
                struct stat existing{};
                // Without hard links, a table that already exists is left alone. Otherwise the
                // temporary is renamed into place.
                if (::stat(path.c_str(), &existing) == 0) created = false;
                else if (::rename(temporary.c_str(), path.c_str()) != 0) fail("Impossibile scrivere", path, errno);
            } else {
                fail("Impossibile scrivere", path, errno);
            }
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    ::unlink(temporary.c_str());
    if (created) syncFolder(path);
    return created;
}

void setReplaceHook(std::function<void()> hook) { replaceHook() = std::move(hook); }

}  // namespace quadrigo::tables
