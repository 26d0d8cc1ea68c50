#include "core/tables/local_tables.hpp"
#include "sources/registry.hpp"
#include "tests/support/tables.hpp"

#include <algorithm>

namespace quadrigo::tables {
namespace {

using testing::TempDir;

std::vector<std::pair<std::int64_t, std::string>> procedureRows(Table& table) {
    std::vector<std::pair<std::int64_t, std::string>> rows;
    for (std::size_t row = 0; row < table.rowCount(); ++row)
        rows.emplace_back(table.integer(row, "CODICE"), table.text(row, "DESCRIZIONE"));
    return rows;
}

TEST(TablesLocalTables, FirstStartCreatesTheTablesSecondAsksForTheFirmData) {
    TempDir folder;
    {
        LocalTables tables(folder.path());
        auto result = tables.activate(procedures());
        EXPECT_EQ(result.outcome, StartupOutcome::TablesCreated);
        EXPECT_EQ(result.message,
                  "TABELLE CREATE CORRETTAMENTE \r\rIL PROGRAMMA SI CHIUDERA \r\rAL RIENTRO VALORIZZARE DATI STUDIO   ");
        auto rows = procedureRows(tables.procedures());
        ASSERT_EQ(rows.size(), procedures().size());
        for (std::size_t code = 0; code < rows.size(); ++code) {
            EXPECT_EQ(rows[code].first, static_cast<std::int64_t>(code));
            EXPECT_EQ(rows[code].second, procedures()[code].description);
        }
        EXPECT_EQ(rows[9].second, "Bollicine(Fatture attive)");
        EXPECT_EQ(rows[11].second, "Fatture elettroniche (XML)");
        EXPECT_EQ(tables.procedures().nextCounter("CODICE"), procedures().size());
    }
    for (const char* name : {"attiva.dbf", "clientistudio.dbf", "procedure.dbf"})
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;

    LocalTables tables(folder.path());
    auto result = tables.activate(procedures());
    EXPECT_EQ(result.outcome, StartupOutcome::FirmDataMissing);
    EXPECT_EQ(result.message, "VALORIZZARE DATI STUDIO");
    EXPECT_EQ(tables.procedures().rowCount(), procedures().size());
    EXPECT_EQ(tables.activate(procedures()).outcome, StartupOutcome::FirmDataMissing);  // at every activation

    auto& firm = tables.firm();
    firm.setText(firm.append(), "RAGSOC", "Studio Bianchi");
    firm.save();
    EXPECT_EQ(tables.activate(procedures()).outcome, StartupOutcome::Ready);
    EXPECT_EQ(tables.firmName(), "Studio Bianchi");
}

// procedure.dbf as a user may leave it: Domusmedia (2) and the electronic invoices (11) deleted, so
// that the counter has gone past them, Alyante (0) renamed, a row of another program (12).
// `madeHere`: the table this program made; otherwise one made elsewhere with the same rows.
void alterProcedureTable(const std::filesystem::path& folder, bool madeHere) {
    const TableSchema& schema = procedureTableSchema();
    auto table = madeHere ? Table::open(folder / schema.fileName)
                          : Table::create(folder / schema.fileName, schema.level, schema.columns);
    if (!madeHere)
        for (const Procedure& procedure : procedures()) table.setText(table.append(), "DESCRIZIONE", procedure.description);
    table.setText(table.append(), "DESCRIZIONE", "Gestionale Rossi");
    table.remove(kFatturaPA);
    table.remove(kDomusmedia);
    table.setText(kAlyante, "DESCRIZIONE", "ALYANTE Start");
    table.save();
}

// Rows are matched to converters by their code alone: the renamed row stays Alyante's, each missing
// code comes back with that code (not the counter's next value), the foreign row stays and no
// description is added a second time. Whether the table was left so before this program first
// started on the folder or after it had made the table.
TEST(TablesLocalTables, ProcedureRowsAreMatchedByTheirCode) {
    struct Case {
        const char* when;
        bool madeHereFirst;
    };
    for (const Case& c : {Case{"altered before the first start", false}, Case{"altered after the first start", true}}) {
        SCOPED_TRACE(c.when);
        TempDir folder;
        if (c.madeHereFirst) LocalTables(folder.path()).activate(procedures());
        alterProcedureTable(folder.path(), c.madeHereFirst);
        LocalTables tables(folder.path());
        tables.activate(procedures());
        auto rows = procedureRows(tables.procedures());
        std::sort(rows.begin(), rows.end());
        std::vector<std::pair<std::int64_t, std::string>> expected;
        for (const Procedure& procedure : procedures()) expected.emplace_back(procedure.code, procedure.description);
        expected[kAlyante].second = "ALYANTE Start";
        expected.emplace_back(12, "Gestionale Rossi");
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(tables.procedures().nextCounter("CODICE"), 13u);  // never a code handed out again

        // The lists show the converter's own description for a code; a client whose code has no
        // converter cannot be converted, and says so.
        EXPECT_EQ(procedureLabel(procedures(), kAlyante, tables.procedureText(kAlyante)), "Alyante");
        EXPECT_EQ(procedureLabel(procedures(), 12, tables.procedureText(12)),
                  "Gestionale Rossi (codice 12: Quadrigo non la converte)");
        EXPECT_EQ(procedureRefusal(procedures(), "Alfa", kDomusmedia, tables.procedureText(kDomusmedia)), "");
        EXPECT_EQ(procedureRefusal(procedures(), "Alfa", 12, tables.procedureText(12)),
                  "Il cliente \"Alfa\" ha la procedura \"Gestionale Rossi\" (codice 12), che Quadrigo non converte: "
                  "scegliere in Clienti studio la procedura del cliente.");

        // The next start finds every code: the table is left as it is.
        auto before = testing::readFile(folder / "procedure.dbf");
        LocalTables(folder.path()).activate(procedures());
        EXPECT_EQ(testing::readFile(folder / "procedure.dbf"), before);
    }
}

// A client without a procedure, or with a code that no converter and no row has, is refused by name.
TEST(TablesLocalTables, AClientWithoutAConverterIsRefused) {
    struct Case {
        int code;
        const char* client;
        std::string refusal;
        std::string label;
    };
    const Case cases[] = {
        {kNoProcedure, "Alfa", "Il cliente \"Alfa\" non ha una procedura: sceglierla in Clienti studio prima di convertire.",
         ""},
        {40, "", "Il cliente ha una procedura di codice 40, che Quadrigo non converte: scegliere in Clienti studio la "
                 "procedura del cliente.",
         "(codice 40: Quadrigo non la converte)"},
        {kFatturaPA, "Beta", "", "Fatture elettroniche (XML)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(procedureRefusal(procedures(), c.client, c.code, ""), c.refusal);
        EXPECT_EQ(procedureLabel(procedures(), c.code, ""), c.label);
    }
}

// The table of a firm that started before the electronic invoices came gets their row at the next
// start, with the code the program knows them by.
TEST(TablesLocalTables, AnOlderProcedureTableGetsTheNewRowsWithTheirCodes) {
    TempDir folder;
    { LocalTables(folder.path()).activate(procedures()); }
    {
        const TableSchema& schema = procedureTableSchema();
        auto older = Table::create(folder / schema.fileName, schema.level, schema.columns);
        for (int code = kAlyante; code <= kHandshake; ++code)
            older.setText(older.append(), "DESCRIZIONE", procedures()[code].description);
        older.save();
    }
    LocalTables tables(folder.path());
    tables.activate(procedures());
    auto rows = procedureRows(tables.procedures());
    ASSERT_EQ(rows.size(), procedures().size());
    EXPECT_EQ(rows[kFatturaPA], (std::pair<std::int64_t, std::string>{kFatturaPA, "Fatture elettroniche (XML)"}));
}

TEST(TablesLocalTables, OnlyTheClientsTableMissing) {
    TempDir folder;
    {
        LocalTables tables(folder.path());
        tables.activate(procedures());
        auto& firm = tables.firm();
        firm.setText(firm.append(), "RAGSOC", "Studio");
        firm.save();
    }
    std::filesystem::remove(folder / "clientistudio.dbf");
    LocalTables tables(folder.path());
    EXPECT_EQ(tables.activate(procedures()).outcome, StartupOutcome::TablesCreated);
    EXPECT_EQ(tables.firmName(), "Studio");  // the firm keeps its row
    EXPECT_EQ(tables.procedures().rowCount(), procedures().size());
    EXPECT_EQ(tables.clients().rowCount(), 0u);
}

TEST(TablesLocalTables, ClientsAreListedAndFoundById) {
    TempDir folder;
    LocalTables tables(folder.path());
    tables.activate(procedures());
    auto& clients = tables.clients();
    for (const char* name : {"Alfa", "Beta", "Gamma"}) {
        auto row = clients.append();
        clients.setText(row, "RAGSOC", name);
        clients.setText(row, "PIVA", "01234567890");
        clients.setInteger(row, "PROCEDURA", 9);
        clients.setText(row, "PATH_LEGGO", "/dati/export");
        clients.setText(row, "PATH_SCRIVO", "/dati/velmo");
        clients.setLogical(row, "MULTINUM", std::string(name) == "Beta");
    }
    clients.remove(0);
    clients.save();

    auto list = tables.listClients();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[0].ragsoc, "Beta");
    EXPECT_TRUE(list[0].multinum);
    EXPECT_FALSE(list[1].multinum);
    auto gamma = tables.clientById(2);
    ASSERT_TRUE(gamma.has_value());
    EXPECT_EQ(gamma->ragsoc, "Gamma");
    EXPECT_EQ(gamma->procedura, 9);
    EXPECT_EQ(gamma->piva, "01234567890");
    EXPECT_EQ(gamma->path_leggo, "/dati/export");
    EXPECT_EQ(gamma->path_scrivo, "/dati/velmo");
    EXPECT_FALSE(tables.clientById(0).has_value());  // deleted
    EXPECT_FALSE(tables.clientById(17).has_value());
}

// New tables hold real paths whole; a table of an earlier installation, with 50-byte paths,
// opens as it is.
TEST(TablesLocalTables, PathFieldsHoldLongPathsAndNarrowerTablesStillOpen) {
    const std::string longPath = "/home/studio/Documenti/Clienti 2024/Ferramenta Rossi S.r.l./esportazioni/"
                                 "fatture di vendita del primo trimestre/export_gestionale.txt";
    ASSERT_GT(longPath.size(), 50u);
    {
        TempDir folder;
        LocalTables tables(folder.path());
        tables.activate(procedures());
        auto row = tables.clients().append();
        tables.clients().setText(row, "PATH_LEGGO", longPath);
        tables.clients().save();
        EXPECT_EQ(tables.clientAt(0).path_leggo, longPath);
        const Field& field = tables.clients().fields()[tables.clients().layout().find("PATH_SCRIVO")];
        EXPECT_EQ(field.size, kPathWidth);
    }
    TempDir folder;
    std::vector<Column> columns = clientsTableSchema().columns;
    for (Column& column : columns)
        if (column.kind == Kind::Text && column.length == kPathWidth) column.length = 50;
    Table::create(folder / "clientistudio.dbf", Level::Dbase7, columns);
    LocalTables tables(folder.path());
    tables.activate(procedures());
    EXPECT_EQ(tables.clients().fields()[tables.clients().layout().find("PATH_LEGGO")].size, 50);
}

TEST(TablesLocalTables, TablesThatCannotBeOpenedAreNamed) {
    TempDir folder;
    { LocalTables(folder.path()).activate(procedures()); }
    // A clients table of another shape lacks a field the program reads.
    Table::create(folder / "clientistudio.dbf", Level::Dbase7, {{"ID", Kind::Counter}, {"RAGSOC", Kind::Text, 30}});
    try {
        LocalTables(folder.path()).activate(procedures());
        FAIL();
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(), "La tabella clientistudio.dbf non ha il campo INDIRIZZO.");
    }
    testing::writeFile(folder / "procedure.dbf", "non sono una tabella");
    std::filesystem::remove(folder / "clientistudio.dbf");
    try {
        LocalTables(folder.path()).activate(procedures());
        FAIL();
    } catch (const TableError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("La tabella procedure.dbf non è un file dBase valido", 0), 0u)
            << error.what();
    }
}

}  // namespace
}  // namespace quadrigo::tables
