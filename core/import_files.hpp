#pragma once
// The two files Velmo imports: IMPVLM.TXT (documents) and IMPCFVLM.TXT (customers and
// suppliers). Lines are gathered in a large buffer that only ever holds whole lines and goes to
// the operating system in blocks.
//
// A run writes the pair under temporary names in the destination folder and puts it in place
// only when it completes, so the folder always holds the last complete pair: a run that stops
// (bad input, "Interrompi", a full disk) or is killed outright leaves the previous pair exactly
// as it was. What a stopped run wrote is kept, for inspection only, as IMPVLM.TXT.incompleto
// and IMPCFVLM.TXT.incompleto, names Velmo never imports.
#include <cstdint>
#include <memory>
#include <vector>
#include <string>
#include <string_view>

#include "core/import_check.hpp"
#include "core/records.hpp"
#include "core/summary.hpp"

namespace quadrigo {

inline constexpr std::string_view kDocumentsFileName = "IMPVLM.TXT";
inline constexpr std::string_view kPartiesFileName = "IMPCFVLM.TXT";
// What a stopped run wrote: "IMPVLM.TXT.incompleto".
inline constexpr std::string_view kIncompleteSuffix = ".incompleto";
// A file being written: "IMPVLM.TXT.in-corso-" and six random letters.
inline constexpr std::string_view kWritingSuffix = ".in-corso-";
// What a run that stops says when the destination folder holds a pair from before it.
inline constexpr std::string_view kPreviousPairNote = "I file nella cartella destinazione sono quelli della conversione precedente.";

// Whether `folder` holds either import file.
bool holdsImportFiles(const std::string& folder);

// One output text file of CR LF lines, written through a buffer of whole lines.
class LineFile {
public:
    // The buffer goes to the file once it holds this much: small enough to stay in the
    // processor's cache and be reused, where a large one costs a fresh page of memory every
    // few kilobytes written.
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    void create(const std::string& path);  // empty, for writing; stops the run on failure
    // Creates a new empty file in `folder` named `name` followed by kWritingSuffix and six random
    // letters, and holds an exclusive lock (flock) on it until it is closed, so that a run that
    // finds it unlocked knows its writer is gone. Messages name the file `folder/name`.
    void createPending(const std::string& folder, std::string_view name);
    void writeLine(std::string_view line);  // adds CR LF
    void writeRecord(const Record& r);      // the rendered record and CR LF
    void writeLines(std::string_view lines);  // whole lines, each already ended by CR LF
    // A record or a line (CR LF added) put in the buffer and not written out until flushIfFull():
    // returns where it starts in the buffer, so that it can be looked at (buffered()) and taken
    // back (dropFrom()) before it reaches the file.
    std::size_t add(const Record& r);
    std::size_t add(std::string_view line);
    std::size_t bufferedSize() const { return buffer_.size(); }
    std::string_view buffered(std::size_t from, std::size_t to) const {
        return std::string_view(buffer_).substr(from, to - from);
    }
    void dropFrom(std::size_t at) { buffer_.resize(at); }
    void flushIfFull() {
        if (buffer_.size() >= kBlock) flush();
    }
    // Writes what the buffer holds. On a failure the file is cut back to its last whole line
    // and the run stops with the error.
    void flush();
    // Flushes and waits until the file is on the disk; a failure stops the run.
    void sync();
    // Gives the open file the name `path`, replacing any file of that name in one step.
    // A failure stops the run; the file keeps its name.
    void rename(const std::string& path);
    // Flushes and closes; a failure stops the run (the file keeps its whole lines).
    void close();
    // Flushes what it can and closes, reporting nothing: for a run that is already stopping.
    void closeQuietly() noexcept;
    // Closes and deletes the file, reporting nothing.
    void removeQuietly() noexcept;
    bool isOpen() const { return fd_ >= 0; }
    // The name in messages; onDisk() is the file's name now.
    const std::string& path() const { return path_; }
    const std::string& onDisk() const { return onDisk_; }
    // Bytes written so far, the buffer included.
    std::uint64_t size() const { return written_ + buffer_.size(); }

private:
    int fd_ = -1;
    std::string path_;
    std::string onDisk_;
    std::string buffer_;
    std::uint64_t written_ = 0;  // bytes in the file: whole lines only
};

class ImportFiles {
public:
    ImportFiles() = default;
    // Files still being written (no commit() or abandon()) are deleted.
    ~ImportFiles();
    ImportFiles(const ImportFiles&) = delete;
    ImportFiles& operator=(const ImportFiles&) = delete;

    // Deletes what runs killed outright left in `folder` (files being written that no run holds
    // any more), then creates both files empty there under temporary names. The summary counts the
    // documents dated in another year than `year` (the job's), when one is given.
    void create(const std::string& folder, std::string year = {});
    // Writes both files out, waits until they are on the disk and puts them in place:
    // IMPCFVLM.TXT first, then IMPVLM.TXT, each by rename. The .incompleto files of an earlier
    // stopped run go. A document that names a party without a record, or a failure, stops the run.
    void commit();
    // For a run that stops: what it wrote is kept as the .incompleto pair when it wrote
    // anything (else deleted), and the pair in place is left as it was. Returns the sentence
    // that tells the user what the destination folder holds now. Reports nothing else.
    std::string abandon() noexcept;

    // Every record is checked as it is written by the rules of checkImportFiles(): one that
    // breaks them stops the run (RecordError) and is not written. Entries that do not balance
    // are only counted in the summary.
    //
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
    std::string folder_;            // set by create()
    bool partiesPlaced_ = false;    // commit() put IMPCFVLM.TXT in place
    // The text that stops a run whose records break the check: the first fault found.
    std::string faultMessage() const;

    LineFile documentsFile_;
    LineFile partiesFile_;
    SummaryBuilder summary_;
    std::unique_ptr<ImportChecker> checker_;  // made by create()
    std::vector<std::size_t> lineStarts_;     // of the document being written, in the buffer
};

// Deletes from `folder` the files being written by runs that are gone (killed outright, or
// on a computer switched off): those named after either import file plus kWritingSuffix that
// no run holds locked. Files of runs still writing are left alone. Reports nothing.
void clearAbandonedImportFiles(const std::string& folder) noexcept;

}  // namespace quadrigo
