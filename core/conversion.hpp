#pragma once
// What a converter works with during one run: the job, the host, the two import files, the
// work tables and the run's private folder.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/document.hpp"
#include "core/host.hpp"
#include "core/import_files.hpp"
#include "core/job.hpp"
#include "core/text_input.hpp"
#include "core/tables/work_tables.hpp"

namespace quadrigo {

class Conversion {
public:
    Conversion(const ConversionJob& job, Host& host, ImportFiles& files, tables::WorkTables& workTables)
        : job_(job), host_(host), files_(files), workTables_(workTables) {}
    // Deletes the run's private folder and everything in it.
    ~Conversion();
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    const ConversionJob& job() const { return job_; }
    Host& host() { return host_; }
    ImportFiles& files() { return files_; }
    // The work tables, empty at the start of the run, for the sources that stage rows. They
    // live in memory: several runs, on one computer or on several, never share them.
    tables::WorkTables& workTables() { return workTables_; }

    // Shows the document being written as "dd/mm/yyyy  number  description"; the host hears
    // of it at most a few times a second, so progress costs nothing on large inputs. Called
    // before a document is written, it is also where a stop the user asked for ends the run
    // (RunStopped): the import files then hold whole documents only.
    void progress(const Document& doc, double fraction);
    void progress(std::string_view text, double fraction);

    // The document last reported through progress(), to name it when a record cannot be built.
    const std::string& currentDocument() const { return currentDocument_; }
    // Tells the host the document last reported, however recently it heard of another: a run
    // that stops shows where.
    void showCurrentDocument();

    // A line added to the closing message and to the run's summary (something the user should
    // know about the run).
    void addNote(std::string text) { notes_.push_back(std::move(text)); }
    // A line for the closing message only (the first items of a list the summary gives whole),
    // and one for the summary only (an item of such a list).
    void addClosingNote(std::string text) { closingNotes_.push_back(std::move(text)); }
    void addSummaryNote(std::string text) { summaryNotes_.push_back(std::move(text)); }
    // For an export that ends at its first empty line, `in` standing on it: reads the rest and,
    // when lines with content follow, notes how many were left unread.
    void noteUnreadLines(LineReader& in);
    const std::vector<std::string>& notes() const { return notes_; }
    const std::vector<std::string>& closingNotes() const { return closingNotes_; }
    const std::vector<std::string>& summaryNotes() const { return summaryNotes_; }

    // The path of a scratch file of the run (a sheet text file, the quadrature log) in a folder
    // of its own under the system's temporary folder, made on first use: runs at the same time
    // never overwrite each other's files. The folder and its files are deleted when the run
    // ends, whether it completes or stops.
    std::string scratchFile(std::string_view name);
    // The run's private folder; empty until a scratch file is asked for.
    const std::string& scratchFolder() const { return scratchFolder_; }

    // The file that holds the documents, named when a run finds none: the job's input unless
    // the source says otherwise (a folder source names its documents file).
    void readDocumentsFrom(std::string path) { documentsInput_ = std::move(path); }
    const std::string& documentsInput() const { return documentsInput_.empty() ? job_.input : documentsInput_; }

private:
    const ConversionJob& job_;
    Host& host_;
    ImportFiles& files_;
    tables::WorkTables& workTables_;
    std::vector<std::string> notes_;
    std::string scratchFolder_;
    std::string documentsInput_;
    std::vector<std::string> closingNotes_;
    std::vector<std::string> summaryNotes_;
    std::string currentDocument_;
    double fraction_ = 0;
    std::chrono::steady_clock::time_point lastProgress_{};
};

// The message of a run the user stopped (the run adds what the destination folder holds).
extern const char* const kStoppedByUserMessage;

// "dd/mm/yyyy  number  description", the text that shows which document is being written.
std::string progressText(const Document& doc);

}  // namespace quadrigo
