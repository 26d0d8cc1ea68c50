// An export cut short, as a download that stopped or a file copied while still being written
// leaves it: every source, each of its last lines (those of its last documents) cut at several
// places with nothing after it.
// The run stops naming the file and the cut line, or it completes having written exactly what
// the whole line gives (a cut that only takes bytes the reader never uses). Workbooks are zip
// packages and electronic invoices are XML documents: cut anywhere, the file is refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "bench/generators.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

namespace fs = std::filesystem;

class CutExport : public ::testing::TestWithParam<std::string> {
protected:
    const bench::BenchSource& source() const {
        for (const bench::BenchSource& s : bench::benchSources())
            if (s.name == GetParam()) return s;
        throw std::logic_error("no source " + GetParam());
    }

    // A small export of the source; its files.
    std::vector<std::string> generate() {
        bench::Rng rng(23);
        fs::create_directories(dir.file("in"));
        job = source().generate(dir.file("in"), 4, rng);
        job.destination = dir.file("out");
        job.workdir = dir.str();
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

    test::RunOutput run() {
        fs::remove_all(job.destination);
        fs::create_directories(job.destination);
        return test::runJob(job);
    }

    // Stopped, with a message that names `file` and `line` ("riga 0" for a whole file).
    void expectStopNaming(const test::RunOutput& out, const std::string& file, long line) {
        ASSERT_FALSE(out.result.completed);
        const std::string message = test::firstMessage(out);
        EXPECT_EQ(message.find("Errore imprevisto"), std::string::npos) << message;
        const std::string name = "\"" + file + "\"";
        if (line == 0) {
            EXPECT_NE(message.find(fs::path(file).filename().string()), std::string::npos) << message;
            return;
        }
        const std::string where = name + ", riga " + std::to_string(line);
        EXPECT_TRUE(message.find(where + ":") != std::string::npos || message.find(where + ", campo") != std::string::npos)
            << "the message does not name " << where << ": " << message;
    }

    test::TempDir dir;
    ConversionJob job;
};

// The lines of a text file without their ends, and where each starts.
struct Lines {
    std::vector<std::string> text;
    std::vector<std::size_t> start;
};
Lines linesOf(const std::string& bytes) {
    Lines lines;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos) end = bytes.size();
        lines.text.push_back(bytes.substr(at, end - at));
        lines.start.push_back(at);
        at = end;
        if (at < bytes.size() && bytes[at] == '\r') ++at;
        if (at < bytes.size() && bytes[at] == '\n') ++at;
    }
    return lines;
}

// A file read whole, not line by line (a workbook, an electronic invoice, its envelope or its
// archive): cut anywhere, it is refused naming the file.
bool readWhole(const std::string& file) {
    std::string name = fs::path(file).filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ending : {".xlsx", ".xml", ".p7m", ".zip"})
        if (name.ends_with(ending)) return true;
    return false;
}

// The places a line is cut at: a byte, a quarter, half, three quarters, all but the last byte.
std::set<std::size_t> cutsOf(std::size_t length, std::size_t longest) {
    std::set<std::size_t> cuts;
    for (std::size_t k : {std::size_t{1}, length / 4, length / 2, length * 3 / 4, length - 1})
        if (k >= 1) cuts.insert(std::min(k, longest));
    return cuts;
}

TEST_P(CutExport, StopsAtTheCutLineOrWritesWhatTheWholeLineGives) {
    for (const std::string& file : generate()) {
        const std::string original = test::readFile(file);
        if (readWhole(file)) {
            const test::RunOutput whole = run();
            for (std::size_t k : cutsOf(original.size(), original.size() - 1)) {
                SCOPED_TRACE(fs::path(file).filename().string() + " cut to " + std::to_string(k) + " bytes");
                test::writeFile(file, original.substr(0, k));
                test::RunOutput out = run();
                if (!out.result.completed) {
                    expectStopNaming(out, file, 0);
                    continue;
                }
                // Completed: the cut took only what follows the document (an XML file's last line end).
                EXPECT_EQ(out.documents, whole.documents);
                EXPECT_EQ(out.parties, whole.parties);
            }
            test::writeFile(file, original);
            continue;
        }
        const Lines lines = linesOf(original);
        constexpr std::size_t kLinesCut = 8;
        std::size_t counted = 0;
        for (std::size_t i = lines.text.size(); i-- > 0 && counted < kLinesCut;) {
            const std::string& line = lines.text[i];
            if (line.size() < 2) continue;
            ++counted;
            const long number = static_cast<long>(i) + 1;
            const std::string before = original.substr(0, lines.start[i]);
            // The last field of a Concerto documents line (the province) is not followed by ";":
            // a line cut inside it cannot be told from a shorter province, so it is not cut there.
            std::size_t longest = line.size() - 1;
            if (GetParam() == "concerto" && file == job.input) longest = line.rfind(';');
            std::optional<test::RunOutput> whole;
            for (std::size_t k : cutsOf(line.size(), longest)) {
                SCOPED_TRACE(fs::path(file).filename().string() + ", riga " + std::to_string(number) + " cut to " +
                             std::to_string(k) + " of " + std::to_string(line.size()) + " bytes");
                test::writeFile(file, before + line.substr(0, k));
                test::RunOutput out = run();
                if (!out.result.completed) {
                    // A heading cut with nothing after it leaves no document: that run stops too.
                    const bool noDocument = test::firstMessage(out).starts_with("Nessun documento trovato");
                    expectStopNaming(out, file, noDocument && number == 1 ? 0 : number);
                    continue;
                }
                // Completed: the cut took nothing the reader uses.
                if (!whole) {
                    test::writeFile(file, before + line);
                    whole = run();
                }
                ASSERT_TRUE(whole->result.completed) << "the cut line converts, the whole one does not: "
                                                     << test::firstMessage(*whole);
                EXPECT_EQ(out.documents, whole->documents);
                EXPECT_EQ(out.parties, whole->parties);
            }
        }
        test::writeFile(file, original);
    }
}

std::vector<std::string> sourceNames() {
    std::vector<std::string> names;
    for (const bench::BenchSource& s : bench::benchSources()) names.push_back(s.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Sources, CutExport, ::testing::ValuesIn(sourceNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace quadrigo
