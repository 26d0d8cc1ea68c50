#pragma once
// Bollicine: the sales invoices and customer credit notes of a client as four ";" files in one
// folder (every field ended by ";", no quoting, amounts of 15 characters with two implied
// decimals). The reader stages them in the work tables: customers in `pconti` (and a party
// record each in IMPCFVLM.TXT), document headers in `pnt`, posting lines in `pnr_2` and the VAT
// lines of each document in one `pni` row of four slots. The writer then walks `pnt` and writes
// each document from its header, its `pni` row and its `pnr_2` rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/delimited.hpp"
#include "core/records.hpp"
#include "core/reference_writer.hpp"
#include "core/tables/work_tables.hpp"
#include "core/text_input.hpp"

namespace quadrigo::bollicine {

// The four files of the folder, in the order they are read.
inline constexpr std::string_view kCustomersFile = "anag_clifat.txt";
inline constexpr std::string_view kHeadersFile = "fatt_testa.txt";
inline constexpr std::string_view kPostingsFile = "fatt_cp.txt";
inline constexpr std::string_view kVatFile = "fatt_iva.txt";

// The path of file `name` of `folder`: the name as given, or the one file of the folder that
// differs from it only in letter case ("FATT_TESTA.TXT"). Not there: the name as given.
std::string inputFile(const std::string& folder, std::string_view name);

// Stops the run before it starts when a file of the folder is missing, with "File da importare
// non trovato in percorso " and the file's path: the previous import files stay as they were.
void checkInputs(const ConversionJob& job);

// What a causale says of its document: "V01" and "V03" sales invoices, "V02" customer credit
// note. Any other causale has none.
struct CausaleClass {
    std::string_view description;
    Sides sides;   // party: the customer line; ledger: the VAT line
    bool invoice;  // a posting on a customer account is then reversed onto "A"
};
std::optional<CausaleClass> causaleClass(std::string_view causale);

// The reader's entry point: the four passes, then one document per `pnt` row in file order.
void convert(Conversion& run);

// The passes, each over the fields of the current line of its file.
void readCustomer(Conversion& run, const LineReader& in, const SemicolonFields& f);
// A header whose customer code is not that of a customer in `pconti` stops the run; the code is
// staged as `pconti` spells it.
void stageHeader(tables::WorkTables& t, const LineReader& in, const SemicolonFields& f);
void stagePosting(tables::WorkTables& t, const LineReader& in, const SemicolonFields& f);
// Returns false when the document has no header (the line is staged all the same).
bool stageVatLines(tables::WorkTables& t, const LineReader& in, const SemicolonFields& f);

// The document of the current `pnt` row: its header values, its customer's name and VAT number
// from `pconti` and the slots of its `pni` row.
Document headerDocument(tables::WorkTables& t);

// The records of that document: header, a VAT record per filled slot, the customer line, a line
// per `pnr_2` row of the document and, with VAT, the VAT line.
DocumentRecords documentRecords(tables::WorkTables& t, const ConversionJob& job, const Document& doc);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::bollicine
