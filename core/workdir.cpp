#include "core/workdir.hpp"

#include <cstdlib>
#include <filesystem>

namespace quadrigo {

bool holdsFirmTables(const std::string& folder) {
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
    if (data && *data == '/') return (std::filesystem::path(data) / "quadrigo").string();
    const char* home = std::getenv("HOME");
    return (std::filesystem::path(home && *home ? home : ".") / ".local/share/quadrigo").string();
}

}  // namespace quadrigo
