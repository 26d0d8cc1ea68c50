#pragma once
// The desktop program's own command line: `quadrigo [--workdir CARTELLA]`, `--help`, `--version`.
// The toolkit's options (-platform, -style, ...) are taken by the application object first.
#include <string>
#include <vector>

namespace quadrigo::app {

struct DesktopArguments {
    std::string workdir;  // --workdir; empty: the program chooses
    bool help = false;
    bool version = false;
    std::string error;    // a usage error, to print with the help
};

// `args` without the program name.
DesktopArguments parseDesktopArguments(const std::vector<std::string>& args);

// What `quadrigo --help` prints.
std::string desktopUsage();

}  // namespace quadrigo::app
