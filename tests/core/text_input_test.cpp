/*
 * Tests that LineReader splits a file into lines at "\r\n", "\n" or a lone "\r" whatever its read
 * chunk, and that it keeps a line number for building error locations. It also checks that
 * requireFixedFields stops the run on a line too short for its fixed-width fields, and that a
 * missing file or a folder stops the run with a message.
 */
#include "core/text_input.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_support.hpp"

namespace quadrigo {
namespace {

// Drains the reader at the given chunk size, then checks that fraction() reports the whole file as
// read, so every test using it also checks that progress reaches 1.0.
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
    // The line ends mix "\r\n", "\n" and a lone "\r", with an empty line between two ends, and the
    // last line "sei" has no end at all. Chunks of 1, 2 or 3 bytes split "\r\n" across reads, so a
    // "\r" closing one chunk must not give an extra empty line when "\n" opens the next.
    test::writeFile(path, "uno\r\ndue\ntre\rquattro\r\n\r\nsei");
    const std::vector<std::string> expected = {"uno", "due", "tre", "quattro", "", "sei"};
    for (std::size_t chunk : {1, 2, 3, 5, 7, 64}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(readAll(path, chunk), expected);
    }
    // A trailing "\r\n" ends the last line without adding an empty one, and an empty file gives no
    // lines.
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
    // The Location pairs the reader's path and current line number with the field name given.
    Location at = in.at("importo");
    EXPECT_EQ(at.file, path);
    EXPECT_EQ(at.line, 2);
}

// A fixed-width line cut short names the first field it does not hold whole and both lengths.
TEST(FixedFields, ALineShorterThanItsLastFieldStops) {
    test::TempDir dir;
    const std::string path = dir.file("x.txt");
    // Positions are 1-based with a width: "numero" covers characters 1-5, "causale" 8-10 and
    // "totale" 20-31. At length 10 "causale" is whole and "totale" is named, at 9 "causale" is
    // named. The message always asks for 31, the end of the last field.
    constexpr FixedField fields[] = {{1, 5, "numero"}, {8, 3, "causale"}, {20, 12, "totale"}};
    const std::pair<std::size_t, const char*> cases[] = {
        {31, nullptr}, {40, nullptr}, {30, "totale"}, {10, "totale"},
        {9, "causale"}, {5, "causale"},  {4, "numero"},  {0, "numero"},
    };
    for (const auto& [length, field] : cases) {
        SCOPED_TRACE(length);
        // The short line comes after a header line, so every message says "riga 2".
        test::writeFile(path, "intestazione\r\n" + std::string(length, '1') + "\r\n");
        LineReader in(path);
        std::string_view line;
        in.next(line);
        in.next(line);
        try {
            requireFixedFields(in, line, fields);
            EXPECT_EQ(field, nullptr) << "a short line passed";
        } catch (const RunStopped& stopped) {
            ASSERT_NE(field, nullptr) << stopped.message().text;
            EXPECT_EQ(stopped.message().text, "Errore nel file \"" + path + "\", riga 2, campo \"" + field +
                                                  "\": la riga è lunga " + std::to_string(length) +
                                                  " caratteri, ne servono 31 (riga troncata?).");
        }
    }
}

TEST(LineReader, StopsWithAMessageOnFilesItCannotOpen) {
    test::TempDir dir;
    // Both a missing path and a folder make the constructor throw RunStopped.
    EXPECT_THROW(LineReader(dir.file("missing.txt")), RunStopped);
    EXPECT_THROW(LineReader(dir.str()), RunStopped);  // a folder
    try {
        // A missing input is reported as Information and points the user at the Input field of the
        // job.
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
