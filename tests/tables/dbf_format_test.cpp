// The bytes of the files: headers and values exactly as other dBase software writes and reads them.
#include "core/tables/dbf.hpp"
#include "core/tables/local_tables.hpp"
#include "core/tables/work_tables.hpp"
#include "tests/support/tables.hpp"

namespace quadrigo::tables {
namespace {

// Test shorthand that parses text with a comma decimal separator and unwraps the result with
// value().
Amount amount(const char* text) { return Amount::parse(text).value(); }

using testing::readFile;
using testing::TempDir;

// Reads an unsigned byte; at() throws on an offset past the end instead of reading beyond the
// image.
unsigned byteAt(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); }
// Little-endian reads: bytes 0x85, 0x02 give 0x0285 = 645. u32At joins two such halves, low half
// first.
unsigned u16At(const std::string& bytes, std::size_t at) { return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8; }
unsigned u32At(const std::string& bytes, std::size_t at) {
    return u16At(bytes, at) | u16At(bytes, at + 2) << 16;
}

// Pins the level-7 layout: 68 header bytes, then 48 bytes per field with the name in the first 32,
// the type at +32, the size at +33 and the counter's next value at +42, then 0x0D and the 0x1A end
// mark.
TEST(TablesDbfFormat, Level7HeaderOfTheClientsTable) {
    TempDir folder;
    const auto& schema = clientsTableSchema();
    Table::create(folder / schema.fileName, schema.level, schema.columns);
    auto bytes = readFile(folder / schema.fileName);

    // 645 header bytes plus the single end mark, since the table has no row.
    ASSERT_EQ(bytes.size(), 646u);  // header, no record, end mark
    EXPECT_EQ(byteAt(bytes, 0), 0x04u);
    EXPECT_EQ(u32At(bytes, 4), 0u);
    EXPECT_EQ(u16At(bytes, 8), 645u);
    // The record length also counts one leading flag byte, the one set to '*' for deleted rows.
    EXPECT_EQ(u16At(bytes, 10), 662u);  // the two paths hold 254 bytes each
    EXPECT_EQ(byteAt(bytes, 29), 0x00u);
    EXPECT_EQ(bytes.substr(32, 32), std::string("DBWINWE0") + std::string(24, '\0'));
    EXPECT_EQ(bytes.substr(68, 32), std::string("ID") + std::string(30, '\0'));
    // ID is the first field: type '+', 4 bytes, with next value 0.
    EXPECT_EQ(bytes[68 + 32], '+');
    EXPECT_EQ(byteAt(bytes, 68 + 33), 4u);
    EXPECT_EQ(u32At(bytes, 68 + 42), 0u);
    // CODICE_FISCALE is the eighth field. Its 14-letter name is followed by a zero byte, and its
    // 16-byte size is kept in the single byte at +33.
    std::size_t codice_fiscale = 68 + 48 * 7;
    EXPECT_EQ(bytes.substr(codice_fiscale, 15), std::string("CODICE_FISCALE\0", 15));
    EXPECT_EQ(bytes[codice_fiscale + 32], 'C');
    EXPECT_EQ(byteAt(bytes, codice_fiscale + 33), 16u);
    EXPECT_EQ(bytes[68 + 48 * 8 + 32], 'I');
    EXPECT_EQ(bytes[68 + 48 * 11 + 32], 'L');
    // With 12 descriptors, 68 + 48 * 12 = 644 is where the 0x0D terminator lies.
    EXPECT_EQ(byteAt(bytes, 644), 0x0Du);
    EXPECT_EQ(byteAt(bytes, 645), 0x1Au);
}

// Level-7 header length is 68 + 48 per field + 1, and version 0x03 uses 32 + 32 per field + 1.
// Record length is 1 flag byte plus the field sizes, and each empty image is the header plus one
// end byte.
TEST(TablesDbfFormat, HeaderAndRecordLengthsOfEveryTable) {
    struct Expected {
        const TableSchema& schema;
        unsigned version, headerLength, recordLength;
    };
    const Expected expected[] = {
        {firmTableSchema(), 0x04, 405, 145},
        {clientsTableSchema(), 0x04, 645, 662},
        {procedureTableSchema(), 0x04, 165, 45},
        {workTableSchema(WorkTableId::pnt), 0x04, 68 + 48 * 11 + 1, 1 + 4 + 5 + 5 + 4 + 50 + 20 + 10 + 20 + 54},
        {workTableSchema(WorkTableId::pconti), 0x03, 32 + 32 * 4 + 1, 1 + 1 + 200 + 16 + 20},
        {workTableSchema(WorkTableId::pnr_2), 0x03, 32 + 32 * 11 + 1, 1 + 18 + 10 + 18 + 100 + 16 + 5 * 18 + 18},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.schema.fileName);
        auto image = emptyTableImage(e.schema.fileName, e.schema.level, e.schema.columns);
        EXPECT_EQ(byteAt(image, 0), e.version);
        EXPECT_EQ(u16At(image, 8), e.headerLength);
        EXPECT_EQ(u16At(image, 10), e.recordLength);
        // Version 0x03 images carry a non-zero byte at offset 29; the others carry zero.
        EXPECT_EQ(byteAt(image, 29), e.version == 0x03 ? 0x58u : 0x00u);
        EXPECT_EQ(image.size(), e.headerLength + 1);
    }
}

// Level 4 and level 7 fields as they lie in a record.
TEST(TablesDbfFormat, ValuesAreStoredAsDbaseStoresThem) {
    // Seven fields in one record, with indexes 0 to 6 in the order given. P is a raw N 10.2 field
    // rather than one built from a kind.
    RecordLayout layout("prova.dbf", {physicalField({"T", Kind::Text, 5}, Level::Dbase7),
                                      physicalField({"I", Kind::Integer}, Level::Dbase7),
                                      physicalField({"N", Kind::Integer}, Level::Dbase4),
                                      physicalField({"F", Kind::Floating}, Level::Dbase7),
                                      physicalField({"L", Kind::Logical}, Level::Dbase7),
                                      physicalField({"B", Kind::LargeInteger}, Level::Dbase7),
                                      Field{"P", 'N', 10, 2}});
    // Applies `set` to a blank record and returns the bytes of one field.
    auto fieldBytes = [&](const std::function<void(std::string&)>& set, int field) {
        std::string record = layout.blankRecord();
        set(record);
        return std::string(layout.raw(record, field));
    };
    // A blank level-7 integer is four zero bytes, which ValuesReadBack shows reading as null.
    EXPECT_EQ(fieldBytes([](std::string&) {}, 1), std::string(4, '\0'));
    // Level-7 integers are big-endian with the sign bit flipped: 0 becomes 0x80000000, 1 becomes
    // 0x80000001 and -7 becomes 0x80000000 - 7 = 0x7FFFFFF9, so comparing bytes orders values as
    // numbers.
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setInteger(r, 1, 0); }, 1), std::string("\x80\0\0\0", 4));
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setInteger(r, 1, 1); }, 1), std::string("\x80\0\0\x01", 4));
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setInteger(r, 1, -7); }, 1), "\x7F\xFF\xFF\xF9");
    // A level-4 integer is right-aligned decimal text, 9 characters wide.
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setInteger(r, 2, -42); }, 2), "      -42");
    // A level-7 floating value is right-aligned text, 18 wide with 8 decimals, written with a dot
    // even though amounts are parsed with a comma.
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setAmount(r, 3, amount("12,5")); }, 3), "       12.50000000");
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setAmount(r, 3, amount("-0,000001")); }, 3), "       -0.00000100");
    // Rounded half away from zero to the field's decimals.
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setAmount(r, 6, amount("-0,005")); }, 6), "     -0.01");
    // 0,004 is below half a cent and rounds to 0.00.
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setAmount(r, 6, amount("0,004")); }, 6), "      0.00");
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setLogical(r, 4, true); }, 4), "T");
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setLogical(r, 4, false); }, 4), "F");
    // A blank logical is a space, distinct from both 'T' and 'F'.
    EXPECT_EQ(fieldBytes([](std::string&) {}, 4), " ");
    // Text is cut to the field's 5 bytes, or padded with blanks on the right.
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setText(r, 0, "abcdefg"); }, 0), "abcde");
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setText(r, 0, "ab"); }, 0), "ab   ");
    // A large integer is stored as 18-character right-aligned text, so 15 digits fit.
    EXPECT_EQ(fieldBytes([&](std::string& r) { layout.setInteger(r, 5, 123456789012345); }, 5), "   123456789012345");
}

// Reads mirror the writes: level-4 text, floating and logical fields, and a level-7 integer.
TEST(TablesDbfFormat, ValuesReadBack) {
    RecordLayout layout("prova.dbf", {physicalField({"T", Kind::Text, 13}, Level::Dbase4),
                                      physicalField({"I", Kind::Integer}, Level::Dbase7),
                                      physicalField({"F", Kind::Floating}, Level::Dbase4),
                                      physicalField({"L", Kind::Logical}, Level::Dbase4)});
    std::string record = layout.blankRecord();
    EXPECT_EQ(layout.text(record, 0), "");
    EXPECT_EQ(layout.integer(record, 1), 0);
    // A blank integer reads 0, but isNull tells it apart from a stored 0.
    EXPECT_TRUE(layout.isNull(record, 1));
    EXPECT_EQ(layout.text(record, 3), "");
    // A blank logical reads as false and its text is empty.
    EXPECT_FALSE(layout.logical(record, 3));

    layout.setText(record, 0, "  ab  ");
    EXPECT_EQ(layout.text(record, 0), "  ab");  // trailing blanks dropped, leading ones kept
    layout.setInteger(record, 1, -2147483647LL);
    EXPECT_EQ(layout.integer(record, 1), -2147483647LL);
    // text() of a numeric field gives its plain decimal form.
    EXPECT_EQ(layout.text(record, 1), "-2147483647");
    // The lowest 32-bit value would be stored as four zero bytes, which mean "empty".
    EXPECT_THROW(layout.setInteger(record, 1, -2147483648LL), TableError);
    // When read back as text, the leading zeros and the trailing zero are dropped and a comma is
    // used.
    layout.setAmount(record, 2, amount("0000000123,45"));
    EXPECT_EQ(layout.text(record, 2), "123,45");
    EXPECT_EQ(layout.amount(record, 2), amount("123,45"));
    layout.setLogical(record, 3, true);
    EXPECT_EQ(layout.text(record, 3), "T");
}

// A number given to a text field is stored as its shortest decimal text, never cut.
TEST(TablesDbfFormat, NumbersGivenToTextFields) {
    RecordLayout layout("pnr.dbf", {physicalField({"IMPORTO", Kind::Text, 13}, Level::Dbase4)});
    std::string record = layout.blankRecord();
    // fromUnits(150) reads back as 150, with no decimals shown.
    layout.setAmount(record, 0, Amount::fromUnits(150));
    EXPECT_EQ(layout.text(record, 0), "150");
    layout.setAmount(record, 0, amount("-12,5"));
    EXPECT_EQ(layout.text(record, 0), "-12,5");
    layout.setAmount(record, 0, amount("0,1"));
    EXPECT_EQ(layout.text(record, 0), "0,1");
    layout.setInteger(record, 0, 42);
    EXPECT_EQ(layout.text(record, 0), "42");
    // Trailing zeros of the fraction are dropped: 123,40 is stored as 123,4.
    layout.setAmount(record, 0, amount("0000000123,40"));
    EXPECT_EQ(layout.text(record, 0), "123,4");
    // Too long for 13 characters, so the value is refused instead of being cut the way plain text
    // is.
    EXPECT_THROW(layout.setAmount(record, 0, amount("-123456789,1234")), TableError);  // 15 characters
    EXPECT_THROW(layout.setAmount(record, 0, amount("123456789012,5")), TableError);   // 14 characters
    EXPECT_EQ(layout.text(record, 0), "123,4");  // a refused value leaves the field as it was
}

// Each kind refuses values it cannot hold, and a refused write leaves the field's earlier value in
// place.
TEST(TablesDbfFormat, ValuesThatDoNotFitAreRefusedWithTheFieldNamed) {
    RecordLayout layout("pnr.dbf", {physicalField({"PROGRESSIV", Kind::Integer}, Level::Dbase4),
                                    physicalField({"IMPON", Kind::Floating}, Level::Dbase4),
                                    physicalField({"PROTOCOLLO", Kind::Integer}, Level::Dbase7)});
    std::string record = layout.blankRecord();
    // N 9 holds nine digits, or a minus and eight: 999999999 and -99999999 are the limits reached
    // here.
    layout.setInteger(record, 0, 999999999);
    layout.setInteger(record, 0, -99999999);
    try {
        layout.setInteger(record, 0, 1234567890);  // one digit too many for N 9
        FAIL() << "accepted";
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(),
                     "Il valore \"1234567890\" non entra nel campo PROGRESSIV (N 9) della tabella pnr.dbf.");
    }
    // The refused 1234567890 left the earlier -99999999 in place.
    EXPECT_EQ(layout.integer(record, 0), -99999999);
    EXPECT_THROW(layout.setAmount(record, 1, amount("1000000000")), TableError);  // N 18.8 holds 9 integer digits
    layout.setAmount(record, 1, amount("999999999,99"));
    // One above the largest 32-bit value, refused by the level-7 integer.
    EXPECT_THROW(layout.setInteger(record, 2, 2147483648LL), TableError);
    // An integer field refuses a text with a decimal part.
    EXPECT_THROW(layout.setText(record, 2, "12,5"), TableError);
    EXPECT_THROW(layout.setAmount(record, 0, amount("12,5")), TableError);  // N 9.0 holds whole numbers only
    EXPECT_EQ(layout.integer(record, 0), -99999999);
    EXPECT_THROW(layout.setText(record, 1, "dodici"), TableError);
    EXPECT_THROW(layout.setText(record, 1, "1e400"), TableError);
}

// A text field read as a number: empty gives 0, a number with a comma parses, and anything else
// throws naming the field, the table and the text.
TEST(TablesDbfFormat, TextThatIsNoNumberStopsWithTheFieldAndTextNamed) {
    RecordLayout layout("pnr.dbf", {physicalField({"IMPORTO", Kind::Text, 13}, Level::Dbase4)});
    std::string record = layout.blankRecord();
    EXPECT_EQ(layout.amount(record, 0), Amount());  // empty reads 0
    layout.setText(record, 0, "12,50");
    EXPECT_EQ(layout.amount(record, 0), amount("12,5"));
    layout.setText(record, 0, "12 euro");
    try {
        layout.amount(record, 0);
        FAIL() << "converted";
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(), "Il campo IMPORTO della tabella pnr.dbf contiene \"12 euro\", che non è un numero.");
    }
    // integer() applies the same check to a text that is not a number.
    EXPECT_THROW(layout.integer(record, 0), TableError);
}

// A saved table read back: values, counters, the row count at offset 4, the counter's next value
// at 68 + 42, and the size 645 + 2 * 662 + 1 = 1970.
TEST(TablesDbfFormat, RowsSurviveSaveAndOpen) {
    TempDir folder;
    auto path = folder / "clientistudio.dbf";
    {
        auto table = Table::create(path, Level::Dbase7, clientsTableSchema().columns);
        auto row = table.append();
        // The lower-case name works here and is read back as RAGSOC, so field names match
        // regardless of case.
        table.setText(row, "ragsoc", "Rossi & Figli");
        table.setInteger(row, "PROCEDURA", 9);
        table.setLogical(row, "MULTINUM", true);
        row = table.append();
        table.setText(row, "RAGSOC", "Verdi");
        table.save();
    }
    auto table = Table::open(path);
    ASSERT_EQ(table.rowCount(), 2u);
    EXPECT_EQ(table.level(), Level::Dbase7);
    EXPECT_EQ(table.text(0, "RAGSOC"), "Rossi & Figli");
    // IDs are handed out from 0 in append order.
    EXPECT_EQ(table.integer(0, "ID"), 0);
    EXPECT_EQ(table.integer(0, "PROCEDURA"), 9);
    EXPECT_TRUE(table.logical(0, "MULTINUM"));
    EXPECT_EQ(table.integer(1, "ID"), 1);
    // Fields never set on row 1 stay null after saving.
    EXPECT_TRUE(table.isNull(1, "PROCEDURA"));
    EXPECT_TRUE(table.isNull(1, "MULTINUM"));
    EXPECT_EQ(table.nextCounter("ID"), 2u);
    auto bytes = readFile(path);
    EXPECT_EQ(u32At(bytes, 4), 2u);
    EXPECT_EQ(u32At(bytes, 68 + 42), 2u);  // the counter's next value, where other software reads it
    EXPECT_EQ(bytes.size(), 645u + 2 * 662 + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
}

// The procedure table has a 165-byte header and 45-byte rows. Removed rows vanish from the API but
// keep their place in the file, flagged, and counters continue after both removals and clear().
TEST(TablesDbfFormat, CounterNeverGoesBackAndDeletedRowsStayFlagged) {
    TempDir folder;
    auto path = folder / "procedure.dbf";
    {
        auto table = Table::create(path, Level::Dbase7, procedureTableSchema().columns);
        for (const char* name : {"zero", "uno", "due"}) table.setText(table.append(), "DESCRIZIONE", name);
        // Removing row 1 shifts 'due' to index 1.
        table.remove(1);
        EXPECT_EQ(table.rowCount(), 2u);
        EXPECT_EQ(table.text(1, "DESCRIZIONE"), "due");
        table.save();
        EXPECT_THROW(table.setInteger(0, "CODICE", 5), TableError);  // counters are handed out, not set
    }
    auto bytes = readFile(path);
    EXPECT_EQ(u32At(bytes, 4), 3u);  // a deleted row keeps its place in the file
    // 165 + 45 is the flag byte of the second stored row, the removed 'uno'.
    EXPECT_EQ(bytes[165 + 45], '*');
    auto table = Table::open(path);
    ASSERT_EQ(table.rowCount(), 2u);
    auto row = table.append();
    // Codes 0 to 2 were handed out, so the next is 3 even though only 2 rows remain.
    EXPECT_EQ(table.integer(row, "CODICE"), 3);
    table.clear();
    // clear() empties the rows but keeps the counter, so the next code is 4.
    EXPECT_EQ(table.integer(table.append(), "CODICE"), 4);
}

// reload() rereads the file, dropping both the changed text and the appended row.
TEST(TablesDbfFormat, ReloadDropsUnsavedChanges) {
    TempDir folder;
    auto table = Table::create(folder / "attiva.dbf", Level::Dbase7, firmTableSchema().columns);
    table.setText(table.append(), "RAGSOC", "Studio");
    table.save();
    table.setText(0, "RAGSOC", "Cambiato");
    table.append();
    table.reload();
    ASSERT_EQ(table.rowCount(), 1u);
    EXPECT_EQ(table.text(0, "RAGSOC"), "Studio");
}

TEST(TablesDbfFormat, UnknownFieldNamesAreNamedInTheError) {
    TempDir folder;
    auto table = Table::create(folder / "attiva.dbf", Level::Dbase7, firmTableSchema().columns);
    table.append();
    try {
        table.text(0, "TELEFONO");
        FAIL();
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(), "La tabella attiva.dbf non ha il campo TELEFONO.");
    }
    // A row index past the single row also throws TableError.
    EXPECT_THROW(table.text(5, "RAGSOC"), TableError);
}

}  // namespace
}  // namespace quadrigo::tables
