// Helpers shared by the table tests: running the TDbf helper; folders and files come from the shared test files.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/files.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace quadrigo::tables::testing {

using test::TempDir;
using test::readFile;
using test::writeFile;

struct HelperResult {
    int status = -1;
    std::string output;
};

inline std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs the TDbf helper with the given arguments; standard error is kept in the output.
inline HelperResult runDbfHelper(const std::string& arguments) {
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

inline bool dbfHelperAvailable() { return std::string(QUADRIGO_DBF_HELPER).size() > 0; }

}  // namespace quadrigo::tables::testing
