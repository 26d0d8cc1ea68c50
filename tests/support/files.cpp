/*
 * File helpers for tests: a temporary folder removed on destruction, whole-file binary reads and
 * writes, 1-based column slicing, and splitting and joining CR LF lines.
 */
#include "tests/support/files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace quadrigo::test {

TempDir::TempDir() {
    std::random_device rd;
    // Two random numbers in the name keep parallel runs from sharing a folder.
    path_ = std::filesystem::temp_directory_path() /
            ("quadrigo-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Takes an error code, so a failed removal cannot throw from the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string column(std::string_view line, std::size_t first, std::size_t last) {
    // Columns are 1-based and inclusive; an invalid or out-of-range start returns "", and a last
    // column past the end is cut to the line.
    if (first < 1 || last < first || first > line.size()) return {};
    return std::string(line.substr(first - 1, last - first + 1));
}

std::vector<std::string> crlfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find("\r\n", begin);
        if (end == std::string::npos) {
            // A final line with no CR LF fails the test but is still kept.
            ADD_FAILURE() << "last line has no CR LF: " << bytes.substr(begin, 60);
            lines.push_back(bytes.substr(begin));
            break;
        }
        lines.push_back(bytes.substr(begin, end - begin));
        begin = end + 2;
    }
    return lines;
}

std::string crlfText(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace quadrigo::test
