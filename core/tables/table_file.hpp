// The file side of a table: the advisory lock that keeps two writers apart, reading a file whole, and
// replacing it atomically (new file in the same folder, flushed to disk, renamed over the old one).
//
// The lock is an exclusive flock on the table file itself. Since a rewrite puts a new file in place, a
// writer locks the file, checks that the name still leads to it, and locks the new file before it
// takes the name. Whoever holds the lock writes "<user> sul computer <host>" into "<table>.lck" beside
// the table and removes it on release, so that a desk kept waiting can say who is writing.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quadrigo::tables {

// An open file descriptor closed on destruction.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int get() const { return fd_; }
    int release();
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The exclusive lock on a table file, with the note naming its holder; both go with the object.
class TableLock {
public:
    TableLock() = default;
    TableLock(TableLock&& other) noexcept { *this = std::move(other); }
    TableLock& operator=(TableLock&& other) noexcept;
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    ~TableLock();

    // Takes over a file locked here (the new file of replaceFile) and writes the note naming this desk.
    static TableLock holding(const std::filesystem::path& path, FileHandle locked);

    // The locked file, as it was when the lock was taken (or as adopt() last made it).
    int fd() const { return file_.get(); }
    // After a rewrite: the new file (already locked by replaceFile) is the one held from now on.
    void adopt(FileHandle replacement);

private:
    void release();

    FileHandle file_;
    std::filesystem::path note_;
};

// Opens the table file and takes its lock, trying again for up to `wait`. A file still held after that
// is a TableError naming the holder ("La tabella X è in uso da mario sul computer ufficio2.") or, when
// the holder left no note, "La tabella X è già in uso da un altro programma.".
TableLock lockTable(const std::filesystem::path& path, std::chrono::milliseconds wait = {});

// How long a save waits for a lock held by another desk (3 seconds unless changed).
std::chrono::milliseconds lockWait();
void setLockWait(std::chrono::milliseconds wait);

// This program as the lock note names it: "<user> sul computer <host>".
std::string thisDesk();

// Opens the file for reading under a shared lock, so that a program writing it in place (holding the
// exclusive lock meanwhile) is waited for up to `wait`; the lock goes with the handle. A missing file is
// a TableError naming it, one still held after `wait` as for lockTable.
FileHandle openForReading(const std::filesystem::path& path, std::chrono::milliseconds wait);

// The whole content of an open file.
std::string readAll(int fd, const std::filesystem::path& path);

// Writes `bytes` as the new content of `path` and returns the new file, already locked. The previous
// file stays intact until the rename; on any failure it is still there and the error is a TableError.
FileHandle replaceFile(const std::filesystem::path& path, std::string_view bytes);

// Writes `bytes` as `path` only when no file has that name yet (two desks starting at once create a
// table once); false when another file took the name first.
bool createFile(const std::filesystem::path& path, std::string_view bytes);

void setReplaceHook(std::function<void()> hook);

// "La tabella <name>" and the like name the file by its bare name: tables live in the working folder.
std::string tableNameOf(const std::filesystem::path& path);

}  // namespace quadrigo::tables
