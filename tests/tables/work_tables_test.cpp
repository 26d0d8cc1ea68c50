#include "core/tables/work_tables.hpp"
#include "test_support.hpp"

namespace quadrigo::tables {
namespace {

using testing::ScratchFolder;

std::vector<std::string> visit(WorkTable& table, const char* field) {
    std::vector<std::string> values;
    for (table.first(); !table.eof(); table.next()) values.push_back(table.text(field));
    return values;
}

TEST(TablesWorkTables, SchemasHaveTheDescribedFields) {
    struct Expected {
        WorkTableId id;
        const char* file;
        Level level;
        std::size_t fields;
        const char* lastField;
    };
    const Expected expected[] = {
        {WorkTableId::pnt, "pnt.dbf", Level::dbase7, 11, "TOTIMPOS"},
        {WorkTableId::pconti, "pconti.dbf", Level::dbase4, 4, "CODICE"},
        {WorkTableId::pnr, "pnr.dbf", Level::dbase4, 6, "CONTO"},
        {WorkTableId::pnr_1, "pnr_1.dbf", Level::dbase4, 7, "CHIAVE"},
        {WorkTableId::pni, "pni.dbf", Level::dbase4, 24, "IMPOS4N"},
        {WorkTableId::pnr_2, "pnr_2.dbf", Level::dbase4, 11, "PIVA"},
        {WorkTableId::movcon, "movcon.dbf", Level::dbase4, 30, "ALIQUO4"},
        {WorkTableId::movcon_acq, "movcon_acq.dbf", Level::dbase4, 31, "DATADOC1"},
    };
    for (const auto& e : expected) {
        const auto& schema = workTableSchema(e.id);
        EXPECT_EQ(schema.fileName, e.file);
        EXPECT_EQ(schema.level, e.level);
        ASSERT_EQ(schema.columns.size(), e.fields) << e.file;
        EXPECT_EQ(schema.columns.back().name, e.lastField);
    }
    WorkTable pni(workTableSchema(WorkTableId::pni));
    const auto& codiva2 = pni.layout().fields()[pni.field("CODIVA2")];
    EXPECT_EQ(codiva2.size, 13);  // the odd one out of the four VAT code fields
    EXPECT_EQ(pni.layout().fields()[pni.field("CODIVA3")].size, 5);
}

TEST(TablesWorkTables, PendingRowIsSavedBeforeMovingAndDroppedWhenUntouched) {
    WorkTable pnr(workTableSchema(WorkTableId::pnr));
    pnr.append();
    pnr.setInteger("PROGRESSIV", 1);
    pnr.setText("CONTO", "C001");
    pnr.append();  // saves row 1
    pnr.setInteger("PROGRESSIV", 2);
    pnr.first();  // saves row 2
    EXPECT_EQ(pnr.size(), 2u);
    pnr.append();  // nothing set: dropped by the next move
    EXPECT_TRUE(pnr.pending());
    pnr.last();
    EXPECT_EQ(pnr.size(), 2u);
    EXPECT_EQ(pnr.integer("PROGRESSIV"), 2);
    pnr.append();
    pnr.setText("CONTO", "lookup saves it");
    EXPECT_FALSE(pnr.locate("CONTO", "nessuno"));
    EXPECT_EQ(pnr.size(), 3u);
    pnr.append();
    pnr.post();  // an explicit post keeps even an empty row
    EXPECT_EQ(pnr.size(), 4u);
    EXPECT_EQ(visit(pnr, "CONTO"), (std::vector<std::string>{"C001", "", "lookup saves it", ""}));
}

TEST(TablesWorkTables, EditAndCancel) {
    WorkTable pni(workTableSchema(WorkTableId::pni));
    pni.append();
    pni.setInteger("PROGRESSIV", 7);
    pni.setText("CODIVA1", "22");
    pni.post();
    pni.append();
    pni.setInteger("PROGRESSIV", 8);
    pni.cancel();  // a row whose VAT codes are all empty is cancelled, not posted
    EXPECT_EQ(pni.size(), 1u);
    EXPECT_EQ(pni.integer("PROGRESSIV"), 7);  // the previous row is current again
    pni.setText("IMPON1", "100");  // editing the current row
    EXPECT_EQ(pni.text("IMPON1"), "100");
    pni.cancel();
    EXPECT_EQ(pni.text("IMPON1"), "");
    pni.edit();
    pni.setText("IMPON1", "50");
    pni.next();  // saves, then goes past the end
    EXPECT_TRUE(pni.eof());
    EXPECT_EQ(pni.textAt(0, "IMPON1"), "50");
}

TEST(TablesWorkTables, TextIsCutAndReadBackWithoutTrailingBlanksNumbersAsShortestText) {
    WorkTable pnt(workTableSchema(WorkTableId::pnt));
    pnt.append();
    pnt.setText("CAUSALE", "FATTURA");
    pnt.setText("DESCAU", "vendita   ");
    pnt.setNumber("TOTDOC", 1234.5);
    pnt.setDecimal("NTOTDOC", "0000001234,50");
    pnt.setInteger("PROGRESSIV", 3);
    pnt.post();
    EXPECT_EQ(pnt.text("CAUSALE"), "FATTU");
    EXPECT_EQ(pnt.text("DESCAU"), "vendita");
    EXPECT_EQ(pnt.text("TOTDOC"), "1234,5");
    EXPECT_EQ(pnt.text("NTOTDOC"), "1234,5");
    EXPECT_DOUBLE_EQ(pnt.number("TOTDOC"), 1234.5);
    EXPECT_EQ(pnt.text("PROGRESSIV"), "3");
    EXPECT_EQ(pnt.integer("TOTIMPON"), 0);  // never set: empty reads 0
}

TEST(TablesWorkTables, LocateIgnoresCaseAndFollowsChanges) {
    WorkTable pconti(workTableSchema(WorkTableId::pconti));
    for (const char* code : {"C001", "f002", "C003", "c001"}) {
        pconti.append();
        pconti.setText("CODICE", code);
        pconti.setText("DESCRIZION", std::string("conto ") + code);
    }
    pconti.post();
    ASSERT_TRUE(pconti.locate("CODICE", "c001"));
    EXPECT_EQ(pconti.text("DESCRIZION"), "conto C001");  // the first row that matches
    EXPECT_EQ(pconti.currentRow(), 0u);
    ASSERT_TRUE(pconti.locate("codice", "F002"));
    EXPECT_EQ(pconti.currentRow(), 1u);
    EXPECT_FALSE(pconti.locate("CODICE", "C00"));  // whole value, not a prefix
    EXPECT_EQ(pconti.currentRow(), 1u);          // not found: the current row stays
    pconti.setText("CODICE", "X9");              // change the looked-up field
    EXPECT_TRUE(pconti.locate("CODICE", "x9"));
    EXPECT_FALSE(pconti.locate("CODICE", "F002"));
    pconti.append();
    pconti.setText("CODICE", "new");
    EXPECT_TRUE(pconti.locate("CODICE", "NEW"));  // the pending row was saved and indexed
    EXPECT_EQ(pconti.currentRow(), 4u);

    WorkTable pni(workTableSchema(WorkTableId::pni));
    for (int p : {5, 7, 9}) {
        pni.append();
        pni.setInteger("PROGRESSIV", p);
    }
    EXPECT_TRUE(pni.locate("PROGRESSIV", 7));
    EXPECT_EQ(pni.currentRow(), 1u);
    EXPECT_TRUE(pni.locate("PROGRESSIV", "0009"));
    EXPECT_EQ(pni.currentRow(), 2u);
}

TEST(TablesWorkTables, FiltersVisitOnlyTheRowsOfTheCurrentDocument) {
    ScratchFolder folder;
    WorkTables tables(folder.path());
    tables.beginRun();
    for (int progressiv : {5, 7, 9}) {
        tables.pnt().append();
        tables.pnt().setInteger("PROGRESSIV", progressiv);
    }
    tables.pnt().post();
    const std::pair<int, const char*> vatRows[] = {{7, "a"}, {5, "b"}, {7, "c"}, {9, "d"}, {7, "e"}};
    for (auto [progressiv, code] : vatRows) {
        tables.pni().append();
        tables.pni().setInteger("PROGRESSIV", progressiv);
        tables.pni().setText("CODIVA1", code);
        tables.pnr_2().append();
        tables.pnr_2().setInteger("PROGRESS", progressiv);
        tables.pnr_2().setText("RAGSOC", code);
    }
    tables.pni().post();
    tables.pnr_2().post();

    ASSERT_TRUE(tables.pnt().locate("PROGRESSIV", 7));
    tables.filterPniByCurrentPnt();
    tables.filterPnr2ByCurrentPnt();
    EXPECT_EQ(visit(tables.pni(), "CODIVA1"), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_EQ(visit(tables.pnr_2(), "RAGSOC"), (std::vector<std::string>{"a", "c", "e"}));
    tables.pni().last();
    tables.pni().prior();
    EXPECT_EQ(tables.pni().text("CODIVA1"), "c");
    EXPECT_FALSE(tables.pni().locate("CODIVA1", "b"));  // lookups see the filtered rows only

    tables.pnt().next();
    tables.filterPniByCurrentPnt();
    EXPECT_EQ(visit(tables.pni(), "CODIVA1"), (std::vector<std::string>{"d"}));
    tables.pni().clearFilter();
    EXPECT_EQ(visit(tables.pni(), "CODIVA1").size(), 5u);

    tables.pnr_2().setFilter("PROGRESS", "42");
    EXPECT_TRUE(tables.pnr_2().eof());
    EXPECT_TRUE(visit(tables.pnr_2(), "RAGSOC").empty());
    tables.endRun();
}

TEST(TablesWorkTables, FilesAreEmptyBeforeAndAfterARunAndHeldDuringIt) {
    ScratchFolder folder;
    {
        // Rows left in a file by an earlier program never reach a run.
        auto old = Table::create(folder / "pconti.dbf", Level::dbase4, workTableSchema(WorkTableId::pconti).columns);
        old.setText(old.append(), "CODICE", "vecchio");
        old.save();
    }
    WorkTables tables(folder.path());
    tables.beginRun();
    for (const auto& schema : workTableSchemas()) {
        EXPECT_TRUE(std::filesystem::exists(folder / schema.fileName)) << schema.fileName;
        EXPECT_THROW(Table::open(folder / schema.fileName), TableError) << "not held: " << schema.fileName;
    }
    tables.pconti().append();
    tables.pconti().setText("CODICE", "C1");
    tables.pconti().post();
    tables.endRun();
    EXPECT_EQ(tables.pconti().size(), 0u);
    for (const auto& schema : workTableSchemas()) {
        auto table = Table::open(folder / schema.fileName);
        EXPECT_EQ(table.rowCount(), 0u) << schema.fileName;
        EXPECT_EQ(table.level(), schema.level);
        EXPECT_EQ(table.fields().size(), schema.columns.size());
    }
}

TEST(TablesWorkTables, TableHeldByAnotherProgramStopsTheRunWithItsName) {
    ScratchFolder folder;
    emptyWorkTableFiles(folder.path());
    auto held = Table::open(folder / "pni.dbf");
    WorkTables tables(folder.path());
    try {
        tables.beginRun();
        FAIL() << "run started";
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(), "La tabella pni.dbf è già in uso da un altro programma.");
    }
    EXPECT_FALSE(tables.running());
}

}  // namespace
}  // namespace quadrigo::tables
