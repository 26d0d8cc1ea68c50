#pragma once
// The command line of quadrigo-convert.
#include <optional>
#include <string>
#include <vector>

#include "core/job.hpp"

namespace quadrigo::cli {

struct Options {
    ConversionJob job;
    bool help = false;
    bool version = false;  // --version
    bool workdirGiven = false;  // --workdir; otherwise main() chooses the working folder
    // Which job fields the command line gave explicitly (they override a client's row).
    bool hasProcedure = false, hasInput = false, hasDest = false, hasVat = false;
    std::optional<long> client;  // --client ID
    std::string clientName;      // the name in the client's row
    bool listClients = false;
    std::optional<std::string> check;  // --check DIR: the import files of DIR are checked
    std::string report;                // --report FILE: the run's summary as CSV
};

// Parses the arguments (without the program name). Throws UsageError on a bad command line.
Options parse(const std::vector<std::string>& args, int currentYear);

struct UsageError {
    std::string text;
};

// The help text, with the names of the procedures.
std::string usageText();

}  // namespace quadrigo::cli
