#pragma once
// Files for tests: a temporary folder, whole files read and written, and the columns of a
// fixed-width line. No conversion code here, so every test executable can use it.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quadrigo::test {

// A fresh empty folder, removed with everything in it when the value goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

// Columns `first` to `last` of a fixed-width line, counted from 1 as the layouts count them
// (column(line, 99, 138) is the description T11 of a header). Columns past the end are cut.
std::string column(std::string_view line, std::size_t first, std::size_t last);

// The lines of a CR LF file (a line without CR LF at the end fails the test).
std::vector<std::string> crlfLines(const std::string& bytes);

// The lines, each ended by CR LF.
std::string crlfText(const std::vector<std::string>& lines);

}  // namespace quadrigo::test
