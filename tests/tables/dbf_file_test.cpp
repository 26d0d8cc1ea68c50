// The file side: exclusive use while open, and rewrites that never leave a damaged table behind.
#include "core/tables/dbf.hpp"
#include "core/tables/local_tables.hpp"
#include "tests/support/tables.hpp"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quadrigo::tables {
namespace {

using testing::readFile;
using testing::TempDir;

// Runs `child` in a forked process and returns its exit status (or -signal when killed).
int inChildProcess(const std::function<int()>& child) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int status = 1;
        try {
            status = child();
        } catch (...) {
            status = 99;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

Table clientsWith(const std::filesystem::path& path, const std::vector<std::string>& names) {
    auto table = Table::create(path, Level::Dbase7, clientsTableSchema().columns);
    for (const auto& name : names) table.setText(table.append(), "RAGSOC", name);
    table.save();
    return table;
}

std::vector<std::string> namesIn(const Table& table) {
    std::vector<std::string> names;
    for (std::size_t row = 0; row < table.rowCount(); ++row) names.push_back(table.text(row, "RAGSOC"));
    return names;
}

TEST(TablesDbfFile, KilledWhileRewritingLeavesThePreviousRows) {
    TempDir folder;
    auto path = folder / "clientistudio.dbf";
    { auto table = clientsWith(path, {"Alfa", "Beta"}); }
    int status = inChildProcess([&] {
        auto table = Table::open(path);
        for (int i = 0; i < 200; ++i) table.setText(table.append(), "RAGSOC", "Nuovo " + std::to_string(i));
        setRewriteHookForTests([] { ::raise(SIGKILL); });
        table.save();
        return 0;
    });
    ASSERT_EQ(status, -SIGKILL);
    auto table = Table::open(path);
    EXPECT_EQ(namesIn(table), (std::vector<std::string>{"Alfa", "Beta"}));
    EXPECT_EQ(table.nextCounter("ID"), 2u);
}

// A write that fails midway (here: the file size limit a full disk would give) leaves the table as it
// was, reports the table by name and leaves no temporary file behind.
TEST(TablesDbfFile, FailedWriteLeavesThePreviousRows) {
    TempDir folder;
    auto path = folder / "clientistudio.dbf";
    { auto table = clientsWith(path, {"Alfa"}); }
    int status = inChildProcess([&] {
        auto table = Table::open(path);
        for (int i = 0; i < 50; ++i) table.setText(table.append(), "RAGSOC", "Nuovo");
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{2000, 2000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            table.save();
        } catch (const TableError& error) {
            bool named = std::string(error.what()) ==
                         "Impossibile scrivere la tabella clientistudio.dbf: file troppo grande.";
            return named ? 5 : 6;
        }
        return 0;
    });
    EXPECT_EQ(status, 5);
    EXPECT_EQ(namesIn(Table::open(path)), (std::vector<std::string>{"Alfa"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "clientistudio.dbf.tmp"));
}

TEST(TablesDbfFile, FailureReportedByTheHookKeepsTheTableUsable) {
    TempDir folder;
    auto path = folder / "attiva.dbf";
    auto table = Table::create(path, Level::Dbase7, firmTableSchema().columns);
    table.setText(table.append(), "RAGSOC", "Studio");
    setRewriteHookForTests([] { throw TableError("disco pieno"); });
    EXPECT_THROW(table.save(), TableError);
    setRewriteHookForTests(nullptr);
    EXPECT_EQ(Table::create(folder / "x.dbf", Level::Dbase7, firmTableSchema().columns).rowCount(), 0u);
    EXPECT_EQ(readFile(path).size(), 406u);  // still the empty table
    table.save();                              // the same table saves once the disk has room again
    EXPECT_EQ(readFile(path).size(), 406u + 145u);
}

TEST(TablesDbfFile, RewriteKeepsTheFilePermissions) {
    TempDir folder;
    auto path = folder / "attiva.dbf";
    auto table = Table::create(path, Level::Dbase7, firmTableSchema().columns);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::group_write);
    table.append();
    table.save();
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::group_write);
}

// Killed at any moment of a series of rewrites: the table always opens, with one of the saved states.
TEST(TablesDbfFile, KilledAtRandomMomentsAlwaysLeavesAWholeTable) {
    TempDir folder;
    auto path = folder / "clientistudio.dbf";
    { auto table = clientsWith(path, {}); }
    for (int round = 0; round < 8; ++round) {
        pid_t pid = ::fork();
        if (pid == 0) {
            auto table = Table::open(path);
            for (;;) {
                table.setText(table.append(), "RAGSOC", "Riga");
                table.save();
            }
        }
        ::usleep(static_cast<useconds_t>(3000 + round * 2500));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        auto table = Table::open(path);
        std::size_t rows = table.rowCount();
        EXPECT_EQ(table.nextCounter("ID"), rows);  // header, rows and counter agree
        for (std::size_t row = 0; row < rows; ++row) EXPECT_EQ(table.integer(row, "ID"), static_cast<int>(row));
    }
}

}  // namespace
}  // namespace quadrigo::tables
