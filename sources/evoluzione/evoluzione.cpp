#include "sources/evoluzione/evoluzione.hpp"

#include <algorithm>
#include <string>

#include "core/dates.hpp"
#include "core/fields.hpp"
#include "core/reference_writer.hpp"
#include "core/text.hpp"
#include "core/values.hpp"

namespace quadrigo::evoluzione {
namespace {
constexpr int kAmountDigits = 10;  // impliedDecimalText length for 9-character amounts
// dd/mm/yy, the year yy being 20yy.
constexpr DateLayout kDateLayout{.yearDigits = 2, .century = 2000, .format = "gg/mm/aa"};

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

void readInvoice(const LineReader& in, std::string_view line, Document& doc) {
    requireFixedFields(in, line, kFields);
    doc.protocol = wholeNumber(fixedField(line, 1, 6), in.at("numero fattura"));
    doc.date = dateAt(fixedField(line, 8, 8), kDateLayout, [&] { return in.at("data fattura"); });
    doc.partyCode = withoutSpaces(fixedField(line, 17, 5));
    doc.partyName = fixedField(line, 23, 30);  // the first 30 of 35 characters
    doc.address = fixedField(line, 59, 29);
    doc.postcode = fixedField(line, 95, 5);
    doc.town = fixedField(line, 101, 27);
    doc.province = fixedField(line, 128, 2);
    doc.taxable = impliedDecimals(fixedField(line, 131, 9), kAmountDigits, in.at("imponibile"));
    doc.vat = impliedDecimals(fixedField(line, 141, 9), kAmountDigits, in.at("imposta"));
    doc.taxCode = std::string(trimmedRight(fixedField(line, 232, 16)));
    // A customer without the export's code is known by its tax code, never lumped with every
    // other such customer on the generic account.
    if (doc.partyCode.empty()) doc.partyCode = fiscalPartyCode(doc);

    doc.partyKind = "C";
    doc.causale = "001";
    doc.description = "Fattura vendita";
    doc.total = doc.taxable + doc.vat;
    doc.vatLines[0].taxable = doc.taxable;
    doc.vatLines[0].vat = doc.vat;
    doc.vatLines[0].code = "22";
}

DocumentRecords recordsOf(const Document& doc, const ConversionJob& job) {
    DocumentRecords r = referenceDocument(doc, job);
    if (r.party) r.party->set(C10_subjectKind, "4");  // whatever the VAT number
    r.lines[kRevenueLine].set(M3_ledgerAccount, "PROVVIGIONI");
    return r;
}

void convert(Conversion& run) {
    LineReader in(run.job().input);
    std::string_view line;
    while (in.next(line)) {
        if (line.empty()) continue;
        Document doc;
        readInvoice(in, line, doc);
        run.progress(doc, in.fraction());
        run.files().write(recordsOf(doc, run.job()));
    }
}

}  // namespace quadrigo::evoluzione
