#pragma once
// What the program knows about a source program: one descriptor per procedure, defined in the
// source's own folder (`sources/<name>/procedure.cpp`) and listed by `sources/registry.cpp`.
// The run, the tables, the desktop program, the command line and the user guide read the list
// they are given; here are the descriptor itself and what descriptors share.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quadrigo {

class Conversion;
struct ConversionJob;

// The procedure codes as `procedure.dbf` stores them.
inline constexpr int kAlyante = 0;
inline constexpr int kPasspartout = 1;
inline constexpr int kDomusmedia = 2;
inline constexpr int kEvoluzione = 3;
inline constexpr int kConcerto = 4;
inline constexpr int kSalesWorkbook = 5;
inline constexpr int kComexi = 6;
inline constexpr int kEffeQ = 7;
inline constexpr int kFattureInCloud = 8;
inline constexpr int kBollicine = 9;
inline constexpr int kHandshake = 10;
inline constexpr int kFatturaPA = 11;

// What the input path names.
enum class InputKind { File, Folder, FileOrFolder };

// A check of the input path before the run starts: it must end in one of `endings` or contain
// `letters` (case ignored), otherwise `message` stops the run.
struct PathCheck {
    std::string_view letters;  // empty: no check
    std::string_view message;
    std::span<const std::string_view> endings{};
};

// A source's converter: reads the job's input and writes its documents through `run`.
using ConverterFn = void (*)(Conversion& run);
// A source's own checks of a job before the run starts; stops the run by throwing.
using CheckFn = void (*)(const ConversionJob& job);

struct Procedure {
    int code;
    std::string_view name;            // on the command line
    std::string_view description;     // in the procedure list (`procedure.dbf`)
    InputKind input;
    std::string_view inputCaption;    // the label of the input path in the conversion window
    bool secondInput = false;         // a second file: "File da elaborare (dettaglio)"
    bool companyCode = false;         // "Codice azienda" is shown and required
    bool information = false;         // the "Informazioni" button is shown
    std::string_view fileFilter = {}; // the input browse dialog's filter ("" for folders)
    PathCheck pathCheck = {};
    std::string_view manual;          // what to give as input, for the user guide
    ConverterFn convert = nullptr;
    CheckFn checkInputs = nullptr;    // none: the run's own checks of the input paths suffice
};

inline constexpr std::string_view kDefaultInputCaption = "File da elaborare";
inline constexpr std::string_view kSecondInputCaption = "File da elaborare (dettaglio)";
inline constexpr std::string_view kFolderInputCaption = "Cartella files da elaborare";
inline constexpr std::string_view kFileOrFolderInputCaption = "File o cartella da elaborare";
inline constexpr std::string_view kAnyFileFilter = "Tutti i file (*)";

inline constexpr std::string_view kWorkbookFilter =
    "Fogli di calcolo (*.xlsx *.xlsm *.xls *.ods *.XLSX *.XLSM *.XLS *.ODS)";
// The workbooks the spreadsheet sources read (the format is told by the file's first bytes).
inline constexpr std::string_view kWorkbookEndings[] = {".xlsx", ".xlsm", ".xls", ".ods"};
inline constexpr std::string_view kTextFilter = "File di testo (*.txt *.TXT)";
inline constexpr std::string_view kCsvFilter = "File csv (*.csv *.CSV)";
inline constexpr PathCheck kWorkbookCheck{"xlsx", "Il file selezionato  \r\rnon è un foglio Excel", kWorkbookEndings};

// The descriptor of a code in `procedures`, or none.
constexpr const Procedure* procedureByCode(std::span<const Procedure> procedures, int code) {
    for (const Procedure& p : procedures)
        if (p.code == code) return &p;
    return nullptr;
}

// The descriptor of a command-line name or of a code written in digits ("0", "1"...).
const Procedure* procedureByName(std::span<const Procedure> procedures, std::string_view name);

// A client's procedure as the lists show it: the converter's own description for its code. A code no
// converter has shows what procedure.dbf calls it (`tableText`, may be empty) with the code, and
// says it is not converted; no code (kNoProcedure) shows nothing.
std::string procedureLabel(std::span<const Procedure> procedures, int code, std::string_view tableText);

// Why a client's conversion cannot start: it has no procedure code, or its code has no converter
// (`tableText`: what procedure.dbf calls the code). Empty when the code has a converter. A client is
// never converted by another procedure's converter.
std::string procedureRefusal(std::span<const Procedure> procedures, std::string_view client, int code,
                             std::string_view tableText);

}  // namespace quadrigo
