#include "core/text_input.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

std::vector<std::string> readAll(const std::string& path, std::size_t chunk) {
    LineReader in(path, chunk);
    std::vector<std::string> lines;
    std::string_view line;
    while (in.next(line)) lines.emplace_back(line);
    EXPECT_DOUBLE_EQ(in.fraction(), 1.0);
    return lines;
}

TEST(LineReader, SplitsOnEveryLineEndWhateverTheChunk) {
    test::TempDir dir;
    std::string path = dir.file("in.txt");
    test::writeFile(path, "uno\r\ndue\ntre\rquattro\r\n\r\nsei");
    const std::vector<std::string> expected = {"uno", "due", "tre", "quattro", "", "sei"};
    for (std::size_t chunk : {1, 2, 3, 5, 7, 64}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(readAll(path, chunk), expected);
    }
    test::writeFile(path, "a\r\n");
    EXPECT_EQ(readAll(path, 1), std::vector<std::string>{"a"});
    test::writeFile(path, "");
    EXPECT_TRUE(readAll(path, 4).empty());
}

TEST(LineReader, CountsLinesForMessages) {
    test::TempDir dir;
    std::string path = dir.file("in.txt");
    test::writeFile(path, "a\nb\n");
    LineReader in(path);
    std::string_view line;
    in.next(line);
    in.next(line);
    EXPECT_EQ(in.lineNumber(), 2);
    Location at = in.at("importo");
    EXPECT_EQ(at.file, path);
    EXPECT_EQ(at.line, 2);
}

TEST(LineReader, StopsWithAMessageOnFilesItCannotOpen) {
    test::TempDir dir;
    EXPECT_THROW(LineReader(dir.file("missing.txt")), RunStopped);
    EXPECT_THROW(LineReader(dir.str()), RunStopped);  // a folder
    try {
        requireInputFile(dir.file("missing.txt"));
        FAIL();
    } catch (const RunStopped& e) {
        EXPECT_EQ(e.message().text, "File da importare non trovato in percorso " + dir.file("missing.txt"));
        EXPECT_EQ(e.message().kind, MessageKind::Information);
        EXPECT_EQ(e.message().focus, JobField::Input);
    }
}

}  // namespace
}  // namespace quadrigo
