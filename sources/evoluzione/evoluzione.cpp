#include "sources/evoluzione/evoluzione.hpp"

#include <algorithm>
#include <string>

#include "core/fields.hpp"
#include "core/reference_writer.hpp"
#include "core/values.hpp"

namespace quadrigo::evoluzione {
namespace {
constexpr int kAmountDigits = 10;  // METTIDECIMALI length for 9-character amounts

// The fields of an invoice line, in position order.
constexpr FixedField kFields[] = {
    {1, 6, "numero fattura"}, {8, 8, "data fattura"}, {17, 5, "codice cliente"}, {23, 35, "ragione sociale"},
    {59, 29, "indirizzo"},    {95, 5, "CAP"},         {101, 27, "città"},         {128, 2, "provincia"},
    {131, 9, "imponibile"},   {141, 9, "imposta"},    {232, 16, "codice fiscale"},
};

std::string withoutSpaces(std::string s) {
    std::erase(s, ' ');
    return s;
}
}  // namespace

void EVOLUZIONE_TRADUCI(const LineReader& in, std::string_view line, Document& doc) {
    requireFixedFields(in, line, kFields);
    doc.WPROTOCOLLO = wholeNumber(fixedField(line, 1, 6), in.at("numero fattura"));
    std::string date = fixedField(line, 8, 8);  // dd/mm/yy
    doc.WDATA_FATTURA = date.substr(0, 2) + date.substr(3, 2) + "20" + date.substr(6, 2);
    doc.WCODICE = withoutSpaces(fixedField(line, 17, 5));
    doc.WRAGIONE_SOCIALE = fixedField(line, 23, 30);  // the first 30 of 35 characters
    doc.WINDIRIZZO = fixedField(line, 59, 29);
    doc.WCAP = fixedField(line, 95, 5);
    doc.WCITTA = fixedField(line, 101, 27);
    doc.WPROVINCIA = fixedField(line, 128, 2);
    doc.WIMPONIBILE = impliedDecimals(fixedField(line, 131, 9), kAmountDigits, in.at("imponibile"));
    doc.WIMPOSTA = impliedDecimals(fixedField(line, 141, 9), kAmountDigits, in.at("imposta"));
    doc.WCFIS = fixedField(line, 232, 16);

    doc.WTIPO = "C";
    doc.WCAUSALE = "001";
    doc.WDESCRIZIONE = "Fattura vendita";
    doc.WIMPORTO = doc.WIMPONIBILE + doc.WIMPOSTA;
    doc.TAB_IMPON[0] = doc.WIMPONIBILE;
    doc.TAB_IMPOS[0] = doc.WIMPOSTA;
    doc.TAB_CODIVA[0] = "22";
}

DocumentRecords recordsOf(const Document& doc, const ConversionJob& job) {
    DocumentRecords r = GENERA_VELMO(doc, job);
    r.party->set(C10_subjectKind, "4");  // whatever the VAT number
    r.lines[kRevenueLine].set(M3_ledgerAccount, "PROVVIGIONI");
    return r;
}

void EVOLUZIONE(Conversion& run) {
    LineReader in(run.job().input);
    std::string_view line;
    while (in.next(line)) {
        if (line.empty()) continue;
        Document doc;
        EVOLUZIONE_TRADUCI(in, line, doc);
        run.progress(doc, in.fraction());
        run.files().write(recordsOf(doc, run.job()));
    }
}

}  // namespace quadrigo::evoluzione
