// Interoperability with an independent dBase implementation, Free Pascal's TDbf, through the helper in
// pascal/dbfcheck.pas: what Quadrigo writes opens there with the same fields and rows, and what TDbf
// writes opens in Quadrigo.
#include "core/tables/local_tables.hpp"
#include "core/tables/work_tables.hpp"
#include "sources/registry.hpp"
#include "tests/support/tables.hpp"

namespace quadrigo::tables {
namespace {

using testing::quoted;
using testing::readFile;
using testing::runDbfHelper;
using testing::TempDir;

// Each test gets its own temporary folder and talks to TDbf through the helper program, whose
// textual output is compared exactly.
class TablesInterop : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing helper fails the test instead of skipping it, so interoperability is never
        // silently left unchecked.
        if (!testing::dbfHelperAvailable()) FAIL() << "the TDbf helper was not built (fpc missing)";
    }
    // Runs the helper with the given arguments and expects exit status 0, printing the arguments
    // and output on failure; the output is returned either way.
    std::string helper(const std::string& arguments) {
        auto result = runDbfHelper(arguments);
        EXPECT_EQ(result.status, 0) << arguments << "\n" << result.output;
        return result.output;
    }
    TempDir folder;
};

// Every table the program writes: firm, clients and procedures, followed by each work table.
std::vector<TableSchema> allSchemas() {
    std::vector<TableSchema> schemas{firmTableSchema(), clientsTableSchema(), procedureTableSchema()};
    for (const auto& schema : workTableSchemas()) schemas.push_back(schema);
    return schemas;
}

// Two table files are the same apart from the date of the last update (bytes 1 to 3).
void expectSameApartFromDate(const std::filesystem::path& ours, const std::filesystem::path& theirs) {
    // Both files must have the same size and at least the four header bytes before the date bytes
    // can be blanked.
    auto a = readFile(ours), b = readFile(theirs);
    ASSERT_EQ(a.size(), b.size()) << ours.filename();
    ASSERT_GE(a.size(), 4u);
    // Bytes 1 to 3 are set to zero in both copies, so two files written on different days still
    // compare equal.
    a.replace(1, 3, 3, '\0');
    b.replace(1, 3, 3, '\0');
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(static_cast<int>(static_cast<unsigned char>(a[i])), static_cast<int>(static_cast<unsigned char>(b[i])))
            << ours.filename() << " differs at byte " << i;
}

TEST_F(TablesInterop, EmptyTablesAreByteIdenticalToTdbfOnes) {
    std::filesystem::create_directories(folder / "tdbf");
    std::filesystem::create_directories(folder / "ours");
    // TDbf writes every empty table first; each schema is then created here and compared byte by
    // byte.
    helper("create-all " + quoted((folder / "tdbf").string()));
    for (const auto& schema : allSchemas()) {
        Table::create(folder / "ours" / schema.fileName, schema.level, schema.columns);
        expectSameApartFromDate(folder / "ours" / schema.fileName, folder / "tdbf" / schema.fileName);
    }
}

TEST_F(TablesInterop, StartUpTablesAreByteIdenticalToTdbfOnes) {
    std::filesystem::create_directories(folder / "tdbf");
    helper("start-up " + quoted((folder / "tdbf").string()));
    {
        // The folder is created after the LocalTables object but before activate, which is what
        // writes the tables.
        LocalTables ours(folder / "ours");
        std::filesystem::create_directories(folder / "ours");
        // Starting on a folder without tables creates all three and reports TablesCreated.
        EXPECT_EQ(ours.activate(procedures()).outcome, StartupOutcome::TablesCreated);
    }
    for (const char* name : {"attiva.dbf", "clientistudio.dbf", "procedure.dbf"})
        expectSameApartFromDate(folder / "ours" / name, folder / "tdbf" / name);

    // And the tables TDbf made open here as tables of an earlier installation.
    LocalTables theirs(folder / "tdbf");
    // The TDbf tables have no firm row yet, so they open as an installation that still needs the
    // firm data.
    EXPECT_EQ(theirs.activate(procedures()).outcome, StartupOutcome::FirmDataMissing);
    // Twelve procedure rows carry codes 0 to 11, so the counter's next value is 12.
    ASSERT_EQ(theirs.procedures().rowCount(), 12u);
    EXPECT_EQ(theirs.procedures().integer(10, "CODICE"), 10);
    EXPECT_EQ(theirs.procedures().text(10, "DESCRIZIONE"), "File excel (Handshake)");
    EXPECT_EQ(theirs.procedures().integer(11, "CODICE"), 11);
    EXPECT_EQ(theirs.procedures().text(11, "DESCRIZIONE"), "Fatture elettroniche (XML)");
    EXPECT_EQ(theirs.procedures().nextCounter("CODICE"), 12u);
}

// A procedure table another dBase program left with gaps, a renamed row and a row of its own: the
// missing codes come back with their codes, TDbf reads them, and its next row gets a code never used.
TEST_F(TablesInterop, MissingProcedureCodesComeBackWithTheirCodesAndTdbfGoesOn) {
    // The helper leaves procedure.dbf with codes 2 and 11 missing, code 0 renamed and a foreign
    // row with code 12.
    helper("altered-procedures " + quoted(folder.path().string()));
    auto path = folder / "procedure.dbf";
    {
        LocalTables tables(folder.path());
        EXPECT_EQ(tables.activate(procedures()).outcome, StartupOutcome::FirmDataMissing);
        // The foreign row 12 keeps the counter past every code handed out, so the next one is 13
        // even after codes 2 and 11 are put back.
        EXPECT_EQ(tables.procedures().nextCounter("CODICE"), 13u);
    }
    std::string dump = helper("dump " + quoted(path.string()));
    // The dump starts with the level and field lines; only the rows, from the first "ROW ", are
    // compared.
    std::string rows = dump.substr(dump.find("ROW "));
    // Existing rows keep their place and the restored codes 2 and 11 are appended at the end with
    // their own codes, not with counter values.
    EXPECT_EQ(rows,
              "ROW 0|ALYANTE Start\nROW 1|Passpartout\nROW 3|Evoluzione (Fatture vendita)\n"
              "ROW 4|Concerto (Doc. attivi e/o passivi)\nROW 5|File excel (Fatture vendita)\nROW 6|File excel (COMEXI)\n"
              "ROW 7|EffeQ (Fatture attive)\nROW 8|Fatture in cloud\nROW 9|Bollicine(Fatture attive)\n"
              "ROW 10|File excel (Handshake)\nROW 12|Gestionale Rossi\nROW 2|Domusmedia\n"
              "ROW 11|Fatture elettroniche (XML)\n");
    // TDbf's new row takes CODICE 13, continuing the counter stored in the file.
    EXPECT_EQ(helper("append-procedure " + quoted(path.string()) + " Altro"), "CODICE 13\n");
    LocalTables tables(folder.path());
    tables.activate(procedures());
    // Thirteen codes 0 to 12 plus TDbf's 13: the second activation restores nothing again.
    EXPECT_EQ(tables.procedures().rowCount(), 14u);  // nothing added again
    EXPECT_EQ(tables.procedureText(13), "Altro");
}

TEST_F(TablesInterop, ClientsWrittenByTdbfOpenInQuadrigo) {
    helper("write-samples " + quoted(folder.path().string()));
    LocalTables tables(folder.path());
    // The helper writes the firm and client tables but not procedure.dbf, so this first activation
    // creates that table; the firm name is still read.
    EXPECT_EQ(tables.activate(procedures()).outcome, StartupOutcome::TablesCreated);  // procedure.dbf was missing
    EXPECT_EQ(tables.firmName(), "Studio Bianchi & Associati");
    // With every table present and a firm row, the next activation is Ready.
    EXPECT_EQ(tables.activate(procedures()).outcome, StartupOutcome::Ready);

    auto clients = tables.listClients();
    ASSERT_EQ(clients.size(), 4u);  // the row TDbf deleted is not shown
    struct Expected {
        int id;
        const char* name;
        int procedura;
        const char* input;
        bool multinum;
    };
    // The listed ids skip 3, the row TDbf deleted.
    const Expected expected[] = {{0, "Alfa S.r.l.", 1, "/srv/alfa/export", true},
                                 {1, "Beta S.p.A.", 9, "/srv/beta", false},
                                 {2, "Gamma snc", 10, "/srv/gamma/clienti.xlsx", false},
                                 {4, "Epsilon", 4, "/srv/epsilon", true}};
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(clients[i].id, expected[i].id);
        EXPECT_EQ(clients[i].ragsoc, expected[i].name);
        EXPECT_EQ(clients[i].procedura, expected[i].procedura);
        EXPECT_EQ(clients[i].path_leggo, expected[i].input);
        EXPECT_EQ(clients[i].multinum, expected[i].multinum);
        EXPECT_EQ(clients[i].cap, "20100");
    }
    EXPECT_EQ(tables.clientById(1)->path_scrivo, "/srv/velmo/22222222222");
    EXPECT_TRUE(tables.clients().isNull(2, "MULTINUM"));
    // The highest id written by TDbf is 4, so the counter goes on at 5 and an appended row takes
    // it.
    EXPECT_EQ(tables.clients().nextCounter("ID"), 5u);
    auto row = tables.clients().append();
    EXPECT_EQ(tables.clients().integer(row, "ID"), 5);

    // A dBase IV file from TDbf, with one row of each field kind and a second row left empty.
    auto kinds = Table::open(folder / "kinds4.dbf");
    EXPECT_EQ(kinds.level(), Level::Dbase4);
    ASSERT_EQ(kinds.rowCount(), 2u);
    // Leading blanks in a character field are kept; only trailing ones are dropped.
    EXPECT_EQ(kinds.text(0, "NOME"), "  spazi davanti");
    EXPECT_EQ(kinds.integer(0, "QTA"), -42);
    // A numeric field with decimals reads as text with a comma, and as the same Amount the parser
    // gives for that text.
    EXPECT_EQ(kinds.text(0, "PREZZO"), "1234,5");
    EXPECT_EQ(kinds.amount(0, "PREZZO"), Amount::parse("1234,5").value());
    EXPECT_EQ(kinds.integer(0, "GRANDE"), 123456789012345);
    EXPECT_EQ(kinds.text(0, "GIORNO"), "20240229");
    EXPECT_TRUE(kinds.logical(0, "ATTIVO"));
    // Every field of the empty second row except NOME reads as null.
    for (const char* field : {"QTA", "PREZZO", "GRANDE", "GIORNO", "ATTIVO"}) EXPECT_TRUE(kinds.isNull(1, field));
}

// Fills a row with a value of every field's kind; the second row stays empty.
std::string fillSampleRows(Table& table) {
    // Builds, alongside the values it writes, the "ROW" lines the helper's dump should print for
    // those two rows.
    std::string expectedRows;
    for (int r = 0; r < 2; ++r) {
        auto row = table.append();
        std::string line = "ROW ";
        for (std::size_t i = 0; i < table.fields().size(); ++i) {
            const auto& field = table.fields()[i];
            if (i > 0) line += '|';
            // Counter fields are filled by append itself, so their expected value is read back
            // rather than chosen.
            if (field.type == '+') {
                line += std::to_string(table.integer(row, field.name));
                continue;
            }
            if (r == 1) {
                line += "<NULL>";
                continue;
            }
            std::string value;
            switch (field.type) {
            case 'C':
                value = "Citt\xE0 " + std::to_string(i) + " & co.";
                table.setText(row, field.name, value);
                // setText may cut the value to the field's width, so the expected text is what the
                // table now holds; the check below makes sure nothing longer came back.
                value = table.text(row, field.name);  // cut to the field, without trailing blanks
                EXPECT_EQ(value, value.substr(0, field.size));
                break;
            case 'I': table.setInteger(row, field.name, -7); value = "-7"; break;
            // Logical fields alternate by column index so that both T and F are checked in the
            // dump.
            case 'L': table.setLogical(row, field.name, i % 2 == 0); value = i % 2 == 0 ? "T" : "F"; break;
            case 'N':
                if (field.decimals > 0) {
                    table.setAmount(row, field.name, Amount::parse("-1234,56").value());
                    // The dump prints amounts with a dot, whatever separator was parsed.
                    value = "-1234.56";
                } else if (field.size > 9) {
                    table.setInteger(row, field.name, 123456789012345);
                    value = "123456789012345";
                } else {
                    table.setInteger(row, field.name, 99999999);
                    value = "99999999";
                }
                break;
            }
            line += value;
        }
        expectedRows += line + "\n";
    }
    return expectedRows;
}

TEST_F(TablesInterop, TablesWrittenByQuadrigoOpenInTdbf) {
    for (const auto& schema : allSchemas()) {
        SCOPED_TRACE(schema.fileName);
        auto path = folder / schema.fileName;
        // The dump starts with the level as its numeric value, then one FIELD line for each field
        // in order: name, type, size and decimals.
        std::string expected = "LEVEL " + std::to_string(static_cast<int>(schema.level)) + "\n";
        std::string rows;
        {
            // The table lives in this block only; it is saved before the helper reads the file.
            auto table = Table::create(path, schema.level, schema.columns);
            for (const auto& field : table.fields())
                expected += "FIELD " + field.name + " " + field.type + " " + std::to_string(field.size) + " " +
                            std::to_string(field.decimals) + "\n";
            rows = fillSampleRows(table);
            table.save();
        }
        EXPECT_EQ(helper("dump " + quoted(path.string())), expected + rows);
    }
}

TEST_F(TablesInterop, TdbfContinuesOurCounterAndWeReadItsRow) {
    auto path = folder / "clientistudio.dbf";
    {
        auto table = Table::create(path, Level::Dbase7, clientsTableSchema().columns);
        // The three names get ids 0, 1 and 2; removing row 2 deletes Gamma, id 2.
        for (const char* name : {"Alfa", "Beta", "Gamma"}) table.setText(table.append(), "RAGSOC", name);
        table.remove(2);
        table.save();
    }
    // TDbf continues the counter stored in the file and gives Delta id 3, never reusing the
    // deleted id 2.
    EXPECT_EQ(helper("append-client " + quoted(path.string()) + " Delta"), "ID 3\n");
    auto table = Table::open(path);
    // The deleted row is not counted, so Delta is the third row, at index 2.
    ASSERT_EQ(table.rowCount(), 3u);
    EXPECT_EQ(table.text(2, "RAGSOC"), "Delta");
    EXPECT_EQ(table.integer(2, "ID"), 3);
    // The row TDbf appended reads MULTINUM as true.
    EXPECT_TRUE(table.logical(2, "MULTINUM"));
    EXPECT_EQ(table.nextCounter("ID"), 4u);
}

// The firm's tables are locked only while a change is written: TDbf cannot open one meanwhile, and
// opens it again as soon as the change is saved.
TEST_F(TablesInterop, TdbfCannotOpenATableWhileWeWriteIt) {
    auto path = folder / "clientistudio.dbf";
    {
        auto table = Table::create(path, Level::Dbase7, clientsTableSchema().columns);
        // A freshly created table is not held locked.
        EXPECT_EQ(helper("try-open " + quoted(path.string())), "OPENED\n");
        // The function passed to update runs while the file is locked, so a TDbf open attempt from
        // inside it reports LOCKED.
        table.update([&](Table& fresh) {
            fresh.setText(fresh.append(), "RAGSOC", "Alfa");
            EXPECT_EQ(helper("try-open " + quoted(path.string())), "LOCKED\n");
        });
        // Once update returns the lock is gone.
        EXPECT_EQ(helper("try-open " + quoted(path.string())), "OPENED\n");
        table.setText(table.append(), "RAGSOC", "Beta");
        table.save();  // the file is replaced: nothing stays locked after it
        EXPECT_EQ(helper("try-open " + quoted(path.string())), "OPENED\n");
    }
    // Both rows are on disk: Alfa written through update and Beta through save.
    EXPECT_EQ(Table::open(path).rowCount(), 2u);
}

}  // namespace
}  // namespace quadrigo::tables
