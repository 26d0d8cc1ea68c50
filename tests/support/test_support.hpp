#pragma once
// Shared pieces of the tests that run conversions: a host that records, golden files and a
// check of every line of the two import files against their layouts.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host.hpp"
#include "core/import_check.hpp"
#include "core/records.hpp"
#include "core/run.hpp"
#include "tests/support/files.hpp"

namespace quadrigo::test {

class RecordingHost : public Host {
public:
    void message(const Message& m) override { messages.push_back(m); }
    void progress(std::string_view text, double fraction) override {
        lastProgress = std::string(text);
        lastFraction = fraction;
    }
    // The log is read as it is shown: it goes with the run.
    void showLog(std::string_view path) override {
        logs.emplace_back(path);
        logTexts.push_back(readFile(std::filesystem::path(path)));
    }

    std::vector<Message> messages;
    std::vector<std::string> logs;
    std::vector<std::string> logTexts;  // what each log held when shown
    std::string lastProgress;
    double lastFraction = 0;
};

// Every line of IMPVLM.TXT has the length of its record kind (T and I 5000, M of kind G
// 5000, M of kind C/F 1025 followed by a 3979-space filler line), every line of
// IMPCFVLM.TXT 652 columns ending in "00000". Reports failures through gtest.
void expectDocumentLayouts(const std::string& impvlm);
void expectPartyLayouts(const std::string& impcfvlm);

// The text of a field of a record line, found by its layout name: test::field(line,
// T11_description) is columns 99 to 138 of a header. M fields stand at the same columns in
// both kinds of account line. Columns past the end of the line are cut.
std::string field(std::string_view line, CField f);
std::string field(std::string_view line, TField f);
std::string field(std::string_view line, IField f);
std::string field(std::string_view line, MField f);

// Compares `actual` with the golden file `goldenPath`; with QUADRIGO_UPDATE_GOLDEN=1 in the
// environment it writes the golden file instead. On a difference it names the first line
// and column that differ.
void expectGolden(const std::string& actual, const std::filesystem::path& goldenPath);

// A fixed-width line: `width` spaces with the given texts at their positions (from 1).
struct At {
    std::size_t pos;
    std::string text;
};
std::string fixedLine(std::size_t width, const std::vector<At>& fields);

// A job of `procedure` for the company 01234567897, year 2024, that writes into `dir` and keeps
// the run's work tables there too (tests run in parallel).
ConversionJob sampleJob(int procedure, const TempDir& dir);

// Every document's account lines balance: debits equal credits.
void expectBalanced(const std::string& impvlm);

// The lines of IMPVLM.TXT by document: each document starts at its header record.
std::vector<std::vector<std::string>> documentsOf(const std::string& impvlm);

// A run of `job` through the real dispatcher; the two files of the destination are read back
// (after a stopped run: the pair that was there before it), and the pair a stopped run kept for
// inspection (".incompleto"). Every run is also checked to leave nothing behind: no file being
// written in the destination, no ".incompleto" pair after a completed run, no work table file
// in the working folder. The pair a completed run wrote must pass the check of a pair
// (checkImportFiles, as `quadrigo-convert --check`) but for the entries that do not balance,
// which are gathered in `unbalanced` for the test to name.
struct RunOutput {
    RunResult result;
    RecordingHost host;
    std::string documents;      // IMPVLM.TXT
    std::string parties;        // IMPCFVLM.TXT
    std::string keptDocuments;  // IMPVLM.TXT.incompleto
    std::string keptParties;    // IMPCFVLM.TXT.incompleto
    std::vector<std::string> unbalanced;  // "la registrazione dd/mm/yyyy n. N non quadra: ..."
};
RunOutput runJob(const ConversionJob& job);

// The names in `folder` that a run must never leave: files being written, and the work tables.
std::vector<std::string> runLeftovers(const std::filesystem::path& folder);

// The pair a stopped run kept in `destination` (".incompleto"), checked as import files are;
// clean when it kept none.
ImportCheck checkKeptPair(const std::filesystem::path& destination);

// The whole conversion checked line by line against its layouts, then against the golden
// files `<prefix>IMPVLM.TXT` and `<prefix>IMPCFVLM.TXT` of `folder`. Every entry balances but
// those `unbalanced` names by date and number ("31/01/2024 n. 7"): entries whose input amounts
// do not balance.
void expectGoldenConversion(const RunOutput& out, const std::filesystem::path& folder,
                            const std::string& prefix = "", const std::vector<std::string>& unbalanced = {});

// The first message a run showed, or "", without the paragraph on the destination folder that
// a run that stops once started ends its message with ("I file nella cartella destinazione sono
// quelli della conversione precedente.", ...): runJob checks that paragraph against the folder.
std::string firstMessage(const RunOutput& out);
// That paragraph, "" when there is none.
std::string destinationNote(const std::string& message);

// A source's tests: a sample job writing into a fresh folder, converting one input file.
class SourceTest : public ::testing::Test {
protected:
    SourceTest(int procedure, const std::string& inputName) : job(sampleJob(procedure, dir)) {
        job.input = dir.file(inputName);
    }
    // Writes `input` as the job's input file and runs the job.
    RunOutput convert(const std::string& input) {
        writeFile(job.input, input);
        return runJob(job);
    }

    TempDir dir;
    ConversionJob job;
};

}  // namespace quadrigo::test
