// quadrigo-convert as scripts call it: options, exit codes, what goes to stdout and stderr.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bench/generators.hpp"
#include "core/tables/dbf.hpp"
#include "core/tables/table_file.hpp"
#include "core/tables/work_tables.hpp"
#include "tests/support/test_support.hpp"
#include "sources/registry.hpp"

namespace quadrigo {
namespace {

// One finished run of the binary: its exit status (or -1 when the shell did not exit normally) and
// everything it wrote to stdout and stderr, read back from the files that convert redirects them
// to.
struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// Wraps s in single quotes for /bin/sh. Each quote inside becomes '\'' (close the quoting, add an
// escaped quote, reopen it), so it's turns into 'it'\''s'. A path with blanks or quotes then
// reaches the binary as one argument.
std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs quadrigo-convert through the shell in a fresh temporary folder for each test. That folder
// is the working folder of the tables and also holds the captured output.
class Cli : public ::testing::Test {
protected:
    // Builds one shell command line from args, runs it, waits for it and reads back the captured
    // streams. Each call overwrites the stdout and stderr files of the call before it.
    Outcome convert(const std::vector<std::string>& args) {
        std::string command = QUADRIGO_BINARY_DIR "/cli/quadrigo-convert";
        for (const std::string& a : args) command += " " + shellQuoted(a);
        // --workdir points at the test's folder, so the tables are made there. It is left out for
        // no arguments and for --help, so those runs see exactly the arguments given.
        if (!args.empty() && args[0] != "--help") command += " --workdir " + shellQuoted(dir.str());
        // stdin comes from /dev/null, so a run that tried to read the terminal gets end of file
        // instead of waiting.
        command += " >" + dir.file("stdout") + " 2>" + dir.file("stderr") + " </dev/null";
        int status = std::system(command.c_str());
        // std::system returns a wait status, and WEXITSTATUS takes the exit code out of it. A
        // shell ended by a signal gives -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::readFile(dir.file("stdout")),
                test::readFile(dir.file("stderr"))};
    }

    // Writes export.txt as three identical Alyante lines of 734 columns, each ended by CR LF.
    // Every call rewrites the same file and returns its path.
    std::string alyanteExport() {
        // Columns are counted from 1: the 12-digit field at column 475 starts at byte 474, the
        // byte where the every-kind-of-stop test plants its letter. Amounts are in cents, so
        // 000000012200 at column 723 is 122,00.
        std::string line = test::fixedLine(734, {{13, "ROSSI"}, {123, "01234567897"}, {268, "001"},
                                                 {372, "01012024"}, {396, "1"}, {475, "000000010000"},
                                                 {487, "22"}, {494, "000000002200"}, {723, "000000012200"}});
        std::string path = dir.file("export.txt");
        test::writeFile(path, line + "\r\n" + line + "\r\n" + line + "\r\n");
        return path;
    }

    // Created for each test; convert's stdout and stderr files and the tables all live here.
    test::TempDir dir;
};

TEST_F(Cli, ConvertsAndPrintsTheClosingMessageAndCounts) {
    std::string input = alyanteExport();
    std::filesystem::create_directory(dir.file("out"));
    // The same conversion is run by procedure name and by its code 0. The second run replaces the
    // files of the first in out.
    for (const char* procedure : {"alyante", "0"}) {
        Outcome o = convert({"--procedure", procedure, "--input", input, "--dest", dir.file("out"), "--vat",
                             "01234567897", "--year", "2024"});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(o.err, "");
        // rfind at position 0 matches only at the start, so it works as a starts-with test. stdout
        // opens with the closing message and then the start and end times.
        EXPECT_EQ(o.out.rfind("Fine elaborazione \n\ndata/ora inizio \n", 0), 0u) << o.out;
        EXPECT_NE(o.out.find("\n\ndata/ora fine   \n"), std::string::npos);
        EXPECT_NE(o.out.find("\nDocumenti scritti: 2, anagrafiche scritte: 2\n"), std::string::npos) << o.out;
        // Messages on stdout end their lines with LF only, unlike the CR LF of the written files.
        EXPECT_EQ(o.out.find('\r'), std::string::npos);
        test::expectDocumentLayouts(test::readFile(dir.file("out/IMPVLM.TXT")));
        // The first 30 columns of the documents file's first line carry the year given with
        // --year.
        EXPECT_NE(test::column(test::readFile(dir.file("out/IMPVLM.TXT")), 1, 30).find("2024"), std::string::npos);
    }
}

// Input errors found before anything is converted: exit 1, the exact message on stderr, nothing on
// stdout.
TEST_F(Cli, StopsWithExitOneAndTheMessageOnStderr) {
    std::filesystem::create_directory(dir.file("out"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In turn: an input that does not exist, a destination that is a file rather than a folder, a
    // VAT number of 4 characters instead of 11, and a two-digit year.
    const Case cases[] = {
        {{"--input", dir.file("none.txt"), "--dest", dir.file("out"), "--vat", "01234567897"},
         "File da importare non trovato in percorso " + dir.file("none.txt") + "\n"},
        {{"--input", alyanteExport(), "--dest", dir.file("export.txt"), "--vat", "01234567897"},
         "Cartella destinazione non valida\n"},
        {{"--input", alyanteExport(), "--dest", dir.file("out"), "--vat", "1234"},
         "La lunghezza della partita IVA non è corretta: la partita IVA dovrebbe essere lunga esattamente 11 "
         "caratteri.\n"},
        {{"--input", alyanteExport(), "--dest", dir.file("out"), "--vat", "01234567897", "--year", "24"},
         "Valorizzare anno correttamente\n"},
    };
    for (const Case& c : cases) {
        // Every case names the procedure first; the rest of the arguments come from the case.
        std::vector<std::string> args = {"--procedure", "alyante"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = convert(args);
        EXPECT_EQ(o.exitCode, 1);
        // The whole of stderr must match, including its final newline.
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.out, "");
    }
}

// A run that cannot start leaves the files of an earlier conversion as they were.
TEST_F(Cli, ARunThatCannotStartKeepsThePreviousFiles) {
    std::filesystem::create_directory(dir.file("out"));
    const std::string documents = "T earlier documents\r\n", parties = "earlier parties\r\n";
    // Each case fails to start for its own reason: a workbook that is not there, the destination
    // folder given as input, a missing export, and a missing second input for Concerto.
    const std::vector<std::vector<std::string>> cases = {
        {"--procedure", "comexi", "--input", dir.file("fatture.ods")},
        {"--procedure", "passpartout", "--input", dir.file("out")},
        {"--procedure", "alyante", "--input", dir.file("manca.txt")},
        {"--procedure", "concerto", "--input", alyanteExport(), "--input2", dir.file("manca.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1]);
        // The earlier pair is written again before each case, so a case that changed it is caught
        // by its own checks and not by a later one.
        test::writeFile(dir.file("out/IMPVLM.TXT"), documents);
        test::writeFile(dir.file("out/IMPCFVLM.TXT"), parties);
        std::vector<std::string> args = c;
        args.insert(args.end(), {"--dest", dir.file("out"), "--vat", "01234567897", "--year", "2024"});
        Outcome o = convert(args);
        EXPECT_EQ(o.exitCode, 1) << o.err;
        EXPECT_EQ(test::readFile(dir.file("out/IMPVLM.TXT")), documents);
        EXPECT_EQ(test::readFile(dir.file("out/IMPCFVLM.TXT")), parties);
    }
}

// The first --list-clients creates the three tables in the working folder and reports it on
// stdout. The second finds them already there and prints only VALORIZZARE DATI STUDIO on stderr.
TEST_F(Cli, StartsTheLocalTablesLikeTheDesktopProgram) {
    Outcome first = convert({"--list-clients"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out,
              "TABELLE CREATE CORRETTAMENTE \n\nIL PROGRAMMA SI CHIUDERA \n\nAL RIENTRO VALORIZZARE DATI STUDIO   \n\n"
              "Cartella delle tabelle: " + dir.str() + "\n");
    for (const char* table : {"attiva.dbf", "clientistudio.dbf", "procedure.dbf"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(table))) << table;
    Outcome second = convert({"--list-clients"});
    EXPECT_EQ(second.exitCode, 0);
    // Once the tables exist, nothing goes to stdout.
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "VALORIZZARE DATI STUDIO\n");
}

// Without --workdir the command line starts from the folder chosen on the desktop.
TEST_F(Cli, StartsFromTheFolderChosenOnTheDesktop) {
    // The folder chosen on the desktop is read from quadrigo/cartella under XDG_CONFIG_HOME: one
    // path followed by a newline.
    std::filesystem::create_directories(dir.file("config/quadrigo"));
    test::writeFile(dir.file("config/quadrigo/cartella"), dir.file("studio") + "\n");
    std::filesystem::create_directory(dir.file("studio"));
    // The command is built by hand because convert always adds --workdir. The run starts in the
    // test folder, so tables made there would show that the saved folder was ignored.
    std::string command = "cd " + shellQuoted(dir.str()) + " && XDG_CONFIG_HOME=" + shellQuoted(dir.file("config")) +
                          " " QUADRIGO_BINARY_DIR "/cli/quadrigo-convert --list-clients >" + dir.file("stdout");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(test::readFile(dir.file("stdout")).find("Cartella delle tabelle: " + dir.file("studio") + "\n"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("studio/clientistudio.dbf")));
    // The current folder stays without tables.
    EXPECT_FALSE(std::filesystem::exists(dir.file("clientistudio.dbf")));
}

// A client saved by another dBase program gives the conversion its paths and VAT number.
TEST_F(Cli, ConvertsForAClientRowWrittenByAnotherDbaseProgram) {
    // Creates clientistudio.dbf before the helper program adds rows to it.
    ASSERT_EQ(convert({"--list-clients"}).exitCode, 0);
    std::filesystem::create_directory(dir.file("out"));
    std::string input = alyanteExport();
    // The helper appends a client row and prints its ID. Its arguments are the name, the VAT
    // number, procedure code 0 (listed as Alyante), the input, the destination and the
    // multiple-numbering flag.
    auto addClient = [&](const std::string& name, const std::string& vat, const std::string& multinum) {
        std::string command = std::string(QUADRIGO_DBF_HELPER) + " add-client " + shellQuoted(dir.file("clientistudio.dbf")) +
                              " " + shellQuoted(name) + " " + vat + " 0 " + shellQuoted(input) + " " + shellQuoted(dir.file("out")) +
                              " " + multinum + " >" + dir.file("id");
        EXPECT_EQ(std::system(command.c_str()), 0);
        return test::readFile(dir.file("id"));
    };
    // IDs are given in order, starting from 0.
    EXPECT_EQ(addClient("ALFA SRL", "12345678903", "0"), "ID 0\n");
    EXPECT_EQ(addClient("BETA SPA", "01234567897", "1"), "ID 1\n");

    Outcome list = convert({"--list-clients"});
    // One tab-separated line per client: ID, name, procedure description, input path and
    // destination.
    EXPECT_EQ(list.out, "0\tALFA SRL\tAlyante\t" + input + "\t" + dir.file("out") + "\n1\tBETA SPA\tAlyante\t" +
                            input + "\t" + dir.file("out") + "\n");

    // --client takes the procedure, input, destination and VAT number from the row, so only the
    // year is given.
    Outcome run = convert({"--client", "0", "--year", "2024"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\n  Cliente: ALFA SRL\n"), std::string::npos) << run.out;
    // Columns 1 to 60 of the documents file's first line, its header.
    std::string header = test::column(test::readFile(dir.file("out/IMPVLM.TXT")), 1, 60);
    EXPECT_EQ(test::field(header, T6_companyVat), "12345678903");  // the client's VAT number

    EXPECT_EQ(convert({"--client", "0", "--series", "A"}).exitCode, 1);  // no multiple numbering
    // Client 1 was saved with multiple numbering set to 1, so --series is accepted for it.
    EXPECT_EQ(convert({"--client", "1", "--series", "A", "--year", "2024"}).exitCode, 0);
    // The series is written left-aligned in columns 213-214 and padded with a blank.
    EXPECT_EQ(test::column(test::readFile(dir.file("out/IMPVLM.TXT")), 213, 214), "A ");
    Outcome missing = convert({"--client", "7"});
    EXPECT_EQ(missing.exitCode, 1);
    // The table line comes first, as on every run that finds the tables already made.
    EXPECT_EQ(missing.err, "VALORIZZARE DATI STUDIO\nCliente 7 non trovato in clientistudio.dbf\n");
}

// The summary after the closing message, its CSV, and the check of a pair of files.
TEST_F(Cli, PrintsTheSummaryWritesItAsCsvAndChecksFiles) {
    std::filesystem::create_directory(dir.file("out"));
    std::string input = alyanteExport();
    Outcome run = convert({"--procedure", "alyante", "--input", input, "--dest", dir.file("out"), "--vat",
                           "01234567897", "--year", "2024", "--report", dir.file("riepilogo.csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Two documents at 122,00 each (12200 cents at column 723 of the export line) add up to 244,00
    // for causale 001. Amounts are printed with a decimal comma.
    EXPECT_NE(run.out.find("Riepilogo: 2 documenti, 2 anagrafiche.\nDocumenti per causale:\n  001 Fattura di vendita: 2 "
                           "documenti, totale 244,00\n"),
              std::string::npos)
        << run.out;
    // A record of the run: what, from where, to where, when.
    for (const std::string& line : std::vector<std::string>{"\n  Partita IVA: 01234567897\n", "\n  Procedura: Alyante\n",
                                    "\n  File da elaborare: " + input + "\n",
                                    "\n  Cartella destinazione: " + dir.file("out") + "\n", "\n  Anno: 2024\n",
                                    "\n  Inizio: ", "\n  Fine: "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_NE(run.out.find("Tutte le registrazioni quadrano (dare = avere).\n"), std::string::npos) << run.out;
    std::string csv = test::readFile(dir.file("riepilogo.csv"));
    // The CSV uses CR LF line ends and semicolons, and it opens with the details of the run.
    EXPECT_EQ(csv.rfind("Conversione\r\nPartita IVA;01234567897\r\nProcedura;Alyante\r\n", 0), 0u) << csv;
    EXPECT_NE(csv.find("\r\n\r\nDocumenti;Anagrafiche\r\n2;2\r\n\r\nCausale;Descrizione;Documenti;Totale\r\n"
                       "001;Fattura di vendita;2;244,00\r\n"),
              std::string::npos)
        << csv;
    // A report whose name ends in .pdf is a usage error with exit 2, caught before any conversion.
    EXPECT_EQ(convert({"--procedure", "alyante", "--input", input, "--dest", dir.file("out"), "--vat", "01234567897",
                       "--report", dir.file("riepilogo.pdf")})
                  .exitCode,
              2);

    // --check reads the pair in a folder and prints its counts, exiting 0 when it finds no fault.
    Outcome clean = convert({"--check", dir.file("out")});
    EXPECT_EQ(clean.exitCode, 0) << clean.out;
    EXPECT_EQ(clean.out, "File corretti: 2 documenti, 2 anagrafiche.\n");

    std::string documents = test::readFile(dir.file("out/IMPVLM.TXT"));
    // find("\r\nM") lands on the end of the line before the first M line; adding 2 skips the CR
    // and LF to reach that line's first byte.
    std::size_t firstAccountLine = documents.find("\r\nM") + 2;  // line 3: header, VAT record, then this
    documents[firstAccountLine + 112] = 'X';                          // its side
    test::writeFile(dir.file("out/IMPVLM.TXT"), documents);
    Outcome faulty = convert({"--check", dir.file("out")});
    EXPECT_EQ(faulty.exitCode, 1);
    EXPECT_NE(faulty.out.find("IMPVLM.TXT, riga 3, campo M6: il lato \"X\" non è \"D\" né \"A\"\n"), std::string::npos)
        << faulty.out;
    // Two faults are expected: the side that is neither D nor A, and the entry that no longer
    // balances without it.
    EXPECT_NE(faulty.out.find("Errori trovati: 2.\n"), std::string::npos) << faulty.out;  // and the balance
}

// An empty PROCEDURA is no procedure: never the procedure of code 0.
TEST_F(Cli, AClientWithoutProcedureIsNotAlyante) {
    ASSERT_EQ(convert({"--list-clients"}).exitCode, 0);
    std::filesystem::create_directory(dir.file("out"));
    std::string input = alyanteExport();
    {
        // The block ends the Table before the binary opens clientistudio.dbf. The new row is never
        // given a PROCEDURA, so that field stays empty.
        tables::Table clients = tables::Table::open(dir.path() / "clientistudio.dbf");
        std::size_t row = clients.append();
        clients.setText(row, "RAGSOC", "GAMMA SNC");
        clients.setText(row, "PIVA", "01234567897");
        clients.setText(row, "PATH_LEGGO", input);
        clients.setText(row, "PATH_SCRIVO", dir.file("out"));
        clients.save();
    }
    Outcome list = convert({"--list-clients"});
    // The empty field is listed as no procedure, not as the Alyante of code 0.
    EXPECT_EQ(list.out, "0\tGAMMA SNC\tProcedura non indicata\t" + input + "\t" + dir.file("out") + "\n");
    Outcome run = convert({"--client", "0", "--year", "2024"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "VALORIZZARE DATI STUDIO\nIl cliente \"GAMMA SNC\" non ha una procedura: sceglierla in Clienti "
                       "studio prima di convertire.\n");
    // The refusal comes before the destination gets any file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/IMPVLM.TXT")));
    // A procedure given on the command line replaces the missing one.
    EXPECT_EQ(convert({"--client", "0", "--year", "2024", "--procedure", "alyante"}).exitCode, 0);
}

// A client points at its converter by its code: the list shows the converter's own description
// whatever procedure.dbf calls the code, and a client whose code has no converter is refused, never
// converted by another.
TEST_F(Cli, AClientWhoseCodeHasNoConverterIsRefused) {
    ASSERT_EQ(convert({"--list-clients"}).exitCode, 0);
    std::filesystem::create_directory(dir.file("out"));
    std::string input = alyanteExport();
    {
        // procedure.dbf is edited directly: it gains a row of code 12, the Domusmedia row is
        // renamed, and the FatturaPA row is removed.
        tables::Table table = tables::Table::open(dir.path() / "procedure.dbf");
        table.setText(table.append(), "DESCRIZIONE", "Gestionale Rossi");  // code 12
        table.setText(kDomusmedia, "DESCRIZIONE", "Domus (vecchio)");
        table.remove(kFatturaPA);  // comes back as 11 at the next start
        table.save();
        tables::Table clients = tables::Table::open(dir.path() / "clientistudio.dbf");
        // One client per case: the new code 12, a renamed code, a removed code, and code 40, which
        // has no row and no converter.
        for (auto [name, code] : {std::pair{"ALFA", 12}, std::pair{"BETA", kDomusmedia}, std::pair{"GAMMA", kFatturaPA},
                                  std::pair{"DELTA", 40}}) {
            std::size_t row = clients.append();
            clients.setText(row, "RAGSOC", name);
            clients.setText(row, "PIVA", "01234567897");
            clients.setInteger(row, "PROCEDURA", code);
            clients.setText(row, "PATH_LEGGO", input);
            clients.setText(row, "PATH_SCRIVO", dir.file("out"));
        }
        clients.save();
    }
    Outcome list = convert({"--list-clients"});
    std::string paths = "\t" + input + "\t" + dir.file("out") + "\n";
    // Domusmedia and the XML invoices keep their converter's own description. Codes without a
    // converter are listed as not converted, with the procedure.dbf name where a row exists.
    EXPECT_EQ(list.out, "0\tALFA\tGestionale Rossi (codice 12: Quadrigo non la converte)" + paths + "1\tBETA\tDomusmedia" +
                            paths + "2\tGAMMA\tFatture elettroniche (XML)" + paths +
                            "3\tDELTA\t(codice 40: Quadrigo non la converte)" + paths);

    struct Case {
        const char* client;
        std::string message;
    };
    const Case cases[] = {
        {"0", "Il cliente \"ALFA\" ha la procedura \"Gestionale Rossi\" (codice 12), che Quadrigo non converte: "
              "scegliere in Clienti studio la procedura del cliente.\n"},
        {"3", "Il cliente \"DELTA\" ha una procedura di codice 40, che Quadrigo non converte: scegliere in Clienti "
              "studio la procedura del cliente.\n"},
    };
    // Both refusals exit 1 with the table line followed by the message, and leave out without a
    // documents file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        Outcome run = convert({"--client", c.client, "--year", "2024"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "VALORIZZARE DATI STUDIO\n" + c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out/IMPVLM.TXT")));
    }
    // A procedure given on the command line is the one used.
    EXPECT_EQ(convert({"--client", "0", "--year", "2024", "--procedure", "alyante"}).exitCode, 0);
}

// quadrigo-convert started without waiting for it, its output into files.
pid_t startConvert(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    // The binary's path is both argv[0] and the path execv runs.
    std::vector<std::string> all = {QUADRIGO_BINARY_DIR "/cli/quadrigo-convert"};
    all.insert(all.end(), args.begin(), args.end());
    // fork and exec with no shell in between, so the returned pid is the binary itself and kill
    // sends signals to it rather than to a shell.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The files are opened in the child only, after fork. fd 0 reads /dev/null, and fds 1 and
        // 2 truncate and write the given files.
        int in = ::open("/dev/null", O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
            e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0), ::dup2(o, 1), ::dup2(e, 2);
        std::vector<char*> argv;
        // execv needs char* pointers, and a.data() gives them from the strings in all.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent returns at once; waitFor later reaps the child.
    return pid;
}

// The exit status, or 128 + the signal that ended the process.
int waitFor(pid_t pid) {
    int status = 0;
    // Returns -1 when waitpid fails, for instance for a pid that was already reaped.
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // A death by signal gives 128 plus the signal number, as shells report it: SIGKILL, number 9,
    // gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether the process has ended (a zombie not yet waited for).
bool ended(pid_t pid) {
    // The stat line reads "pid (name) state ...". The name can hold blanks and parentheses, so the
    // state is found after the last ')'.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    // If the file cannot be read, the line is empty, rfind finds nothing and the process counts as
    // ended. Otherwise the state letter sits two bytes after ')', and Z means the process has
    // exited and is waiting for this process to reap it.
    std::size_t after = fields.rfind(')');
    return after == std::string::npos || fields.substr(after + 2, 1) == "Z";
}

// Waits until a run is halfway through writing the documents file into `folder`: the file it
// writes (IMPVLM.TXT, or a temporary name after it) holds more than one block (1 MB). False when
// the run ended first.
bool waitUntilWriting(const std::string& folder, pid_t pid) {
    // Polls for at most 60 seconds.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < deadline;) {
        std::error_code error;
        // The error_code overloads keep a listing, or a size call on a file being renamed, from
        // throwing.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (const std::string name = entry.path().filename().string();
                (name == "IMPVLM.TXT" || name.starts_with("IMPVLM.TXT.in-corso-")) &&
                entry.file_size(error) > (std::uintmax_t{1} << 20))
                return true;
        // A run that ends before its documents file passes the size makes the wait return false at
        // once instead of using the whole minute.
        if (ended(pid)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The names are sorted so they compare with fixed lists whatever order the directory lists them
// in.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Finding these exact bytes unchanged after a run shows that the run kept the earlier pair.
const std::string kPreviousDocuments = "T documenti della conversione precedente\r\n";
const std::string kPreviousParties = "anagrafiche della conversione precedente\r\n";
// The tail of stderr when a stopped run leaves the earlier pair in place.
const std::string kPreviousKept = "\n\nI file nella cartella destinazione sono quelli della conversione precedente.\n";

// Every test starts with the out folder holding the previous pair.
class CliStops : public Cli {
protected:
    CliStops() {
        std::filesystem::create_directory(dir.file("out"));
        putPreviousPair();
    }
    // Called again before each case that must find the pair in place.
    void putPreviousPair() {
        test::writeFile(dir.file("out/IMPVLM.TXT"), kPreviousDocuments);
        test::writeFile(dir.file("out/IMPCFVLM.TXT"), kPreviousParties);
    }
    void expectPreviousPair() {
        EXPECT_EQ(test::readFile(dir.file("out/IMPVLM.TXT")), kPreviousDocuments);
        EXPECT_EQ(test::readFile(dir.file("out/IMPCFVLM.TXT")), kPreviousParties);
    }
    // Turns a generated job into arguments for startConvert: the procedure as its number, out as
    // destination, and --workdir, which startConvert does not add. args[5] is the destination, so
    // a test can replace it.
    std::vector<std::string> jobArgs(const ConversionJob& job) {
        std::vector<std::string> args = {"--procedure", std::to_string(job.procedure), "--input", job.input, "--dest",
                                         dir.file("out"), "--vat", job.vatNumber, "--year", job.year,
                                         "--workdir", dir.str()};
        // The company code and the second input are passed only when the job has them.
        if (!job.companyCode.empty()) args.insert(args.end(), {"--company", job.companyCode});
        if (!job.input2.empty()) args.insert(args.end(), {"--input2", job.input2});
        return args;
    }
    // A large Alyante export, so that a run of it can be stopped while it writes.
    ConversionJob largeExport() {
        // 4000 documents from seed 17, so the documents file passes 1 MB while the run is still
        // writing; waitUntilWriting waits for exactly that.
        std::filesystem::create_directories(dir.file("grande"));
        bench::Rng rng(17);
        return bench::generateAlyante(dir.file("grande"), 4000, rng);
    }
};

// An input with no document is no success: the run stops, names the file and keeps the pair.
TEST_F(CliStops, AnInputWithNoDocumentStopsWithExitOne) {
    test::writeFile(dir.file("vuoto.txt"), "");
    Outcome o = convert({"--procedure", "alyante", "--input", dir.file("vuoto.txt"), "--dest", dir.file("out"), "--vat",
                         "01234567897", "--year", "2024"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "");
    // stderr names the empty file, then says the earlier pair is kept.
    EXPECT_EQ(o.err, "Nessun documento trovato in " + dir.file("vuoto.txt") + "." + kPreviousKept);
    expectPreviousPair();

    // A folder whose files hold no document, into a folder without a previous pair.
    std::filesystem::create_directories(dir.file("bollicine"));
    std::filesystem::create_directories(dir.file("nuova"));
    for (const char* name : {"anag_clifat.txt", "fatt_testa.txt", "fatt_cp.txt", "fatt_iva.txt"})
        test::writeFile(dir.file("bollicine/" + std::string(name)), "\r\n");
    o = convert({"--procedure", "bollicine", "--input", dir.file("bollicine"), "--dest", dir.file("nuova"), "--vat",
                 "01234567897", "--year", "2024"});
    EXPECT_EQ(o.exitCode, 1);
    // With no pair there before, the message says that no import file was written, and the new
    // destination stays empty.
    EXPECT_EQ(o.err, "Nessun documento trovato in " + dir.file("bollicine/fatt_testa.txt") +
                         ".\n\nNella cartella destinazione non è stato scritto nessun file da importare.\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("nuova")));
}

// Every kind of stop once the run has started leaves the previous pair byte for byte, and the
// message says so; what the run wrote is only in the .incompleto files.
TEST_F(CliStops, EveryKindOfStopKeepsThePreviousPairByteForByte) {
    std::string good = alyanteExport();
    // 734 columns plus CR LF: the first line, whole.
    std::string line = test::readFile(good).substr(0, 736);
    std::string bad = line + line + line.substr(0, 474) + "0000000x0000" + line.substr(486);  // letters for digits
    test::writeFile(dir.file("errato.txt"), bad);
    test::writeFile(dir.file("vuoto.txt"), "");
    // A file named .xlsx that holds plain text, not a zip package.
    test::writeFile(dir.file("fatture.xlsx"), "non sono una cartella di lavoro\r\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // The empty expected start for the workbook case lets any message through; its end is
        // still checked.
        std::string message;  // the start of stderr
        // Whether the run got far enough to leave .incompleto files.
        bool wrote;
    };
    const Case cases[] = {
        {"bad input", {"--procedure", "alyante", "--input", dir.file("errato.txt")}, "Errore nel file \"" + dir.file("errato.txt") + "\", riga 3", true},
        {"an empty file", {"--procedure", "alyante", "--input", dir.file("vuoto.txt")}, "Nessun documento trovato in ", false},
        {"no workbook", {"--procedure", "vendite-excel", "--input", dir.file("fatture.xlsx")}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putPreviousPair();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--dest", dir.file("out"), "--vat", "01234567897", "--year", "2024"});
        Outcome o = convert(args);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << o.err;
        std::string said = kPreviousKept;
        if (c.wrote)
            said.insert(said.size() - 1, "\nQuanto scritto da questa conversione è in IMPVLM.TXT.incompleto e "
                                         "IMPCFVLM.TXT.incompleto, solo da consultare: Velmo non li importa.");
        EXPECT_TRUE(o.err.ends_with(said)) << o.err;
        expectPreviousPair();
        std::vector<std::string> expected = {"IMPCFVLM.TXT", "IMPVLM.TXT"};
        // Only a run that wrote something leaves the two .incompleto files beside the pair.
        if (c.wrote) expected = {"IMPCFVLM.TXT", "IMPCFVLM.TXT.incompleto", "IMPVLM.TXT", "IMPVLM.TXT.incompleto"};
        EXPECT_EQ(namesIn(dir.file("out")), expected);
    }
    // The next good run replaces the pair and leaves nothing else.
    Outcome o = convert({"--procedure", "alyante", "--input", good, "--dest", dir.file("out"), "--vat", "01234567897",
                         "--year", "2024"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // A completed run removes the .incompleto files left by the earlier stops.
    EXPECT_EQ(namesIn(dir.file("out")), (std::vector<std::string>{"IMPCFVLM.TXT", "IMPVLM.TXT"}));
    EXPECT_EQ(convert({"--check", dir.file("out")}).exitCode, 0);
}

// Ctrl+C in the middle of writing, and a run killed outright: the previous pair stays; the next
// run deletes what the killed one was writing.
TEST_F(CliStops, CtrlCAndAKilledRunKeepThePreviousPair) {
    ConversionJob job = largeExport();
    // Started without a shell, so the signal reaches the binary.
    pid_t run = startConvert(jobArgs(job), dir.file("stdout"), dir.file("stderr"));
    ASSERT_TRUE(waitUntilWriting(dir.file("out"), run));
    ::kill(run, SIGINT);
    // SIGINT is caught, so the run exits 1 rather than 128 + 2.
    EXPECT_EQ(waitFor(run), 1);
    EXPECT_EQ(test::readFile(dir.file("stdout")), "");
    EXPECT_EQ(test::readFile(dir.file("stderr")).rfind("Elaborazione interrotta dall'utente.\n\nI file nella cartella "
                                                        "destinazione sono quelli della conversione precedente.\n", 0),
              0u)
        << test::readFile(dir.file("stderr"));
    expectPreviousPair();
    // What the interrupted run wrote ends with a whole line, CR LF last.
    EXPECT_TRUE(test::readFile(dir.file("out/IMPVLM.TXT.incompleto")).ends_with("\r\n"));

    run = startConvert(jobArgs(job), dir.file("stdout"), dir.file("stderr"));
    ASSERT_TRUE(waitUntilWriting(dir.file("out"), run));
    ::kill(run, SIGKILL);
    // SIGKILL cannot be caught, so the run cleans up nothing.
    EXPECT_EQ(waitFor(run), 128 + SIGKILL);
    expectPreviousPair();
    EXPECT_EQ(test::runLeftovers(dir.file("out")).size(), 3u);  // the two files it wrote, and its lock

    // The next run clears the killed run's files and its lock; only the pair remains.
    Outcome o = convert({"--procedure", "alyante", "--input", alyanteExport(), "--dest", dir.file("out"), "--vat",
                         "01234567897", "--year", "2024"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(namesIn(dir.file("out")), (std::vector<std::string>{"IMPCFVLM.TXT", "IMPVLM.TXT"}));
}

// One destination, one run: while a run writes into a folder, a second run into it stops at once
// naming who is converting there, and the first completes; a run killed while it held the
// folder does not keep the next one out.
TEST_F(CliStops, ASecondRunIntoTheSameDestinationStopsAtOnce) {
    ConversionJob job = largeExport();
    pid_t first = startConvert(jobArgs(job), dir.file("stdout-a"), dir.file("stderr-a"));
    ASSERT_TRUE(waitUntilWriting(dir.file("out"), first)) << test::readFile(dir.file("stderr-a"));
    ::kill(first, SIGSTOP);
    // The first run, stopped by SIGSTOP in the middle of writing, still holds the folder when this
    // second run starts.
    Outcome o = convert({"--procedure", "alyante", "--input", alyanteExport(), "--dest", dir.file("out"), "--vat",
                         "01234567897", "--year", "2024"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "");
    // The refusal names the desk, the VAT number and the start time of the run that holds the
    // folder.
    std::string expected = "Nella cartella destinazione " + dir.file("out") + " è già in corso un'altra conversione (da " +
                           tables::thisDesk() + ", per partita IVA 01234567897, iniziata il ";
    EXPECT_EQ(o.err.rfind(expected, 0), 0u) << o.err;
    EXPECT_TRUE(o.err.ends_with(").\nAttendere che finisca, poi ripetere la conversione: due conversioni nella stessa "
                                "cartella mescolerebbero i loro file." + kPreviousKept))
        << o.err;
    ::kill(first, SIGCONT);
    // After SIGCONT the first run finishes as if it had never been paused.
    EXPECT_EQ(waitFor(first), 0) << test::readFile(dir.file("stderr-a"));
    EXPECT_NE(test::readFile(dir.file("stdout-a")).find("Documenti scritti: 4000,"), std::string::npos);
    EXPECT_EQ(namesIn(dir.file("out")), (std::vector<std::string>{"IMPCFVLM.TXT", "IMPVLM.TXT"}));

    // The same export again, this time killed while it writes.
    pid_t killed = startConvert(jobArgs(job), dir.file("stdout-a"), dir.file("stderr-a"));
    ASSERT_TRUE(waitUntilWriting(dir.file("out"), killed));
    ::kill(killed, SIGKILL);
    EXPECT_EQ(waitFor(killed), 128 + SIGKILL);
    // A lock left by a killed process does not keep this run out.
    o = convert({"--procedure", "alyante", "--input", alyanteExport(), "--dest", dir.file("out"), "--vat",
                 "01234567897", "--year", "2024"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(namesIn(dir.file("out")), (std::vector<std::string>{"IMPCFVLM.TXT", "IMPVLM.TXT"}));
}

// Two runs of different inputs started together into one destination, again and again: the folder
// always ends with the whole pair of one of them, never a file of each; each run either completes
// or stops with the message of a folder in use.
TEST_F(CliStops, TwoRunsStartedTogetherNeverLeaveAMixedPair) {
    struct Input {
        ConversionJob job;
        std::string documents, parties;  // the pair it writes alone
    };
    Input inputs[2];
    bench::Rng rng(31);
    for (int k = 0; k < 2; ++k) {
        std::string folder = dir.file("in" + std::to_string(k));
        std::filesystem::create_directories(folder);
        // 300 and 299 documents from one Rng, so the two pairs differ; the ASSERT_NE below makes
        // sure of it.
        inputs[k].job = bench::generateAlyante(folder, 300 - k, rng);
        // Each input is first converted alone to record the pair it writes; each such run
        // overwrites out.
        ASSERT_EQ(waitFor(startConvert(jobArgs(inputs[k].job), dir.file("stdout"), dir.file("stderr"))), 0);
        inputs[k].documents = test::readFile(dir.file("out/IMPVLM.TXT"));
        inputs[k].parties = test::readFile(dir.file("out/IMPCFVLM.TXT"));
    }
    ASSERT_NE(inputs[0].documents, inputs[1].documents);
    int overlapped = 0;
    // 100 rounds, each starting both runs back to back with no wait between the forks.
    for (int pair = 0; pair < 100; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        pid_t runs[2];
        for (int k = 0; k < 2; ++k)
            runs[k] = startConvert(jobArgs(inputs[k].job), dir.file("stdout" + std::to_string(k)),
                                   dir.file("stderr" + std::to_string(k)));
        int completed = 0;
        for (int k = 0; k < 2; ++k) {
            // The runs are waited for in order, though the second may have finished first.
            int status = waitFor(runs[k]);
            std::string err = test::readFile(dir.file("stderr" + std::to_string(k)));
            if (status == 0) {
                ++completed;
            } else {
                // A run that did not complete must have been refused because the folder was in
                // use, exit 1, and not have failed in some other way.
                EXPECT_EQ(status, 1);
                EXPECT_NE(err.find("è già in corso un'altra conversione"), std::string::npos) << err;
                ++overlapped;
            }
        }
        // At least one of the two runs completes in each round.
        EXPECT_GE(completed, 1);
        std::string documents = test::readFile(dir.file("out/IMPVLM.TXT"));
        std::string parties = test::readFile(dir.file("out/IMPCFVLM.TXT"));
        // Both files must come from the same input; a documents file of one run with the parties
        // of the other fails.
        bool whole = (documents == inputs[0].documents && parties == inputs[0].parties) ||
                     (documents == inputs[1].documents && parties == inputs[1].parties);
        ASSERT_TRUE(whole) << "a pair made of two runs";
        // No temporary, lock or .incompleto file stays in the folder.
        EXPECT_EQ(namesIn(dir.file("out")), (std::vector<std::string>{"IMPCFVLM.TXT", "IMPVLM.TXT"}));
    }
    EXPECT_GT(overlapped, 0) << "the runs never met: the test shows nothing";
}

// Two desks convert two clients at once on one working folder: the second runs its whole
// conversion while the first is held halfway through writing, and both complete. Both are
// workbooks, whose sheet texts once shared a name in the working folder.
TEST_F(CliStops, TwoConversionsOnOneWorkingFolderBothComplete) {
    std::filesystem::create_directories(dir.file("a"));
    std::filesystem::create_directories(dir.file("b"));
    std::filesystem::create_directories(dir.file("out-b"));
    bench::Rng rng(29);
    // 3000 and 300 sales workbooks from one Rng; the first is large enough to be held in the
    // middle of writing.
    ConversionJob first = bench::generateSales(dir.file("a"), 3000, rng);
    ConversionJob second = bench::generateSales(dir.file("b"), 300, rng);

    pid_t a = startConvert(jobArgs(first), dir.file("stdout-a"), dir.file("stderr-a"));
    ASSERT_TRUE(waitUntilWriting(dir.file("out"), a)) << test::readFile(dir.file("stderr-a"));
    ::kill(a, SIGSTOP);
    // Same working folder as the first run. args[5] is the destination, moved to out-b.
    std::vector<std::string> args = jobArgs(second);
    args[5] = dir.file("out-b");
    pid_t b = startConvert(args, dir.file("stdout-b"), dir.file("stderr-b"));
    // b runs from start to end while a is stopped.
    EXPECT_EQ(waitFor(b), 0) << test::readFile(dir.file("stderr-b"));
    ::kill(a, SIGCONT);
    EXPECT_EQ(waitFor(a), 0) << test::readFile(dir.file("stderr-a"));

    EXPECT_NE(test::readFile(dir.file("stdout-a")).find("Documenti scritti: 3000,"), std::string::npos);
    EXPECT_NE(test::readFile(dir.file("stdout-b")).find("Documenti scritti: 300,"), std::string::npos);
    EXPECT_EQ(convert({"--check", dir.file("out")}).exitCode, 0);
    EXPECT_EQ(convert({"--check", dir.file("out-b")}).exitCode, 0);
    // The working folder holds no staging of either run.
    for (const tables::TableSchema& schema : tables::workTableSchemas())
        EXPECT_FALSE(std::filesystem::exists(dir.file(schema.fileName))) << schema.fileName;
    // Neither run's work tables nor the scratch files contab.txt and logfile.txt remain in the
    // shared working folder.
    for (const char* scratch : {"contab.txt", "logfile.txt"}) EXPECT_FALSE(std::filesystem::exists(dir.file(scratch)));
}

// Electronic invoices: a folder with a broken file exits 1 listing the error on stderr; without it
// the run lists what it left out after the closing message and in the summary.
TEST_F(Cli, ElectronicInvoicesListErrorsAndSkips) {
    std::filesystem::create_directories(dir.file("fatture/2024"));
    std::filesystem::create_directory(dir.file("out"));
    // One sale invoice, taken from the fatturapa source fixtures.
    std::string sale =
        test::readFile(QUADRIGO_TEST_DATA "/../sources/fatturapa/fixtures/cartella/emesse/IT01234567897_00001.xml");
    test::writeFile(dir.file("fatture/2024/IT01234567897_00001.xml"), sale);
    // The same bytes under a .p7m name, so both files carry one invoice name.
    test::writeFile(dir.file("fatture/2024/IT01234567897_00001.xml.p7m"), sale);  // not signed: the same name
    test::writeFile(dir.file("fatture/rotto.xml"), "<a>");
    const std::vector<std::string> args = {"--procedure", "fatturapa", "--input", dir.file("fatture"), "--dest",
                                           dir.file("out"), "--vat", "01234567897", "--year", "2024"};
    // A broken file stops the whole run with exit 1 before any document is written.
    Outcome broken = convert(args);
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err, "Fatture elettroniche: 1 errore, nessun documento è stato scritto. Correggere i file (o "
                          "toglierli dalla cartella) e ripetere la conversione.\n\nfile \"rotto.xml\": XML non valido: "
                          "tag di chiusura diverso da quello di apertura, o elemento non chiuso (riga 1, colonna 3)\n"
                          "\nNella cartella destinazione non è stato scritto nessun file da importare.\n");

    std::filesystem::remove(dir.file("fatture/rotto.xml"));
    Outcome o = convert(args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // Two files read and one converted; the .p7m is skipped because an invoice of the same SDI
    // name was already read.
    EXPECT_NE(o.out.find("\n\nfatture elettroniche: 2 file letti, 1 documenti convertiti, 1 saltati\n\nNon convertiti:\n"
                         "file \"2024/IT01234567897_00001.xml.p7m\": già letto come file \"2024/IT01234567897_00001.xml\" "
                         "(stesso nome SDI): non letto\n"),
              std::string::npos)
        << o.out;
    // The skip is repeated as a note in the summary.
    EXPECT_NE(o.out.find("\nNota: Non convertito: file \"2024/IT01234567897_00001.xml.p7m\""), std::string::npos) << o.out;
}

TEST_F(Cli, UsageErrorsExitTwo) {
    // In turn: no arguments, an unknown name, code 12, no --vat, --input without its value, an
    // unknown option, a three-character series, and a six-character company code.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--procedure", "nessuna", "--input", "x", "--dest", "y", "--vat", "01234567897"},
        {"--procedure", "12", "--input", "x", "--dest", "y", "--vat", "01234567897"},
        {"--procedure", "alyante", "--input", "x", "--dest", "y"},
        {"--procedure", "alyante", "--input"},
        {"--bogus"},
        {"--procedure", "alyante", "--input", "x", "--dest", "y", "--vat", "01234567897", "--series", "ABC"},
        {"--procedure", "passpartout", "--input", "x", "--dest", "y", "--vat", "01234567897", "--company", "123456"},
    };
    for (const auto& args : cases) {
        Outcome o = convert(args);
        EXPECT_EQ(o.exitCode, 2) << o.err;
        EXPECT_NE(o.err.find("Uso: quadrigo-convert"), std::string::npos);
    }
    // Help goes to stdout with exit 0; usage errors go to stderr with exit 2.
    Outcome help = convert({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Uso: quadrigo-convert --procedure P --input PATH --dest DIR --vat PIVA", 0), 0u);
    for (const char* option : {"--client ID", "--list-clients", "--workdir DIR", "--input2 PATH"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // Every procedure name appears in the help text.
    for (const Procedure& p : procedures()) EXPECT_NE(help.out.find(p.name), std::string::npos) << p.name;
}

// One line of text with every run of blanks and line breaks made a single space.
std::string flowed(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Only blanks and LF count as blank; tabs and CR are kept as they are.
        bool blank = c == ' ' || c == '\n';
        // Drops a blank at the start and any blank that follows a blank, so "a \n  b" gives "a b".
        // A trailing blank is kept once.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out.push_back(blank ? ' ' : c);
    }
    return out;
}

// The procedures are listed in the order of their codes, each with its converter; the README's table of source programs
// and the lists of names in the README and the manual page follow them, row by row.
TEST(ProcedureList, ReadmeAndManualPageFollowTheDescriptors) {
    const std::string readme = test::readFile(QUADRIGO_SOURCE_DIR "/README.md");
    const std::string manual = test::readFile(QUADRIGO_SOURCE_DIR "/packaging/quadrigo-convert.1");
    std::vector<std::string> rows;
    std::size_t at = 0;
    // Splits the README on LF and keeps the table rows, which start with "| " and a digit, the
    // code.
    while (at < readme.size()) {
        std::size_t end = readme.find('\n', at);
        if (end == std::string::npos) end = readme.size();
        std::string line = readme.substr(at, end - at);
        if (line.size() > 2 && line.starts_with("| ") && line[2] >= '0' && line[2] <= '9') rows.push_back(line);
        // After the last line, at goes past the end and the loop stops.
        at = end + 1;
    }
    const std::span<const Procedure> list = procedures();
    // One row per procedure, in the same order.
    ASSERT_EQ(rows.size(), list.size());
    std::string names;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Procedure& p = list[i];
        // procedure.dbf numbers its rows in the order of the list: the code is the place.
        EXPECT_EQ(p.code, static_cast<int>(i)) << p.name;
        EXPECT_NE(p.convert, nullptr) << p.name;  // the run calls it without asking
        // Each row starts with its code and description between column bars.
        EXPECT_EQ(rows[i].rfind("| " + std::to_string(p.code) + " | " + std::string(p.description) + " | ", 0), 0u)
            << rows[i];
        // The names are joined with ", ", as both texts list them.
        names += (i ? ", " : "") + std::string(p.name);
    }
    const std::string last = std::to_string(list.back().code);
    // flowed lets the sentence be wrapped across lines in either text.
    EXPECT_NE(flowed(readme).find("procedure code 0.." + last + " or its name: " + names + "."), std::string::npos);
    EXPECT_NE(flowed(manual).find("il codice da 0 a " + last + " o il nome (" + names + ")."), std::string::npos);
}

// A procedure name that is not known is told with the names that are, on its first line.
TEST_F(Cli, AnUnknownProcedureListsTheValidOnes) {
    const std::string lastCode = std::to_string(procedures().back().code);
    // A misspelt name, and the first code past the last one.
    for (const std::string& given : {std::string("alyant"), std::to_string(procedures().back().code + 1)}) {
        SCOPED_TRACE(given);
        Outcome o = convert({"--procedure", given, "--input", "x", "--dest", "y", "--vat", "01234567897"});
        EXPECT_EQ(o.exitCode, 2);
        // Only the first paragraph, up to the first blank line, is checked.
        std::string first = o.err.substr(0, o.err.find("\n\n"));
        EXPECT_EQ(first.rfind(std::string("Procedura sconosciuta: ") + given + "\nProcedure valide: ", 0), 0u) << o.err;
        for (const Procedure& p : procedures()) EXPECT_NE(first.find(p.name), std::string::npos) << p.name;
        // The range of codes is given as 0..last.
        EXPECT_NE(first.find("0.." + lastCode), std::string::npos) << first;
    }
}

}  // namespace
}  // namespace quadrigo
