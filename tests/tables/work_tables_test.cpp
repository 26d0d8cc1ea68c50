/*
 * Tests the typed in-memory work tables and the WorkTables set that holds them. The schemas are
 * checked for file name, dBase level, field count and the widths of fields. Other tests cover when
 * a pending appended or edited row is saved, dropped or cancelled as the cursor moves. They also
 * cover truncation of text and normalisation of amounts on write, and case-insensitive whole-value
 * lookup. Filtering of pni and pnr_2 by the current pnt row is tested, as is the fact that
 * separate WorkTables instances share no rows and write no files.
 */
#include "core/tables/work_tables.hpp"

#include <filesystem>

#include "tests/support/tables.hpp"

namespace quadrigo::tables {
namespace {

using testing::TempDir;

// Walks from first() to eof() collecting one field as text; because first() is a move, any pending
// row is saved before the walk, and an active filter limits which rows are seen.
template <class F>
std::vector<std::string> visit(WorkTable<F>& table, F field) {
    std::vector<std::string> values;
    for (table.first(); !table.eof(); table.next()) values.push_back(table.text(field));
    return values;
}

// Parses a literal written with a decimal comma, e.g. "1234,5".
Amount amount(const char* text) { return Amount::parse(text).value(); }

// A field of another table, or a field named by a string, does not compile.
template <class Table, class Field>
concept readsField = requires(const Table& t, Field f) { t.text(f); };
static_assert(readsField<WorkTable<Pni>, Pni>);
static_assert(!readsField<WorkTable<Pnt>, Pni>);
static_assert(!readsField<WorkTable<Pnt>, const char*>);

TEST(TablesWorkTables, SchemasHaveTheDescribedFields) {
    struct Expected {
        WorkTableId id;
        const char* file;
        Level level;
        std::size_t fields;
        const char* lastField;
    };
    // Each entry gives one table's file name, dBase level, field count and last column; pnt is the
    // only dBase 7 table.
    const Expected expected[] = {
        {WorkTableId::pnt, "pnt.dbf", Level::Dbase7, 11, "TOTIMPOS"},
        {WorkTableId::pconti, "pconti.dbf", Level::Dbase4, 4, "CODICE"},
        {WorkTableId::pnr, "pnr.dbf", Level::Dbase4, 6, "CONTO"},
        {WorkTableId::pnr_1, "pnr_1.dbf", Level::Dbase4, 7, "CHIAVE"},
        {WorkTableId::pni, "pni.dbf", Level::Dbase4, 24, "IMPOS4N"},
        {WorkTableId::pnr_2, "pnr_2.dbf", Level::Dbase4, 11, "PIVA"},
    };
    for (const auto& e : expected) {
        const auto& schema = workTableSchema(e.id);
        EXPECT_EQ(schema.fileName, e.file);
        EXPECT_EQ(schema.level, e.level);
        // ASSERT stops this iteration's checks on a wrong count, so back() is only compared when
        // the size is right; the file name tells which table failed.
        ASSERT_EQ(schema.columns.size(), e.fields) << e.file;
        EXPECT_EQ(schema.columns.back().name, e.lastField);
    }
    WorkTable<Pni> pni(workTableSchema(WorkTableId::pni));
    // The field enum value is used directly as the column index, so enum order must match column
    // order.
    const auto& codiva2 = pni.layout().fields()[static_cast<int>(Pni::CODIVA2)];
    EXPECT_EQ(codiva2.name, "CODIVA2");
    EXPECT_EQ(codiva2.size, 13);  // the odd one out of the four VAT code fields
    EXPECT_EQ(pni.layout().fields()[static_cast<int>(Pni::CODIVA3)].size, 5);
}

TEST(TablesWorkTables, PendingRowIsSavedBeforeMovingAndDroppedWhenUntouched) {
    WorkTable<Pnr> pnr(workTableSchema(WorkTableId::pnr));
    pnr.append();
    pnr.setInteger(Pnr::PROGRESSIV, 1);
    pnr.setText(Pnr::CONTO, "C001");
    pnr.append();  // saves row 1
    pnr.setInteger(Pnr::PROGRESSIV, 2);
    pnr.first();  // saves row 2
    EXPECT_EQ(pnr.size(), 2u);
    pnr.append();  // nothing set: dropped by the next move
    EXPECT_TRUE(pnr.pending());
    pnr.last();
    EXPECT_EQ(pnr.size(), 2u);
    EXPECT_EQ(pnr.integer(Pnr::PROGRESSIV), 2);
    pnr.append();
    pnr.setText(Pnr::CONTO, "lookup saves it");
    // The lookup fails, yet the pending row is saved first, which is why the size grows from 2 to
    // 3.
    EXPECT_FALSE(pnr.locate(Pnr::CONTO, "nessuno"));
    EXPECT_EQ(pnr.size(), 3u);
    pnr.append();
    pnr.post();  // an explicit post keeps even an empty row
    EXPECT_EQ(pnr.size(), 4u);
    // Row 2 never had CONTO set and the posted empty row has none, so both read as "".
    EXPECT_EQ(visit(pnr, Pnr::CONTO), (std::vector<std::string>{"C001", "", "lookup saves it", ""}));
}

TEST(TablesWorkTables, EditAndCancel) {
    WorkTable<Pni> pni(workTableSchema(WorkTableId::pni));
    pni.append();
    EXPECT_TRUE(pni.appending());
    pni.setInteger(Pni::PROGRESSIV, 7);
    pni.setText(Pni::CODIVA1, "22");
    pni.post();
    EXPECT_FALSE(pni.appending());
    pni.append();
    pni.setInteger(Pni::PROGRESSIV, 8);
    // Cancelling an appended row discards it, so the size stays 1.
    pni.cancel();  // a row whose VAT codes are all empty is cancelled, not posted
    EXPECT_EQ(pni.size(), 1u);
    EXPECT_EQ(pni.integer(Pni::PROGRESSIV), 7);  // the previous row is current again
    // Setting a field on a posted row starts an edit on its own, without a call to edit().
    pni.setText(Pni::IMPON1, "100");  // editing the current row
    EXPECT_FALSE(pni.appending());
    EXPECT_EQ(pni.text(Pni::IMPON1), "100");
    // Cancelling an edit restores the stored value, here the empty IMPON1.
    pni.cancel();
    EXPECT_EQ(pni.text(Pni::IMPON1), "");
    pni.edit();
    pni.setText(Pni::IMPON1, "50");
    pni.next();  // saves, then goes past the end
    EXPECT_TRUE(pni.eof());
    // textAt reads by row index, so the value can be checked even while the cursor is past the
    // end.
    EXPECT_EQ(pni.textAt(0, Pni::IMPON1), "50");
}

TEST(TablesWorkTables, TextIsCutAndReadBackWithoutTrailingBlanksAmountsAsShortestText) {
    WorkTable<Pnt> pnt(workTableSchema(WorkTableId::pnt));
    pnt.append();
    pnt.setText(Pnt::CAUSALE, "FATTURA");
    pnt.setText(Pnt::DESCAU, "vendita   ");
    pnt.setText(Pnt::CLIENTE, "CONSORZIO AGRARIO PÀ");  // À is the 20th and 21st byte
    pnt.setAmount(Pnt::TOTDOC, amount("1234,5"));
    pnt.setAmount(Pnt::NTOTDOC, amount("0000001234,50"));
    pnt.setAmount(Pnt::TOTIMPOS, amount("-0,01"));
    pnt.setInteger(Pnt::PROGRESSIV, 3);
    pnt.post();
    // CAUSALE holds 5 bytes, so "FATTURA" becomes "FATTU"; trailing blanks, as in DESCAU, are
    // dropped when read back.
    EXPECT_EQ(pnt.text(Pnt::CAUSALE), "FATTU");
    EXPECT_EQ(pnt.text(Pnt::DESCAU), "vendita");
    EXPECT_EQ(pnt.text(Pnt::CLIENTE), "CONSORZIO AGRARIO P");  // never half a character
    EXPECT_EQ(pnt.text(Pnt::TOTDOC), "1234,5");
    // Amounts are stored as their shortest text: "0000001234,50" and "1234,5" both read back as
    // "1234,5".
    EXPECT_EQ(pnt.text(Pnt::NTOTDOC), "1234,5");
    EXPECT_EQ(pnt.amount(Pnt::TOTDOC), amount("1234,5"));
    EXPECT_EQ(pnt.amount(Pnt::NTOTDOC), amount("1234,5"));
    EXPECT_EQ(pnt.amount(Pnt::TOTIMPOS), amount("-0,01"));
    EXPECT_EQ(pnt.text(Pnt::PROGRESSIV), "3");
    // An unset field reads as 0 and as a default Amount.
    EXPECT_EQ(pnt.integer(Pnt::TOTIMPON), 0);  // never set: empty reads 0
    EXPECT_EQ(pnt.amount(Pnt::TOTIMPON), Amount());
    // A text that is no amount is an error that names the table, the field and the text.
    pnt.setText(Pnt::TOTDOC, "12.50");
    try {
        pnt.amount(Pnt::TOTDOC);
        FAIL() << "read as an amount";
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(), "Il campo TOTDOC della tabella pnt.dbf contiene \"12.50\", che non è un numero.");
    }
}

TEST(TablesWorkTables, LocateIgnoresCaseAndFollowsChanges) {
    WorkTable<Pconti> pconti(workTableSchema(WorkTableId::pconti));
    for (const char* code : {"C001", "f002", "C003", "c001"}) {
        pconti.append();
        pconti.setText(Pconti::CODICE, code);
        pconti.setText(Pconti::DESCRIZION, std::string("conto ") + code);
    }
    // post() saves only the last pending row; the earlier three were saved by the following
    // append() calls.
    pconti.post();
    ASSERT_TRUE(pconti.locate(Pconti::CODICE, "c001"));
    // Rows 0 ("C001") and 3 ("c001") both match; the lookup returns the lower index.
    EXPECT_EQ(pconti.text(Pconti::DESCRIZION), "conto C001");  // the first row that matches
    EXPECT_EQ(pconti.currentRow(), 0u);
    ASSERT_TRUE(pconti.locate(Pconti::CODICE, "F002"));
    EXPECT_EQ(pconti.currentRow(), 1u);
    EXPECT_FALSE(pconti.locate(Pconti::CODICE, "C00"));  // whole value, not a prefix
    EXPECT_EQ(pconti.currentRow(), 1u);                 // not found: the current row stays
    // The current row is row 1 after the F002 lookup, so this replaces F002, and the lookup at the
    // next-but-one line finds nothing.
    pconti.setText(Pconti::CODICE, "X9");               // change the looked-up field
    EXPECT_TRUE(pconti.locate(Pconti::CODICE, "x9"));
    EXPECT_FALSE(pconti.locate(Pconti::CODICE, "F002"));
    pconti.append();
    pconti.setText(Pconti::CODICE, "new");
    EXPECT_TRUE(pconti.locate(Pconti::CODICE, "NEW"));  // the pending row was saved and indexed
    EXPECT_EQ(pconti.currentRow(), 4u);

    WorkTable<Pni> pni(workTableSchema(WorkTableId::pni));
    // These rows are never posted; the first locate saves the last pending one.
    for (int p : {5, 7, 9}) {
        pni.append();
        pni.setInteger(Pni::PROGRESSIV, p);
    }
    EXPECT_TRUE(pni.locate(Pni::PROGRESSIV, 7));
    EXPECT_EQ(pni.currentRow(), 1u);
    // On an integer field "0009" matches 9, and text that is not a number ("nove") just fails to
    // match.
    EXPECT_TRUE(pni.locate(Pni::PROGRESSIV, "0009"));
    EXPECT_EQ(pni.currentRow(), 2u);
    EXPECT_FALSE(pni.locate(Pni::PROGRESSIV, "nove"));
}

TEST(TablesWorkTables, FiltersVisitOnlyTheRowsOfTheCurrentDocument) {
    WorkTables tables;
    for (int progressiv : {5, 7, 9}) {
        tables.pnt().append();
        tables.pnt().setInteger(Pnt::PROGRESSIV, progressiv);
    }
    tables.pnt().post();
    // PROGRESSIV 7 occurs at positions 0, 2 and 4, giving "a", "c", "e"; pnr_2 keys on its
    // PROGRESS field.
    const std::pair<int, const char*> vatRows[] = {{7, "a"}, {5, "b"}, {7, "c"}, {9, "d"}, {7, "e"}};
    for (auto [progressiv, code] : vatRows) {
        tables.pni().append();
        tables.pni().setInteger(Pni::PROGRESSIV, progressiv);
        tables.pni().setText(Pni::CODIVA1, code);
        tables.pnr_2().append();
        tables.pnr_2().setInteger(Pnr2::PROGRESS, progressiv);
        tables.pnr_2().setText(Pnr2::RAGSOC, code);
    }
    tables.pni().post();
    tables.pnr_2().post();

    ASSERT_TRUE(tables.pnt().locate(Pnt::PROGRESSIV, 7));
    // Both filters take the PROGRESSIV of the current pnt row, here 7.
    tables.filterPniByCurrentPnt();
    tables.filterPnr2ByCurrentPnt();
    EXPECT_EQ(visit(tables.pni(), Pni::CODIVA1), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_EQ(visit(tables.pnr_2(), Pnr2::RAGSOC), (std::vector<std::string>{"a", "c", "e"}));
    // Moving within the filter: last() lands on "e", prior() on "c".
    tables.pni().last();
    tables.pni().prior();
    EXPECT_EQ(tables.pni().text(Pni::CODIVA1), "c");
    EXPECT_FALSE(tables.pni().locate(Pni::CODIVA1, "b"));  // lookups see the filtered rows only

    // pnt moves to 9 and the filter is applied again, leaving only "d".
    tables.pnt().next();
    tables.filterPniByCurrentPnt();
    EXPECT_EQ(visit(tables.pni(), Pni::CODIVA1), (std::vector<std::string>{"d"}));
    tables.pni().clearFilter();
    EXPECT_EQ(visit(tables.pni(), Pni::CODIVA1).size(), 5u);

    // No row has PROGRESS 42, so the table is at eof as soon as the filter is set.
    tables.pnr_2().setFilter(Pnr2::PROGRESS, "42");
    EXPECT_TRUE(tables.pnr_2().eof());
    EXPECT_TRUE(visit(tables.pnr_2(), Pnr2::RAGSOC).empty());
}

// Each run stages in tables of its own, in memory: rows of one never reach another, and staging
// touches no file (two desks convert at once on one working folder).
TEST(TablesWorkTables, EachRunStagesInTablesOfItsOwnWithoutFiles) {
    // The temporary folder becomes the working directory, so any file written with a relative path
    // would land there and fail the emptiness check at the end.
    TempDir folder;
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    {
        WorkTables first, second;
        first.pconti().append();
        first.pconti().setText(Pconti::CODICE, "C1");
        first.pconti().post();
        // This row stays pending; visit() saves it when it calls first().
        second.pconti().append();
        second.pconti().setText(Pconti::CODICE, "C2");
        EXPECT_EQ(first.pconti().size(), 1u);
        EXPECT_EQ(visit(second.pconti(), Pconti::CODICE), std::vector<std::string>{"C2"});
        EXPECT_FALSE(first.pconti().locate(Pconti::CODICE, "C2"));
        // A new WorkTables starts with no rows, even while other instances hold data.
        EXPECT_EQ(WorkTables().pconti().size(), 0u);
    }
    // The original working directory is restored before the check and before the temporary folder
    // goes out of scope.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace quadrigo::tables
