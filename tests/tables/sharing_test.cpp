// Two desks of a firm on one folder: the firm's tables are open on both, a save locks the file only
// while it writes and keeps what the other desk saved; a row both changed is never overwritten silently.
#include "core/tables/dbf.hpp"
#include "core/tables/local_tables.hpp"
#include "sources/registry.hpp"
#include "tests/support/tables.hpp"

#include <chrono>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace quadrigo::tables {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// A second process and a pipe each way, to take turns with it.
class OtherDesk {
public:
    explicit OtherDesk(const std::function<int(OtherDesk&)>& body) {
        if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            int status = 90;
            try {
                status = body(*this);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "other desk: %s\n", error.what());
            }
            ::_exit(status);
        }
    }
    ~OtherDesk() {
        if (pid_ > 0 && !finished_) finish();
    }
    // From either side: tell the other one, and wait for it.
    void signal() { write(pid_ == 0 ? toParent_[1] : toChild_[1]); }
    void wait() { read(pid_ == 0 ? toChild_[0] : toParent_[0]); }
    int finish() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        finished_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    static void write(int fd) {
        char c = 1;
        if (::write(fd, &c, 1) != 1) throw std::runtime_error("pipe");
    }
    static void read(int fd) {
        char c;
        if (::read(fd, &c, 1) != 1) throw std::runtime_error("pipe");
    }
    int toChild_[2]{};
    int toParent_[2]{};
    pid_t pid_ = -1;
    bool finished_ = false;
};

class TablesSharing : public ::testing::Test {
protected:
    void SetUp() override {
        auto table = Table::create(path, Level::Dbase7, clientsTableSchema().columns);
        for (const char* name : {"Alfa", "Beta"}) table.setText(table.append(), "RAGSOC", name);
        table.save();
    }
    void TearDown() override { setLockWait(3000ms); }

    std::vector<std::string> column(const Table& table, const char* field) {
        std::vector<std::string> values;
        for (std::size_t row = 0; row < table.rowCount(); ++row) values.push_back(table.text(row, field));
        return values;
    }

    TempDir folder;
    std::filesystem::path path = folder / "clientistudio.dbf";
};

TEST_F(TablesSharing, EachDeskKeepsTheOtherDesksChanges) {
    auto here = Table::open(path);
    OtherDesk other([&](OtherDesk&) {
        auto there = Table::open(path);
        there.setText(0, "CITTA", "Roma");
        there.setText(there.append(), "RAGSOC", "Gamma");
        there.save();
        return 0;
    });
    ASSERT_EQ(other.finish(), 0);

    here.setText(0, "RAGSOC", "Alfa Srl");  // same row, another field
    here.setText(1, "PROV", "MI");
    here.setText(here.append(), "RAGSOC", "Delta");
    here.save();

    auto disk = Table::open(path);
    for (const Table* desk : {&here, &disk}) {
        const Table& table = *desk;
        EXPECT_EQ(column(table, "RAGSOC"), (std::vector<std::string>{"Alfa Srl", "Beta", "Gamma", "Delta"}));
        EXPECT_EQ(column(table, "CITTA"), (std::vector<std::string>{"Roma", "", "", ""}));
        EXPECT_EQ(column(table, "PROV"), (std::vector<std::string>{"", "MI", "", ""}));
        EXPECT_EQ(column(table, "ID"), (std::vector<std::string>{"0", "1", "2", "3"}));  // Delta: a new number
        EXPECT_EQ(table.nextCounter("ID"), 4u);
    }
}

// A row given its counter value (a procedure put back with its code) keeps it when the save merges
// the rows another desk added meanwhile, which take their own new numbers; the counter goes on after both.
TEST_F(TablesSharing, ARowGivenItsCounterValueKeepsItWhenAnotherDeskAddedRows) {
    auto here = Table::open(path);
    here.remove(1);  // Beta (1) is gone: a gap
    here.save();
    OtherDesk other([&](OtherDesk&) {
        auto there = Table::open(path);
        for (const char* name : {"Gamma", "Delta"}) there.setText(there.append(), "RAGSOC", name);
        there.save();
        return 0;
    });
    ASSERT_EQ(other.finish(), 0);
    here.setText(here.appendWithValue("ID", 1), "RAGSOC", "Beta di nuovo");
    here.setText(here.appendWithValue("ID", 7), "RAGSOC", "Sette");
    here.setText(here.append(), "RAGSOC", "Epsilon");
    here.save();

    auto disk = Table::open(path);
    for (const Table* desk : {&here, &disk}) {
        EXPECT_EQ(column(*desk, "RAGSOC"),
                  (std::vector<std::string>{"Alfa", "Gamma", "Delta", "Beta di nuovo", "Sette", "Epsilon"}));
        EXPECT_EQ(column(*desk, "ID"), (std::vector<std::string>{"0", "2", "3", "1", "7", "8"}));
        EXPECT_EQ(desk->nextCounter("ID"), 9u);
    }
}

// Both desks add rows as fast as they can: every row arrives once, with a number of its own.
TEST_F(TablesSharing, DesksSavingAtOnceLoseNothing) {
    constexpr int kRows = 60;
    auto addRows = [&](const std::string& prefix) {
        auto table = Table::open(path);
        for (int i = 0; i < kRows; ++i) {
            table.setText(table.append(), "RAGSOC", prefix + std::to_string(i));
            table.save();
        }
    };
    OtherDesk other([&](OtherDesk& self) {
        self.wait();
        addRows("Altra ");
        return 0;
    });
    other.signal();
    addRows("Questa ");
    ASSERT_EQ(other.finish(), 0);

    auto table = Table::open(path);
    ASSERT_EQ(table.rowCount(), 2u + 2 * kRows);
    std::set<std::string> names, ids;
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        names.insert(table.text(row, "RAGSOC"));
        ids.insert(table.text(row, "ID"));
    }
    EXPECT_EQ(names.size(), table.rowCount());
    EXPECT_EQ(ids.size(), table.rowCount());
    EXPECT_EQ(table.nextCounter("ID"), table.rowCount());
    for (const char* note : {"clientistudio.dbf.lck", "clientistudio.dbf.tmp"})
        EXPECT_FALSE(std::filesystem::exists(folder / note)) << note;
}

// What each desk does to row 0 ("Alfa"), the other desk first; then what this desk's save gives.
TEST_F(TablesSharing, RowsChangedOnBothDesks) {
    using Change = std::function<void(Table&)>;
    auto set = [](const char* field, const char* value) { return [=](Table& t) { t.setText(0, field, value); }; };
    Change remove = [](Table& t) { t.remove(0); };
    struct Case {
        const char* what;
        Change theirs, mine;
        std::string conflict;  // empty: saved, both changes kept
        std::vector<std::string> names, cities;  // the table afterwards, on disk
    };
    const std::vector<Case> cases = {
        {"other fields", set("CITTA", "Roma"), set("RAGSOC", "Alfa Srl"), "", {"Alfa Srl", "Beta"}, {"Roma", ""}},
        {"same value", set("RAGSOC", "Alfa Srl"), set("RAGSOC", "Alfa Srl"), "", {"Alfa Srl", "Beta"}, {"", ""}},
        {"same field",
         set("RAGSOC", "Alfa Spa"),
         [](Table& t) {
             t.setText(0, "RAGSOC", "Alfa Srl");
             t.setText(0, "CITTA", "Bari");
             t.setText(1, "CITTA", "Lecce");
         },
         "La riga \"Alfa Spa\" della tabella clientistudio.dbf è stata cambiata da un'altra postazione mentre la "
         "modificavate (RAGSOC): la vostra modifica non è stata salvata e ora vedete i valori nuovi.",
         {"Alfa Spa", "Beta"},
         {"", ""}},
        {"deleted there, changed here", remove, set("CITTA", "Bari"),
         "La riga \"Alfa\" della tabella clientistudio.dbf è stata cancellata da un'altra postazione mentre la "
         "modificavate: la vostra modifica non è stata salvata e ora vedete i valori nuovi.",
         {"Beta"},
         {""}},
        {"changed there, deleted here", set("CITTA", "Roma"), remove,
         "La riga \"Alfa\" della tabella clientistudio.dbf è stata cambiata da un'altra postazione mentre la "
         "cancellavate: la vostra modifica non è stata salvata e ora vedete i valori nuovi.",
         {"Alfa", "Beta"},
         {"Roma", ""}},
        {"deleted on both", remove, remove, "", {"Beta"}, {""}},
        {"deleted here only", set("CITTA", "Roma"), [](Table& t) { t.remove(1); }, "", {"Alfa"}, {"Roma"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // the two rows again
        auto mine = Table::open(path);
        {
            auto theirs = Table::open(path);
            c.theirs(theirs);
            theirs.save();
        }
        c.mine(mine);
        if (c.conflict.empty()) {
            mine.save();
        } else {
            try {
                mine.save();
                ADD_FAILURE() << "saved over the other desk's change";
            } catch (const RowConflict& conflict) {
                EXPECT_EQ(conflict.what(), c.conflict);
            }
            // This desk now sees the other desk's values, and nothing of it was written.
            EXPECT_EQ(column(mine, "RAGSOC"), c.names);
        }
        auto disk = Table::open(path);
        EXPECT_EQ(column(disk, "RAGSOC"), c.names);
        EXPECT_EQ(column(disk, "CITTA"), c.cities);
    }
}

// After a conflict the other, unrelated changes are still pending and the next save writes them.
TEST_F(TablesSharing, AfterAConflictTheOtherChangesSaveOnTheNextTry) {
    auto mine = Table::open(path);
    {
        auto theirs = Table::open(path);
        theirs.setText(0, "RAGSOC", "Alfa Spa");
        theirs.save();
    }
    mine.setText(0, "RAGSOC", "Alfa Srl");
    mine.setText(1, "CITTA", "Lecce");
    mine.setText(mine.append(), "RAGSOC", "Gamma");
    try {
        mine.save();
        FAIL();
    } catch (const RowConflict& conflict) {
        EXPECT_EQ(conflict.rows(), (std::vector<std::size_t>{0}));
    }
    EXPECT_EQ(column(Table::open(path), "RAGSOC"), (std::vector<std::string>{"Alfa Spa", "Beta"}));
    mine.setText(0, "RAGSOC", "Alfa Srl");  // typed again, over the value now seen
    mine.save();
    auto disk = Table::open(path);
    EXPECT_EQ(column(disk, "RAGSOC"), (std::vector<std::string>{"Alfa Srl", "Beta", "Gamma"}));
    EXPECT_EQ(column(disk, "CITTA"), (std::vector<std::string>{"", "Lecce", ""}));
}

// A save meeting a write in progress on another desk waits for it; one kept waiting too long says who.
TEST_F(TablesSharing, ASaveWaitsForTheOtherDeskThenNamesIt) {
    auto here = Table::open(path);
    OtherDesk other([&](OtherDesk& self) {
        auto there = Table::open(path);
        there.update([&](Table& fresh) {
            fresh.setText(fresh.append(), "RAGSOC", "Gamma");
            self.signal();  // holding the lock
            self.wait();
            ::usleep(300'000);
        });
        return 0;
    });
    other.wait();
    setLockWait(100ms);
    here.setText(0, "CITTA", "Roma");
    try {
        here.save();
        FAIL() << "saved during the other desk's write";
    } catch (const TableError& error) {
        EXPECT_EQ(error.what(), "La tabella clientistudio.dbf è in uso da " + thisDesk() + ".");
    }
    setLockWait(5000ms);
    other.signal();
    here.save();  // waits the 300 ms out
    ASSERT_EQ(other.finish(), 0);
    auto disk = Table::open(path);
    EXPECT_EQ(column(disk, "RAGSOC"), (std::vector<std::string>{"Alfa", "Beta", "Gamma"}));
    EXPECT_EQ(column(disk, "CITTA"), (std::vector<std::string>{"Roma", "", ""}));
}

// Two desks starting on a new folder at the same moment: each table made once, each program once.
TEST(TablesSharingStart, TwoDesksStartingAtOnceOnANewFolder) {
    for (int round = 0; round < 5; ++round) {
        TempDir folder;
        OtherDesk other([&](OtherDesk& self) {
            self.wait();
            LocalTables(folder.path()).activate(procedures());
            return 0;
        });
        other.signal();
        LocalTables here(folder.path());
        here.activate(procedures());
        ASSERT_EQ(other.finish(), 0);
        auto procedures = Table::open(folder / "procedure.dbf");
        ASSERT_EQ(procedures.rowCount(), quadrigo::procedures().size());
        for (std::size_t row = 0; row < procedures.rowCount(); ++row)
            EXPECT_EQ(procedures.integer(row, "CODICE"), static_cast<std::int64_t>(row));
        // Both desks keep working on the same tables.
        here.clients().setText(here.clients().append(), "RAGSOC", "Alfa");
        here.clients().save();
        LocalTables second(folder.path());
        EXPECT_EQ(second.activate(quadrigo::procedures()).outcome, StartupOutcome::FirmDataMissing);
        EXPECT_EQ(second.listClients().size(), 1u);
    }
}

// Two desks starting at once on a procedure table with gaps: each missing code is added once, with
// its own code, whichever desk comes first.
TEST(TablesSharingStart, TwoDesksStartingAtOnceAddEachMissingCodeOnce) {
    for (int round = 0; round < 5; ++round) {
        TempDir folder;
        LocalTables(folder.path()).activate(procedures());
        {
            auto table = Table::open(folder / "procedure.dbf");
            table.remove(kFatturaPA);
            table.remove(kDomusmedia);
            table.save();
        }
        OtherDesk other([&](OtherDesk& self) {
            self.wait();
            LocalTables(folder.path()).activate(procedures());
            return 0;
        });
        other.signal();
        LocalTables(folder.path()).activate(procedures());
        ASSERT_EQ(other.finish(), 0);
        auto table = Table::open(folder / "procedure.dbf");
        std::multiset<std::int64_t> codes;
        for (std::size_t row = 0; row < table.rowCount(); ++row) codes.insert(table.integer(row, "CODICE"));
        std::multiset<std::int64_t> expected;
        for (const Procedure& procedure : procedures()) expected.insert(procedure.code);
        EXPECT_EQ(codes, expected);
        EXPECT_EQ(table.nextCounter("CODICE"), procedures().size());
    }
}

}  // namespace
}  // namespace quadrigo::tables
