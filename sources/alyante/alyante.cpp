#include "sources/alyante/alyante.hpp"

#include <array>
#include <string>

#include "core/fields.hpp"
#include "core/reference_writer.hpp"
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
constexpr std::size_t kVatGroupPos = 475, kVatGroupStep = 31;  // taxable 12, code 7, VAT 12
constexpr std::size_t kTotalPos = 723;
constexpr std::size_t kAmountLen = 12, kCodeLen = 7;
constexpr int kAmountDigits = 13;  // METTIDECIMALI length for 12-character amounts

// Field names for messages and the fields of the document line in position order, made once.
struct DocumentLine {
    std::array<std::string, kVatLines> taxable, code, vat;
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

void TRAVASA_CLIENTI(std::string_view line, Document& doc) {
    doc.WRAGIONE_SOCIALE = fixedField(line, kNamePos, kNameLen);
    doc.WPIVA = fixedField(line, kVatPos, kVatLen);
    doc.WCODICE = doc.WPIVA;
}

void TRAVASA_MOVIM(const LineReader& in, std::string_view line, Document& doc) {
    doc.WCAUSALE = fixedField(line, kCausalePos, kCausaleLen);
    if (doc.WCAUSALE != "001" && doc.WCAUSALE != "002")
        failAt(in.at("causale"), "la causale \"" + doc.WCAUSALE +
                                     "\" non è prevista: sono ammesse \"001\" (fattura) e \"002\" (nota di credito).");
    doc.WDESCRIZIONE = fixedField(line, kDescriptionPos, kDescriptionLen);
    doc.WDATA_FATTURA = fixedField(line, kDatePos, kDateLen);
    doc.WPROTOCOLLO = wholeNumber(fixedField(line, kProtocolPos, kProtocolLen), in.at("numero documento"));
    doc.WIMPORTO = impliedDecimals(fixedField(line, kTotalPos, kAmountLen), kAmountDigits,
                                   in.at("totale documento"));
    for (int k = 0; k < kVatLines; ++k) {
        std::size_t at = kVatGroupPos + kVatGroupStep * static_cast<std::size_t>(k);
        doc.TAB_IMPON[k] = impliedDecimals(fixedField(line, at, kAmountLen), kAmountDigits,
                                           in.at(kLine.taxable[static_cast<std::size_t>(k)]));
        doc.TAB_CODIVA[k] = fixedField(line, at + kAmountLen, kCodeLen);
        doc.TAB_IMPOS[k] = impliedDecimals(fixedField(line, at + kAmountLen + kCodeLen, kAmountLen),
                                           kAmountDigits, in.at(kLine.vat[static_cast<std::size_t>(k)]));
        doc.WIMPONIBILE += doc.TAB_IMPON[k];
        doc.WIMPOSTA += doc.TAB_IMPOS[k];
    }
}

void QUADRIGO_ALYANTE(Conversion& run) {
    LineReader in(run.job().input);
    std::string_view line;
    while (in.next(line) && !line.empty()) {
        requireFixedFields(in, line, kLine.fields);  // the second line of the pair is not read
        Document doc;
        TRAVASA_CLIENTI(line, doc);
        TRAVASA_MOVIM(in, line, doc);
        doc.WTIPO = "C";
        doc.WDESCRIZIONE = (doc.WCAUSALE == "001" ? "Fattura Vend." : "Nota C.") + doc.WRAGIONE_SOCIALE;
        run.progress(doc, in.fraction());
        run.files().write(GENERA_VELMO(doc, run.job()));
        if (!in.next(line) || line.empty()) break;  // the second line of the pair
    }
}

}  // namespace quadrigo::alyante
