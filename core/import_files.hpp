#pragma once
// The two files Velmo imports: IMPVLM.TXT (documents) and IMPCFVLM.TXT (customers and
// suppliers). Lines are gathered in a large buffer that only ever holds whole lines and goes to
// the operating system in blocks; a run that stops for any reason flushes it, so the files hold
// every line written before the stop and never half a line.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/records.hpp"
#include "core/summary.hpp"

namespace quadrigo {

inline constexpr std::string_view kDocumentsFileName = "IMPVLM.TXT";
inline constexpr std::string_view kPartiesFileName = "IMPCFVLM.TXT";

// One output text file of CR LF lines, written through a buffer of whole lines.
class LineFile {
public:
    // The buffer goes to the file once it holds this much.
    static constexpr std::size_t kBlock = std::size_t{1} << 20;

    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    void create(const std::string& path);  // empty, for writing; stops the run on failure
    void writeLine(std::string_view line);  // adds CR LF
    void writeRecord(const Record& r);      // the rendered record and CR LF
    void writeLines(std::string_view lines);  // whole lines, each already ended by CR LF
    // Writes what the buffer holds. On a failure the file is cut back to its last whole line
    // and the run stops with the error.
    void flush();
    // Flushes and closes; a failure stops the run (the file keeps its whole lines).
    void close();
    // Flushes what it can and closes, reporting nothing: for a run that is already stopping.
    void closeQuietly() noexcept;
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    void flushIfFull() {
        if (buffer_.size() >= kBlock) flush();
    }

    int fd_ = -1;
    std::string path_;
    std::string buffer_;
    std::uint64_t written_ = 0;  // bytes in the file: whole lines only
};

class ImportFiles {
public:
    // Creates both files empty in `folder`.
    void create(const std::string& folder);
    void close();
    void closeQuietly() noexcept;

    // IMPCFVLM.TXT: one party record.
    void party(const Record& r);
    // A document: its party record, when it has one, to IMPCFVLM.TXT; its header, VAT records
    // and account lines to IMPVLM.TXT, each line whose layout asks for it followed by the
    // filler line.
    void write(const DocumentRecords& d);

    long documents() const { return summary_.summary().documents; }
    long parties() const { return summary_.summary().parties; }
    // What was written so far, gathered record by record.
    const RunSummary& summary() const { return summary_.summary(); }

private:
    LineFile documentsFile_;
    LineFile partiesFile_;
    SummaryBuilder summary_;
};

}  // namespace quadrigo
