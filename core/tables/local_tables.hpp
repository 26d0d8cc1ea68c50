// The local tables of the firm, kept in the working folder: `attiva.dbf` (the firm itself),
// `clientistudio.dbf` (the firm's clients) and `procedure.dbf` (the source programs), and the outcome
// of opening them at start-up, shared by the desktop program and the command line.
#pragma once

#include "core/procedures.hpp"
#include "core/job.hpp"
#include "core/tables/dbf.hpp"
#include "core/tables/work_tables.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quadrigo::tables {

// The width of the two path fields of a clients table created now: the widest text field dBase holds.
inline constexpr int kPathWidth = 254;

const TableSchema& firmTableSchema();       // attiva.dbf
const TableSchema& clientsTableSchema();    // clientistudio.dbf
const TableSchema& procedureTableSchema();  // procedure.dbf

// What start-up tells the user after opening the local tables.
enum class StartupOutcome {
    Ready,            // nothing to say
    TablesCreated,    // at least one table was created: the message is shown and the program ends
    FirmDataMissing,  // the firm's name is empty: a warning, the program goes on
};

struct StartupResult {
    StartupOutcome outcome = StartupOutcome::Ready;
    std::string message;  // empty for `Ready`; line breaks are single CR characters
};

// "TABELLE CREATE CORRETTAMENTE \r\rIL PROGRAMMA SI CHIUDERA \r\rAL RIENTRO VALORIZZARE DATI STUDIO   "
extern const char* const kTablesCreatedMessage;
// "VALORIZZARE DATI STUDIO"
extern const char* const kFirmDataMissingMessage;

// One row of the clients table.
struct ClientRow {
    std::int32_t id = 0;
    std::string ragsoc;
    std::string indirizzo;
    std::string cap;
    std::string citta;
    std::string prov;
    std::string piva;
    std::string codice_fiscale;
    int procedura = kNoProcedure;  // kNoProcedure when the row has none
    std::string path_leggo;
    std::string path_scrivo;
    bool multinum = false;
};

class LocalTables {
public:
    explicit LocalTables(std::filesystem::path folder);

    // The start-up steps, run at every activation of the desktop: each missing table is created and the
    // others are opened (shared with the other desks of the firm), each procedure of `list` whose code
    // no row of procedure.dbf has is added with its code and description (rows are never matched by
    // their description), and the outcome is computed. A table that cannot be opened (damaged,
    // lacking a field) is a TableError naming it.
    StartupResult activate(std::span<const Procedure> list);

    const std::filesystem::path& folder() const { return folder_; }
    bool is_open() const { return firm_ && clients_ && procedures_; }

    // The open tables, for the windows that edit them (activate() first).
    Table& firm();
    Table& clients();
    Table& procedures();

    // The firm's name: RAGSOC of the first row of the firm table, empty without rows.
    std::string firmName();

    // What procedure.dbf calls a code: the description of its first row with that code, empty
    // without one. The lists show a converter's own description instead: this is for a code
    // without a converter.
    std::string procedureText(int code);

    std::vector<ClientRow> listClients();
    std::optional<ClientRow> clientById(std::int32_t id);
    ClientRow clientAt(std::size_t row);

private:
    bool openOrCreate(std::optional<Table>& table, const TableSchema& schema);
    void insertMissingProcedures(std::span<const Procedure> list);

    std::filesystem::path folder_;
    std::optional<Table> firm_;
    std::optional<Table> clients_;
    std::optional<Table> procedures_;
};

}  // namespace quadrigo::tables
