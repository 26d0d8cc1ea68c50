#include "core/run.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "core/destination_lock.hpp"
#include "core/import_check.hpp"
#include "core/reference_writer.hpp"
#include "core/vat.hpp"
#include "sources/registry.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

namespace fs = std::filesystem;

// A test's own converter (and check) for a procedure code.
struct ConverterEntry {
    int code;
    ConverterFn convert;
    CheckFn check = nullptr;
};

// The descriptors of those codes with the test's converters and checks in place of the sources' own.
std::vector<Procedure> with(std::span<const ConverterEntry> entries) {
    std::vector<Procedure> list;
    for (const ConverterEntry& e : entries) {
        Procedure p = *procedureByCode(e.code);
        p.convert = e.convert;
        p.checkInputs = e.check;
        list.push_back(p);
    }
    return list;
}

class Run : public ::testing::Test {
protected:
    Run() {
        job = test::sampleJob(kAlyante, dir);
        job.input = dir.file("in.txt");
        test::writeFile(job.input, "");
    }

    // Runs with the real converters, or those given; returns the one message shown, if any.
    Message runExpectingStop(std::span<const Procedure> list = procedures()) {
        test::RecordingHost host;
        RunResult r = run(job, host, list);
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
    EXPECT_EQ(m.text, checkVatNumber("0123456789"));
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
        {"missing file or folder", kFatturaPA, dir.file("manca"), "", "File o cartella da elaborare inesistente",
         MessageKind::Information, JobField::Input},
        {"no file or folder", kFatturaPA, "", "", "File o cartella da elaborare inesistente",
         MessageKind::Information, JobField::Input},
    };
    test::writeFile(dir.file("VENDITE_A_.txt"), "");
    // Every procedure has a converter here: what stops the runs are the checks.
    static const ConverterEntry everyProcedure[] = {
        {kAlyante, idle},       {kPasspartout, idle}, {kDomusmedia, idle}, {kEvoluzione, idle},
        {kConcerto, idle},      {kSalesWorkbook, idle}, {kComexi, idle},   {kEffeQ, idle},
        {kFattureInCloud, idle}, {kBollicine, idle},  {kHandshake, idle}, {kFatturaPA, idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(dir.file("IMPVLM.TXT"), previousDocuments);
        test::writeFile(dir.file("IMPCFVLM.TXT"), previousParties);
        job.procedure = c.procedure;
        job.input = c.input;
        job.input2 = "";
        job.companyCode = c.companyCode;
        Message m = runExpectingStop(with(everyProcedure));
        EXPECT_EQ(m.text, c.message);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.focus, c.focus);
        EXPECT_EQ(test::readFile(dir.file("IMPVLM.TXT")), previousDocuments);
        EXPECT_EQ(test::readFile(dir.file("IMPCFVLM.TXT")), previousParties);
    }
}

// A source's own checks come before the files too.
TEST_F(Run, SourceChecksComeBeforeTheFiles) {
    test::writeFile(dir.file("in.txt"), "");
    static const ConverterEntry checked[] = {{kAlyante, [](Conversion&) {}, [](const ConversionJob&) {
                                                  fail("Controllo della fonte", JobField::Input);
                                              }}};
    test::writeFile(dir.file("IMPVLM.TXT"), "previous");
    test::RecordingHost host;
    RunResult r = run(job, host, with(checked));
    EXPECT_FALSE(r.completed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Controllo della fonte");
    EXPECT_EQ(test::readFile(dir.file("IMPVLM.TXT")), "previous");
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
        Message m = runExpectingStop(with(table));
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

void writeOneDocument(Conversion& run) {
    Document d;
    d.causale = "001";
    d.date = "01022024";
    d.protocol = static_cast<std::int64_t>(run.job().input.size());
    d.partyCode = "01234567897";
    d.partyName = "ROSSI SRL";
    run.files().write(referenceDocument(d, run.job()));
}

TEST_F(Run, EveryRunStartsFromEmptyFilesAndEndsWithTheClosingMessage) {
    static const ConverterEntry table[] = {{kAlyante, writeOneDocument}};
    test::RecordingHost host;
    job.input = dir.file("first run");
    test::writeFile(job.input, "");
    run(job, host, with(table));
    job.input = dir.file("second");
    test::writeFile(job.input, "");
    RunResult r = run(job, host, with(table));
    EXPECT_TRUE(r.completed);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(r.summary.documents, 1);
    EXPECT_EQ(r.summary.parties, 1);
    std::vector<std::string> lines = test::crlfLines(test::readFile(dir.file("IMPVLM.TXT")));
    EXPECT_EQ(test::field(lines[0], T16_protocol), "00000000" + std::to_string(job.input.size()));  // the second run's only
    EXPECT_EQ(test::crlfLines(test::readFile(dir.file("IMPCFVLM.TXT"))).size(), 1u);

    EXPECT_EQ(r.closingMessage.rfind("Fine elaborazione \r\rdata/ora inizio \r", 0), 0u);
    EXPECT_NE(r.closingMessage.find("\r\rdata/ora fine   \r"), std::string::npos);
    EXPECT_EQ(closingMessage(0, 0).size(), std::string("Fine elaborazione \r\rdata/ora inizio \r").size() + 19 +
                                                std::string("\r\rdata/ora fine   \r").size() + 19);
}

// Stages a row in every work table and writes a scratch file, then ends as `stop` says.
template <class F>
void stageRow(tables::WorkTable<F>& table) {
    table.append();
    table.setText(F{1}, "X");
    table.post();
}

std::string lastScratchFile;

template <bool stop>
void stageRows(Conversion& run) {
    tables::WorkTables& t = run.workTables();
    for (const tables::WorkTableBase* table : std::initializer_list<const tables::WorkTableBase*>{
             &t.pnt(), &t.pconti(), &t.pnr(), &t.pnr_1(), &t.pni(), &t.pnr_2()})
        EXPECT_EQ(table->size(), 0u) << table->name() << ": rows of another run";
    stageRow(t.pnt()), stageRow(t.pconti()), stageRow(t.pnr()), stageRow(t.pnr_1());
    stageRow(t.pni()), stageRow(t.pnr_2());
    lastScratchFile = run.scratchFile("vendite.txt");
    test::writeFile(lastScratchFile, "scratch");
    writeOneDocument(run);
    if (stop) fail("fermato");
}

// A run's staging is its own: the work tables live in memory and the scratch files in a
// private folder deleted when the run ends. Nothing of the run lands in the firm's working
// folder, and a work table file left there by an older version (even held) does not matter.
TEST_F(Run, StagingIsPrivateToTheRunAndLeavesNothingInTheWorkingFolder) {
    test::TempDir work;
    job.workdir = work.str();
    test::writeFile(work.file("pnr.dbf"), "an old work table");
    static const ConverterEntry completes[] = {{kAlyante, stageRows<false>}};
    static const ConverterEntry stops[] = {{kAlyante, stageRows<true>}};
    for (auto table : {std::span<const ConverterEntry>(completes), std::span<const ConverterEntry>(stops),
                       std::span<const ConverterEntry>(completes)}) {
        test::RecordingHost host;
        RunResult r = run(job, host, with(table));
        EXPECT_EQ(r.completed, table.data() == completes) << (host.messages.empty() ? "" : host.messages[0].text);
        EXPECT_EQ(fs::path(lastScratchFile).parent_path().parent_path(), fs::temp_directory_path());
        EXPECT_EQ(fs::path(lastScratchFile).parent_path().filename().string().rfind("quadrigo-", 0), 0u);
        EXPECT_FALSE(fs::exists(fs::path(lastScratchFile).parent_path())) << "the run's folder is deleted";
        std::vector<std::string> inWorkdir;
        for (const auto& entry : fs::directory_iterator(work.path())) inWorkdir.push_back(entry.path().filename());
        EXPECT_EQ(inWorkdir, std::vector<std::string>{"pnr.dbf"});
        EXPECT_EQ(test::readFile(work.file("pnr.dbf")), "an old work table");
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
    RunResult r = run(job, host, with(table));
    EXPECT_FALSE(r.completed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Il valore \"-1234567890,12\" non entra nel campo IMPORTO (C 13) della tabella pnr.dbf."
              "\rDocumento: 01/02/2024  7  Fattura"
              "\r\rNella cartella destinazione non è stato scritto nessun file da importare.");
}

TEST_F(Run, AnErrorKeepsTheLinesWrittenBeforeIt) {
    static const ConverterEntry table[] = {{kAlyante, [](Conversion& run) {
                                                writeOneDocument(run);
                                                failAt({"x.txt", 7, "importo"}, "il valore \"1a\" non è un numero valido.");
                                            }}};
    test::RecordingHost host;
    RunResult r = run(job, host, with(table));
    EXPECT_FALSE(r.completed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.rfind(
                  "Errore nel file \"x.txt\", riga 7, campo \"importo\": il valore \"1a\" non è un numero valido.\r\r", 0),
              0u)
        << host.messages[0].text;
    EXPECT_EQ(test::crlfLines(test::readFile(dir.file("IMPVLM.TXT.incompleto"))).size(), 4u);  // T, M, filler, M
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kPreviousDocuments = "T documenti della conversione precedente\r\n";
const std::string kPreviousParties = "anagrafiche della conversione precedente\r\n";
const std::string kPreviousKept = "I file nella cartella destinazione sono quelli della conversione precedente.";
const std::string kNothingWritten = "Nella cartella destinazione non è stato scritto nessun file da importare.";
const std::string kIncompleteKept =
    "\rQuanto scritto da questa conversione è in IMPVLM.TXT.incompleto e IMPCFVLM.TXT.incompleto, solo da "
    "consultare: Velmo non li importa.";

// A host on which the user pressed "Interrompi".
class StoppingHost : public test::RecordingHost {
public:
    bool stopRequested() override { return true; }
};

void writePartyOnly(Conversion& run) {
    Document d;
    d.partyCode = "C1";
    d.partyName = "ROSSI SRL";
    run.files().party(partyRecord(d));
}

// Every way a started run can stop leaves the pair in the destination byte for byte as it was
// (or no pair, when there was none), keeps what it wrote under names Velmo never imports, and
// says both.
TEST_F(Run, EveryKindOfStopLeavesThePreviousPairByteForByte) {
    struct Case {
        const char* what;
        ConverterFn convert;
        bool userStops;
        std::string message;  // the start of the message
        bool wrote;           // something was written: kept as .incompleto
    };
    const Case cases[] = {
        {"a value that does not convert",
         [](Conversion& run) {
             writeOneDocument(run);
             failAt({"x.txt", 7, "importo"}, "il valore \"1a\" non è un numero valido.");
         },
         false, "Errore nel file \"x.txt\", riga 7, campo \"importo\"", true},
        {"a record that cannot be built",
         [](Conversion& run) {
             writeOneDocument(run);
             failRecord("Il totale non entra nel campo.");
         },
         false, "Il totale non entra nel campo.", true},
        {"Interrompi",
         [](Conversion& run) {
             writeOneDocument(run);
             run.progress("01/02/2024  2  Fattura", 0.5);
             writeOneDocument(run);
         },
         true, std::string(kStoppedByUserMessage) + "\r\r", true},
        {"a work table error",
         [](Conversion& run) {
             run.workTables().pnr().append();
             run.workTables().pnr().setAmount(tables::Pnr::IMPORTO, *Amount::parse("-1234567890,12"));
         },
         false, "Il valore \"-1234567890,12\" non entra", false},
        {"an unexpected error",
         [](Conversion& run) {
             writeOneDocument(run);
             throw std::runtime_error("guasto");
         },
         false, "Errore imprevisto: guasto\r\r", true},
        {"no document", idle, false, "Nessun documento trovato in ", false},
        {"parties but no document", writePartyOnly, false, "Nessun documento trovato in ", true},
    };
    job.destination = dir.file("out");
    fs::create_directory(job.destination);
    for (bool previous : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (previous ? ", previous pair" : ", no previous pair"));
            if (previous) {
                test::writeFile(dir.file("out/IMPVLM.TXT"), kPreviousDocuments);
                test::writeFile(dir.file("out/IMPCFVLM.TXT"), kPreviousParties);
            } else {
                fs::remove(dir.file("out/IMPVLM.TXT"));
                fs::remove(dir.file("out/IMPCFVLM.TXT"));
            }
            const ConverterEntry table[] = {{kAlyante, c.convert}};
            StoppingHost stopping;
            test::RecordingHost going;
            test::RecordingHost& host = c.userStops ? stopping : going;
            RunResult r = run(job, host, with(table));
            EXPECT_FALSE(r.completed);
            ASSERT_EQ(host.messages.size(), 1u);
            const std::string& m = host.messages[0].text;
            EXPECT_EQ(m.rfind(c.message, 0), 0u) << m;
            std::string said = (previous ? kPreviousKept : kNothingWritten) + (c.wrote ? kIncompleteKept : "");
            EXPECT_TRUE(m.ends_with("\r\r" + said)) << m;
            std::vector<std::string> expected;
            if (previous) expected = {"IMPCFVLM.TXT", "IMPVLM.TXT"};
            if (c.wrote) expected.insert(expected.begin(), {"IMPCFVLM.TXT.incompleto", "IMPVLM.TXT.incompleto"});
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(namesIn(job.destination), expected);
            if (previous) {
                EXPECT_EQ(test::readFile(dir.file("out/IMPVLM.TXT")), kPreviousDocuments);
                EXPECT_EQ(test::readFile(dir.file("out/IMPCFVLM.TXT")), kPreviousParties);
            }
            if (c.wrote) {
                std::string kept = test::readFile(dir.file("out/IMPCFVLM.TXT.incompleto"));
                EXPECT_EQ(test::crlfLines(kept).size(), static_cast<std::size_t>(r.summary.parties));
                EXPECT_EQ(test::documentsOf(test::readFile(dir.file("out/IMPVLM.TXT.incompleto"))).size(),
                          static_cast<std::size_t>(r.summary.documents));
            }
        }
    }
}

// A run that finds no document stops: it names the file it looked in and tells what the source
// noted about it, and sends the user back to the input.
TEST_F(Run, ARunThatFindsNoDocumentStopsNamingTheInput) {
    static const ConverterEntry table[] = {{kAlyante, [](Conversion& run) {
                                                run.addNote("File \"in.txt\": la lettura si è fermata alla riga vuota 1.");
                                            }}};
    Message m = runExpectingStop(with(table));
    EXPECT_EQ(m.text, "Nessun documento trovato in " + job.input +
                          ".\r\rFile \"in.txt\": la lettura si è fermata alla riga vuota 1.\r\r" + kNothingWritten);
    EXPECT_EQ(m.kind, MessageKind::Warning);
    EXPECT_EQ(m.focus, JobField::Input);
    EXPECT_FALSE(fs::exists(dir.file("IMPVLM.TXT")));

    // A folder source names the file that holds its documents.
    static const ConverterEntry folder[] = {{kAlyante, [](Conversion& run) { run.readDocumentsFrom("cartella/testate.txt"); }}};
    EXPECT_EQ(runExpectingStop(with(folder)).text.rfind("Nessun documento trovato in cartella/testate.txt.\r\r", 0), 0u);
}

// A completed run replaces the pair and leaves nothing of its own beside it: the pair an earlier
// stopped run kept for inspection goes, and so do the files of runs killed outright. A file
// another run is still writing (held locked) stays, and so do the user's own files.
TEST_F(Run, ACompletedRunLeavesOnlyThePairBehind) {
    static const ConverterEntry table[] = {{kAlyante, writeOneDocument}};
    job.destination = dir.file("out");
    fs::create_directory(job.destination);
    for (const char* name : {"IMPVLM.TXT", "IMPCFVLM.TXT", "IMPVLM.TXT.incompleto", "IMPCFVLM.TXT.incompleto",
                             "IMPVLM.TXT.in-corso-morto1", "IMPCFVLM.TXT.in-corso-morto1", "appunti.txt"})
        test::writeFile(dir.file("out/" + std::string(name)), "vecchio\r\n");
    test::writeFile(dir.file("out/IMPVLM.TXT.in-corso-vivo01"), "");
    int alive = ::open(dir.file("out/IMPVLM.TXT.in-corso-vivo01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(alive, LOCK_EX | LOCK_NB), 0);

    test::RecordingHost host;
    RunResult r = run(job, host, with(table));
    ASSERT_TRUE(r.completed) << (host.messages.empty() ? "" : host.messages[0].text);
    EXPECT_EQ(namesIn(job.destination),
              (std::vector<std::string>{"IMPCFVLM.TXT", "IMPVLM.TXT", "IMPVLM.TXT.in-corso-vivo01", "appunti.txt"}));
    EXPECT_EQ(test::documentsOf(test::readFile(dir.file("out/IMPVLM.TXT"))).size(), 1u);
    EXPECT_EQ(test::crlfLines(test::readFile(dir.file("out/IMPCFVLM.TXT"))).size(), 1u);
    EXPECT_EQ(fs::status(dir.file("out/IMPVLM.TXT")).permissions() & fs::perms::others_read, fs::perms::others_read);

    ::close(alive);  // that run is gone too
    EXPECT_TRUE(run(job, host, with(table)).completed);
    EXPECT_EQ(namesIn(job.destination), (std::vector<std::string>{"IMPCFVLM.TXT", "IMPVLM.TXT", "appunti.txt"}));
}

// The parties file goes in place first, then the documents file. When the first cannot (a
// folder took its name) the previous pair stays; when the second cannot, the message says that
// the parties file is already the new one.
TEST_F(Run, ThePartiesFileGoesInPlaceFirst) {
    static const ConverterEntry table[] = {{kAlyante, writeOneDocument}};
    job.destination = dir.file("out");
    for (const char* inTheWay : {"IMPCFVLM.TXT", "IMPVLM.TXT"}) {
        SCOPED_TRACE(inTheWay);
        fs::remove_all(job.destination);
        fs::create_directories(job.destination);
        test::writeFile(dir.file("out/IMPVLM.TXT"), kPreviousDocuments);
        test::writeFile(dir.file("out/IMPCFVLM.TXT"), kPreviousParties);
        fs::remove(dir.file("out/" + std::string(inTheWay)));
        fs::create_directories(dir.file("out/" + std::string(inTheWay) + "/cartella"));
        test::RecordingHost host;
        RunResult r = run(job, host, with(table));
        EXPECT_FALSE(r.completed);
        ASSERT_EQ(host.messages.size(), 1u);
        const std::string& m = host.messages[0].text;
        EXPECT_EQ(m.rfind("Impossibile sostituire il file " + dir.file("out/" + std::string(inTheWay)) + ": ", 0), 0u) << m;
        if (std::string(inTheWay) == "IMPCFVLM.TXT") {
            EXPECT_TRUE(m.ends_with("\r\r" + kPreviousKept + kIncompleteKept)) << m;
            EXPECT_EQ(test::readFile(dir.file("out/IMPVLM.TXT")), kPreviousDocuments);
        } else {
            EXPECT_NE(m.find("\r\rIMPCFVLM.TXT nella cartella destinazione è già quello di questa conversione, "
                             "IMPVLM.TXT quello della conversione precedente: ripetere la conversione prima di importare."),
                      std::string::npos)
                << m;
            EXPECT_TRUE(m.ends_with("\rQuanto scritto da questa conversione è in IMPVLM.TXT.incompleto, solo da "
                                    "consultare: Velmo non lo importa."))
                << m;
            EXPECT_EQ(test::crlfLines(test::readFile(dir.file("out/IMPCFVLM.TXT"))).size(), 1u);  // the new one
        }
        EXPECT_EQ(test::runLeftovers(job.destination), std::vector<std::string>{});
    }
}

// A run checks every record as it writes it, by the rules of the check of a pair: a record that
// breaks them stops the run (the previous pair stays) and is not written, not even to the pair
// kept for inspection; a document that names a party with no record stops it before the pair goes
// in place. An entry that does not balance because its amounts do not is only reported.
TEST_F(Run, ARecordThatBreaksTheCheckStopsTheRunAndIsNotWritten) {
    struct Case {
        const char* what;
        ConverterFn convert;
        std::string fault;  // what the message says after its first line
    };
    const Case cases[] = {
        {"an impossible date",
         [](Conversion& run) {
             writeOneDocument(run);
             Document d;
             d.causale = "001";
             d.date = "31022024";
             d.partyCode = "7";
             run.files().write(referenceDocument(d, run.job()));
         },
         "IMPVLM.TXT, riga 5, campo T13: la data \"31022024\" non è una data vera (ggmmaaaa)"},
        {"a party line without its account",
         [](Conversion& run) {
             writeOneDocument(run);
             Document d;
             d.causale = "001";
             d.date = "01022024";
             DocumentRecords r = referenceDocument(d, run.job());
             r.lines[kCustomerLine].set(M4_partyAccount, "");
             run.files().write(r);
         },
         "IMPVLM.TXT, riga 6, campo M4: il conto del cliente o fornitore è vuoto"},
        {"a party record without its account",
         [](Conversion& run) {
             writeOneDocument(run);
             Document d;
             d.partyKind = "";
             run.files().party(partyRecord(d));
         },
         "IMPCFVLM.TXT, riga 2, campo C2: il conto del cliente o fornitore è vuoto"},
        {"a party named without its record",
         [](Conversion& run) {
             writeOneDocument(run);
             Document d;
             d.causale = "001";
             d.date = "03022024";
             d.protocol = 12;
             d.partyCode = "99";
             DocumentRecords r = referenceDocument(d, run.job());
             r.party.reset();
             run.files().write(r);
         },
         "IMPVLM.TXT, riga 5, campo T22: il cliente o fornitore C99 della registrazione 03/02/2024 n. 12 non ha un "
         "record in IMPCFVLM.TXT"},
    };
    job.destination = dir.file("out");
    fs::create_directory(job.destination);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(dir.file("out/IMPVLM.TXT"), kPreviousDocuments);
        test::writeFile(dir.file("out/IMPCFVLM.TXT"), kPreviousParties);
        const ConverterEntry table[] = {{kAlyante, c.convert}};
        test::RecordingHost host;
        RunResult r = run(job, host, with(table));
        EXPECT_FALSE(r.completed);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text.rfind(
                      "Un record scritto non supera il controllo dei file di importazione:\r" + c.fault + "\r\r" +
                          kPreviousKept + kIncompleteKept,
                      0),
                  0u)
            << host.messages[0].text;
        EXPECT_EQ(test::readFile(dir.file("out/IMPVLM.TXT")), kPreviousDocuments);
        EXPECT_EQ(test::readFile(dir.file("out/IMPCFVLM.TXT")), kPreviousParties);
        // What was kept is what was right: the good document, and the bad one only when its
        // fault is in what it names rather than in what it is.
        ImportCheck kept = test::checkKeptPair(job.destination);
        for (const ImportFault& f : kept.faults)
            if (f.problem.find("non ha un record") == std::string::npos) ADD_FAILURE() << faultText(f);
    }

    // Debits that differ from credits are the input's: the run completes and reports them.
    static const ConverterEntry unbalanced[] = {{kAlyante, [](Conversion& run) {
                                                     Document d;
                                                     d.causale = "001";
                                                     d.date = "01022024";
                                                     d.total = Amount::fromUnits(122);
                                                     d.taxable = Amount::fromUnits(100);
                                                     run.files().write(referenceDocument(d, run.job()));
                                                 }}};
    test::RecordingHost host;
    RunResult r = run(job, host, with(unbalanced));
    ASSERT_TRUE(r.completed) << (host.messages.empty() ? "" : host.messages[0].text);
    EXPECT_EQ(r.summary.unbalanced.size(), 1u);
    ImportCheck check = checkImportFiles(job.destination);
    ASSERT_EQ(check.faultCount, 1);
    EXPECT_TRUE(check.faults[0].unbalanced);
}

// A run whose documents are dated in another year than the job's completes (invoices of December
// are booked in January) and says so first, after the times.
TEST_F(Run, DocumentsOutsideTheYearAreNamedInTheClosingMessage) {
    static const ConverterEntry table[] = {{kAlyante, [](Conversion& run) {
                                                writeOneDocument(run);
                                                Document d;
                                                d.causale = "001";
                                                d.date = "31122023";
                                                d.protocol = 812;
                                                run.files().write(referenceDocument(d, run.job()));
                                                run.addNote("Nota della fonte.");
                                            }}};
    test::RecordingHost host;
    RunResult r = run(job, host, with(table));
    ASSERT_TRUE(r.completed);
    EXPECT_TRUE(r.closingMessage.ends_with(
        "\r\rATTENZIONE: 1 documento ha la data fuori dall'anno 2024: n. 812 del 31/12/2023. Controllare l'anno della "
        "conversione.\r\rNota della fonte."))
        << r.closingMessage;
    EXPECT_EQ(r.summary.outOfYear, 1);
}

// One destination, one run: a run into a folder another run holds stops at once, before its
// converter starts, naming who is converting there; the pair in place stays. Once the other run
// is over, the folder is free again and holds nothing of the lock.
TEST_F(Run, ADestinationAnotherRunHoldsStopsTheRunAtOnce) {
    job.destination = dir.file("out");
    fs::create_directory(job.destination);
    test::writeFile(dir.file("out/IMPVLM.TXT"), kPreviousDocuments);
    test::writeFile(dir.file("out/IMPCFVLM.TXT"), kPreviousParties);
    static bool converted = false;
    static const ConverterEntry table[] = {{kAlyante, [](Conversion& run) {
                                                converted = true;
                                                writeOneDocument(run);
                                            }}};
    {
        DestinationLock other;
        other.take(job.destination, {"anna sul computer ufficio2", "ROSSI SRL", "14/12/2026 09:30:00"});
        Message m = runExpectingStop(with(table));
        EXPECT_EQ(m.text, "Nella cartella destinazione " + job.destination +
                              " è già in corso un'altra conversione (da anna sul computer ufficio2, per ROSSI SRL, "
                              "iniziata il 14/12/2026 09:30:00).\rAttendere che finisca, poi ripetere la conversione: "
                              "due conversioni nella stessa cartella mescolerebbero i loro file.\r\r" +
                              kPreviousKept);
        EXPECT_EQ(m.focus, JobField::Destination);
        EXPECT_FALSE(converted);
        EXPECT_EQ(test::readFile(dir.file("out/IMPVLM.TXT")), kPreviousDocuments);
        EXPECT_EQ(test::readFile(dir.file("out/IMPCFVLM.TXT")), kPreviousParties);
    }
    test::RecordingHost host;
    EXPECT_TRUE(run(job, host, with(table)).completed);
    EXPECT_TRUE(converted);
    EXPECT_EQ(namesIn(job.destination), (std::vector<std::string>{"IMPCFVLM.TXT", "IMPVLM.TXT"}));
}

// A run killed outright in the middle of writing (its process dies: a crash, a power cut)
// leaves the previous pair; the next run deletes the files it was writing.
long documentsBeforeTheKill = 0;

class KilledHost : public test::RecordingHost {
public:
    bool stopRequested() override {
        if (++asked > documentsBeforeTheKill) ::raise(SIGKILL);
        return false;
    }
    long asked = 0;
};

void writeManyDocuments(Conversion& run) {
    for (int n = 0; n < 100000; ++n) {
        run.progress("01/02/2024  " + std::to_string(n) + "  Fattura", 0.5);
        writeOneDocument(run);
    }
}

TEST_F(Run, ARunKilledOutrightLeavesThePreviousPairAndTheNextClearsItsFiles) {
    job.destination = dir.file("out");
    fs::create_directory(job.destination);
    test::writeFile(dir.file("out/IMPVLM.TXT"), kPreviousDocuments);
    test::writeFile(dir.file("out/IMPCFVLM.TXT"), kPreviousParties);
    documentsBeforeTheKill = 600;  // several blocks of the documents file are out
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static const ConverterEntry table[] = {{kAlyante, writeManyDocuments}};
        KilledHost host;
        run(job, host, with(table));
        ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(test::readFile(dir.file("out/IMPVLM.TXT")), kPreviousDocuments);
    EXPECT_EQ(test::readFile(dir.file("out/IMPCFVLM.TXT")), kPreviousParties);
    // The two files it was writing, and the destination's lock, which the system released.
    std::vector<std::string> left = test::runLeftovers(job.destination);
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[2], kDestinationLockName);
    EXPECT_GT(fs::file_size(job.destination + "/" + left[0]) + fs::file_size(job.destination + "/" + left[1]),
              LineFile::kBlock);

    static const ConverterEntry table[] = {{kAlyante, writeOneDocument}};
    test::RecordingHost host;
    EXPECT_TRUE(run(job, host, with(table)).completed);
    EXPECT_EQ(namesIn(job.destination), (std::vector<std::string>{"IMPCFVLM.TXT", "IMPVLM.TXT"}));
}

}  // namespace
}  // namespace quadrigo
