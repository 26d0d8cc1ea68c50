/*
 * Describes three level 7 tables (firm data, clients, procedures) and keeps them open in
 * LocalTables for one folder. activate opens or creates each table and checks that the columns the
 * program reads exist with a usable type. It then adds any missing procedure codes and reports
 * whether the tables were just created or the firm name is still empty. The remaining methods
 * fetch the open tables, throwing when activate has not opened them. They read values by field
 * name, which the table matches regardless of case.
 */
#include "core/tables/local_tables.hpp"

#include <system_error>

namespace quadrigo::tables {

const char* const kTablesCreatedMessage =
    "TABELLE CREATE CORRETTAMENTE \r\rIL PROGRAMMA SI CHIUDERA \r\rAL RIENTRO VALORIZZARE DATI STUDIO   ";
const char* const kFirmDataMissingMessage = "VALORIZZARE DATI STUDIO";

// Column names keep their mixed case here; lookups fold case, so "Cap" here and "CAP" in clientAt
// name the same field.
const TableSchema& firmTableSchema() {
    static const TableSchema schema{"attiva.dbf",
                                    Level::Dbase7,
                                    {{"RAGSOC", Kind::Text, 30},
                                     {"INDIRIZZO", Kind::Text, 40},
                                     {"Cap", Kind::Text, 5},
                                     {"CITTA", Kind::Text, 40},
                                     {"PROV", Kind::Text, 2},
                                     {"PIVA", Kind::Text, 11},
                                     {"codice_fiscale", Kind::Text, 16}}};
    return schema;
}

const TableSchema& clientsTableSchema() {
    static const TableSchema schema{"clientistudio.dbf",
                                    Level::Dbase7,
                                    {{"ID", Kind::Counter},
                                     {"RAGSOC", Kind::Text, 30},
                                     {"INDIRIZZO", Kind::Text, 40},
                                     {"Cap", Kind::Text, 5},
                                     {"CITTA", Kind::Text, 40},
                                     {"PROV", Kind::Text, 2},
                                     {"PIVA", Kind::Text, 11},
                                     {"codice_fiscale", Kind::Text, 16},
                                     {"PROCEDURA", Kind::Integer},
                                     // Wide enough for the paths of a Linux desktop; tables of an
                                     // earlier installation keep their 50 and open all the same.
                                     {"path_leggo", Kind::Text, kPathWidth},
                                     {"path_scrivo", Kind::Text, kPathWidth},
                                     {"multinum", Kind::Logical, 1}}};
    return schema;
}

const TableSchema& procedureTableSchema() {
    static const TableSchema schema{
        "procedure.dbf", Level::Dbase7, {{"codice", Kind::Counter}, {"descrizione", Kind::Text, 40}}};
    return schema;
}

namespace {

// Integers and counters are read through integer(), so any numeric physical type is accepted for
// them. Text needs C and logical needs L, and a D field fits no kind.
bool typeFits(Kind kind, char type) {
    switch (kind) {
    case Kind::Text: return type == 'C';
    case Kind::Integer:
    case Kind::LargeInteger:
    case Kind::Counter: return type == 'I' || type == '+' || type == 'N' || type == 'F';
    case Kind::Floating: return type == 'N' || type == 'F';
    case Kind::Logical: return type == 'L';
    }
    return false;
}

// A table of an earlier installation may differ in details; what the program reads must be there.
void checkColumns(const Table& table, const TableSchema& schema) {
    for (const auto& column : schema.columns) {
        // find ignores case, so a table whose names were stored with other casing still passes.
        int index = table.layout().find(column.name);
        if (index < 0)
            throw TableError("La tabella " + table.fileName() + " non ha il campo " + foldCase(column.name) + ".");
        char type = table.fields()[index].type;
        if (!typeFits(column.kind, type))
            throw TableError("Il campo " + foldCase(column.name) + " della tabella " + table.fileName() +
                             " ha un tipo non previsto (" + type + ").");
    }
}

}  // namespace

LocalTables::LocalTables(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Returns false without reopening when the slot is already filled, so a second activate only
// inserts missing procedures. The table enters the slot only after checkColumns passes; a missing
// or mistyped column leaves the slot empty, and the TableError propagates.
bool LocalTables::openOrCreate(std::optional<Table>& table, const TableSchema& schema) {
    if (table) return false;
    bool created = false;
    Table opened = Table::openOrCreate(folder_ / schema.fileName, schema.level, schema.columns, created);
    checkColumns(opened, schema);
    table = std::move(opened);
    return created;
}

// All three tables are opened before insertMissingProcedures, which needs procedures(). A fresh
// creation is reported ahead of the firm-name check; otherwise the default result is returned.
StartupResult LocalTables::activate(std::span<const Procedure> list) {
    bool created = false;
    created |= openOrCreate(firm_, firmTableSchema());
    created |= openOrCreate(clients_, clientsTableSchema());
    created |= openOrCreate(procedures_, procedureTableSchema());
    insertMissingProcedures(list);
    if (created) return {StartupOutcome::TablesCreated, kTablesCreatedMessage};
    if (firmName().empty()) return {StartupOutcome::FirmDataMissing, kFirmDataMissingMessage};
    return {};
}

namespace {

// The first row with this procedure code.
std::optional<std::size_t> rowWithCode(const Table& table, int code) {
    // NULL codes are skipped because a NULL reads as 0 and would otherwise match code 0.
    for (std::size_t row = 0; row < table.rowCount(); ++row)
        if (!table.isNull(row, "CODICE") && table.integer(row, "CODICE") == code) return row;
    return std::nullopt;
}

bool hasCode(const Table& table, int code) { return rowWithCode(table, code).has_value(); }

bool lacksProcedures(const Table& table, std::span<const Procedure> procedures) {
    for (const Procedure& procedure : procedures)
        if (!hasCode(table, procedure.code)) return true;
    return false;
}

}  // namespace

// A client points at its converter by the code alone: a row is the converter's when it has its code,
// whatever its description says, and a missing code is added with that very code (never the next
// counter value, which would belong to another converter or to none). Under the table's lock, so
// that two desks starting at once add each code once.
void LocalTables::insertMissingProcedures(std::span<const Procedure> list) {
    Table& table = procedures();
    // A check without the lock comes first, so the locked update runs only when at least one code
    // is missing.
    if (!lacksProcedures(table, list)) return;
    table.update([list](Table& fresh) {
        for (const Procedure& procedure : list) {
            // The code is checked again on the table handed to the update, since another desk may
            // have added it after the first check.
            if (hasCode(fresh, procedure.code)) continue;
            fresh.setText(fresh.appendWithValue("CODICE", procedure.code), "DESCRIZIONE", procedure.description);
        }
    });
}

std::string LocalTables::procedureText(int code) {
    Table& table = procedures();
    std::optional<std::size_t> row = rowWithCode(table, code);
    // An unknown code gives an empty description.
    return row ? table.text(*row, "DESCRIZIONE") : std::string();
}

namespace {

Table& opened(std::optional<Table>& table, const char* name) {
    // Reached when activate has not run or its open failed.
    if (!table) throw TableError(std::string("La tabella ") + name + " non è aperta.");
    return *table;
}

}  // namespace

Table& LocalTables::firm() { return opened(firm_, "attiva.dbf"); }
Table& LocalTables::clients() { return opened(clients_, "clientistudio.dbf"); }
Table& LocalTables::procedures() { return opened(procedures_, "procedure.dbf"); }

std::string LocalTables::firmName() {
    Table& table = firm();
    // An empty firm table reads as an empty name, which activate turns into FirmDataMissing.
    return table.rowCount() == 0 ? std::string() : table.text(0, "RAGSOC");
}

ClientRow LocalTables::clientAt(std::size_t row) {
    Table& table = clients();
    ClientRow client;
    client.id = static_cast<std::int32_t>(table.integer(row, "ID"));
    client.ragsoc = table.text(row, "RAGSOC");
    client.indirizzo = table.text(row, "INDIRIZZO");
    client.cap = table.text(row, "CAP");
    client.citta = table.text(row, "CITTA");
    client.prov = table.text(row, "PROV");
    client.piva = table.text(row, "PIVA");
    client.codice_fiscale = table.text(row, "CODICE_FISCALE");
    // PROCEDURA is tested for NULL first, so an unset procedure becomes kNoProcedure instead of
    // reading as 0.
    client.procedura = table.isNull(row, "PROCEDURA") ? kNoProcedure : static_cast<int>(table.integer(row, "PROCEDURA"));
    client.path_leggo = table.text(row, "PATH_LEGGO");
    client.path_scrivo = table.text(row, "PATH_SCRIVO");
    client.multinum = table.logical(row, "MULTINUM");
    return client;
}

std::vector<ClientRow> LocalTables::listClients() {
    std::vector<ClientRow> clients;
    // this-> reaches the member function, since the local vector named clients hides it here.
    for (std::size_t row = 0; row < this->clients().rowCount(); ++row) clients.push_back(clientAt(row));
    return clients;
}

std::optional<ClientRow> LocalTables::clientById(std::int32_t id) {
    Table& table = clients();
    // The same NULL guard as in rowWithCode applies here. The first row with the id wins, and a
    // missing id gives nothing.
    for (std::size_t row = 0; row < table.rowCount(); ++row)
        if (!table.isNull(row, "ID") && table.integer(row, "ID") == id) return clientAt(row);
    return std::nullopt;
}

}  // namespace quadrigo::tables
