#pragma once
// A conversion job: what the user asks one run to do, for one client.
#include <string>
#include <string_view>

namespace quadrigo {

struct ConversionJob {
    int procedure = -1;        // the source program's code, 0 to 10
    std::string vatNumber;     // the company's VAT number, 11 digits
    std::string year;          // four digits
    std::string input;         // file or folder to convert
    std::string input2;        // second input file (counterparts of a two-file source)
    std::string destination;   // folder of the two import files
    std::string series;        // at most 2 characters; only with multiple numbering
    std::string companyCode;   // at most 5 characters
    std::string workdir = ".";  // the program's own files: tables, sheet texts, logs
};

// The source programs, by procedure code.
struct ProcedureInfo {
    int code;
    std::string_view name;         // command-line name
    std::string_view description;  // as the procedure list shows it
};

inline constexpr ProcedureInfo kProcedures[] = {
    {0, "alyante", "Alyante"},
    {1, "passpartout", "Passpartout"},
    {2, "domusmedia", "Domusmedia"},
    {3, "evoluzione", "Evoluzione (Fatture vendita)"},
    {4, "concerto", "Concerto (Doc. attivi e/o passivi)"},
    {5, "vendite-excel", "File excel (Fatture vendita)"},
    {6, "comexi", "File excel (COMEXI)"},
    {7, "effeq", "EffeQ (Fatture attive)"},
    {8, "fattureincloud", "Fatture in cloud"},
    {9, "bollicine", "Bollicine(Fatture attive)"},
    {10, "handshake", "File excel (Handshake)"},
};

enum ProcedureCode : int {
    kAlyante = 0, kPasspartout, kDomusmedia, kEvoluzione, kConcerto, kSalesWorkbook, kComexi,
    kEffeQ, kFattureInCloud, kBollicine, kHandshake
};

const ProcedureInfo* procedureByCode(int code);
const ProcedureInfo* procedureByName(std::string_view name);  // also "0".."10"

}  // namespace quadrigo
