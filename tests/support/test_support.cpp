/*
 * Checks the output of conversion runs for the tests. It reads fixed-width fields through the
 * record layouts, checks each line of the two import files against its layout, compares results
 * with golden files and checks that each document's account lines balance. runJob runs a job
 * through runConversion with a RecordingHost and reads back every file the run may have left in
 * the destination. It then looks for leftovers and checks a completed pair with checkImportFiles,
 * gathering the unbalanced entries; for a stopped run it matches the destination paragraph of the
 * first message against what the folder holds. Failures are reported through gtest rather than
 * returned.
 */
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/destination_lock.hpp"
#include "core/import_files.hpp"
#include "core/tables/work_tables.hpp"
#include "sources/registry.hpp"

namespace quadrigo::test {

namespace {

// Field `number` of `layout` in `line`.
std::string fieldOf(std::string_view line, const Layout& layout, int number) {
    // Fields lie end to end from column 1, so a field's first column is 1 plus the widths before
    // it: with widths 1 and 20, field two spans columns 2 to 21.
    std::size_t first = 1;
    for (const Layout::Field& f : layout.fields()) {
        if (f.number == number) return column(line, first, first + static_cast<std::size_t>(f.width) - 1);
        first += static_cast<std::size_t>(f.width);
    }
    // An unknown field number fails the test and yields an empty text.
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
        // The record type is the first byte; indexes count from 0 and columns from 1, so l[387]
        // below is column 388.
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
                // A C or F account line must be followed by its filler line. ++i skips that line
                // so it is not read as a record, and continue skips the M checks below, which
                // therefore reach G lines only.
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
            // Index 112 is column 113, the side D or A; index 125 is column 126, the decimal
            // comma; index 128 is column 129, the sign.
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
        // The tail is read only on full-length lines, because substr past the end would throw and
        // the size failure is already reported.
        if (lines[i].size() == 652) {
            EXPECT_EQ(lines[i].substr(647), "00000");
        }
    }
}

void expectGolden(const std::string& actual, const std::filesystem::path& goldenPath) {
    // With QUADRIGO_UPDATE_GOLDEN set to exactly 1, the golden file is rewritten and nothing is
    // compared.
    if (const char* update = std::getenv("QUADRIGO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        writeFile(goldenPath, actual);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(goldenPath)) << "missing golden file " << goldenPath
                                                     << " (QUADRIGO_UPDATE_GOLDEN=1 writes it)";
    std::string expected = readFile(goldenPath);
    if (expected == actual) return;
    // Finds the first differing byte and turns it into a line and column of the golden file. With
    // expected "ab\ncd" and actual "ab\ncx", at is 4; one newline lies before it, so line is 2,
    // and that newline sits at 2, so column is 4 - 2 = 2. When one text is a prefix of the other,
    // at is the shorter length.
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
        // A text that reaches past width first lengthens the line with spaces: width 5 with At{4,
        // "xyz"} gives "   xyz", six columns.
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
    // Joins the digits of columns 114 to 125 with those of 127 and 128, skipping the comma at 126.
    // It then applies the sign at column 129 and the side at 113: "000000001234", "56", '-' and
    // 'A' give +123456 cents.
    long long cents = std::stoll(column(m, 114, 125) + column(m, 127, 128)) * (m[128] == '-' ? -1 : 1);
    return m[112] == 'D' ? cents : -cents;
}
}  // namespace

void expectBalanced(const std::string& impvlm) {
    long long balance = 0;
    int document = 0;
    for (const std::string& l : crlfLines(impvlm)) {
        // Each header closes the previous document, whose sum must be zero; the check after the
        // loop covers the last document, and lines before the first header count as document 0.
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
        // Lines before the first header start a document of their own, which also keeps back()
        // valid.
        if (line.starts_with("T") || documents.empty()) documents.emplace_back();
        documents.back().push_back(line);
    }
    return documents;
}

void expectGoldenConversion(const RunOutput& out, const std::filesystem::path& folder, const std::string& prefix,
                            const std::vector<std::string>& unbalanced) {
    EXPECT_TRUE(out.result.completed);
    std::vector<std::string> named;
    for (const std::string& entry : out.unbalanced)
        named.push_back(entry.substr(std::string("la registrazione ").size(), entry.find(" non quadra") - 17));
    EXPECT_EQ(named, unbalanced) << "entries that do not balance";
    expectDocumentLayouts(out.documents);
    expectPartyLayouts(out.parties);
    expectGolden(out.documents, folder / (prefix + "IMPVLM.TXT"));
    expectGolden(out.parties, folder / (prefix + "IMPCFVLM.TXT"));
}

namespace {
// These are the paragraphs a stopped run may end its message with. kKeptNote begins with a line
// break and may close such a paragraph.
const std::string kPreviousPairNote = "I file nella cartella destinazione sono quelli della conversione precedente.";
const std::string kNoPairNote = "Nella cartella destinazione non è stato scritto nessun file da importare.";
const std::string kHalfPlacedNote = "IMPCFVLM.TXT nella cartella destinazione è già quello di questa conversione";
const std::string kKeptNote = "\rQuanto scritto da questa conversione è in IMPVLM.TXT.incompleto e "
                              "IMPCFVLM.TXT.incompleto, solo da consultare: Velmo non li importa.";

std::size_t destinationNoteAt(const std::string& message) {
    for (const std::string* note : {&kPreviousPairNote, &kNoPairNote, &kHalfPlacedNote})
        if (std::size_t at = message.rfind("\r\r" + *note); at != std::string::npos) return at;
    return std::string::npos;
}

// What a stopped run says about the destination folder is what the folder holds.
void expectDestinationAsSaid(const std::string& message, const std::filesystem::path& destination) {
    std::string note = destinationNote(message);
    if (note.empty()) return;
    // Either file of the pair being present counts as the pair being there.
    bool pair = std::filesystem::exists(destination / "IMPVLM.TXT") || std::filesystem::exists(destination / "IMPCFVLM.TXT");
    if (note.starts_with(kPreviousPairNote)) {
        EXPECT_TRUE(pair) << message;
    }
    if (note.starts_with(kNoPairNote)) {
        EXPECT_FALSE(pair) << message;
    }
    // The two .incompleto files must both exist when the paragraph ends with the kept note, and
    // both be absent otherwise.
    bool kept = note.ends_with(kKeptNote);
    EXPECT_EQ(std::filesystem::exists(destination / "IMPVLM.TXT.incompleto"), kept) << message;
    EXPECT_EQ(std::filesystem::exists(destination / "IMPCFVLM.TXT.incompleto"), kept) << message;
}
}  // namespace

std::string destinationNote(const std::string& message) {
    std::size_t at = destinationNoteAt(message);
    // at + 2 skips the two CRs, so the note starts with its first word.
    return at == std::string::npos ? "" : message.substr(at + 2);
}

std::string firstMessage(const RunOutput& out) {
    if (out.host.messages.empty()) return "";
    const std::string& text = out.host.messages[0].text;
    // With no note, destinationNoteAt gives npos and substr keeps the whole text.
    return text.substr(0, destinationNoteAt(text));
}

std::vector<std::string> runLeftovers(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    // The error_code overload turns a missing or unreadable folder into an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        bool workTable = false;
        for (const tables::TableSchema& schema : tables::workTableSchemas()) workTable |= name == schema.fileName;
        // A name is a leftover when it matches a work table file, contains the writing suffix
        // anywhere, or is the destination lock.
        if (workTable || name.find(kWritingSuffix) != std::string::npos || name == kDestinationLockName)
            found.push_back(name);
    }
    return found;
}

ImportCheck checkKeptPair(const std::filesystem::path& destination) {
    const std::filesystem::path documents = destination / "IMPVLM.TXT.incompleto";
    const std::filesystem::path parties = destination / "IMPCFVLM.TXT.incompleto";
    // When neither file was kept, the result is a default ImportCheck.
    if (!std::filesystem::exists(documents) && !std::filesystem::exists(parties)) return {};
    // The kept files are copied under the plain names into a fresh folder, because
    // checkImportFiles is given a folder and looks for those names there.
    TempDir copy;
    writeFile(copy / "IMPVLM.TXT", readFile(documents));
    writeFile(copy / "IMPCFVLM.TXT", readFile(parties));
    return checkImportFiles(copy.str());
}

RunOutput runJob(const ConversionJob& job) {
    RunOutput out;
    out.result = runConversion(job, out.host);
    const std::filesystem::path destination(job.destination);
    out.documents = readFile(destination / "IMPVLM.TXT");
    out.parties = readFile(destination / "IMPCFVLM.TXT");
    out.keptDocuments = readFile(destination / "IMPVLM.TXT.incompleto");
    out.keptParties = readFile(destination / "IMPCFVLM.TXT.incompleto");
    EXPECT_EQ(runLeftovers(destination), std::vector<std::string>{}) << "left in the destination";
    if (!job.workdir.empty()) {
        EXPECT_EQ(runLeftovers(job.workdir), std::vector<std::string>{}) << "left in the working folder";
    }
    if (out.result.completed) {
        EXPECT_FALSE(std::filesystem::exists(destination / "IMPVLM.TXT.incompleto"));
        EXPECT_FALSE(std::filesystem::exists(destination / "IMPCFVLM.TXT.incompleto"));
        // Faults marked unbalanced are gathered for expectGoldenConversion to compare with the
        // names the test expects; any other fault fails the test.
        ImportCheck check = checkImportFiles(job.destination, CheckOptions{SIZE_MAX});
        for (const ImportFault& f : check.faults) {
            if (f.unbalanced) out.unbalanced.push_back(f.problem);
            else ADD_FAILURE() << "the check of the pair written: " << faultText(f);
        }
    } else if (!out.host.messages.empty()) {
        // Only the first message is matched against the folder.
        expectDestinationAsSaid(out.host.messages[0].text, destination);
    }
    return out;
}

}  // namespace quadrigo::test
