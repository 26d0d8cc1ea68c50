// The bytes of the files: headers and values exactly as other dBase software writes and reads them.
#include "core/tables/dbf.hpp"
#include "core/tables/local_tables.hpp"
#include "core/tables/work_tables.hpp"
#include "test_support.hpp"

namespace quadrigo::tables {
namespace {

using testing::read_bytes;
using testing::ScratchFolder;

unsigned byte_at(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); }
unsigned u16_at(const std::string& bytes, std::size_t at) { return byte_at(bytes, at) | byte_at(bytes, at + 1) << 8; }
unsigned u32_at(const std::string& bytes, std::size_t at) {
    return u16_at(bytes, at) | u16_at(bytes, at + 2) << 16;
}

TEST(TablesDbfFormat, Level7HeaderOfTheClientsTable) {
    ScratchFolder folder;
    const auto& schema = clients_table_schema();
    Table::create(folder / schema.file_name, schema.level, schema.columns);
    auto bytes = read_bytes(folder / schema.file_name);

    ASSERT_EQ(bytes.size(), 646u);  // header, no record, end mark
    EXPECT_EQ(byte_at(bytes, 0), 0x04u);
    EXPECT_EQ(u32_at(bytes, 4), 0u);
    EXPECT_EQ(u16_at(bytes, 8), 645u);
    EXPECT_EQ(u16_at(bytes, 10), 254u);
    EXPECT_EQ(byte_at(bytes, 29), 0x00u);
    EXPECT_EQ(bytes.substr(32, 32), std::string("DBWINWE0") + std::string(24, '\0'));
    EXPECT_EQ(bytes.substr(68, 32), std::string("ID") + std::string(30, '\0'));
    EXPECT_EQ(bytes[68 + 32], '+');
    EXPECT_EQ(byte_at(bytes, 68 + 33), 4u);
    EXPECT_EQ(u32_at(bytes, 68 + 42), 0u);
    std::size_t codice_fiscale = 68 + 48 * 7;
    EXPECT_EQ(bytes.substr(codice_fiscale, 15), std::string("CODICE_FISCALE\0", 15));
    EXPECT_EQ(bytes[codice_fiscale + 32], 'C');
    EXPECT_EQ(byte_at(bytes, codice_fiscale + 33), 16u);
    EXPECT_EQ(bytes[68 + 48 * 8 + 32], 'I');
    EXPECT_EQ(bytes[68 + 48 * 11 + 32], 'L');
    EXPECT_EQ(byte_at(bytes, 644), 0x0Du);
    EXPECT_EQ(byte_at(bytes, 645), 0x1Au);
}

TEST(TablesDbfFormat, HeaderAndRecordLengthsOfEveryTable) {
    struct Expected {
        const TableSchema& schema;
        unsigned version, header_length, record_length;
    };
    const Expected expected[] = {
        {firm_table_schema(), 0x04, 405, 145},
        {clients_table_schema(), 0x04, 645, 254},
        {procedure_table_schema(), 0x04, 165, 45},
        {work_table_schema(WorkTableId::pnt), 0x04, 68 + 48 * 11 + 1, 1 + 4 + 5 + 5 + 4 + 50 + 20 + 10 + 20 + 54},
        {work_table_schema(WorkTableId::pconti), 0x03, 32 + 32 * 4 + 1, 1 + 1 + 200 + 16 + 20},
        {work_table_schema(WorkTableId::pnr_2), 0x03, 32 + 32 * 11 + 1, 1 + 18 + 10 + 18 + 100 + 16 + 5 * 18 + 18},
        {work_table_schema(WorkTableId::movcon_acq), 0x03, 32 + 32 * 31 + 1,
         1 + 18 + 10 + 10 + 1 + 50 + 11 + 5 + 50 + 50 + 3 + 4 * (5 + 50 + 18 + 18 + 10) + 10},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.schema.file_name);
        auto image = empty_table_image(e.schema.file_name, e.schema.level, e.schema.columns);
        EXPECT_EQ(byte_at(image, 0), e.version);
        EXPECT_EQ(u16_at(image, 8), e.header_length);
        EXPECT_EQ(u16_at(image, 10), e.record_length);
        EXPECT_EQ(byte_at(image, 29), e.version == 0x03 ? 0x58u : 0x00u);
        EXPECT_EQ(image.size(), e.header_length + 1);
    }
}

// Level 4 and level 7 fields as they lie in a record.
TEST(TablesDbfFormat, ValuesAreStoredAsDbaseStoresThem) {
    RecordLayout layout("prova.dbf", {physical_field({"T", Kind::text, 5}, Level::dbase7),
                                      physical_field({"I", Kind::integer}, Level::dbase7),
                                      physical_field({"N", Kind::integer}, Level::dbase4),
                                      physical_field({"F", Kind::floating}, Level::dbase7),
                                      physical_field({"L", Kind::logical}, Level::dbase7),
                                      physical_field({"B", Kind::large_integer}, Level::dbase7)});
    auto field_bytes = [&](const std::function<void(std::string&)>& set, int field) {
        std::string record = layout.blank_record();
        set(record);
        return std::string(layout.raw(record, field));
    };
    EXPECT_EQ(field_bytes([](std::string&) {}, 1), std::string(4, '\0'));
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_integer(r, 1, 0); }, 1), std::string("\x80\0\0\0", 4));
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_integer(r, 1, 1); }, 1), std::string("\x80\0\0\x01", 4));
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_integer(r, 1, -7); }, 1), "\x7F\xFF\xFF\xF9");
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_integer(r, 2, -42); }, 2), "      -42");
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_number(r, 3, 12.5); }, 3), "       12.50000000");
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_decimal(r, 3, "-0,000000005"); }, 3), "       -0.00000001");
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_logical(r, 4, true); }, 4), "T");
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_logical(r, 4, false); }, 4), "F");
    EXPECT_EQ(field_bytes([](std::string&) {}, 4), " ");
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_text(r, 0, "abcdefg"); }, 0), "abcde");
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_text(r, 0, "ab"); }, 0), "ab   ");
    EXPECT_EQ(field_bytes([&](std::string& r) { layout.set_integer(r, 5, 123456789012345); }, 5), "   123456789012345");
}

TEST(TablesDbfFormat, ValuesReadBack) {
    RecordLayout layout("prova.dbf", {physical_field({"T", Kind::text, 13}, Level::dbase4),
                                      physical_field({"I", Kind::integer}, Level::dbase7),
                                      physical_field({"F", Kind::floating}, Level::dbase4),
                                      physical_field({"L", Kind::logical}, Level::dbase4)});
    std::string record = layout.blank_record();
    EXPECT_EQ(layout.text(record, 0), "");
    EXPECT_EQ(layout.integer(record, 1), 0);
    EXPECT_TRUE(layout.is_null(record, 1));
    EXPECT_EQ(layout.text(record, 3), "");
    EXPECT_FALSE(layout.logical(record, 3));

    layout.set_text(record, 0, "  ab  ");
    EXPECT_EQ(layout.text(record, 0), "  ab");  // trailing blanks dropped, leading ones kept
    layout.set_integer(record, 1, -2147483647LL);
    EXPECT_EQ(layout.integer(record, 1), -2147483647LL);
    EXPECT_EQ(layout.text(record, 1), "-2147483647");
    // The lowest 32-bit value would be stored as four zero bytes, which mean "empty".
    EXPECT_THROW(layout.set_integer(record, 1, -2147483648LL), TableError);
    layout.set_decimal(record, 2, "0000000123,45");
    EXPECT_EQ(layout.text(record, 2), "123,45");
    EXPECT_DOUBLE_EQ(layout.number(record, 2), 123.45);
    layout.set_logical(record, 3, true);
    EXPECT_EQ(layout.text(record, 3), "T");
}

// A number given to a text field is stored as its shortest decimal text, never cut.
TEST(TablesDbfFormat, NumbersGivenToTextFields) {
    RecordLayout layout("pnr.dbf", {physical_field({"IMPORTO", Kind::text, 13}, Level::dbase4)});
    std::string record = layout.blank_record();
    layout.set_number(record, 0, 150.0);
    EXPECT_EQ(layout.text(record, 0), "150");
    layout.set_number(record, 0, -12.5);
    EXPECT_EQ(layout.text(record, 0), "-12,5");
    layout.set_number(record, 0, 0.1);
    EXPECT_EQ(layout.text(record, 0), "0,1");
    layout.set_integer(record, 0, 42);
    EXPECT_EQ(layout.text(record, 0), "42");
    layout.set_decimal(record, 0, "0000000123,40");
    EXPECT_EQ(layout.text(record, 0), "123,4");
    // 0.1 + 0.2 needs 17 digits to read back as the same double: too wide for 13 characters.
    EXPECT_THROW(layout.set_number(record, 0, 0.1 + 0.2), TableError);
    EXPECT_THROW(layout.set_decimal(record, 0, "12345678901234"), TableError);
    EXPECT_EQ(layout.text(record, 0), "123,4");  // a refused value leaves the field as it was
}

TEST(TablesDbfFormat, ValuesThatDoNotFitAreRefusedWithTheFieldNamed) {
    RecordLayout layout("pnr.dbf", {physical_field({"PROGRESSIV", Kind::integer}, Level::dbase4),
                                    physical_field({"IMPON", Kind::floating}, Level::dbase4),
                                    physical_field({"PROTOCOLLO", Kind::integer}, Level::dbase7)});
    std::string record = layout.blank_record();
    layout.set_integer(record, 0, 999999999);
    layout.set_integer(record, 0, -99999999);
    try {
        layout.set_integer(record, 0, 1234567890);  // one digit too many for N 9
        FAIL() << "accepted";
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(),
                     "Il valore \"1234567890\" non entra nel campo PROGRESSIV (N 9) della tabella pnr.dbf.");
    }
    EXPECT_EQ(layout.integer(record, 0), -99999999);
    EXPECT_THROW(layout.set_decimal(record, 1, "1000000000"), TableError);  // N 18.8 holds 9 integer digits
    layout.set_decimal(record, 1, "999999999,99");
    EXPECT_THROW(layout.set_integer(record, 2, 2147483648LL), TableError);
    EXPECT_THROW(layout.set_text(record, 2, "12,5"), TableError);
    EXPECT_THROW(layout.set_decimal(record, 0, "12,5"), TableError);  // N 9.0 holds whole numbers only
    EXPECT_EQ(layout.integer(record, 0), -99999999);
    EXPECT_THROW(layout.set_text(record, 1, "dodici"), TableError);
    EXPECT_THROW(layout.set_number(record, 1, std::numeric_limits<double>::infinity()), TableError);
}

TEST(TablesDbfFormat, TextThatIsNoNumberStopsWithTheFieldAndTextNamed) {
    RecordLayout layout("pnr.dbf", {physical_field({"IMPORTO", Kind::text, 13}, Level::dbase4)});
    std::string record = layout.blank_record();
    EXPECT_EQ(layout.number(record, 0), 0);  // empty reads 0
    layout.set_text(record, 0, "12,50");
    EXPECT_DOUBLE_EQ(layout.number(record, 0), 12.5);
    layout.set_text(record, 0, "12 euro");
    try {
        layout.number(record, 0);
        FAIL() << "converted";
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(), "Il campo IMPORTO della tabella pnr.dbf contiene \"12 euro\", che non è un numero.");
    }
    EXPECT_THROW(layout.integer(record, 0), TableError);
}

TEST(TablesDbfFormat, RowsSurviveSaveAndOpen) {
    ScratchFolder folder;
    auto path = folder / "clientistudio.dbf";
    {
        auto table = Table::create(path, Level::dbase7, clients_table_schema().columns);
        auto row = table.append();
        table.set_text(row, "ragsoc", "Rossi & Figli");
        table.set_integer(row, "PROCEDURA", 9);
        table.set_logical(row, "MULTINUM", true);
        row = table.append();
        table.set_text(row, "RAGSOC", "Verdi");
        table.save();
    }
    auto table = Table::open(path);
    ASSERT_EQ(table.row_count(), 2u);
    EXPECT_EQ(table.level(), Level::dbase7);
    EXPECT_EQ(table.text(0, "RAGSOC"), "Rossi & Figli");
    EXPECT_EQ(table.integer(0, "ID"), 0);
    EXPECT_EQ(table.integer(0, "PROCEDURA"), 9);
    EXPECT_TRUE(table.logical(0, "MULTINUM"));
    EXPECT_EQ(table.integer(1, "ID"), 1);
    EXPECT_TRUE(table.is_null(1, "PROCEDURA"));
    EXPECT_TRUE(table.is_null(1, "MULTINUM"));
    EXPECT_EQ(table.next_counter("ID"), 2u);
    auto bytes = read_bytes(path);
    EXPECT_EQ(u32_at(bytes, 4), 2u);
    EXPECT_EQ(u32_at(bytes, 68 + 42), 2u);  // the counter's next value, where other software reads it
    EXPECT_EQ(bytes.size(), 645u + 2 * 254 + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
}

TEST(TablesDbfFormat, CounterNeverGoesBackAndDeletedRowsStayFlagged) {
    ScratchFolder folder;
    auto path = folder / "procedure.dbf";
    {
        auto table = Table::create(path, Level::dbase7, procedure_table_schema().columns);
        for (const char* name : {"zero", "uno", "due"}) table.set_text(table.append(), "DESCRIZIONE", name);
        table.remove(1);
        EXPECT_EQ(table.row_count(), 2u);
        EXPECT_EQ(table.text(1, "DESCRIZIONE"), "due");
        table.save();
        EXPECT_THROW(table.set_integer(0, "CODICE", 5), TableError);  // counters are handed out, not set
    }
    auto bytes = read_bytes(path);
    EXPECT_EQ(u32_at(bytes, 4), 3u);  // a deleted row keeps its place in the file
    EXPECT_EQ(bytes[165 + 45], '*');
    auto table = Table::open(path);
    ASSERT_EQ(table.row_count(), 2u);
    auto row = table.append();
    EXPECT_EQ(table.integer(row, "CODICE"), 3);
    table.clear();
    EXPECT_EQ(table.integer(table.append(), "CODICE"), 4);
}

TEST(TablesDbfFormat, ReloadDropsUnsavedChanges) {
    ScratchFolder folder;
    auto table = Table::create(folder / "attiva.dbf", Level::dbase7, firm_table_schema().columns);
    table.set_text(table.append(), "RAGSOC", "Studio");
    table.save();
    table.set_text(0, "RAGSOC", "Cambiato");
    table.append();
    table.reload();
    ASSERT_EQ(table.row_count(), 1u);
    EXPECT_EQ(table.text(0, "RAGSOC"), "Studio");
}

TEST(TablesDbfFormat, UnknownFieldNamesAreNamedInTheError) {
    ScratchFolder folder;
    auto table = Table::create(folder / "attiva.dbf", Level::dbase7, firm_table_schema().columns);
    table.append();
    try {
        table.text(0, "TELEFONO");
        FAIL();
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(), "La tabella attiva.dbf non ha il campo TELEFONO.");
    }
    EXPECT_THROW(table.text(5, "RAGSOC"), TableError);
}

}  // namespace
}  // namespace quadrigo::tables
