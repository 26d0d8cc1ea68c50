/*
 * Gives the fuzz targets a temporary folder made once per process and removed at exit, file writes
 * that abort when they fail, a host that aborts only on unexpected-error messages, and seed
 * writing that ends the process.
 */
#include "fuzz/fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quadrigo::fuzz {

namespace {
std::string makePrivateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quadrigo-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the path of the created folder.
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(privateFolder(), ignored);
    });
    return pattern;
}
}  // namespace

const std::string& privateFolder() {
    static const std::string* folder = new std::string(makePrivateFolder());  // outlives the atexit
    return *folder;
}

void writeBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void QuietHost::message(const Message& m) {
    // rfind at position 0 is a prefix test: only texts that begin with this phrase abort.
    if (m.text.rfind("Errore imprevisto", 0) == 0) {
        std::fprintf(stderr, "%s\n", m.text.c_str());
        std::abort();
    }
}

void writeSeedsIfAsked(const std::vector<std::string>& seeds) {
    const char* folder = std::getenv("QUADRIGO_FUZZ_SEEDS");
    if (!folder) return;
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < seeds.size(); ++i)
        writeBytes((std::filesystem::path(folder) / ("seed-" + std::to_string(i + 1))).string(), seeds[i]);
    std::exit(0);
}

}  // namespace quadrigo::fuzz
