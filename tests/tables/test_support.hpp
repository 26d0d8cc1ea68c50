// Helpers shared by the table tests: a scratch folder per test, file bytes, running the TDbf helper.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace quadrigo::tables::testing {

// A fresh empty folder for one test, removed afterwards.
class ScratchFolder {
public:
    // Builds the folder name from the build directory, the suite and test names and the process
    // id, so two processes running the same test get separate folders; any leftover from an
    // earlier run with the same name is removed before the folder is created.
    ScratchFolder() {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::path(QUADRIGO_BINARY_DIR) / "tables-scratch" /
                (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // Uses the error_code overload so a failed cleanup is ignored and never throws from the
    // destructor.
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Reads the whole file unchanged; if the file cannot be opened, the stream is already failed and
// the result is an empty string.
inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file is truncated first, so old bytes beyond the new length never remain.
inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct HelperResult {
    // Stays -1 when popen fails; otherwise holds the raw wait status from pclose, not the plain
    // exit code.
    int status = -1;
    std::string output;
};

// Quotes text for a POSIX shell: wraps it in single quotes and turns each embedded quote into '\''
// (close, escaped quote, reopen), e.g. it's becomes 'it'\''s'.
inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs the TDbf helper with the given arguments; standard error is kept in the output.
inline HelperResult runDbfHelper(const std::string& arguments) {
    // Only the helper path is quoted; arguments go to the shell as given, so callers must quote
    // them themselves, e.g. with quoted().
    std::string command = quoted(QUADRIGO_DBF_HELPER) + " " + arguments + " 2>&1";
    HelperResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    result.status = ::pclose(pipe);
    return result;
}

// An empty QUADRIGO_DBF_HELPER counts as no helper.
inline bool dbfHelperAvailable() { return std::string(QUADRIGO_DBF_HELPER).size() > 0; }

}  // namespace quadrigo::tables::testing
