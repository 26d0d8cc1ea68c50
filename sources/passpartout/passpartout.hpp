#pragma once
// Passpartout: one company's bookkeeping as three ";" files in one folder, named after the
// company code: the master data file "rubr_<code>.csv" (customers, suppliers, accounts), the
// header file "pnt1_<code>.csv" (one line per journal entry) and the row file "pnr1_<code>.csv"
// (one line per journal row, with up to three VAT groups). The first line of each file is a
// heading.
//
// The files are staged in the work tables `pconti`, `pnt`, `pnr` and `pni`; every customer and
// supplier of the master data file gets its party record as it is read. Then each journal
// entry is written whole: a VAT entry (register "V" or "A") as its header, its VAT records and
// an account record per row, the first row (the customer or supplier) carrying the entry's
// total; an entry without VAT (empty register) as its header and an account record per row.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/document.hpp"
#include "core/records.hpp"

namespace quadrigo::passpartout {

// The three files of the export in `folder` for `companyCode`.
struct ExportFiles {
    std::string masterData;  // rubr_<code>.csv
    std::string headers;     // pnt1_<code>.csv
    std::string rows;        // pnr1_<code>.csv
};
ExportFiles exportFiles(std::string_view folder, std::string_view companyCode);

// A missing file of the folder stops the run before the import files are created, with the
// message that names it ("File anagrafiche non trovato in percorso ...").
void checkInputs(const ConversionJob& job);

void convert(Conversion& run);

// The description of a causale: "FE" "FATT. EMESSE", "FR" "FATT. RICEV.", "IC" "INCASSO CL. ",
// "PG" "PAGAMENTO", any other empty.
std::string_view descriptionOf(std::string_view causale);

// The first row of an entry as the writers see it: its account, side and amount, and the
// account's name, type and VAT number from the master data ("non codificata" and "X" for an
// account it does not hold).
struct Row {
    std::string account;  // as the master data writes it, when it holds the account
    char side = 'D';
    Amount amount;
    std::string description;
    std::string partyName;
    std::string partyKind;
    std::string vatNumber;

    bool isParty() const { return partyKind == "C" || partyKind == "F"; }
};

// Header and VAT records of a VAT entry, and the account record of its first row.
void addVatEntryHeader(const Document& doc, const Row& first, const ConversionJob& job,
                                 DocumentRecords& out);
void addVatEntryFirstLine(const Document& doc, const Row& first, DocumentRecords& out);
// Header and first account record of an entry without VAT.
void addEntryFirstRecords(const Document& doc, const Row& first, const ConversionJob& job,
                                 DocumentRecords& out);
// The account record of a further row of an entry.
void addRowLine(const Row& row, DocumentRecords& out);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::passpartout
