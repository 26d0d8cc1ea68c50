// Damaged files and files of other formats: a clear message naming the file, never a crash and never a
// table that silently reads as empty.
#include "core/tables/dbf.hpp"
#include "core/tables/local_tables.hpp"
#include "tests/support/tables.hpp"

#include <random>

namespace quadrigo::tables {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// A valid clients table with two rows.
std::string sampleClientsTable(const TempDir& folder) {
    auto path = folder / "sample.dbf";
    {
        // Level 7 with the clients columns gives the 645-byte header and 662-byte rows that the
        // offsets in the damage cases rely on.
        auto table = Table::create(path, Level::Dbase7, clientsTableSchema().columns);
        table.setText(table.append(), "RAGSOC", "Alfa");
        auto row = table.append();
        table.setText(row, "RAGSOC", "Beta");
        table.setInteger(row, "PROCEDURA", 2);
        table.save();
    }
    auto bytes = readFile(path);
    std::filesystem::remove(path);
    return bytes;
}

// Stores `value` little-endian in two bytes, low byte first: 60000 (0xEA60) becomes 0x60 then
// 0xEA. Every caller here passes a value that fits in 16 bits.
void setU16(std::string& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

TEST(TablesDbfDamage, EachDamageGivesItsMessage) {
    TempDir folder;
    const std::string valid = sampleClientsTable(folder);
    // Offsets used below: rows start after the 645-byte header and are 662 bytes each; field
    // descriptors are 48 bytes from offset 68, so 68 + 48 is the second one, RAGSOC, with its type
    // at +32 and its size at +33.
    const std::size_t headerLength = 645, recordLength = 662;
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* why;
    };
    // Offset 4 holds the row count, so 3 claims a row the file lacks. Offsets 8 and 10 hold the
    // header and row lengths, and headerLength + recordLength is the flag byte of row 2.
    const Case cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }, "file troncato"},
        {"cut inside the header", [](std::string& b) { b.resize(300); }, "file troncato"},
        {"cut inside the rows", [&](std::string& b) { b.resize(headerLength + recordLength + 10); },
         "il numero di righe supera la lunghezza del file"},
        {"row count too large", [](std::string& b) { b[4] = 3; }, "il numero di righe supera la lunghezza del file"},
        {"row count huge", [](std::string& b) { b[7] = '\x7F'; }, "il numero di righe supera la lunghezza del file"},
        {"header length too small", [](std::string& b) { setU16(b, 8, 40); }, "intestazione danneggiata"},
        {"header length cuts a descriptor", [](std::string& b) { setU16(b, 8, 100); }, "intestazione danneggiata"},
        {"header length beyond the file", [](std::string& b) { setU16(b, 8, 60000); }, "file troncato"},
        {"record length wrong", [](std::string& b) { setU16(b, 10, 661); }, "lunghezza della riga errata"},
        {"unknown version", [](std::string& b) { b[0] = '\x30'; }, "formato 0x30 non riconosciuto"},
        {"terminator lost", [&](std::string& b) { b[headerLength - 1] = 'X'; }, "intestazione danneggiata"},
        {"field size 0", [](std::string& b) { b[68 + 48 + 33] = 0; }, "campo RAGSOC: lunghezza 0"},
        {"counter of size 2", [](std::string& b) { b[68 + 33] = 2; }, "campo ID: lunghezza 2"},
        {"unknown field type", [](std::string& b) { b[68 + 48 + 32] = 'M'; }, "campo RAGSOC: tipo 'M' non gestito"},
        {"field without name", [](std::string& b) { b[68 + 48] = 0; },
         "intestazione danneggiata: campo 2 senza nome valido"},
        {"repeated field", [](std::string& b) { b.replace(68 + 48 * 2, 9, "RAGSOC\0\0\0", 9); },
         "campo RAGSOC ripetuto"},
        {"row flag garbage", [&](std::string& b) { b[headerLength + recordLength] = 'Q'; }, "riga 2 danneggiata"},
        {"encrypted", [](std::string& b) { b[15] = 1; }, "tabella cifrata"},
    };
    auto path = folder / "clientistudio.dbf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps damages from adding up.
        std::string bytes = valid;
        c.damage(bytes);
        writeFile(path, bytes);
        try {
            Table::open(path);
            ADD_FAILURE() << "opened";
        } catch (const TableError& error) {
            // The whole message is compared, so both the file name and the wording of the reason
            // are fixed.
            EXPECT_EQ(std::string(error.what()),
                      std::string("La tabella clientistudio.dbf non è un file dBase valido (") + c.why + ").");
        }
    }
}

// Files that are not dBase tables, and paths that are folders or absent, must throw TableError
// rather than read as empty tables.
TEST(TablesDbfDamage, TextFileAndFolderAreNoTables) {
    TempDir folder;
    writeFile(folder / "attiva.dbf", "RAGSOC;PIVA\r\nStudio;123\r\n");
    EXPECT_THROW(Table::open(folder / "attiva.dbf"), TableError);
    // A folder named like a table must still be refused, with its name in the message.
    std::filesystem::create_directory(folder / "procedure.dbf");
    try {
        Table::open(folder / "procedure.dbf");
        FAIL();
    } catch (const TableError& error) {
        EXPECT_NE(std::string(error.what()).find("procedure.dbf"), std::string::npos) << error.what();
    }
    try {
        Table::open(folder / "manca.dbf");
        FAIL();
    } catch (const TableError& error) {
        EXPECT_NE(std::string(error.what()).find("La tabella manca.dbf non esiste"), std::string::npos);
    }
}

// Random damage: every outcome is either a table whose every value reads without crashing, or a
// TableError naming the file.
TEST(TablesDbfDamage, RandomDamageNeverCrashes) {
    TempDir folder;
    const std::string valid = sampleClientsTable(folder);
    auto path = folder / "clientistudio.dbf";
    // A fixed seed makes the 600 attempts identical on every run, so any failure repeats.
    std::mt19937 random(20240229);
    int opened = 0, refused = 0;
    for (int attempt = 0; attempt < 600; ++attempt) {
        std::string bytes = valid;
        int damages = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < damages; ++d) {
            switch (random() % 4) {
            case 0: bytes.resize(random() % (bytes.size() + 1)); break;
            case 1:
                if (!bytes.empty()) bytes[random() % bytes.size()] = static_cast<char>(random());
                break;
            // Hits the first 12 bytes, where the version, the row count and the two lengths lie.
            case 2: if (bytes.size() > 12) bytes[random() % 12] = static_cast<char>(random()); break;
            case 3:
                // Changes one of bytes 32 to 35 of one of the 12 field descriptors, type and size
                // among them. The largest index, 68 + 48 * 11 + 35 = 631, stays below the 700-byte
                // guard.
                if (bytes.size() > 700) bytes[68 + 48 * (random() % 12) + 32 + random() % 4] = static_cast<char>(random());
                break;
            }
        }
        writeFile(path, bytes);
        try {
            auto table = Table::open(path);
            ++opened;
            // Every value of every row is read. amount() may refuse a text that is not a number,
            // but text() runs unguarded, so a TableError from it reaches the outer handler and
            // must name the file too.
            for (std::size_t row = 0; row < table.rowCount(); ++row)
                for (const auto& field : table.fields()) {
                    table.text(row, field.name);
                    try {
                        table.amount(row, field.name);
                    } catch (const TableError&) {
                    }
                }
        } catch (const TableError& error) {
            ++refused;
            EXPECT_NE(std::string(error.what()).find("clientistudio.dbf"), std::string::npos) << error.what();
        }
    }
    // Both outcomes must occur, so the damage reaches the header checks as well as the rows.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

TEST(TablesDbfDamage, FilesOfOtherDbaseVersionsOpen) {
    TempDir folder;
    auto path = folder / "vecchia.dbf";
    std::vector<Column> columns{{"NOME", Kind::Text, 10}, {"QTA", Kind::Integer}};
    {
        auto table = Table::create(path, Level::Dbase4, columns);
        table.setText(table.append(), "NOME", "uno");
        table.save();
    }
    // Two other version bytes written over a level-4 file must still read as level 4, with its
    // data intact.
    for (unsigned char version : {0x83, 0x8B}) {
        auto bytes = readFile(path);
        bytes[0] = static_cast<char>(version);
        writeFile(path, bytes);
        auto table = Table::open(path);
        EXPECT_EQ(table.level(), Level::Dbase4);
        EXPECT_EQ(table.text(0, "NOME"), "uno");
    }
    // A level-7 file whose language driver name is empty still opens.
    auto path7 = folder / "vuota7.dbf";
    // Bytes 32 to 39, the start of the level-7 header's name area, are set to zero.
    Table::create(path7, Level::Dbase7, columns);
    auto bytes = readFile(path7);
    bytes.replace(32, 8, 8, '\0');
    writeFile(path7, bytes);
    EXPECT_EQ(Table::open(path7).level(), Level::Dbase7);
}

// A counter stored behind the codes already used (left so by other software) must not hand them out again.
TEST(TablesDbfDamage, StaleCounterDoesNotRepeatCodes) {
    TempDir folder;
    auto path = folder / "procedure.dbf";
    {
        auto table = Table::create(path, Level::Dbase7, procedureTableSchema().columns);
        // Five appends hand out codes 0 to 4 from the counter.
        for (int i = 0; i < 5; ++i) table.append();
        table.save();
    }
    auto bytes = readFile(path);
    // Only the low byte of the stored next value at 68 + 42 is changed; the other three stay zero.
    bytes[68 + 42] = 2;  // next value 2, but 0..4 are used
    writeFile(path, bytes);
    auto table = Table::open(path);
    // Opening moves the counter past the highest code in the rows, so the new row gets 4 + 1 = 5,
    // not 2.
    EXPECT_EQ(table.integer(table.append(), "CODICE"), 5);
}

}  // namespace
}  // namespace quadrigo::tables
