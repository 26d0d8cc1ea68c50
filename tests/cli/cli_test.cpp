// quadrigo-convert as scripts call it: options, exit codes, what goes to stdout and stderr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Cli : public ::testing::Test {
protected:
    Outcome convert(const std::vector<std::string>& args) {
        std::string command = QUADRIGO_BINARY_DIR "/cli/quadrigo-convert";
        for (const std::string& a : args) command += " " + quoted(a);
        command += " >" + dir.file("stdout") + " 2>" + dir.file("stderr") + " </dev/null";
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::readFile(dir.file("stdout")),
                test::readFile(dir.file("stderr"))};
    }

    std::string alyanteExport() {
        std::string line = test::fixedLine(734, {{13, "ROSSI"}, {123, "01234567897"}, {268, "001"},
                                                 {372, "01012024"}, {396, "1"}, {723, "000000012200"}});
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
        EXPECT_NE(test::readFile(dir.file("out/IMPVLM.TXT")).substr(0, 30).find("2024"), std::string::npos);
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
}

}  // namespace
}  // namespace quadrigo
