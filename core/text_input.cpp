/*
 * Reads a source file as a stream of lines, with a few checks that stop the run on bad input.
 * LineReader keeps one buffer: fill() drops the bytes already returned and appends one chunk read
 * from the file, and next() scans the buffer for the next line end, calling fill() until it finds
 * one or the file ends. `begin_` marks the first unreturned byte, `consumed_` counts bytes
 * returned with their ends for fraction(), and `skipLf_` carries a CR seen at the buffer's end
 * into the next call. requireFixedFields and requireInputFile are independent checks.
 */
#include "core/text_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/system_text.hpp"

namespace quadrigo {
namespace {
// The first CR or LF from `from` on, or npos.
std::size_t lineEnd(const std::string& buffer, std::size_t from) {
    if (from >= buffer.size()) return std::string::npos;
    const char* begin = buffer.data() + from;
    std::size_t left = buffer.size() - from;
    // Search for LF first, then look for CR only before it, so whichever comes earlier ends the
    // line.
    const void* lf = std::memchr(begin, '\n', left);
    std::size_t upTo = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : left;
    const void* cr = std::memchr(begin, '\r', upTo);
    const char* end = cr ? static_cast<const char*>(cr) : lf ? static_cast<const char*>(lf) : nullptr;
    return end ? from + static_cast<std::size_t>(end - begin) : std::string::npos;
}
}  // namespace

LineReader::LineReader(std::string path, std::size_t chunk) : path_(std::move(path)), chunk_(chunk) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Opening a directory for reading can succeed, so fstat is needed to reject it.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        // errno is read before close(), which could change it.
        std::string reason = fd_ < 0 ? systemErrorText(errno) : "è una cartella";
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        fail("Impossibile aprire il file " + path_ + ": " + reason, JobField::Input);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

LineReader::~LineReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool LineReader::fill() {
    if (eof_) return false;
    // Dropping the returned bytes keeps memory at the unfinished line plus one chunk; it grows
    // only for a line longer than a chunk.
    buffer_.erase(0, begin_);
    begin_ = 0;
    std::size_t old = buffer_.size();
    buffer_.resize(old + chunk_);
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.data() + old, chunk_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) fail("Errore di lettura del file " + path_ + ": " + systemErrorText(errno));
    buffer_.resize(old + static_cast<std::size_t>(n));
    // After a zero read, later calls return false without reading again.
    if (n == 0) eof_ = true;
    return n > 0;
}

bool LineReader::next(std::string_view& line) {
    std::size_t scanFrom = begin_;
    for (;;) {
        // The previous line ended with a CR at the buffer's end; an LF that starts the new data
        // belongs to it and is counted as consumed, not as an empty line.
        if (skipLf_ && begin_ < buffer_.size()) {
            if (buffer_[begin_] == '\n') {
                ++begin_;
                ++consumed_;
            }
            skipLf_ = false;
            scanFrom = begin_;
        }
        std::size_t end = lineEnd(buffer_, scanFrom);
        if (end != std::string::npos) {
            line = std::string_view(buffer_).substr(begin_, end - begin_);
            std::size_t after = end + 1;
            // CR LF is one line end. A CR that is the last buffered byte cannot be paired yet, so
            // the check is left to the next call.
            if (buffer_[end] == '\r') {
                if (after < buffer_.size()) {
                    if (buffer_[after] == '\n') ++after;
                } else {
                    skipLf_ = true;
                }
            }
            consumed_ += after - begin_;
            begin_ = after;
            ++lineNumber_;
            return true;
        }
        // fill() erases the first `begin_` bytes, so the scanned length is kept relative and
        // rebased. For example, with 100 bytes buffered and `begin_` at 40, scanning resumes at 60
        // after fill(), not at 40.
        scanFrom = buffer_.size() - begin_;  // relative to the compacted buffer after fill()
        bool more = fill();
        scanFrom = begin_ + scanFrom;
        // With no more data and no pending CR, the remaining bytes are a last line without an end.
        if (!more && !skipLf_) {
            if (begin_ >= buffer_.size()) return false;
            line = std::string_view(buffer_).substr(begin_);  // last line without an end
            consumed_ += buffer_.size() - begin_;
            begin_ = buffer_.size();
            ++lineNumber_;
            return true;
        }
        // The file ended right after a CR, so there is no LF left to skip.
        if (!more) {
            skipLf_ = false;
            if (begin_ >= buffer_.size()) return false;
        }
    }
}

double LineReader::fraction() const {
    // An empty file counts as fully read, which also avoids dividing by zero.
    return size_ == 0 ? 1.0 : static_cast<double>(consumed_) / static_cast<double>(size_);
}

void requireFixedFields(const LineReader& in, std::string_view line, std::span<const FixedField> fields) {
    std::size_t needed = 0;
    for (const FixedField& f : fields) needed = std::max(needed, f.last());
    if (line.size() >= needed) return;
    // Only the first field past the line's end is reported. For fields (1,10) and (11,5), 15
    // characters are needed, and a 12-character line fails on the second.
    for (const FixedField& f : fields)
        if (line.size() < f.last())
            failAt(in.at(std::string(f.name)), "la riga è lunga " + std::to_string(line.size()) +
                                                   " caratteri, ne servono " + std::to_string(needed) +
                                                   " (riga troncata?).");
}

void requireInputFile(const std::string& path, JobField focus) {
    struct stat st {};
    // An empty path, a missing path or a directory all give the same message.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        throw RunStopped({MessageKind::Information, "File da importare non trovato in percorso " + path, focus});
}

}  // namespace quadrigo
