// The program's own texts write Italian as Italian: an accented vowel carries its accent (è,
// perché, più, già, città), never a vowel followed by an apostrophe ("e'", "perche'"). The string
// literals of the program's code and the text of its guides are read; a new message written with
// "e'" fails here.
#include "tests/support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quadrigo {
namespace {

// Captions that keep their established spelling, apostrophe included.
const std::set<std::string_view> kKeptLiterals = {"Citta'"};

// Words whose apostrophe is right in Italian ("un po'").
const std::set<std::string_view> kTruncations = {"po", "Po"};

bool identifierByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool letterByte(char c) { return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80; }
bool vowel(char c) { return c != '\0' && std::strchr("aeiouAEIOU", c) != nullptr; }

struct Literal {
    std::size_t line;
    std::string text;
};

// The string literals of C++ code, each with the line it starts on; comments, character literals
// and digit separators (1'000) are passed over. An escaped apostrophe reads as an apostrophe.
std::vector<Literal> stringLiterals(std::string_view code) {
    std::vector<Literal> out;
    std::size_t line = 1;
    const auto linesIn = [&](std::size_t from, std::size_t to) {
        return static_cast<std::size_t>(std::count(code.begin() + from, code.begin() + to, '\n'));
    };
    std::size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (code.substr(i, 2) == "//") {
            i = std::min(code.find('\n', i), code.size());
        } else if (code.substr(i, 2) == "/*") {
            const std::size_t end = std::min(code.find("*/", i + 2), code.size() - 2) + 2;
            line += linesIn(i, end);
            i = end;
        } else if (c == '\n') {
            ++line;
            ++i;
        } else if (c != '"' && c != '\'') {
            ++i;
        } else {
            std::size_t start = i;  // the identifier or number right before: a prefix (u8, R) or digits
            while (start > 0 && identifierByte(code[start - 1])) --start;
            const std::string_view before = code.substr(start, i - start);
            if (c == '\'') {
                if (!before.empty() && std::isdigit(static_cast<unsigned char>(before[0]))) {
                    ++i;  // a digit separator
                    continue;
                }
                std::size_t j = i + 1;
                while (j < code.size() && code[j] != '\'' && code[j] != '\n') j += code[j] == '\\' ? 2 : 1;
                i = j + 1;
            } else if (!before.empty() && before.back() == 'R') {
                const std::size_t open = code.find('(', i);
                if (open == std::string_view::npos) break;
                const std::string close = ")" + std::string(code.substr(i + 1, open - i - 1)) + "\"";
                const std::size_t end = std::min(code.find(close, open), code.size());
                out.push_back({line, std::string(code.substr(open + 1, end - open - 1))});
                line += linesIn(i, end);
                i = end + close.size();
            } else {
                std::string text;
                std::size_t j = i + 1;
                while (j < code.size() && code[j] != '"' && code[j] != '\n') {
                    if (code[j] == '\\' && j + 1 < code.size()) {
                        text += code[j + 1] == '\'' ? std::string("'") : std::string(code.substr(j, 2));
                        j += 2;
                    } else {
                        text += code[j++];
                    }
                }
                out.push_back({line, std::move(text)});
                i = j + 1;
            }
        }
    }
    return out;
}

// The words of `text` written with a vowel and an apostrophe in place of an accented vowel
// ("e'", "perche'", "PIU'"). An elision ("l'anno", "un'altra", "c'è"), a word in single quotes
// ('Nome') and "po'" are right.
std::vector<std::string> apostropheAccents(std::string_view text) {
    std::vector<std::string> found;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '\'' || !vowel(text[i - 1])) continue;
        if (i + 1 < text.size() && letterByte(text[i + 1])) continue;
        std::size_t start = i - 1;
        while (start > 0 && letterByte(text[start - 1])) --start;
        if (start > 0 && text[start - 1] == '\'') continue;
        if (kTruncations.contains(text.substr(start, i - start))) continue;
        found.emplace_back(text.substr(start, i + 1 - start));
    }
    return found;
}

TEST(ItalianText, FindsAccentsWrittenAsApostrophes) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"non e' una fattura elettronica", {"e'"}},
        {"ne' il cedente ne' il cessionario", {"ne'", "ne'"}},
        {"perche' gia' letto", {"perche'", "gia'"}},
        {"E' PIU' LUNGO", {"E'", "PIU'"}},
        {"citta'", {"citta'"}},
        {"qualita'.", {"qualita'"}},
        {"fuori dall'anno, l'importo", {}},
        {"un'altra postazione; c'è già", {}},
        {"il campo 'Nome' e 'Data'", {}},
        {"un po' di righe", {}},
        {"è già più perché", {}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(apostropheAccents(text), words) << text;
}

TEST(ItalianText, ReadsTheStringLiteralsOfCode) {
    const std::string code =
        "// e' nel commento\n"
        "/* perche'\n   piu' */ f(\"uno\", '\"', '\\'', 1'000'000);\n"
        "g(u8\"non e' una\", u'x', R\"x(gia' \"letto\")x\", \"l\\'anno \\\"x\\\"\");\n"
        "h(\"ultima\");\n";
    const std::vector<Literal> literals = stringLiterals(code);
    std::vector<std::pair<std::size_t, std::string>> got;
    for (const Literal& l : literals) got.emplace_back(l.line, l.text);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {3, "uno"}, {4, "non e' una"}, {4, "gia' \"letto\""}, {4, "l'anno \\\"x\\\""}, {5, "ultima"}};
    EXPECT_EQ(got, expected);
}

TEST(ItalianText, OwnTextsWriteAccentsAsAccents) {
    const std::filesystem::path root = QUADRIGO_SOURCE_DIR;
    std::vector<std::string> faults;
    std::set<std::string> keptSeen;
    std::size_t files = 0;
    const auto check = [&](const std::filesystem::path& file, std::size_t line, const std::string& text) {
        for (const std::string& word : apostropheAccents(text))
            faults.push_back(std::filesystem::relative(file, root).string() + ":" + std::to_string(line) + ": " +
                             word + " in \"" + text + "\"");
    };
    for (const char* folder : {"core", "sources", "sheets", "app", "cli"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
            ++files;
            for (const Literal& literal : stringLiterals(test::readFile(entry.path()))) {
                if (kKeptLiterals.contains(literal.text)) {
                    keptSeen.insert(literal.text);
                    continue;
                }
                check(entry.path(), literal.line, literal.text);
            }
        }
    }
    std::vector<std::filesystem::path> guides = {root / "README.md", root / "packaging" / "quadrigo-convert.1"};
    for (const auto& entry : std::filesystem::directory_iterator(root / "docs"))
        if (entry.path().extension() == ".md") guides.push_back(entry.path());
    for (const std::filesystem::path& guide : guides) {
        const std::string text = test::readFile(guide);
        std::size_t line = 1;
        for (std::size_t start = 0; start < text.size(); ++line) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            check(guide, line, text.substr(start, end - start));
            start = end + 1;
        }
    }
    EXPECT_GT(files, 100u);
    EXPECT_EQ(keptSeen.size(), kKeptLiterals.size()) << "a kept caption is no longer in the code";
    std::string list;
    for (const std::string& fault : faults) list += fault + "\n";
    EXPECT_TRUE(faults.empty()) << list;
}

}  // namespace
}  // namespace quadrigo
