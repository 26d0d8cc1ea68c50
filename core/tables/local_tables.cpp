#include "core/tables/local_tables.hpp"

#include <system_error>

namespace quadrigo::tables {

const char* const tables_created_message =
    "TABELLE CREATE CORRETTAMENTE \r\rIL PROGRAMMA SI CHIUDERA \r\rAL RIENTRO VALORIZZARE DATI STUDIO   ";
const char* const firm_data_missing_message = "VALORIZZARE DATI STUDIO";

const TableSchema& firm_table_schema() {
    static const TableSchema schema{"attiva.dbf",
                                    Level::dbase7,
                                    {{"RAGSOC", Kind::text, 30},
                                     {"INDIRIZZO", Kind::text, 40},
                                     {"Cap", Kind::text, 5},
                                     {"CITTA", Kind::text, 40},
                                     {"PROV", Kind::text, 2},
                                     {"PIVA", Kind::text, 11},
                                     {"codice_fiscale", Kind::text, 16}}};
    return schema;
}

const TableSchema& clients_table_schema() {
    static const TableSchema schema{"clientistudio.dbf",
                                    Level::dbase7,
                                    {{"ID", Kind::counter},
                                     {"RAGSOC", Kind::text, 30},
                                     {"INDIRIZZO", Kind::text, 40},
                                     {"Cap", Kind::text, 5},
                                     {"CITTA", Kind::text, 40},
                                     {"PROV", Kind::text, 2},
                                     {"PIVA", Kind::text, 11},
                                     {"codice_fiscale", Kind::text, 16},
                                     {"PROCEDURA", Kind::integer},
                                     {"path_leggo", Kind::text, 50},
                                     {"path_scrivo", Kind::text, 50},
                                     {"multinum", Kind::logical, 1}}};
    return schema;
}

const TableSchema& procedure_table_schema() {
    static const TableSchema schema{
        "procedure.dbf", Level::dbase7, {{"codice", Kind::counter}, {"descrizione", Kind::text, 40}}};
    return schema;
}

const std::array<std::string, 11>& procedure_descriptions() {
    static const std::array<std::string, 11> descriptions{
        "Alyante",
        "Passpartout",
        "Domusmedia",
        "Evoluzione (Fatture vendita)",
        "Concerto (Doc. attivi e/o passivi)",
        "File excel (Fatture vendita)",
        "File excel (COMEXI)",
        "EffeQ (Fatture attive)",
        "Fatture in cloud",
        "Bollicine(Fatture attive)",
        "File excel (Handshake)",
    };
    return descriptions;
}

namespace {

bool type_fits(Kind kind, char type) {
    switch (kind) {
    case Kind::text: return type == 'C';
    case Kind::integer:
    case Kind::large_integer:
    case Kind::counter: return type == 'I' || type == '+' || type == 'N' || type == 'F';
    case Kind::floating: return type == 'N' || type == 'F';
    case Kind::logical: return type == 'L';
    }
    return false;
}

// A table of an earlier installation may differ in details; what the program reads must be there.
void check_columns(const Table& table, const TableSchema& schema) {
    for (const auto& column : schema.columns) {
        int index = table.layout().find(column.name);
        if (index < 0)
            throw TableError("La tabella " + table.file_name() + " non ha il campo " + fold_case(column.name) + ".");
        char type = table.fields()[index].type;
        if (!type_fits(column.kind, type))
            throw TableError("Il campo " + fold_case(column.name) + " della tabella " + table.file_name() +
                             " ha un tipo non previsto (" + type + ").");
    }
}

}  // namespace

LocalTables::LocalTables(std::filesystem::path folder) : folder_(std::move(folder)) {}

bool LocalTables::open_or_create(std::optional<Table>& table, const TableSchema& schema) {
    if (table) return false;
    auto path = folder_ / schema.file_name;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        table = Table::create(path, schema.level, schema.columns);
        return true;
    }
    Table opened = Table::open(path);
    check_columns(opened, schema);
    table = std::move(opened);
    return false;
}

StartupResult LocalTables::activate() {
    bool created = false;
    created |= open_or_create(firm_, firm_table_schema());
    created |= open_or_create(clients_, clients_table_schema());
    created |= open_or_create(procedures_, procedure_table_schema());
    insert_missing_procedures();
    if (created) return {StartupOutcome::tables_created, tables_created_message};
    if (firm_name().empty()) return {StartupOutcome::firm_data_missing, firm_data_missing_message};
    return {};
}

void LocalTables::insert_missing_procedures() {
    Table& table = procedures();
    bool inserted = false;
    for (const auto& description : procedure_descriptions()) {
        bool present = false;
        for (std::size_t row = 0; row < table.row_count() && !present; ++row)
            present = equal_ignoring_case(table.text(row, "DESCRIZIONE"), description);
        if (present) continue;
        table.set_text(table.append(), "DESCRIZIONE", description);
        inserted = true;
    }
    if (inserted) table.save();
}

namespace {

Table& opened(std::optional<Table>& table, const char* name) {
    if (!table) throw TableError(std::string("La tabella ") + name + " non è aperta.");
    return *table;
}

}  // namespace

Table& LocalTables::firm() { return opened(firm_, "attiva.dbf"); }
Table& LocalTables::clients() { return opened(clients_, "clientistudio.dbf"); }
Table& LocalTables::procedures() { return opened(procedures_, "procedure.dbf"); }

std::string LocalTables::firm_name() {
    Table& table = firm();
    return table.row_count() == 0 ? std::string() : table.text(0, "RAGSOC");
}

ClientRow LocalTables::client_at(std::size_t row) {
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
    client.procedura = static_cast<std::int32_t>(table.integer(row, "PROCEDURA"));
    client.path_leggo = table.text(row, "PATH_LEGGO");
    client.path_scrivo = table.text(row, "PATH_SCRIVO");
    client.multinum = table.logical(row, "MULTINUM");
    return client;
}

std::vector<ClientRow> LocalTables::list_clients() {
    std::vector<ClientRow> clients;
    for (std::size_t row = 0; row < this->clients().row_count(); ++row) clients.push_back(client_at(row));
    return clients;
}

std::optional<ClientRow> LocalTables::client_by_id(std::int32_t id) {
    Table& table = clients();
    for (std::size_t row = 0; row < table.row_count(); ++row)
        if (!table.is_null(row, "ID") && table.integer(row, "ID") == id) return client_at(row);
    return std::nullopt;
}

}  // namespace quadrigo::tables
