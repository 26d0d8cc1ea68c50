// The file side of a table: an exclusive advisory lock held on the open file, reading it whole, and
// replacing it atomically (new file in the same folder, flushed to disk, renamed over the old one).
#pragma once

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

// Opens the file and takes the exclusive lock without waiting. A file held by another program (or by
// another open of this program) is a TableError "... è già in uso da un altro programma.".
FileHandle openLocked(const std::filesystem::path& path);

// The whole content of an open file.
std::string readAll(int fd, const std::filesystem::path& path);

// Writes `bytes` as the new content of `path` and returns the new file, already locked. The previous
// file stays intact until the rename; on any failure it is still there and the error is a TableError.
FileHandle replaceFile(const std::filesystem::path& path, std::string_view bytes);

void setReplaceHook(std::function<void()> hook);

// "La tabella <name>" and the like name the file by its bare name: tables live in the working folder.
std::string tableNameOf(const std::filesystem::path& path);

}  // namespace quadrigo::tables
