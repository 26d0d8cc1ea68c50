/*
 * Builds the records of one document: an optional party record, a header, VAT records and the
 * account lines. referenceDocument takes the sides from the causale, or from the caller, and
 * derives the document kind from those sides and the party kind. It then fills each record through
 * Record's chained set, number and amount calls. The lines are pushed in a fixed order (party,
 * "MERCI", then "IVA" only when VAT is not zero), which is the order ReferenceLine indexes.
 */
#include "core/reference_writer.hpp"

#include <optional>
#include <vector>

#include "core/errors.hpp"

namespace quadrigo {

Sides salesSides(std::string_view causale) {
    // The match is exact, so "1" or " 001" is not accepted.
    if (causale == "001") return {'D', 'A'};
    if (causale == "002") return {'A', 'D'};
    failRecord("Causale \"" + std::string(causale) +
         "\" non prevista: sono ammesse solo \"001\" (fattura) e \"002\" (nota di credito).");
}

// Only "F" counts as a supplier; any other party kind, empty included, is treated as a customer.
// For example, "C" with side 'A' gives SalesCreditNote, and "F" with side 'A' gives
// PurchaseInvoice.
DocumentKind invoiceKind(std::string_view partyKind, char partySide) {
    if (partyKind == "F") return partySide == 'A' ? DocumentKind::PurchaseInvoice : DocumentKind::PurchaseCreditNote;
    return partySide == 'D' ? DocumentKind::SalesInvoice : DocumentKind::SalesCreditNote;
}

Record headerRecord(const Document& doc, const ConversionJob& job) {
    Record t(headerLayout());
    // Without a party code, T23 and T24 are left blank, so the header names no party even if the
    // document carries a name or VAT number.
    bool named = !doc.partyCode.empty();
    t.set(T1_type, "T")
        .set(T2_origin, kOriginTag)
        .set(T3_causale, doc.causale)
        .set(T4_year, job.year)
        .set(T5_entryKind, "0000")
        .set(T6_companyVat, job.vatNumber)
        .set(T8_companyVat, job.vatNumber)
        .set(T10_causaleLong, doc.causale)
        .set(T11_description, doc.description)
        .set(T12_shortDescription, doc.description)
        .set(T13_date, doc.date)
        .set(T14_zeroDate, "00000000")
        .set(T15_date, doc.date)
        .number(T16_protocol, doc.protocol)
        .set(T18_series, job.series)
        .number(T19_shortProtocol, doc.protocol)
        .set(T20_partyPrefix, "0C")
        .set(T21_partyKind, "C")
        .set(T22_partyCode, doc.partyCode)
        .set(T23_partyName, named ? doc.partyName : "")
        .set(T24_partyVat, named ? doc.vatNumber : "")
        .amount(T25_total, doc.total)
        .amount(T27_total, doc.total)
        .set(T29_endMark, "3");
    return t;
}

// `k` must index doc.vatLines; vatRecords keeps it below kVatLines.
Record vatRecord(const Document& doc, int k, const Layout& layout) {
    Record i(layout);
    i.set(I1_type, "I")
        .amount(I2_taxable, doc.vatLines[k].taxable)
        .set(I4_vatCode, doc.vatLines[k].code)
        .set(I5_vatDescription, doc.vatLines[k].description)
        .amount(I6_vat, doc.vatLines[k].vat);
    return i;
}

// The loop stops at the smaller of `lines` and kVatLines. A line whose taxable is zero is skipped
// even when its VAT is not. For example, taxables 100, 0 and 50 give two records, from k = 0 and k
// = 2.
std::vector<Record> vatRecords(const Document& doc, const Layout& layout, int lines) {
    std::vector<Record> records;
    for (int k = 0; k < lines && k < kVatLines; ++k)
        if (!doc.vatLines[k].taxable.isZero()) records.push_back(vatRecord(doc, k, layout));
    return records;
}

// Fills M4 and leaves M3 empty, while ledgerLine fills M3 and leaves M4 empty; the side char
// becomes a one-character field.
Record partyAccountLine(std::string_view kind, std::string_view account, std::string_view name,
                        char side, Amount amount) {
    Record m(partyLineLayout());
    m.set(M1_type, "M")
        .set(M2_kind, kind)
        .set(M4_partyAccount, account)
        .set(M5_description, name)
        .set(M6_side, std::string_view(&side, 1))
        .amount(M7_amount, amount);
    return m;
}

Record ledgerLine(std::string_view account, std::string_view description, char side, Amount amount,
                  const Layout& layout) {
    Record m(layout);
    m.set(M1_type, "M")
        .set(M2_kind, "G")
        .set(M3_ledgerAccount, account)
        .set(M5_description, description)
        .set(M6_side, std::string_view(&side, 1))
        .amount(M7_amount, amount);
    return m;
}

// The account is the kind followed by the code: "C" with "00123" gives "C00123", the same text the
// customer line uses.
Record partyRecord(const Document& doc) {
    Record c(partyLayout());
    c.set(C1_origin, kOriginTag)
        .set(C2_account, doc.partyKind + doc.partyCode)
        .set(C3_name, doc.partyName)
        .set(C4_address, doc.address)
        .set(C5_town, doc.town)
        .set(C6_province, doc.province)
        .set(C7_postcode, doc.postcode)
        .set(C8_taxCode, doc.taxCode)
        .set(C9_vatNumber, doc.vatNumber)
        .set(C10_subjectKind, doc.vatNumber.empty() ? "4" : "1")
        .set(C12_endMark, "00000");
    return c;
}

// With this overload, any causale other than "001" or "002" stops in salesSides; other causali
// need the overload that takes the sides.
DocumentRecords referenceDocument(const Document& doc, const ConversionJob& job) {
    return referenceDocument(doc, job, salesSides(doc.causale));
}

DocumentRecords referenceDocument(const Document& doc, const ConversionJob& job, Sides sides) {
    DocumentRecords r;
    // For example, causale "002" puts the party on 'A', so a customer document becomes a
    // SalesCreditNote.
    r.kind = invoiceKind(doc.partyKind, sides.party);
    bool named = !doc.partyCode.empty();
    // A document that names no party goes on the generic account: a record with an empty code
    // would give every such customer one account under the name of the last.
    if (named) r.party = partyRecord(doc);
    r.header = headerRecord(doc, job);
    r.vat = vatRecords(doc);
    // An unnamed document goes on "CCLIENTE" with an empty name; a named one goes on "C" plus its
    // code.
    r.lines.push_back(partyAccountLine("C", named ? "C" + doc.partyCode : "CCLIENTE",
                                       named ? doc.partyName : "", sides.party, doc.total));
    // The party line carries doc.total, while the ledger lines carry doc.taxable and doc.vat. The
    // entry balances only when the total equals their sum, and SummaryBuilder reports it
    // otherwise.
    r.lines.push_back(ledgerLine("MERCI", kLedgerDescription, sides.ledger, doc.taxable));
    // With zero VAT there are only two lines, so index kVatLine exists only when VAT is not zero.
    if (!doc.vat.isZero()) r.lines.push_back(ledgerLine("IVA", kLedgerDescription, sides.ledger, doc.vat));
    return r;
}

}  // namespace quadrigo
