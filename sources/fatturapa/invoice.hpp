#pragma once
// Reading one FatturaPA document: the two parties of its header, then each body as one document
// with its causale class, date, number, VAT summaries and totals. Every value is checked as it is
// read; a problem names the element and the text.
#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.hpp"
#include "core/document.hpp"

namespace quadrigo::fatturapa {

// A problem of one file: the body (from 1; 0 for the file as a whole), the element as a path of
// local names, the text read and the reason.
struct Problem {
    int body = 0;
    std::string element;
    std::string text;
    std::string reason;
};

// A party of the header (CedentePrestatore or CessionarioCommittente).
struct Party {
    std::string country;  // IdFiscaleIVA/IdPaese, letters upper-cased; empty without IdFiscaleIVA
    std::string id;       // IdFiscaleIVA/IdCodice
    std::string taxCode;  // CodiceFiscale
    std::string name;     // Denominazione, or Cognome and Nome; at most 30 bytes
    std::string address;  // Sede/Indirizzo and Sede/NumeroCivico
    std::string town;
    std::string province;
    std::string postcode;

    bool hasVatId() const { return !id.empty(); }
    // The party's code: the VAT id ("IT" left out, any other country before it), else the tax code.
    std::string code() const;
    // The VAT number written for it: the code when it comes from the VAT id, else empty.
    std::string vatNumber() const { return hasVatId() ? code() : std::string(); }
    // Whether the party is the company of VAT number `vat`.
    bool isCompany(std::string_view vat) const;
};

struct Header {
    Party seller;
    Party buyer;
    std::vector<pugi::xml_node> bodies;  // FatturaElettronicaBody, in file order
};

// Reads and checks both parties and requires a body; false when a problem was found (all of
// them are appended to `problems`).
bool readHeader(pugi::xml_node root, Header& header, std::vector<Problem>& problems);

enum class Direction { Sales, Purchase };

// What TipoDocumento makes of a body.
enum class DocumentClass { Invoice, CreditNote, Skip };
// The class of a TipoDocumento, or none when the table does not have it.
std::optional<DocumentClass> documentClassOf(std::string_view type);

// One document to convert: what its records need.
struct Invoice {
    Direction direction = Direction::Sales;
    bool creditNote = false;
    std::string type;        // TipoDocumento
    std::string number;      // Numero
    std::string date;        // ddmmyyyy
    std::int64_t protocol = 0;
    Party counterparty;      // the buyer of a sale, the seller of a purchase
    // The summaries with an amount, in file order, one VAT record each: taxable, VAT, code ("22",
    // "7,5", "N3.2") and description ("IVA 22%", "NON IMPONIBILI CESSIONI INTRAUE").
    std::vector<VatLine> vatLines;
    Amount taxable;          // T: the sum of the summaries' taxable amounts
    Amount vat;              // V: the sum of their VAT
    Amount rounding;         // R: DatiGeneraliDocumento/Arrotondamento
    Amount split;            // S: the VAT of the summaries under split payment

    Amount total() const { return taxable + vat + rounding; }
};

// The outcome of one body.
struct BodyResult {
    enum class Outcome { Converted, Skipped, Error } outcome = Outcome::Error;
    Invoice invoice;                  // Converted
    std::string skipReason;           // Skipped
    Problem problem;                  // Error
    std::vector<std::string> notices; // Converted: what the user should know (converted anyway)
    std::string documentKey;          // Converted: seller, number and date, for duplicates
};

// Reads body `number` (from 1) of a file whose direction is known; `year` is the run's year.
BodyResult readBody(pugi::xml_node body, int number, Direction direction, const Header& header,
                    std::string_view year);

// Values as the documents carry them; none when the text does not match.
std::optional<Amount> parseAmount(std::string_view text);        // [+-]?[0-9]+(\.[0-9]{1,2})?
std::optional<std::int64_t> parseRate(std::string_view text);    // [0-9]+(\.[0-9]{1,2})?, in hundredths
std::optional<std::string> parseDate(std::string_view text);     // yyyy-mm-dd[zone] -> ddmmyyyy
// The VAT code of a rate in hundredths: 2200 -> "22", 750 -> "7,5", 1555 -> "15,55".
std::string rateCode(std::int64_t hundredths);
// The description of a Natura code, or none for a code the table does not have.
std::optional<std::string_view> naturaDescription(std::string_view natura);
// The protocol number of a Numero: its last run of digits, at most its last five.
std::optional<std::int64_t> protocolOf(std::string_view number);

}  // namespace quadrigo::fatturapa
