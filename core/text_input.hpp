#pragma once
// Reading a source export line by line, streaming: memory does not grow with the file.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/errors.hpp"

namespace quadrigo {

class LineReader {
public:
    // Opens `path` for reading; stops the run with a message naming it when it cannot.
    explicit LineReader(std::string path, std::size_t chunk = std::size_t{1} << 20);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its end (LF, CR LF or CR); false at the end of the file. The
    // view stays valid until the next call.
    bool next(std::string_view& line);

    long lineNumber() const { return lineNumber_; }  // of the line last returned, from 1
    double fraction() const;                         // part of the file read so far
    const std::string& path() const { return path_; }

    // The location of a field of the line last returned, for error messages.
    Location at(std::string field) const { return {path_, lineNumber_, std::move(field)}; }

private:
    bool fill();

    std::string path_;
    std::size_t chunk_;
    int fd_ = -1;
    std::string buffer_;
    std::size_t begin_ = 0;  // first unread byte in buffer_
    bool eof_ = false;
    bool skipLf_ = false;  // the last line ended with CR: a following LF belongs to it
    long lineNumber_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint64_t size_ = 0;
};

// A field of a fixed-width line: its first position (from 1), its length and its name for messages.
struct FixedField {
    std::size_t pos;
    std::size_t len;
    std::string_view name;
    std::size_t last() const { return pos + len - 1; }
};

// A line cut short is missing its fields, not blank: stops the run when `line`, the line `in`
// returned last, ends before the last column of `fields` (given in position order). The
// message names the file, the line, the first field the line does not hold whole, the line's
// length and the length needed.
void requireFixedFields(const LineReader& in, std::string_view line, std::span<const FixedField> fields);

// Stops the run with "File da importare non trovato in percorso <path>" when `path` is not
// an existing file.
void requireInputFile(const std::string& path, JobField focus = JobField::Input);

}  // namespace quadrigo
