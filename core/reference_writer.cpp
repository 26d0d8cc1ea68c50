#include "core/reference_writer.hpp"

#include <optional>
#include <vector>

#include "core/errors.hpp"

namespace quadrigo {

Sides salesSides(std::string_view causale) {
    if (causale == "001") return {'D', 'A'};
    if (causale == "002") return {'A', 'D'};
    failRecord("Causale \"" + std::string(causale) +
         "\" non prevista: sono ammesse solo \"001\" (fattura) e \"002\" (nota di credito).");
}

Record headerRecord(const Document& doc, const ConversionJob& job) {
    Record t(headerLayout());
    bool named = !doc.WCODICE.empty();
    t.set(T1_type, "T")
        .set(T2_origin, kOriginTag)
        .set(T3_causale, doc.WCAUSALE)
        .set(T4_year, job.year)
        .set(T5_entryKind, "0000")
        .set(T6_companyVat, job.vatNumber)
        .set(T8_companyVat, job.vatNumber)
        .set(T10_causaleLong, doc.WCAUSALE)
        .set(T11_description, doc.WDESCRIZIONE)
        .set(T12_shortDescription, doc.WDESCRIZIONE)
        .set(T13_date, doc.WDATA_FATTURA)
        .set(T14_zeroDate, "00000000")
        .set(T15_date, doc.WDATA_FATTURA)
        .number(T16_protocol, doc.WPROTOCOLLO)
        .set(T18_series, job.series)
        .number(T19_shortProtocol, doc.WPROTOCOLLO)
        .set(T20_partyPrefix, "0C")
        .set(T21_partyKind, "C")
        .set(T22_partyCode, doc.WCODICE)
        .set(T23_partyName, named ? doc.WRAGIONE_SOCIALE : "")
        .set(T24_partyVat, named ? doc.WPIVA : "")
        .amount(T25_total, doc.WIMPORTO)
        .amount(T27_total, doc.WIMPORTO)
        .set(T29_endMark, "3");
    return t;
}

Record vatRecord(const Document& doc, int k, const Layout& layout) {
    Record i(layout);
    i.set(I1_type, "I")
        .amount(I2_taxable, doc.TAB_IMPON[k])
        .set(I4_vatCode, doc.TAB_CODIVA[k])
        .set(I5_vatDescription, doc.TAB_DESIVA[k])
        .amount(I6_vat, doc.TAB_IMPOS[k]);
    return i;
}

std::vector<Record> vatRecords(const Document& doc, const Layout& layout, int lines) {
    std::vector<Record> records;
    for (int k = 0; k < lines && k < kVatLines; ++k)
        if (!doc.TAB_IMPON[k].isZero()) records.push_back(vatRecord(doc, k, layout));
    return records;
}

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

Record GENERA_VELMO_CLIENTI(const Document& doc) {
    Record c(partyLayout());
    c.set(C1_origin, kOriginTag)
        .set(C2_account, doc.WTIPO + doc.WCODICE)
        .set(C3_name, doc.WRAGIONE_SOCIALE)
        .set(C4_address, doc.WINDIRIZZO)
        .set(C5_town, doc.WCITTA)
        .set(C6_province, doc.WPROVINCIA)
        .set(C7_postcode, doc.WCAP)
        .set(C8_taxCode, doc.WCFIS)
        .set(C9_vatNumber, doc.WPIVA)
        .set(C10_subjectKind, doc.WPIVA.empty() ? "4" : "1")
        .set(C12_endMark, "00000");
    return c;
}

DocumentRecords GENERA_VELMO(const Document& doc, const ConversionJob& job) {
    return GENERA_VELMO(doc, job, salesSides(doc.WCAUSALE));
}

DocumentRecords GENERA_VELMO(const Document& doc, const ConversionJob& job, Sides sides) {
    DocumentRecords r;
    r.party = GENERA_VELMO_CLIENTI(doc);
    r.header = headerRecord(doc, job);
    r.vat = vatRecords(doc);
    bool named = !doc.WCODICE.empty();
    r.lines.push_back(partyAccountLine("C", named ? "C" + doc.WCODICE : "CCLIENTE",
                                       named ? doc.WRAGIONE_SOCIALE : "", sides.party, doc.WIMPORTO));
    r.lines.push_back(ledgerLine("MERCI", kLedgerDescription, sides.ledger, doc.WIMPONIBILE));
    if (!doc.WIMPOSTA.isZero()) r.lines.push_back(ledgerLine("IVA", kLedgerDescription, sides.ledger, doc.WIMPOSTA));
    return r;
}

}  // namespace quadrigo
