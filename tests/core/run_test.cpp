#include "core/run.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/reference_writer.hpp"
#include "core/vat.hpp"
#include "sources/registry.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

namespace fs = std::filesystem;

class Run : public ::testing::Test {
protected:
    Run() {
        job = test::sampleJob(kAlyante, dir);
        job.input = dir.file("in.txt");
        test::writeFile(job.input, "");
    }

    // Runs with the real converters, or those given; returns the one message shown, if any.
    Message runExpectingStop(std::span<const ConverterEntry> table = converters()) {
        test::RecordingHost host;
        RunResult r = run(job, host, table);
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(host.messages.size(), 1u);
        return host.messages.empty() ? Message{} : host.messages[0];
    }

    test::TempDir dir;
    ConversionJob job;
};

TEST_F(Run, ValidatesInOrderBeforeCreatingAnyFile) {
    job.vatNumber = "0123456789";
    job.year = "24";
    job.destination = dir.file("missing");
    Message m = runExpectingStop();
    EXPECT_EQ(m.text, CONTROLLAPIVA("0123456789"));
    EXPECT_EQ(m.focus, JobField::VatNumber);
    EXPECT_EQ(m.kind, MessageKind::Information);

    job.vatNumber = "01234567897";
    for (const char* year : {"24", "2O24", "20245", "", " 2024"}) {
        job.year = year;
        m = runExpectingStop();
        EXPECT_EQ(m.text, "Valorizzare anno correttamente") << year;
        EXPECT_EQ(m.focus, JobField::Year);
    }

    job.year = "2024";
    m = runExpectingStop();
    EXPECT_EQ(m.text, "Cartella destinazione non valida");
    EXPECT_EQ(m.focus, JobField::Destination);

    test::writeFile(dir.file("afile"), "x");
    job.destination = dir.file("afile");
    EXPECT_EQ(runExpectingStop().text, "Cartella destinazione non valida");
    EXPECT_FALSE(fs::exists(dir.file("IMPVLM.TXT")));
}

void idle(Conversion&) {}

// Every check that can stop a run comes before the two files are created: a run that cannot
// start leaves a previous conversion in the destination folder byte for byte as it was.
TEST_F(Run, ARunThatCannotStartLeavesTheDestinationAsItWas) {
    const std::string previousDocuments = "T previous documents\r\n", previousParties = "previous parties\r\n";
    test::writeFile(dir.file("export.txt"), "");
    fs::create_directory(dir.file("cartella"));
    struct Case {
        const char* what;
        int procedure;
        std::string input;
        std::string companyCode;
        std::string message;
        MessageKind kind;
        JobField focus;
    };
    const Case cases[] = {
        {"no procedure", kNoProcedure, dir.file("export.txt"), "",
         "Procedura non indicata: scegliere la procedura del cliente.", MessageKind::Error, JobField::None},
        {"unknown procedure", 42, dir.file("export.txt"), "",
         "Procedura non valida (codice 42): scegliere la procedura del cliente.", MessageKind::Error, JobField::None},
        {"company code", kPasspartout, dir.file("cartella"), "",
         "Valorizzare codice azienda", MessageKind::Information, JobField::CompanyCode},
        {"workbook", kSalesWorkbook, dir.file("fatture.xls.txt"), "",
         "Il file selezionato  \r\rnon è un foglio Excel", MessageKind::Error, JobField::Input},
        {"workbooks", kComexi, dir.file("a.odt"), "",
         "Uno o tutti i files selezionati  \r\rnon è un foglio Excel", MessageKind::Error, JobField::Input},
        {"csv", kEffeQ, dir.file("export.txt"), "",
         "Il file selezionato  \r\rnon è un file csv", MessageKind::Error, JobField::Input},
        {"missing file", kAlyante, dir.file("manca.txt"), "",
         "File da importare non trovato in percorso " + dir.file("manca.txt"), MessageKind::Information,
         JobField::Input},
        {"folder for a file", kAlyante, dir.file("cartella"), "",
         "File da importare non trovato in percorso " + dir.file("cartella"), MessageKind::Information,
         JobField::Input},
        {"missing folder", kPasspartout, dir.file("manca"), "00012", "Cartella files input",
         MessageKind::Information, JobField::Input},
        {"second file missing", kConcerto, dir.file("VENDITE_A_.txt"), "",
         "File da importare non trovato in percorso ", MessageKind::Information, JobField::Input2},
    };
    test::writeFile(dir.file("VENDITE_A_.txt"), "");
    // Every procedure has a converter here: what stops the runs are the checks.
    static const ConverterEntry everyProcedure[] = {
        {kAlyante, idle},       {kPasspartout, idle}, {kDomusmedia, idle}, {kEvoluzione, idle},
        {kConcerto, idle},      {kSalesWorkbook, idle}, {kComexi, idle},   {kEffeQ, idle},
        {kFattureInCloud, idle}, {kBollicine, idle},  {kHandshake, idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(dir.file("IMPVLM.TXT"), previousDocuments);
        test::writeFile(dir.file("IMPCFVLM.TXT"), previousParties);
        job.procedure = c.procedure;
        job.input = c.input;
        job.input2 = "";
        job.companyCode = c.companyCode;
        Message m = runExpectingStop(everyProcedure);
        EXPECT_EQ(m.text, c.message);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.focus, c.focus);
        EXPECT_EQ(test::readFile(dir.file("IMPVLM.TXT")), previousDocuments);
        EXPECT_EQ(test::readFile(dir.file("IMPCFVLM.TXT")), previousParties);
    }
}

// A source's own checks, and a work table held by another program, come before the files too.
TEST_F(Run, SourceChecksAndHeldWorkTablesComeBeforeTheFiles) {
    test::writeFile(dir.file("in.txt"), "");
    static const ConverterEntry checked[] = {{kAlyante, [](Conversion&) {}, [](const ConversionJob&) {
                                                  fail("Controllo della fonte", JobField::Input);
                                              }}};
    static const ConverterEntry unchecked[] = {{kAlyante, [](Conversion&) {}}};
    for (int attempt = 0; attempt < 2; ++attempt) {
        test::writeFile(dir.file("IMPVLM.TXT"), "previous");
        test::RecordingHost host;
        std::optional<tables::Table> held;
        if (attempt == 1) {
            tables::emptyWorkTableFiles(dir.path());
            held = tables::Table::open(dir.path() / "pnr.dbf", tables::Sharing::Exclusive);
        }
        RunResult r = attempt == 0 ? run(job, host, checked) : run(job, host, unchecked);
        EXPECT_FALSE(r.completed);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, attempt == 0 ? "Controllo della fonte"
                                                      : "La tabella pnr.dbf è in uso da " + tables::thisDesk() + ".");
        EXPECT_EQ(test::readFile(dir.file("IMPVLM.TXT")), "previous");
    }
}

TEST_F(Run, WorkbookAndCsvChecksIgnoreCase) {
    // The check passes: whatever follows is the converter's business, not the extension's. A
    // workbook may end in .xlsx, .xlsm, .xls or .ods; a path with none of these must hold "xlsx".
    static const ConverterEntry table[] = {{kSalesWorkbook, idle}, {kComexi, idle}, {kEffeQ, idle}};
    for (auto [procedure, input] :
         {std::pair{kSalesWorkbook, "FATTURE.XLSX"}, std::pair{kSalesWorkbook, "fatture.xls"},
          std::pair{kSalesWorkbook, "Fatture.Ods"}, std::pair{kComexi, "comexi.XLSM"}, std::pair{kComexi, "a.ods"},
          std::pair{kComexi, "xlsx/comexi"}, std::pair{kEffeQ, "EXPORT.CSV"}}) {
        SCOPED_TRACE(input);
        job.procedure = procedure;
        job.input = dir.file(input);
        Message m = runExpectingStop(table);
        EXPECT_EQ(m.text.find("non è un"), std::string::npos) << m.text;
        EXPECT_EQ(m.text, "File da importare non trovato in percorso " + job.input);
    }
}

TEST_F(Run, UnknownProcedureStopsWithAClearMessage) {
    job.procedure = 42;
    EXPECT_NE(runExpectingStop().text.find("Procedura non valida"), std::string::npos);
    job.procedure = -1;
    EXPECT_EQ(runExpectingStop().text, "Procedura non indicata: scegliere la procedura del cliente.");
}

TEST_F(Run, ProcedureWithoutConverterIsNotReportedAsDone) {
    test::RecordingHost host;
    static const ConverterEntry none[] = {{kAlyante, nullptr}};
    RunResult r = run(job, host, none);
    EXPECT_FALSE(r.completed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "La conversione da \"Alyante\" non è ancora disponibile.");
}

void writeOneDocument(Conversion& run) {
    Document d;
    d.WCAUSALE = "001";
    d.WDATA_FATTURA = "01022024";
    d.WPROTOCOLLO = static_cast<std::int64_t>(run.job().input.size());
    run.files().write(GENERA_VELMO(d, run.job()));
}

TEST_F(Run, EveryRunStartsFromEmptyFilesAndEndsWithTheClosingMessage) {
    static const ConverterEntry table[] = {{kAlyante, writeOneDocument}};
    test::RecordingHost host;
    job.input = dir.file("first run");
    test::writeFile(job.input, "");
    run(job, host, table);
    job.input = dir.file("second");
    test::writeFile(job.input, "");
    RunResult r = run(job, host, table);
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(r.documents, 1);
    EXPECT_EQ(r.parties, 1);
    std::vector<std::string> lines = test::crlfLines(test::readFile(dir.file("IMPVLM.TXT")));
    EXPECT_EQ(test::column(lines[0], 183, 192), "00000000" + std::to_string(job.input.size()));  // the second run's only
    EXPECT_EQ(test::crlfLines(test::readFile(dir.file("IMPCFVLM.TXT"))).size(), 1u);

    EXPECT_EQ(r.closingMessage.rfind("Fine elaborazione \r\rdata/ora inizio \r", 0), 0u);
    EXPECT_NE(r.closingMessage.find("\r\rdata/ora fine   \r"), std::string::npos);
    EXPECT_EQ(closingMessage(0, 0).size(), std::string("Fine elaborazione \r\rdata/ora inizio \r").size() + 19 +
                                                std::string("\r\rdata/ora fine   \r").size() + 19);
}

// Stages a row in every work table, then ends as `stop` says.
template <class F>
void stageRow(tables::WorkTable<F>& table) {
    table.append();
    table.setText(F{1}, "X");
    table.post();
}

template <bool stop>
void stageRows(Conversion& run) {
    tables::WorkTables& t = run.workTables();
    stageRow(t.pnt()), stageRow(t.pconti()), stageRow(t.pnr()), stageRow(t.pnr_1());
    stageRow(t.pni()), stageRow(t.pnr_2()), stageRow(t.movcon()), stageRow(t.movcon_acq());
    test::writeFile(run.scratchFile("vendite.txt"), "scratch");
    if (stop) fail("fermato");
}

TEST_F(Run, LeavesEveryWorkTableFileEmpty) {
    static const ConverterEntry completes[] = {{kAlyante, stageRows<false>}};
    static const ConverterEntry stops[] = {{kAlyante, stageRows<true>}};
    for (auto table : {std::span<const ConverterEntry>(completes), std::span<const ConverterEntry>(stops)}) {
        test::RecordingHost host;
        run(job, host, table);
        for (const tables::TableSchema& schema : tables::workTableSchemas()) {
            SCOPED_TRACE(schema.fileName);
            tables::Table file = tables::Table::open(dir.path() / schema.fileName);
            EXPECT_EQ(file.rowCount(), 0u);
        }
        EXPECT_FALSE(fs::exists(dir.file("vendite.txt"))) << "scratch files are deleted";
    }
}

// A value the work tables refuse stops the run with the table, the field, the value and the
// document, not as an unexpected error.
TEST_F(Run, AWorkTableErrorNamesTableFieldValueAndDocument) {
    static const ConverterEntry table[] = {{kAlyante, [](Conversion& run) {
                                                run.progress("01/02/2024  7  Fattura", 0.5);
                                                run.workTables().pnr().append();
                                                run.workTables().pnr().setAmount(tables::Pnr::IMPORTO,
                                                                                 *Amount::parse("-1234567890,12"));
                                            }}};
    test::RecordingHost host;
    RunResult r = run(job, host, table);
    EXPECT_FALSE(r.completed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Il valore \"-1234567890,12\" non entra nel campo IMPORTO (C 13) della tabella pnr.dbf."
              "\rDocumento: 01/02/2024  7  Fattura");
}

TEST_F(Run, AnErrorKeepsTheLinesWrittenBeforeIt) {
    static const ConverterEntry table[] = {{kAlyante, [](Conversion& run) {
                                                writeOneDocument(run);
                                                failAt({"x.txt", 7, "importo"}, "il valore \"1a\" non è un numero valido.");
                                            }}};
    test::RecordingHost host;
    RunResult r = run(job, host, table);
    EXPECT_FALSE(r.completed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Errore nel file \"x.txt\", riga 7, campo \"importo\": il valore \"1a\" non è un numero valido.");
    EXPECT_EQ(test::crlfLines(test::readFile(dir.file("IMPVLM.TXT"))).size(), 4u);  // T, M, filler, M
}

}  // namespace
}  // namespace quadrigo
