// The broken inputs a user meets, for every source: each run either stops with a message that
// names the file, or converts cleanly; either way the two files hold only well-formed records.
// A line cut short never converts into something else: the run stops, or it writes exactly what
// the whole export gives (the cut took only bytes the reader never uses).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "bench/generators.hpp"
#include "core/import_check.hpp"
#include "sources/registry.hpp"
#include "tests/support/files.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

namespace fs = std::filesystem;

// What a broken input does to the bytes of one file of the export.
struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> apply;
    bool cutsALine = false;  // a line loses its end: no value of it may be lost unnoticed
};

std::string secondLine(const std::string& bytes) {
    std::size_t start = bytes.find('\n');
    if (start == std::string::npos) return {};
    std::size_t end = bytes.find('\n', start + 1);
    return bytes.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

const std::vector<Damage>& damages() {
    static const std::vector<Damage> all = {
        {"binary", [](const std::string&) { return std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe;;\r\n\x01", 17); }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"only the first line",
         [](const std::string& b) { return b.substr(0, std::min(b.size(), b.find('\n') + 1)); }},
        {"last line cut short",
         [](const std::string& b) {
             std::size_t last = b.rfind('\n', b.size() >= 2 ? b.size() - 2 : 0);
             return last == std::string::npos ? b.substr(0, b.size() / 2) : b.substr(0, last + (b.size() - last) / 2);
         },
         true},
        {"letters for digits",
         [](const std::string& b) {
             std::string s = b;
             std::size_t from = s.find('\n');
             for (std::size_t i = from == std::string::npos ? 0 : from; i < s.size() && i < from + 400; ++i)
                 if (s[i] >= '1' && s[i] <= '9') s[i] = 'x';
             return s;
         }},
        {"second line halved",
         [](const std::string& b) {
             std::string line = secondLine(b);  // with its CR, when it has one
             std::size_t at = b.find(line, b.find('\n'));
             return line.empty() ? b : b.substr(0, at + line.size() / 2) + "\r" + b.substr(at + line.size());
         },
         true},
        {"an empty line after the first",
         [](const std::string& b) {
             std::size_t end = b.find('\n');
             return end == std::string::npos ? b + "\r\n\r\n" : b.substr(0, end + 1) + "\r\n" + b.substr(end + 1);
         }},
        {"Latin-1 and UTF-8 letters",
         [](const std::string& b) {
             std::string s = b;
             for (std::size_t i = 0, changed = 0; i + 1 < s.size() && changed < 6; ++i)
                 if (s[i] >= 'A' && s[i] <= 'Z' && s[i + 1] >= 'A' && s[i + 1] <= 'Z') {
                     s.replace(i, 2, changed % 2 ? "\xc3\xa8" : "\xe8\xe0");
                     ++changed;
                     i += 8;
                 }
             return s;
         }},
        {"CR-only line ends",
         [](const std::string& b) {
             std::string s;
             for (char c : b)
                 if (c != '\n') s += c;
             return s;
         }},
        {"a line of 1 MB", [](const std::string& b) { return b + std::string(1 << 20, 'A') + "\r\n"; }},
    };
    return all;
}

class BadInput : public ::testing::TestWithParam<std::string> {
protected:
    const bench::BenchSource& source() const {
        for (const bench::BenchSource& s : bench::benchSources())
            if (s.name == GetParam()) return s;
        throw std::logic_error("no source " + GetParam());
    }

    // A small export of the source; the files a damage may fall on.
    std::vector<std::string> generate() {
        bench::Rng rng(5);
        fs::create_directories(dir.file("in"));
        job = source().generate(dir.file("in"), 4, rng);
        job.destination = dir.file("out");
        job.workdir = dir.str();
        fs::create_directories(job.destination);
        std::vector<std::string> files;
        if (fs::is_directory(job.input)) {
            for (const auto& e : fs::directory_iterator(job.input))
                if (e.is_regular_file()) files.push_back(e.path().string());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(job.input);
            if (!job.input2.empty()) files.push_back(job.input2);
        }
        return files;
    }

    // A pair of import files of an earlier conversion, which a stopped run must leave as it is.
    static constexpr std::string_view kPreviousDocuments = "T documenti della conversione precedente\r\n";
    static constexpr std::string_view kPreviousParties = "anagrafiche della conversione precedente\r\n";

    // Runs the job on a destination that holds the previous pair.
    test::RunOutput run() {
        fs::remove_all(job.destination);
        fs::create_directories(job.destination);
        test::writeFile(fs::path(job.destination) / "IMPVLM.TXT", std::string(kPreviousDocuments));
        test::writeFile(fs::path(job.destination) / "IMPCFVLM.TXT", std::string(kPreviousParties));
        return test::runJob(job);
    }

    // The run stops with a message naming `named` (a file or folder), or completes; the files
    // hold only well-formed records either way, and a stopped run leaves the previous pair. With
    // `whole`, a completed run must have written what the undamaged export gives.
    void expectCleanOutcome(const std::string& named, const std::string& what, const test::RunOutput* whole = nullptr) {
        SCOPED_TRACE(what);
        test::RunOutput out = run();
        if (whole && out.result.completed) {
            EXPECT_EQ(out.documents, whole->documents) << "a line cut short converted into other documents";
            EXPECT_EQ(out.parties, whole->parties) << "a line cut short converted into other parties";
        }
        if (!out.result.completed) {
            std::string message = test::firstMessage(out);
            EXPECT_EQ(message.find("Errore imprevisto"), std::string::npos) << message;
            // The input folder's own message names the field the user fills in, not the path.
            if (message != "Cartella files input") {
                EXPECT_NE(message.find(fs::path(named).filename().string()), std::string::npos)
                    << "the message does not name " << named << ": " << message;
            }
        }
        if (!out.result.completed) {
            // The previous pair stays byte for byte; what the run wrote is only in the kept pair.
            EXPECT_EQ(out.documents, kPreviousDocuments);
            EXPECT_EQ(out.parties, kPreviousParties);
        }
        ImportCheck check = out.result.completed ? checkImportFiles(job.destination) : test::checkKeptPair(job.destination);
        for (const ImportFault& f : check.faults)
            if (f.problem.find("non quadra") == std::string::npos &&
                f.problem.find("non ha un record") == std::string::npos)
                ADD_FAILURE() << faultText(f);
    }

    // A file of the export that is missing stops the run before it starts: the message names its
    // path, the focus goes to the path the user gave, and the import files of the last run stay.
    void expectMissingFileStop(const std::string& file) {
        SCOPED_TRACE(fs::path(file).filename().string() + " missing");
        const std::string previous = "PREVIOUS\r\n";
        test::writeFile(fs::path(job.destination) / "IMPVLM.TXT", previous);
        test::writeFile(fs::path(job.destination) / "IMPCFVLM.TXT", previous);
        test::RunOutput out = test::runJob(job);
        EXPECT_FALSE(out.result.completed);
        ASSERT_EQ(out.host.messages.size(), 1u);
        const std::string message = test::firstMessage(out);
        EXPECT_TRUE(message.starts_with("File ") && message.ends_with(" non trovato in percorso " + file)) << message;
        // Passpartout says which of its three files is missing; the others speak of the file to import.
        if (GetParam() != "passpartout") {
            EXPECT_EQ(message, "File da importare non trovato in percorso " + file);
        }
        EXPECT_EQ(out.host.messages[0].focus, file == job.input2 ? JobField::Input2 : JobField::Input);
        EXPECT_EQ(out.documents, previous);
        EXPECT_EQ(out.parties, previous);
    }

    test::TempDir dir;
    ConversionJob job;
};

TEST_P(BadInput, StopsNamingTheFileOrConvertsCleanly) {
    std::vector<std::string> files = generate();
    ASSERT_FALSE(files.empty());
    const test::RunOutput whole = run();
    ASSERT_TRUE(whole.result.completed) << test::firstMessage(whole);
    for (const std::string& file : files) {
        std::string original = test::readFile(file);
        for (const Damage& d : damages()) {
            test::writeFile(file, d.apply(original));
            expectCleanOutcome(file, fs::path(file).filename().string() + ": " + d.name, d.cutsALine ? &whole : nullptr);
        }
        test::writeFile(file, original);
    }
}

TEST_P(BadInput, AMissingFileOrAFolderInItsPlace) {
    std::vector<std::string> files = generate();
    for (const std::string& file : files) {
        std::string original = test::readFile(file);
        fs::remove(file);
        // A source that reads every file of a folder (electronic invoices) misses none of them:
        // one file less is a document less, and the clean outcome below holds for it.
        if (procedureByName(GetParam())->input != InputKind::FileOrFolder || file == job.input)
            expectMissingFileStop(file);
        expectCleanOutcome(file, fs::path(file).filename().string() + " missing");
        fs::create_directory(file);
        expectCleanOutcome(file, fs::path(file).filename().string() + " a folder");
        fs::remove(file);
        test::writeFile(file, original);
    }
    if (fs::is_directory(job.input)) {  // a file where the folder was
        fs::rename(job.input, job.input + ".orig");
        test::writeFile(job.input, "x\r\n");
        expectCleanOutcome(job.input, "a file for the folder");
    }
}

std::vector<std::string> sourceNames() {
    std::vector<std::string> names;
    for (const bench::BenchSource& s : bench::benchSources()) names.push_back(s.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Sources, BadInput, ::testing::ValuesIn(sourceNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace quadrigo
