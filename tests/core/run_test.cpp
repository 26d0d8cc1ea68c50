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
    }

    // Runs with the real converters; returns the one message shown, if any.
    Message runExpectingStop() {
        test::RecordingHost host;
        RunResult r = runConversion(job, host);
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(host.messages.size(), 1u);
        return host.messages.empty() ? Message{} : host.messages[0];
    }

    bool filesCreated() const { return fs::exists(dir.file("IMPVLM.TXT")) && fs::exists(dir.file("IMPCFVLM.TXT")); }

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

TEST_F(Run, ProcedureChecksComeAfterTheFilesExist) {
    struct Case {
        int procedure;
        const char* input;
        const char* message;
        MessageKind kind;
    };
    const Case cases[] = {
        {kPasspartout, "cartella", "Valorizzare codice azienda", MessageKind::Information},
        {kSalesWorkbook, "fatture.xls", "Il file selezionato  \r\rnon è un foglio Excel", MessageKind::Error},
        {kComexi, "a.ods", "Uno o tutti i files selezionati  \r\rnon è un foglio Excel", MessageKind::Error},
        {kEffeQ, "export.txt", "Il file selezionato  \r\rnon è un file csv", MessageKind::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove(dir.file("IMPVLM.TXT"));
        job.procedure = c.procedure;
        job.input = c.input;
        Message m = runExpectingStop();
        EXPECT_EQ(m.text, c.message);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_TRUE(filesCreated());
        EXPECT_EQ(test::readFile(dir.file("IMPVLM.TXT")), "");
    }
}

TEST_F(Run, WorkbookAndCsvChecksIgnoreCase) {
    // The check passes: whatever follows is the converter's business, not the extension's.
    for (auto [procedure, input] : {std::pair{kSalesWorkbook, "FATTURE.XLSX"}, std::pair{kEffeQ, "EXPORT.CSV"}}) {
        job.procedure = procedure;
        job.input = dir.file(input);
        Message m = runExpectingStop();
        EXPECT_EQ(m.text.find("non è un"), std::string::npos) << m.text;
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
    GENERA_VELMO_CLIENTI(run, d);
    GENERA_VELMO(run, d);
}

TEST_F(Run, EveryRunStartsFromEmptyFilesAndEndsWithTheClosingMessage) {
    static const ConverterEntry table[] = {{kAlyante, writeOneDocument}};
    test::RecordingHost host;
    job.input = "first run";
    run(job, host, table);
    job.input = "second";
    RunResult r = run(job, host, table);
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(r.documents, 1);
    EXPECT_EQ(r.parties, 1);
    std::vector<std::string> lines = test::crlfLines(test::readFile(dir.file("IMPVLM.TXT")));
    EXPECT_EQ(lines[0].substr(182, 10), "0000000006");  // the second run's document only
    EXPECT_EQ(test::crlfLines(test::readFile(dir.file("IMPCFVLM.TXT"))).size(), 1u);

    EXPECT_EQ(r.closingMessage.rfind("Fine elaborazione \r\rdata/ora inizio \r", 0), 0u);
    EXPECT_NE(r.closingMessage.find("\r\rdata/ora fine   \r"), std::string::npos);
    EXPECT_EQ(closingMessage(0, 0).size(), std::string("Fine elaborazione \r\rdata/ora inizio \r").size() + 19 +
                                                std::string("\r\rdata/ora fine   \r").size() + 19);
}

// Stages a row in every work table, then ends as `stop` says.
template <bool stop>
void stageRows(Conversion& run) {
    for (std::size_t t = 0; t < tables::workTableCount; ++t) {
        tables::WorkTable& table = run.workTables().table(static_cast<tables::WorkTableId>(t));
        table.append();
        table.setText(1, "X");
        table.post();
    }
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
    }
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
