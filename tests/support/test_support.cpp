#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sources/registry.hpp"

namespace quadrigo::test {

namespace {

// Field `number` of `layout` in `line`.
std::string fieldOf(std::string_view line, const Layout& layout, int number) {
    std::size_t first = 1;
    for (const Layout::Field& f : layout.fields()) {
        if (f.number == number) return column(line, first, first + static_cast<std::size_t>(f.width) - 1);
        first += static_cast<std::size_t>(f.width);
    }
    ADD_FAILURE() << "no field " << number << " in layout " << layout.name();
    return {};
}

}  // namespace

std::string field(std::string_view line, CField f) { return fieldOf(line, partyLayout(), f); }
std::string field(std::string_view line, TField f) { return fieldOf(line, headerLayout(), f); }
std::string field(std::string_view line, IField f) { return fieldOf(line, vatLayout(), f); }
std::string field(std::string_view line, MField f) { return fieldOf(line, ledgerLineLayout(), f); }

void expectDocumentLayouts(const std::string& impvlm) {
    std::vector<std::string> lines = crlfLines(impvlm);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        SCOPED_TRACE("IMPVLM.TXT line " + std::to_string(i + 1));
        ASSERT_FALSE(l.empty());
        ASSERT_EQ(l.find('\n'), std::string::npos);
        ASSERT_EQ(l.find('\r'), std::string::npos);
        switch (l[0]) {
        case 'T':
            EXPECT_EQ(l.size(), 5000u);
            EXPECT_EQ(column(l, 2, 21), "GESTIONALE 2        ");
            EXPECT_EQ(l[387], '3');
            break;
        case 'I':
            EXPECT_EQ(l.size(), 5000u);
            break;
        case 'M':
            ASSERT_GE(l.size(), 2u);
            if (l[1] == 'G') {
                EXPECT_EQ(l.size(), 5000u);
            } else {
                EXPECT_TRUE(l[1] == 'C' || l[1] == 'F') << "account kind " << l[1];
                EXPECT_EQ(l.size(), 1025u);
                ASSERT_LT(i + 1, lines.size());
                EXPECT_EQ(lines[i + 1], std::string(3979, ' ')) << "filler line after a party line";
                ++i;
                continue;
            }
            break;
        default:
            ADD_FAILURE() << "unknown record type '" << l[0] << "'";
        }
        if (l[0] == 'M') {
            EXPECT_TRUE(l[112] == 'D' || l[112] == 'A') << "side '" << l[112] << "'";
            EXPECT_TRUE(l[128] == '+' || l[128] == '-');
            EXPECT_EQ(l[125], ',');
        }
    }
}

void expectPartyLayouts(const std::string& impcfvlm) {
    std::vector<std::string> lines = crlfLines(impcfvlm);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("IMPCFVLM.TXT line " + std::to_string(i + 1));
        EXPECT_EQ(lines[i].size(), 652u);
        EXPECT_EQ(column(lines[i], 1, 20), "GESTIONALE 2        ");
        if (lines[i].size() == 652) {
            EXPECT_EQ(lines[i].substr(647), "00000");
        }
    }
}

void expectGolden(const std::string& actual, const std::filesystem::path& goldenPath) {
    if (const char* update = std::getenv("QUADRIGO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        writeFile(goldenPath, actual);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(goldenPath)) << "missing golden file " << goldenPath
                                                     << " (QUADRIGO_UPDATE_GOLDEN=1 writes it)";
    std::string expected = readFile(goldenPath);
    if (expected == actual) return;
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    std::size_t line = 1 + static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + at, '\n'));
    std::size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
    std::size_t column = lineStart == std::string::npos || at == 0 ? at + 1 : at - lineStart;
    ADD_FAILURE() << goldenPath.filename() << " differs at line " << line << ", column " << column
                  << " (expected " << expected.size() << " bytes, got " << actual.size() << ")";
}

std::string fixedLine(std::size_t width, const std::vector<At>& fields) {
    std::string line(width, ' ');
    for (const At& f : fields) {
        if (f.pos - 1 + f.text.size() > line.size()) line.resize(f.pos - 1 + f.text.size(), ' ');
        line.replace(f.pos - 1, f.text.size(), f.text);
    }
    return line;
}

ConversionJob sampleJob(int procedure, const TempDir& dir) {
    ConversionJob job;
    job.procedure = procedure;
    job.vatNumber = "01234567897";
    job.year = "2024";
    job.destination = dir.str();
    job.workdir = dir.str();
    return job;
}

namespace {
// The signed cents of an account line, debits positive.
long long signedCents(const std::string& m) {
    long long cents = std::stoll(column(m, 114, 125) + column(m, 127, 128)) * (m[128] == '-' ? -1 : 1);
    return m[112] == 'D' ? cents : -cents;
}
}  // namespace

void expectBalanced(const std::string& impvlm) {
    long long balance = 0;
    int document = 0;
    for (const std::string& l : crlfLines(impvlm)) {
        if (l.starts_with("T")) {
            EXPECT_EQ(balance, 0) << "document " << document;
            balance = 0;
            ++document;
        } else if (l.starts_with("M")) {
            balance += signedCents(l);
        }
    }
    EXPECT_EQ(balance, 0) << "document " << document;
}

std::vector<std::vector<std::string>> documentsOf(const std::string& impvlm) {
    std::vector<std::vector<std::string>> documents;
    for (const std::string& line : crlfLines(impvlm)) {
        if (line.starts_with("T") || documents.empty()) documents.emplace_back();
        documents.back().push_back(line);
    }
    return documents;
}

void expectGoldenConversion(const RunOutput& out, const std::filesystem::path& folder, const std::string& prefix) {
    expectDocumentLayouts(out.documents);
    expectPartyLayouts(out.parties);
    expectGolden(out.documents, folder / (prefix + "IMPVLM.TXT"));
    expectGolden(out.parties, folder / (prefix + "IMPCFVLM.TXT"));
}

std::string firstMessage(const RunOutput& out) {
    return out.host.messages.empty() ? "" : out.host.messages[0].text;
}

RunOutput runJob(const ConversionJob& job) {
    RunOutput out;
    out.result = runConversion(job, out.host);
    out.documents = readFile(std::filesystem::path(job.destination) / "IMPVLM.TXT");
    out.parties = readFile(std::filesystem::path(job.destination) / "IMPCFVLM.TXT");
    return out;
}

}  // namespace quadrigo::test
