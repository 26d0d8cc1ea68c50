// quadrigo-convert as scripts call it: options, exit codes, what goes to stdout and stderr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

#include "core/tables/dbf.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Cli : public ::testing::Test {
protected:
    Outcome convert(const std::vector<std::string>& args) {
        std::string command = QUADRIGO_BINARY_DIR "/cli/quadrigo-convert";
        for (const std::string& a : args) command += " " + shellQuoted(a);
        if (!args.empty() && args[0] != "--help") command += " --workdir " + shellQuoted(dir.str());
        command += " >" + dir.file("stdout") + " 2>" + dir.file("stderr") + " </dev/null";
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::readFile(dir.file("stdout")),
                test::readFile(dir.file("stderr"))};
    }

    std::string alyanteExport() {
        std::string line = test::fixedLine(734, {{13, "ROSSI"}, {123, "01234567897"}, {268, "001"},
                                                 {372, "01012024"}, {396, "1"}, {475, "000000010000"},
                                                 {487, "22"}, {494, "000000002200"}, {723, "000000012200"}});
        std::string path = dir.file("export.txt");
        test::writeFile(path, line + "\r\n" + line + "\r\n" + line + "\r\n");
        return path;
    }

    test::TempDir dir;
};

TEST_F(Cli, ConvertsAndPrintsTheClosingMessageAndCounts) {
    std::string input = alyanteExport();
    std::filesystem::create_directory(dir.file("out"));
    for (const char* procedure : {"alyante", "0"}) {
        Outcome o = convert({"--procedure", procedure, "--input", input, "--dest", dir.file("out"), "--vat",
                             "01234567897", "--year", "2024"});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out.rfind("Fine elaborazione \n\ndata/ora inizio \n", 0), 0u) << o.out;
        EXPECT_NE(o.out.find("\n\ndata/ora fine   \n"), std::string::npos);
        EXPECT_NE(o.out.find("\nDocumenti scritti: 2, anagrafiche scritte: 2\n"), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find('\r'), std::string::npos);
        test::expectDocumentLayouts(test::readFile(dir.file("out/IMPVLM.TXT")));
        EXPECT_NE(test::column(test::readFile(dir.file("out/IMPVLM.TXT")), 1, 30).find("2024"), std::string::npos);
    }
}

TEST_F(Cli, StopsWithExitOneAndTheMessageOnStderr) {
    std::filesystem::create_directory(dir.file("out"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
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
        std::vector<std::string> args = {"--procedure", "alyante"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = convert(args);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.out, "");
    }
}

// A run that cannot start leaves the files of an earlier conversion as they were.
TEST_F(Cli, ARunThatCannotStartKeepsThePreviousFiles) {
    std::filesystem::create_directory(dir.file("out"));
    const std::string documents = "T earlier documents\r\n", parties = "earlier parties\r\n";
    const std::vector<std::vector<std::string>> cases = {
        {"--procedure", "comexi", "--input", dir.file("fatture.ods")},
        {"--procedure", "passpartout", "--input", dir.file("out")},
        {"--procedure", "alyante", "--input", dir.file("manca.txt")},
        {"--procedure", "concerto", "--input", alyanteExport(), "--input2", dir.file("manca.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1]);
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
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "VALORIZZARE DATI STUDIO\n");
}

// Without --workdir the command line starts from the folder chosen on the desktop.
TEST_F(Cli, StartsFromTheFolderChosenOnTheDesktop) {
    std::filesystem::create_directories(dir.file("config/quadrigo"));
    test::writeFile(dir.file("config/quadrigo/cartella"), dir.file("studio") + "\n");
    std::filesystem::create_directory(dir.file("studio"));
    std::string command = "cd " + shellQuoted(dir.str()) + " && XDG_CONFIG_HOME=" + shellQuoted(dir.file("config")) +
                          " " QUADRIGO_BINARY_DIR "/cli/quadrigo-convert --list-clients >" + dir.file("stdout");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(test::readFile(dir.file("stdout")).find("Cartella delle tabelle: " + dir.file("studio") + "\n"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("studio/clientistudio.dbf")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("clientistudio.dbf")));
}

// A client saved by another dBase program gives the conversion its paths and VAT number.
TEST_F(Cli, ConvertsForAClientRowWrittenByAnotherDbaseProgram) {
    ASSERT_EQ(convert({"--list-clients"}).exitCode, 0);
    std::filesystem::create_directory(dir.file("out"));
    std::string input = alyanteExport();
    auto addClient = [&](const std::string& name, const std::string& vat, const std::string& multinum) {
        std::string command = std::string(QUADRIGO_DBF_HELPER) + " add-client " + shellQuoted(dir.file("clientistudio.dbf")) +
                              " " + shellQuoted(name) + " " + vat + " 0 " + shellQuoted(input) + " " + shellQuoted(dir.file("out")) +
                              " " + multinum + " >" + dir.file("id");
        EXPECT_EQ(std::system(command.c_str()), 0);
        return test::readFile(dir.file("id"));
    };
    EXPECT_EQ(addClient("ALFA SRL", "12345678903", "0"), "ID 0\n");
    EXPECT_EQ(addClient("BETA SPA", "01234567897", "1"), "ID 1\n");

    Outcome list = convert({"--list-clients"});
    EXPECT_EQ(list.out, "0\tALFA SRL\tAlyante\t" + input + "\t" + dir.file("out") + "\n1\tBETA SPA\tAlyante\t" +
                            input + "\t" + dir.file("out") + "\n");

    Outcome run = convert({"--client", "0", "--year", "2024"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\n  Cliente: ALFA SRL\n"), std::string::npos) << run.out;
    std::string header = test::column(test::readFile(dir.file("out/IMPVLM.TXT")), 1, 60);
    EXPECT_EQ(test::column(header, 33, 43), "12345678903");  // the client's VAT number

    EXPECT_EQ(convert({"--client", "0", "--series", "A"}).exitCode, 1);  // no multiple numbering
    EXPECT_EQ(convert({"--client", "1", "--series", "A", "--year", "2024"}).exitCode, 0);
    EXPECT_EQ(test::column(test::readFile(dir.file("out/IMPVLM.TXT")), 213, 214), "A ");
    Outcome missing = convert({"--client", "7"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "VALORIZZARE DATI STUDIO\nCliente 7 non trovato in clientistudio.dbf\n");
}

// The summary after the closing message, its CSV, and the check of a pair of files.
TEST_F(Cli, PrintsTheSummaryWritesItAsCsvAndChecksFiles) {
    std::filesystem::create_directory(dir.file("out"));
    std::string input = alyanteExport();
    Outcome run = convert({"--procedure", "alyante", "--input", input, "--dest", dir.file("out"), "--vat",
                           "01234567897", "--year", "2024", "--report", dir.file("riepilogo.csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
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
    EXPECT_EQ(csv.rfind("Conversione\r\nPartita IVA;01234567897\r\nProcedura;Alyante\r\n", 0), 0u) << csv;
    EXPECT_NE(csv.find("\r\n\r\nDocumenti;Anagrafiche\r\n2;2\r\n\r\nCausale;Descrizione;Documenti;Totale\r\n"
                       "001;Fattura di vendita;2;244,00\r\n"),
              std::string::npos)
        << csv;
    EXPECT_EQ(convert({"--procedure", "alyante", "--input", input, "--dest", dir.file("out"), "--vat", "01234567897",
                       "--report", dir.file("riepilogo.pdf")})
                  .exitCode,
              2);

    Outcome clean = convert({"--check", dir.file("out")});
    EXPECT_EQ(clean.exitCode, 0) << clean.out;
    EXPECT_EQ(clean.out, "File corretti: 2 documenti, 2 anagrafiche.\n");

    std::string documents = test::readFile(dir.file("out/IMPVLM.TXT"));
    std::size_t firstAccountLine = documents.find("\r\nM") + 2;  // line 3: header, VAT record, then this
    documents[firstAccountLine + 112] = 'X';                          // its side
    test::writeFile(dir.file("out/IMPVLM.TXT"), documents);
    Outcome faulty = convert({"--check", dir.file("out")});
    EXPECT_EQ(faulty.exitCode, 1);
    EXPECT_NE(faulty.out.find("IMPVLM.TXT, riga 3, campo M6: il lato \"X\" non è \"D\" né \"A\"\n"), std::string::npos)
        << faulty.out;
    EXPECT_NE(faulty.out.find("Errori trovati: 2.\n"), std::string::npos) << faulty.out;  // and the balance
}

// An empty PROCEDURA is no procedure: never the procedure of code 0.
TEST_F(Cli, AClientWithoutProcedureIsNotAlyante) {
    ASSERT_EQ(convert({"--list-clients"}).exitCode, 0);
    std::filesystem::create_directory(dir.file("out"));
    std::string input = alyanteExport();
    {
        tables::Table clients = tables::Table::open(dir.path() / "clientistudio.dbf");
        std::size_t row = clients.append();
        clients.setText(row, "RAGSOC", "GAMMA SNC");
        clients.setText(row, "PIVA", "01234567897");
        clients.setText(row, "PATH_LEGGO", input);
        clients.setText(row, "PATH_SCRIVO", dir.file("out"));
        clients.save();
    }
    Outcome list = convert({"--list-clients"});
    EXPECT_EQ(list.out, "0\tGAMMA SNC\tProcedura non indicata\t" + input + "\t" + dir.file("out") + "\n");
    Outcome run = convert({"--client", "0", "--year", "2024"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "VALORIZZARE DATI STUDIO\nProcedura non indicata: scegliere la procedura del cliente.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/IMPVLM.TXT")));
    EXPECT_EQ(convert({"--client", "0", "--year", "2024", "--procedure", "alyante"}).exitCode, 0);
}

TEST_F(Cli, UsageErrorsExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--procedure", "nessuna", "--input", "x", "--dest", "y", "--vat", "01234567897"},
        {"--procedure", "11", "--input", "x", "--dest", "y", "--vat", "01234567897"},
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
    Outcome help = convert({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Uso: quadrigo-convert --procedure P --input PATH --dest DIR --vat PIVA", 0), 0u);
    for (const char* option : {"--client ID", "--list-clients", "--workdir DIR", "--input2 PATH"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    for (const Procedure& p : kProcedures) EXPECT_NE(help.out.find(p.name), std::string::npos) << p.name;
}

// A procedure name that is not known is told with the names that are, on its first line.
TEST_F(Cli, AnUnknownProcedureListsTheValidOnes) {
    for (const char* given : {"alyant", "11"}) {
        SCOPED_TRACE(given);
        Outcome o = convert({"--procedure", given, "--input", "x", "--dest", "y", "--vat", "01234567897"});
        EXPECT_EQ(o.exitCode, 2);
        std::string first = o.err.substr(0, o.err.find("\n\n"));
        EXPECT_EQ(first.rfind(std::string("Procedura sconosciuta: ") + given + "\nProcedure valide: ", 0), 0u) << o.err;
        for (const Procedure& p : kProcedures) EXPECT_NE(first.find(p.name), std::string::npos) << p.name;
        EXPECT_NE(first.find("0..10"), std::string::npos) << first;
    }
}

}  // namespace
}  // namespace quadrigo
