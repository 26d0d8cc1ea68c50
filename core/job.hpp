#pragma once
// A conversion job: what the user asks one run to do, for one client.
#include <string>

#include "core/procedures.hpp"

namespace quadrigo {

// The procedure code of a client that has none.
inline constexpr int kNoProcedure = -1;

struct ConversionJob {
    int procedure = kNoProcedure;  // the source program's code, 0 to 11
    std::string vatNumber;     // the company's VAT number, 11 digits
    std::string year;          // four digits
    std::string input;         // file or folder to convert
    std::string input2;        // second input file (counterparts of a two-file source)
    std::string destination;   // folder of the two import files
    std::string series;        // at most 2 characters; only with multiple numbering
    std::string companyCode;   // at most 5 characters
    std::string workdir = ".";  // the program's own files: tables, sheet texts, logs
    std::string client;        // the client's name, for messages; empty for a run not for a client
};

}  // namespace quadrigo
