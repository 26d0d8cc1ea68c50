#pragma once
// The working folder: where the firm's tables, the work tables, the sheet text files and the logs
// live. Chosen in this order: the folder given (--workdir), the folder saved in the user's
// settings (the desktop program's), the current folder when it already holds the firm's tables
// (how the program was always started), else the user's data folder.
#include <string>
#include <string_view>

namespace quadrigo {

enum class WorkdirSource { Given, Saved, Current, UserData };

struct Workdir {
    std::string folder;
    WorkdirSource source;
};

Workdir chooseWorkdir(std::string_view given, std::string_view saved, const std::string& current,
                      const std::string& userData);

// True when `folder` holds one of the firm's tables (attiva.dbf, clientistudio.dbf, procedure.dbf).
bool holdsFirmTables(const std::string& folder);

// $XDG_DATA_HOME/quadrigo, else ~/.local/share/quadrigo (not created here).
std::string userDataFolder();

// The folder the user chose with "Cartella..." on the desktop, kept for this user in
// $XDG_CONFIG_HOME/quadrigo/cartella (else ~/.config/quadrigo/cartella) as one line of text, so that
// the desktop program and the command line start from the same folder. Empty when none was chosen.
std::string savedWorkdir();
// Saves the choice (the file replaced whole); false when it cannot be written.
bool saveWorkdir(const std::string& folder);

}  // namespace quadrigo
