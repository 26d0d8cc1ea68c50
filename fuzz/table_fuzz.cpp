// The dBase table reader under the fuzzer: the input is a table file, opened and read field by
// field, then opened again as each work table and each of the firm's tables would be.
#include <filesystem>

#include "core/tables/dbf.hpp"
#include "core/tables/local_tables.hpp"
#include "core/tables/work_tables.hpp"
#include "fuzz/fuzz_support.hpp"
#include "sources/registry.hpp"

namespace {

using namespace quadrigo;
using namespace quadrigo::tables;
namespace fs = std::filesystem;

void readEveryValue(const Table& table) {
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        for (const Field& f : table.fields()) {
            switch (f.type) {
            case 'N': case 'F': table.amount(row, f.name); break;
            case 'I': case '+': table.integer(row, f.name); break;
            case 'L': table.logical(row, f.name); break;
            default: table.text(row, f.name); break;
            }
            table.isNull(row, f.name);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::getenv("QUADRIGO_FUZZ_SEEDS")) return 0;
    // Seeds: the empty work tables and the firm's tables with a client.
    fs::path folder = fs::path(fuzz::privateFolder()) / "seeds";
    fs::create_directories(folder);
    for (const TableSchema& schema : workTableSchemas()) Table::create(folder / schema.fileName, schema.level, schema.columns);
    {
        LocalTables local(folder);
        local.activate(procedures());
        Table& clients = local.clients();
        std::size_t row = clients.append();
        clients.setText(row, clients.fields().at(1).name, "ROSSI SRL");
        clients.save();
    }
    std::vector<std::string> seeds;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".dbf") seeds.push_back(fuzz::readBytes(entry.path().string()));
    fuzz::writeSeedsIfAsked(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fs::path folder = fuzz::privateFolder();
    fs::path path = folder / "table.dbf";
    fuzz::writeBytes(path.string(), fuzz::bytesOf(data, size));
    try {
        Table table = Table::open(path);
        readEveryValue(table);
        if (table.rowCount() > 0) {
            table.setText(0, table.fields().front().name, "X");
            table.save();
            readEveryValue(Table::open(path));
        }
    } catch (const TableError&) {
    } catch (const RunStopped&) {
    }
    // The same bytes as each table of the firm's folder: a damaged table is refused by name.
    fs::path firm = folder / "firm";
    fs::create_directories(firm);
    for (const char* name : {"attiva.dbf", "clientistudio.dbf", "procedure.dbf"}) {
        fs::remove_all(firm);
        fs::create_directories(firm);
        fuzz::writeBytes((firm / name).string(), fuzz::bytesOf(data, size));
        try {
            LocalTables local(firm);
            local.activate(procedures());
            local.listClients();
        } catch (const TableError&) {
        }
    }
    return 0;
}
