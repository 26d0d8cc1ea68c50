// The run's summary and the check of a pair of import files, on the output of every source: the
// summary adds up what was written, the check passes on it, and it finds every fault planted in a
// copy of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "bench/generators.hpp"
#include "core/import_check.hpp"
#include "core/summary.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

namespace fs = std::filesystem;

// What the written records add up to, read back from the files line by line.
struct Sums {
    long documents = 0;
    std::map<std::string, std::pair<long, long long>> causali;  // count and total in cents
    std::map<std::string, std::pair<long long, long long>> vat;  // taxable and VAT in cents
};

long long cents(const std::string& line, std::size_t amountColumn) {
    std::string digits = test::column(line, amountColumn, amountColumn + 11) + test::column(line, amountColumn + 13, amountColumn + 14);
    long long value = digits.find_first_not_of(' ') == std::string::npos ? 0 : std::stoll(digits);
    return line[amountColumn + 14] == '-' ? -value : value;  // the sign column follows the amount
}

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

Sums sumsOf(const std::string& impvlm) {
    Sums sums;
    for (const std::string& l : test::crlfLines(impvlm)) {
        if (l.starts_with("T")) {
            ++sums.documents;
            auto& c = sums.causali[trimmed(test::field(l, T3_causale))];
            ++c.first;
            c.second += cents(l, 372);
        } else if (l.starts_with("I")) {
            auto& v = sums.vat[trimmed(test::field(l, I4_vatCode))];
            v.first += cents(l, 2);
            v.second += cents(l, 88);
        }
    }
    return sums;
}

long long centsOf(Amount a) { return a.millionths() / 10'000; }

class EverySource : public ::testing::TestWithParam<std::string> {
protected:
    const bench::BenchSource& source() const {
        for (const bench::BenchSource& s : bench::benchSources())
            if (s.name == GetParam()) return s;
        throw std::logic_error("no source " + GetParam());
    }
    test::RunOutput convert(long documents) {
        bench::Rng rng(17);
        job = source().generate(dir.str(), documents, rng);
        job.destination = dir.file("out");
        job.workdir = dir.str();
        fs::create_directories(job.destination);
        return test::runJob(job);
    }

    test::TempDir dir;
    ConversionJob job;
};

TEST_P(EverySource, TheSummaryAddsUpWhatWasWrittenAndTheCheckPasses) {
    test::RunOutput out = convert(60);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    const RunSummary& s = out.result.summary;
    Sums sums = sumsOf(out.documents);
    EXPECT_EQ(s.documents, sums.documents);
    EXPECT_EQ(s.parties, static_cast<long>(test::crlfLines(out.parties).size()));
    ASSERT_EQ(s.causali.size(), sums.causali.size());
    for (const CausaleTotal& c : s.causali) {
        SCOPED_TRACE(c.causale);
        EXPECT_EQ(c.documents, sums.causali[c.causale].first);
        EXPECT_EQ(centsOf(c.total), sums.causali[c.causale].second);
        EXPECT_FALSE(c.name.empty());  // the summary says what the causale's documents are
    }
    ASSERT_EQ(s.vat.size(), sums.vat.size());
    for (const VatTotal& v : s.vat) {
        SCOPED_TRACE(v.code);
        EXPECT_EQ(centsOf(v.taxable), sums.vat[v.code].first);
        EXPECT_EQ(centsOf(v.vat), sums.vat[v.code].second);
    }
    EXPECT_TRUE(s.balanced()) << summaryText(s);

    ImportCheck check = checkImportFiles(job.destination);
    for (const ImportFault& f : check.faults) ADD_FAILURE() << faultText(f);
    EXPECT_EQ(check.documents.size(), static_cast<std::size_t>(s.documents));
    EXPECT_EQ(check.parties, s.parties);
}

// Every party has a code of its own: no party record, and no header, leaves out the code of a
// party that has a VAT number or tax code (private customers included), and no code stands
// for two parties in one run.
TEST_P(EverySource, EveryPartyHasACodeOfItsOwn) {
    test::RunOutput out = convert(240);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    struct Party {
        std::string vatNumber, taxCode, name;
        std::size_t line;
        bool operator==(const Party& o) const {
            return vatNumber == o.vatNumber && taxCode == o.taxCode && name == o.name;
        }
    };
    std::map<std::string, Party> parties;  // by account, kind and code ("C01234567897")
    std::vector<std::string> records = test::crlfLines(out.parties);
    for (std::size_t n = 1; n <= records.size(); ++n) {
        const std::string& l = records[n - 1];
        const std::string account = trimmed(test::field(l, C2_account));
        const Party p{trimmed(test::field(l, C9_vatNumber)), trimmed(test::field(l, C8_taxCode)),
                      trimmed(test::field(l, C3_name)), n};
        EXPECT_GT(account.size(), 1u) << "IMPCFVLM.TXT, riga " << n << ": " << p.name << " (" << p.vatNumber << " "
                                      << p.taxCode << ") has no code";
        auto [known, added] = parties.emplace(account, p);
        EXPECT_TRUE(added || known->second == p)
            << "IMPCFVLM.TXT: " << account << " is " << known->second.name << " (" << known->second.vatNumber << " "
            << known->second.taxCode << ") on line " << known->second.line << " and " << p.name << " (" << p.vatNumber
            << " " << p.taxCode << ") on line " << n;
    }
    std::map<std::string, Party> named;  // the party of each code as the headers name it
    std::vector<std::string> lines = test::crlfLines(out.documents);
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        const std::string& l = lines[n - 1];
        if (!l.starts_with("T")) continue;
        const std::string code = trimmed(test::field(l, T22_partyCode));
        const Party p{trimmed(test::field(l, T24_partyVat)), "", trimmed(test::field(l, T23_partyName)), n};
        if (code.empty()) {
            EXPECT_EQ(p.vatNumber, "") << "IMPVLM.TXT, riga " << n << ": " << p.name << " has no code";
            continue;
        }
        auto [known, added] = named.emplace(test::field(l, T21_partyKind) + code, p);
        EXPECT_TRUE(added || known->second == p)
            << "IMPVLM.TXT: " << known->first << " is " << known->second.name << " (" << known->second.vatNumber
            << ") on line " << known->second.line << " and " << p.name << " (" << p.vatNumber << ") on line " << n;
    }
}

// Each fault planted in a copy of the files is found, with its file, line and field.
TEST_P(EverySource, TheCheckFindsEveryPlantedFault) {
    test::RunOutput out = convert(12);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    std::vector<std::string> lines = test::crlfLines(out.documents);
    std::vector<std::string> parties = test::crlfLines(out.parties);
    auto firstLine = [&](const std::function<bool(const std::string&)>& wanted) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (wanted(lines[i])) return i;
        return lines.size();
    };
    std::size_t ledger = firstLine([](const std::string& l) { return l.starts_with("MG") && l.size() == 5000; });
    std::size_t partyLine = firstLine([&](const std::string& l) {
        return (l.starts_with("MC") || l.starts_with("MF")) && l.size() == 1025;
    });
    std::size_t named = firstLine([](const std::string& l) {
        return l.starts_with("T") && (l[249] == 'C' || l[249] == 'F') && trimmed(test::field(l, T22_partyCode)) != "";
    });
    ASSERT_LT(ledger, lines.size());
    ASSERT_LT(partyLine, lines.size());

    struct Plant {
        const char* what;
        std::function<void(std::vector<std::string>&, std::vector<std::string>&)> change;
        std::size_t line;  // from 1, in the file named
        std::string file;
        std::string field;
        std::string problem;  // a part of the fault's text
    };
    const std::vector<Plant> plants = {
        {"a line one character short", [&](auto& d, auto&) { d[ledger].pop_back(); }, ledger + 1, "IMPVLM.TXT", "",
         "4999 caratteri"},
        {"a swapped side", [&](auto& d, auto&) { d[ledger][112] = d[ledger][112] == 'D' ? 'A' : 'D'; }, 0,
         "IMPVLM.TXT", "", "non quadra"},
        {"an amount with letters", [&](auto& d, auto&) { d[ledger][115] = 'x'; }, ledger + 1, "IMPVLM.TXT", "M7",
         "non è nel formato"},
        {"a side that is no side", [&](auto& d, auto&) { d[ledger][112] = 'X'; }, ledger + 1, "IMPVLM.TXT", "M6",
         "non è \"D\" né \"A\""},
        {"an unbalanced entry", [&](auto& d, auto&) { d[ledger][126] = d[ledger][126] == '9' ? '8' : '9'; }, 0,
         "IMPVLM.TXT", "", "non quadra"},
        {"a missing party", [&](auto&, auto& p) { p.clear(); }, named + 1, "IMPVLM.TXT", "T22",
         "non ha un record in IMPCFVLM.TXT"},
        {"a header where the filler line was", [&](auto& d, auto&) { d[partyLine + 1] = d[0]; }, partyLine + 2,
         "IMPVLM.TXT", "", "manca la riga di riempimento"},
        {"a date that is no date", [&](auto& d, auto&) { d[0].replace(158, 4, "3102"); }, 1, "IMPVLM.TXT", "T13",
         "non è una data vera"},
        {"a party record one character long", [&](auto&, auto& p) { p[0] += ' '; }, 1, "IMPCFVLM.TXT", "",
         "653 caratteri"},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        if (plant.field == "T22" && named >= lines.size()) continue;  // the source names no party in its headers
        std::vector<std::string> d = lines, p = parties;
        plant.change(d, p);
        fs::remove_all(dir.file("planted"));
        fs::create_directories(dir.file("planted"));
        test::writeFile(dir.file("planted/IMPVLM.TXT"), test::crlfText(d));
        test::writeFile(dir.file("planted/IMPCFVLM.TXT"), test::crlfText(p));
        ImportCheck check = checkImportFiles(dir.file("planted"));
        ASSERT_FALSE(check.clean());
        bool found = false;
        for (const ImportFault& f : check.faults)
            found |= f.file == plant.file && (plant.line == 0 || f.line == static_cast<long>(plant.line)) &&
                     f.field == plant.field && f.problem.find(plant.problem) != std::string::npos;
        std::string all;
        for (const ImportFault& f : check.faults) all += faultText(f) + "\n";
        EXPECT_TRUE(found) << all;
    }
}

std::vector<std::string> sourceNames() {
    std::vector<std::string> names;
    for (const bench::BenchSource& s : bench::benchSources()) names.push_back(s.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Sources, EverySource, ::testing::ValuesIn(sourceNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

// The check of a folder without the files, and of files that are no import files.
TEST(ImportCheck, NamesMissingAndForeignFiles) {
    test::TempDir dir;
    ImportCheck missing = checkImportFiles(dir.str());
    ASSERT_EQ(missing.faults.size(), 2u);
    EXPECT_EQ(faultText(missing.faults[0]), "IMPCFVLM.TXT: il file non si legge: il file non esiste");
    EXPECT_EQ(faultText(missing.faults[1]), "IMPVLM.TXT: il file non si legge: il file non esiste");

    test::writeFile(dir.file("IMPVLM.TXT"), std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
    test::writeFile(dir.file("IMPCFVLM.TXT"), "");
    ImportCheck binary = checkImportFiles(dir.str());
    ASSERT_FALSE(binary.clean());
    EXPECT_EQ(faultText(binary.faults[0]), "IMPVLM.TXT, riga 1: l'ultima riga non termina con CR LF");

    // Only the first faults are kept, all are counted.
    std::string many;
    for (int i = 0; i < 1500; ++i) many += "X\r\n";
    test::writeFile(dir.file("IMPVLM.TXT"), many);
    ImportCheck lots = checkImportFiles(dir.str());
    EXPECT_EQ(lots.faults.size(), 1000u);
    EXPECT_EQ(lots.faultCount, 1500);
}

// Files of many read blocks: lines cut by a block's end are read whole, offsets stay right.
TEST(ImportCheck, ReadsFilesOfManyBlocks) {
    test::TempDir dir;
    bench::Rng rng(29);
    ConversionJob job = bench::generateAlyante(dir.str(), 400, rng);  // about 11 MB of records
    job.destination = dir.file("out");
    job.workdir = dir.str();
    fs::create_directories(job.destination);
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    ASSERT_GT(out.documents.size(), std::size_t{8} << 20);
    ImportCheck check = checkImportFiles(job.destination);
    for (const ImportFault& f : check.faults) ADD_FAILURE() << faultText(f);
    ASSERT_EQ(check.documents.size(), 400u);
    for (const CheckedDocument& d : check.documents) {
        ASSERT_LT(d.offset, out.documents.size());
        EXPECT_EQ(out.documents[d.offset], 'T');
        EXPECT_TRUE(d.offset == 0 || out.documents[d.offset - 1] == '\n');
    }
}

// Lines cut short anywhere are faults of their length, never a read past the line (a cut header
// left its fillers empty, which the fuzzer found).
TEST(ImportCheck, LinesCutShortAnywhereAreFaults) {
    test::TempDir dir;
    test::writeFile(dir.file("IMPCFVLM.TXT"), "");
    for (const char* start : {"T", "I", "MG", "MC", "C"}) {
        for (std::size_t length : {1u, 2u, 30u, 120u, 300u, 700u}) {
            std::string line = std::string(start) + std::string(length, ' ');
            test::writeFile(dir.file("IMPVLM.TXT"), line + "\r\n" + line + "\r\n");
            ImportCheck check = checkImportFiles(dir.str());
            EXPECT_FALSE(check.clean()) << start << " " << length;
        }
    }
}

}  // namespace
}  // namespace quadrigo
