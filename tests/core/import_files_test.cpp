// The two import files: lines go out in large blocks, and whatever stops a run, the files hold
// every line written before the stop and never half a line.
#include "core/import_files.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "core/errors.hpp"
#include "core/reference_writer.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

DocumentRecords sampleDocument(const ConversionJob& job, int number) {
    Document d;
    d.causale = "001";
    d.date = "01022024";
    d.protocol = number;
    d.partyCode = "C" + std::to_string(number);
    d.total = Amount::fromUnits(122);
    d.taxable = Amount::fromUnits(100);
    d.vat = Amount::fromUnits(22);
    d.vatLines[0].taxable = d.taxable;
    d.vatLines[0].vat = d.vat;
    return referenceDocument(d, job);
}

int inChildProcess(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Past the first block: lines reach the file as the buffer fills, and close() sends the rest.
TEST(ImportFiles, WritesEveryLineThroughTheBuffer) {
    test::TempDir dir;
    ConversionJob job = test::sampleJob(kAlyante, dir);
    ImportFiles files;
    files.create(dir.str());
    const int documents = 300;  // about 5 MB: several blocks
    for (int n = 1; n <= documents; ++n) files.write(sampleDocument(job, n));
    EXPECT_GT(std::filesystem::file_size(dir.file("IMPVLM.TXT")), 0u);  // blocks went out already
    files.close();
    std::string all = test::readFile(dir.file("IMPVLM.TXT"));
    test::expectDocumentLayouts(all);
    EXPECT_EQ(test::documentsOf(all).size(), static_cast<std::size_t>(documents));
    EXPECT_EQ(test::crlfLines(test::readFile(dir.file("IMPCFVLM.TXT"))).size(), static_cast<std::size_t>(documents));
}

// A disk that fills up in the middle of a block: the file goes back to its last whole line and
// the run stops with the error.
TEST(ImportFiles, AFailedWriteNeverLeavesHalfALine) {
    test::TempDir dir;
    ConversionJob job = test::sampleJob(kAlyante, dir);
    const rlim_t limit = 3 * LineFile::kBlock + 1234;  // inside a line of the fourth block
    int status = inChildProcess([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit l{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &l);
        ImportFiles files;
        files.create(dir.str());
        try {
            for (int n = 1; n <= 1000; ++n) files.write(sampleDocument(job, n));
            files.close();
        } catch (const RunStopped& stopped) {
            bool named = stopped.message().text.rfind("Errore di scrittura nel file " + dir.file("IMPVLM.TXT"), 0) == 0;
            files.closeQuietly();
            return named ? 5 : 6;
        }
        return 0;
    });
    ASSERT_EQ(status, 5);
    std::string all = test::readFile(dir.file("IMPVLM.TXT"));
    EXPECT_LE(all.size(), limit);
    EXPECT_GT(all.size(), 3 * LineFile::kBlock - 6000);
    ASSERT_TRUE(all.ends_with("\r\n"));
    for (const std::string& line : test::crlfLines(all)) {
        ASSERT_TRUE(line.size() == 5000 || line.size() == 1025 || line.size() == 3979) << line.size();
    }
}

}  // namespace
}  // namespace quadrigo
