// The two import files: lines go out in large blocks under temporary names, and whatever stops
// a run, the pair in place stays as it was and what the run wrote holds every line written
// before the stop and never half a line.
#include "core/import_files.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    std::vector<std::string> pending = test::runLeftovers(dir.path());
    ASSERT_EQ(pending.size(), 2u);
    std::sort(pending.begin(), pending.end());
    EXPECT_EQ(pending[1].rfind("IMPVLM.TXT.in-corso-", 0), 0u);
    EXPECT_GT(std::filesystem::file_size(dir.path() / pending[1]), 0u);  // blocks went out already
    EXPECT_FALSE(std::filesystem::exists(dir.file("IMPVLM.TXT")));   // in place only when done
    files.commit();
    EXPECT_EQ(test::runLeftovers(dir.path()), std::vector<std::string>{});
    std::string all = test::readFile(dir.file("IMPVLM.TXT"));
    test::expectDocumentLayouts(all);
    EXPECT_EQ(test::documentsOf(all).size(), static_cast<std::size_t>(documents));
    EXPECT_EQ(test::crlfLines(test::readFile(dir.file("IMPCFVLM.TXT"))).size(), static_cast<std::size_t>(documents));
}

// A disk that fills up in the middle of a block: the file goes back to its last whole line, the
// run stops with the error, and the previous pair stays in place.
TEST(ImportFiles, AFailedWriteNeverLeavesHalfALine) {
    test::TempDir dir;
    ConversionJob job = test::sampleJob(kAlyante, dir);
    const rlim_t limit = 3 * LineFile::kBlock + 1234;  // inside a line of the fourth block
    test::writeFile(dir.file("IMPVLM.TXT"), "T previous\r\n");
    test::writeFile(dir.file("IMPCFVLM.TXT"), "C previous\r\n");
    int status = inChildProcess([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit l{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &l);
        ImportFiles files;
        files.create(dir.str());
        try {
            for (int n = 1; n <= 1000; ++n) files.write(sampleDocument(job, n));
            files.commit();
        } catch (const RunStopped& stopped) {
            bool named = stopped.message().text.rfind("Errore di scrittura nel file " + dir.file("IMPVLM.TXT"), 0) == 0;
            bool told = files.abandon().starts_with("I file nella cartella destinazione sono quelli della conversione "
                                                    "precedente.\rQuanto scritto da questa conversione è in "
                                                    "IMPVLM.TXT.incompleto e IMPCFVLM.TXT.incompleto");
            return named && told ? 5 : 6;
        }
        return 0;
    });
    ASSERT_EQ(status, 5);
    EXPECT_EQ(test::readFile(dir.file("IMPVLM.TXT")), "T previous\r\n");
    EXPECT_EQ(test::readFile(dir.file("IMPCFVLM.TXT")), "C previous\r\n");
    EXPECT_EQ(test::runLeftovers(dir.path()), std::vector<std::string>{});
    std::string all = test::readFile(dir.file("IMPVLM.TXT.incompleto"));
    EXPECT_LE(all.size(), limit);
    EXPECT_GT(all.size(), 3 * LineFile::kBlock - 6000);
    ASSERT_TRUE(all.ends_with("\r\n"));
    for (const std::string& line : test::crlfLines(all)) {
        ASSERT_TRUE(line.size() == 5000 || line.size() == 1025 || line.size() == 3979) << line.size();
    }
}

}  // namespace
}  // namespace quadrigo
