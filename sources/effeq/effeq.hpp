#pragma once
// EffeQ: sales invoices and credit notes as one comma-separated text file with every field
// in double quotes, a heading line and then one document per line. Each document has exactly
// one taxable amount and one VAT amount, and names its customer by a tax code or VAT number.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.hpp"
#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/records.hpp"
#include "core/reference_writer.hpp"
#include "core/text_input.hpp"

namespace quadrigo::effeq {

// The fields of one line, cut at every `","` (quote, comma, quote) and counted from 1: field 1
// keeps the line's opening quote, and only a field followed by `","` can be read.
class Fields {
public:
    void split(std::string_view line);
    std::size_t readable() const { return separators_.size(); }
    std::string_view operator[](std::size_t n) const;

private:
    std::string_view line_;
    std::vector<std::size_t> separators_;  // positions of `","`, as many as the reader needs
};

// One document of the export, as the line gives it.
struct ExportDocument {
    std::int64_t number = 0;      // NUMDOC
    std::string date;             // ddmmyyyy from GIORNODOC, MESEDOC and ANNODOC
    std::string surname;          // COGNOME
    std::string firstName;        // NOME
    std::string address;          // INDIRIZZO
    std::string town;             // COMUNE
    std::string province;         // PROVINCIA
    std::string postcode;         // CAP
    std::string code;             // CODFIS: a tax code of 16 characters or a VAT number of 11
    Amount excluded;              // TOTESCLUSE: the amount excluded from VAT
    Amount taxable;               // TOTIMPON
    Amount vat;                   // TOTIMPOS
    Amount total;                 // TOTDOC
    bool creditNote = false;      // SEGNOTOTDOC "-"; "+" is an invoice
    std::string rate;             // ALIQUO

    std::string fullName() const { return surname + " " + firstName; }
    std::string_view causale() const { return creditNote ? "NV " : "FV "; }
    std::string_view description() const { return creditNote ? "N.CREDITO" : "FATTURA"; }
    // The taxable amount, or the amount excluded from VAT when there is none.
    Amount base() const { return taxable.isZero() ? excluded : taxable; }
};

void convert(Conversion& run);

// The document of a line (after the heading). A value that does not convert, a sign other
// than "+" and "-" or a line too short stops the run, naming the line and the field.
ExportDocument exportDocument(const LineReader& in, const Fields& f);

// The party record: the customer named by CODFIS, which goes to the tax code or the VAT
// number field by its length.
Record partyRecordOf(const ExportDocument& d);

// "FV " invoice: customer "D", ledger "A"; "NV " credit note: the reverse.
Sides sidesOf(const ExportDocument& d);

// The party record, the header, exactly one VAT record, the customer line, the revenue line
// on "PRESTAZIONE SERVIZI" and, when there is VAT, the VAT line on "IVA VENDITE".
DocumentRecords recordsOf(const ExportDocument& d, const ConversionJob& job);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::effeq
