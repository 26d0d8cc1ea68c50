/*
 * Chooses the working folder by a fixed priority and keeps the desktop choice as one line in a
 * settings file under the XDG config folder. chooseWorkdir takes the saved value as a parameter,
 * so callers read it with savedWorkdir first. userDataFolder and savedWorkdirFile both fall back
 * to HOME, then to the current folder.
 */
#include "core/workdir.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace quadrigo {

bool holdsFirmTables(const std::string& folder) {
    // A missing or unreadable folder counts as holding no table, so this check never throws.
    std::error_code ignored;
    for (const char* table : {"attiva.dbf", "clientistudio.dbf", "procedure.dbf"})
        if (std::filesystem::is_regular_file(std::filesystem::path(folder) / table, ignored)) return true;
    return false;
}

Workdir chooseWorkdir(std::string_view given, std::string_view saved, const std::string& current,
                      const std::string& userData) {
    if (!given.empty()) return {std::string(given), WorkdirSource::Given};
    if (!saved.empty()) return {std::string(saved), WorkdirSource::Saved};
    if (holdsFirmTables(current)) return {current, WorkdirSource::Current};
    return {userData, WorkdirSource::UserData};
}

std::string userDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used; an empty or relative value falls back to HOME.
    if (data && *data == '/') return (std::filesystem::path(data) / "quadrigo").string();
    const char* home = std::getenv("HOME");
    return (std::filesystem::path(home && *home ? home : ".") / ".local/share/quadrigo").string();
}

namespace {

std::filesystem::path savedWorkdirFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    if (config && *config == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return folder / "quadrigo" / "cartella";
}

}  // namespace

std::string savedWorkdir() {
    std::ifstream in(savedWorkdirFile(), std::ios::binary);
    std::string folder((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps the first line only. A missing file reads as an empty string, which chooseWorkdir
    // treats as no saved choice.
    if (auto end = folder.find_first_of("\r\n"); end != std::string::npos) folder.resize(end);
    return folder;
}

bool saveWorkdir(const std::string& folder) {
    // Reading keeps only the first line, so a folder containing a line break is refused rather
    // than saved in part.
    if (folder.find_first_of("\r\n") != std::string::npos) return false;
    auto file = savedWorkdirFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    auto temporary = file;
    // The line is written to a sibling file named with the process id, which is then renamed over
    // the settings file, so a reader sees the old line or the new one whole. If the rename fails,
    // the temporary file is removed.
    temporary += "." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << folder << '\n';
        if (!out.flush()) return false;
    }
    std::filesystem::rename(temporary, file, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

}  // namespace quadrigo
