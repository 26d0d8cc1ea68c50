#pragma once
// What the program knows about each source program, by procedure code: the one table that the
// run, the tables, the desktop program, the command line and the user guide read. A source's
// converter is not here: `sources/registry.cpp` maps codes to converters.
#include <optional>
#include <span>
#include <string_view>

namespace quadrigo {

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

struct Procedure {
    int code;
    std::string_view name;            // on the command line
    std::string_view description;     // in the procedure list (`procedure.dbf`)
    InputKind input;
    std::string_view inputCaption;    // the label of the input path in the conversion window
    bool secondInput;                 // a second file: "File da elaborare (dettaglio)"
    bool companyCode;                 // "Codice azienda" is shown and required
    bool information;                 // the "Informazioni" button is shown
    std::string_view fileFilter;      // the input browse dialog's filter ("" for folders)
    PathCheck pathCheck;
    std::string_view manual;          // what to give as input, for the user guide
};

inline constexpr std::string_view kDefaultInputCaption = "File da elaborare";
inline constexpr std::string_view kSecondInputCaption = "File da elaborare (dettaglio)";
inline constexpr std::string_view kFolderInputCaption = "Cartella files da elaborare";
inline constexpr std::string_view kFileOrFolderInputCaption = "File o cartella da elaborare";
inline constexpr std::string_view kAnyFileFilter = "Tutti i file (*)";

namespace detail {
inline constexpr std::string_view kWorkbookFilter =
    "Fogli di calcolo (*.xlsx *.xlsm *.xls *.ods *.XLSX *.XLSM *.XLS *.ODS)";
// The workbooks the spreadsheet sources read (the format is told by the file's first bytes).
inline constexpr std::string_view kWorkbookEndings[] = {".xlsx", ".xlsm", ".xls", ".ods"};
inline constexpr std::string_view kTextFilter = "File di testo (*.txt *.TXT)";
inline constexpr std::string_view kCsvFilter = "File csv (*.csv *.CSV)";
inline constexpr std::string_view kInvoiceFilter = "Fatture elettroniche (*.xml *.p7m *.zip *.XML *.P7M *.ZIP)";
inline constexpr PathCheck kNoCheck{};
inline constexpr PathCheck kWorkbookCheck{"xlsx", "Il file selezionato  \r\rnon è un foglio Excel", kWorkbookEndings};
}  // namespace detail

inline constexpr Procedure kProcedures[] = {
    {kAlyante, "alyante", "Alyante", InputKind::File, kDefaultInputCaption, false, false, false,
     detail::kTextFilter, detail::kNoCheck, "file di testo a larghezza fissa esportato dal programma"},
    {kPasspartout, "passpartout", "Passpartout", InputKind::Folder, kFolderInputCaption, false, true, false, "",
     detail::kNoCheck, "cartella dei tre file \";\" dell'azienda (indicare il codice azienda)"},
    {kDomusmedia, "domusmedia", "Domusmedia", InputKind::File, kDefaultInputCaption, false, false, false,
     detail::kTextFilter, detail::kNoCheck, "file di testo a etichette"},
    {kEvoluzione, "evoluzione", "Evoluzione (Fatture vendita)", InputKind::File, kDefaultInputCaption, false,
     false, false, detail::kTextFilter, detail::kNoCheck, "file di testo a larghezza fissa delle fatture di vendita"},
    {kConcerto, "concerto", "Concerto (Doc. attivi e/o passivi)", InputKind::File, "File da elaborare (testa)",
     true, false, true, detail::kCsvFilter, detail::kNoCheck,
     "file di testata (il nome contiene _A_ o _P_) e file di dettaglio (due campi)"},
    {kSalesWorkbook, "vendite-excel", "File excel (Fatture vendita)", InputKind::File, kDefaultInputCaption, false,
     false, false, detail::kWorkbookFilter, detail::kWorkbookCheck,
     "cartella di lavoro (.xlsx, .xls o .ods) delle fatture di vendita"},
    {kComexi, "comexi", "File excel (COMEXI)", InputKind::File, kDefaultInputCaption, false, false, false,
     detail::kWorkbookFilter,
     {"xlsx", "Uno o tutti i files selezionati  \r\rnon è un foglio Excel", detail::kWorkbookEndings},
     "cartella di lavoro (.xlsx, .xls o .ods)"},
    {kEffeQ, "effeq", "EffeQ (Fatture attive)", InputKind::File, kDefaultInputCaption, false, false, false,
     detail::kCsvFilter, {"csv", "Il file selezionato  \r\rnon è un file csv"}, "file .csv delle fatture attive"},
    {kFattureInCloud, "fattureincloud", "Fatture in cloud", InputKind::File, kDefaultInputCaption, false, false,
     false, detail::kWorkbookFilter, detail::kNoCheck,
     "cartella di lavoro esportata da Fatture in cloud (.xlsx, .xls o .ods)"},
    {kBollicine, "bollicine", "Bollicine(Fatture attive)", InputKind::Folder, kFolderInputCaption, false, false,
     false, "", detail::kNoCheck, "cartella dei quattro file \";\" delle fatture attive"},
    {kHandshake, "handshake", "File excel (Handshake)", InputKind::File, kDefaultInputCaption, false, false, false,
     detail::kWorkbookFilter, detail::kNoCheck, "cartella di lavoro (.xlsx, .xls o .ods)"},
    {kFatturaPA, "fatturapa", "Fatture elettroniche (XML)", InputKind::FileOrFolder, kFileOrFolderInputCaption, false,
     false, false, detail::kInvoiceFilter, detail::kNoCheck,
     "fatture elettroniche emesse e ricevute: un file .xml, .xml.p7m o .zip, o una cartella che li contiene "
     "(anche nelle sottocartelle)"},
};

// The row of a code, or none for a code outside the table.
constexpr const Procedure* procedureByCode(int code) {
    for (const Procedure& p : kProcedures)
        if (p.code == code) return &p;
    return nullptr;
}

// The row of a command-line name or of a code written in digits ("0".."11").
const Procedure* procedureByName(std::string_view name);

}  // namespace quadrigo
