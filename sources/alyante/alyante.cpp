/*
 * Turns a fixed-width export of sales documents into reference documents, one per pair of input
 * lines. The positions below drive both the field check on each line and the reads, so a layout
 * change belongs here alone. convert takes the first line of each pair, checks its fields against
 * kLine.fields, and then fills one Document through readCustomer and readDocument before writing
 * it. An empty line or the end of the input stops the run.
 */
#include "sources/alyante/alyante.hpp"

#include <array>
#include <string>

#include "core/dates.hpp"
#include "core/fields.hpp"
#include "core/reference_writer.hpp"
#include "core/text.hpp"
#include "core/values.hpp"

namespace quadrigo::alyante {
namespace {

// Positions (from 1) and lengths of the document line.
constexpr std::size_t kNamePos = 13, kNameLen = 30;
constexpr std::size_t kVatPos = 123, kVatLen = 11;
constexpr std::size_t kCausalePos = 268, kCausaleLen = 3;
constexpr std::size_t kDescriptionPos = 271, kDescriptionLen = 30;
constexpr std::size_t kDatePos = 372, kDateLen = 8;
constexpr std::size_t kProtocolPos = 396, kProtocolLen = 5;
// Each VAT group is 12 + 7 + 12 = 31 bytes, so groups follow one another with no gap: group 2
// starts at 506, its code at 518 and its VAT at 525.
constexpr std::size_t kVatGroupPos = 475, kVatGroupStep = 31;  // taxable 12, code 7, VAT 12
constexpr std::size_t kTotalPos = 723;
constexpr std::size_t kAmountLen = 12, kCodeLen = 7;
constexpr int kAmountDigits = 13;  // impliedDecimalText length for 12-character amounts
// No separator, day then month then year in eight digits, as in 15032024.
constexpr DateLayout kDateLayout{.separator = '\0', .format = "ggmmaaaa"};

// Field names for messages and the fields of the document line in position order, made once.
struct DocumentLine {
    // The generated names live in kLine itself, next to the fields built from them, for the whole
    // run.
    std::array<std::string, kVatLines> taxable, code, vat;
    // Six header fields, three per VAT group and the total; the loops fill exactly that many, so
    // the total lands in the last slot.
    std::array<FixedField, 6 + 3 * kVatLines + 1> fields;
    DocumentLine() {
        std::size_t n = 0;
        for (FixedField f : {FixedField{kNamePos, kNameLen, "ragione sociale"},
                             FixedField{kVatPos, kVatLen, "partita IVA"},
                             FixedField{kCausalePos, kCausaleLen, "causale"},
                             FixedField{kDescriptionPos, kDescriptionLen, "descrizione"},
                             FixedField{kDatePos, kDateLen, "data documento"},
                             FixedField{kProtocolPos, kProtocolLen, "numero documento"}})
            fields[n++] = f;
        for (int k = 0; k < kVatLines; ++k) {
            auto i = static_cast<std::size_t>(k);
            taxable[i] = "imponibile riga IVA " + std::to_string(k + 1);
            code[i] = "codice IVA riga IVA " + std::to_string(k + 1);
            vat[i] = "imposta riga IVA " + std::to_string(k + 1);
            std::size_t at = kVatGroupPos + kVatGroupStep * i;
            fields[n++] = {at, kAmountLen, taxable[i]};
            fields[n++] = {at + kAmountLen, kCodeLen, code[i]};
            fields[n++] = {at + kAmountLen + kCodeLen, kAmountLen, vat[i]};
        }
        fields[n] = {kTotalPos, kAmountLen, "totale documento"};
    }
};
const DocumentLine kLine;

}  // namespace

void readCustomer(std::string_view line, Document& doc) {
    doc.partyName = fixedField(line, kNamePos, kNameLen);
    // The customer is known by its VAT number. Blank, it names no customer: the document goes on
    // the generic customer, never on one account of every customer without a VAT number.
    doc.vatNumber = std::string(trimmedRight(fixedField(line, kVatPos, kVatLen)));
    doc.partyCode = doc.vatNumber;
}

void readDocument(const LineReader& in, std::string_view line, Document& doc) {
    doc.causale = fixedField(line, kCausalePos, kCausaleLen);
    // Only these two causali are accepted, so later code may treat anything other than "001" as a
    // credit note.
    if (doc.causale != "001" && doc.causale != "002")
        failAt(in.at("causale"), "la causale \"" + doc.causale +
                                     "\" non è prevista: sono ammesse \"001\" (fattura) e \"002\" (nota di credito).");
    doc.description = fixedField(line, kDescriptionPos, kDescriptionLen);
    // The position is passed as a lambda, so it is looked up only when the date is reported.
    doc.date = dateAt(fixedField(line, kDatePos, kDateLen), kDateLayout, [&] { return in.at("data documento"); });
    doc.protocol = wholeNumber(fixedField(line, kProtocolPos, kProtocolLen), in.at("numero documento"));
    doc.total = impliedDecimals(fixedField(line, kTotalPos, kAmountLen), kAmountDigits,
                                   in.at("totale documento"));
    for (int k = 0; k < kVatLines; ++k) {
        std::size_t at = kVatGroupPos + kVatGroupStep * static_cast<std::size_t>(k);
        doc.vatLines[k].taxable = impliedDecimals(fixedField(line, at, kAmountLen), kAmountDigits,
                                           in.at(kLine.taxable[static_cast<std::size_t>(k)]));
        doc.vatLines[k].code = fixedField(line, at + kAmountLen, kCodeLen);
        doc.vatLines[k].vat = impliedDecimals(fixedField(line, at + kAmountLen + kCodeLen, kAmountLen),
                                           kAmountDigits, in.at(kLine.vat[static_cast<std::size_t>(k)]));
        // Summed over every group; the total is read separately and not compared with these sums
        // here.
        doc.taxable += doc.vatLines[k].taxable;
        doc.vat += doc.vatLines[k].vat;
    }
}

void convert(Conversion& run) {
    LineReader in(run.job().input);
    std::string_view line;
    // An empty first line ends the input as the end of the file does.
    while (in.next(line) && !line.empty()) {
        requireFixedFields(in, line, kLine.fields);  // the second line of the pair is not read
        Document doc;
        readCustomer(line, doc);
        readDocument(in, line, doc);
        doc.partyKind = "C";
        // This replaces the description read from the line. The prefix and the name are joined
        // with no space, so "002" with name N gives "Nota C.N".
        doc.description = (doc.causale == "001" ? "Fattura Vend." : "Nota C.") + doc.partyName;
        run.progress(doc, in.fraction());
        run.files().write(referenceDocument(doc, run.job()));
        // A missing or empty second line ends the run after the document just written.
        if (!in.next(line) || line.empty()) break;  // the second line of the pair
    }
}

}  // namespace quadrigo::alyante
