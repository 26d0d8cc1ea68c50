/*
 * Writes the domusmedia accounting documents as import records. writeEntries walks the `pnr_1`
 * journal rows in runs of equal progressive number. For each run it finds the `pnt` head row and
 * the customer staging chose for it, and builds one DocumentRecords. The first row of a run is the
 * customer's and goes through the invoice builders or the payment builders, chosen by whether the
 * head row has a register; every later row goes through rowRecord. Customer rows use party-line
 * layouts and other accounts the ledger layout; `pconti` is read by row index for the customer and
 * by locate for each later row.
 */
#include "core/reference_writer.hpp"
#include "core/utf8.hpp"
#include "sources/domusmedia/domusmedia.hpp"
#include "sources/domusmedia/staging.hpp"

namespace quadrigo::domusmedia {
namespace {

using tables::Pconti;
using tables::Pni;
using tables::Pnr1;
using tables::Pnt;
using tables::WorkTables;

// A customer line written whole on one line of 5,004 columns, with no filler line after it.
const Layout& oneLinePartyLayout() {
    // Built once, on the first call: M9 takes the filler line's width on top of its own, so the
    // record needs no second line.
    static const Layout layout =
        partyLineLayout().resized(M9_filler, partyLineLayout().widthOf(M9_filler) + kFillerLineWidth).withFillerLineAfter(false);
    return layout;
}
// A customer line with the row's description right after its sign, then M9.
constexpr int kRowDescription = M9_filler + 1;
const Layout& describedPartyLayout() {
    // Built once, on the first call, from the party line layout with the field kRowDescription
    // added; only rowRecord fills that field.
    static const Layout layout = partyLineLayout().inserted(M9_filler, kRowDescription, Layout::kAsLong);
    return layout;
}

// T16: the number without leading zeros, left-aligned; 0 leaves it blank.
std::string protocolText(std::int64_t protocol) { return protocol == 0 ? std::string() : std::to_string(protocol); }

JournalRow journalRow(tables::WorkTable<Pnr1>& pnr1, std::size_t r) {
    // An empty SEGNO gives the side ' '; of a longer one only the first character is kept.
    std::string side = pnr1.textAt(r, Pnr1::SEGNO);
    return {pnr1.textAt(r, Pnr1::CONTO), side.empty() ? ' ' : side[0], pnr1.amountAt(r, Pnr1::IMPORTO),
            pnr1.textAt(r, Pnr1::DESAGG)};
}

Account accountOf(tables::WorkTable<Pconti>& pconti, const std::string& account) {
    // A code missing from `pconti` gives kind "X", so rowRecord writes it as a ledger line; a
    // found code leaves `pconti` positioned on its row, and the three texts are read from there.
    if (!pconti.locate(Pconti::CODICE, account)) return {"X", "non codificata", ""};
    return {pconti.text(Pconti::TIPO), std::string(utf8Prefix(pconti.text(Pconti::DESCRIZION), kNameWidth)),
            pconti.text(Pconti::PIVA)};
}

// The document's VAT slots 1 to 4 from its `pni` row, when it has one.
void loadVatSlots(tables::WorkTable<Pni>& pni, std::int64_t progressive, Document& doc) {
    // Without a `pni` row the slots keep whatever the Document already holds.
    if (!pni.locate(Pni::PROGRESSIV, progressive)) return;
    for (int k = 0; k < kVatSlots; ++k) {
        doc.vatLines[k].taxable = pni.amount(kTaxableSlots[k]);
        doc.vatLines[k].vat = pni.amount(kVatSlotFields[k]);
        doc.vatLines[k].code = pni.text(kCodeSlots[k]);
    }
}

}  // namespace

void writeEntries(Conversion& run, WorkTables& t, const Staging& staging) {
    auto& pnt = t.pnt();
    auto& pconti = t.pconti();
    auto& pnr1 = t.pnr_1();
    const std::size_t rows = pnr1.size();
    std::size_t r = 0;
    // Rows of one document must be adjacent: a progressive that comes back after another one
    // starts a second document.
    while (r < rows) {
        const std::int64_t progressive = pnr1.integerAt(r, Pnr1::PROGRESSIV);
        std::size_t end = r + 1;
        while (end < rows && pnr1.integerAt(end, Pnr1::PROGRESSIV) == progressive) ++end;
        pnt.locate(Pnt::PROGRESSIV, progressive);  // every entry of `pnr_1` comes from a `pnt` row
        // The head row's index keys staging.customerOf, which gives the row in `pconti` that the
        // customer fields below are read from.
        const std::size_t e = *pnt.currentRow();

        Document doc;
        doc.causale = pnt.text(Pnt::CAUSALE);
        doc.protocol = pnt.integer(Pnt::PROTOCOLLO);
        doc.description = pnt.text(Pnt::DESCAU);
        doc.date = pnt.text(Pnt::DATA);
        // An entry with no register is a payment; any other entry is an invoice.
        const bool payment = pnt.text(Pnt::REGISTRO).empty();
        const std::size_t customer = staging.customerOf[e];
        doc.partyKind = pconti.textAt(customer, Pconti::TIPO);
        doc.partyCode = pconti.textAt(customer, Pconti::CODICE);
        doc.partyName = std::string(utf8Prefix(pconti.textAt(customer, Pconti::DESCRIZION), kNameWidth));
        doc.vatNumber = pconti.textAt(customer, Pconti::PIVA);
        const JournalRow first = journalRow(pnr1, r);
        // The document total is the amount of its first row, the customer's.
        doc.total = first.amount;
        // Writing fills the second half of the progress bar: row 50 of 100 shows 0.5 + 0.5 × 0.5 =
        // 0.75.
        run.progress(doc, 0.5 + 0.5 * static_cast<double>(r) / static_cast<double>(rows));

        DocumentRecords d;
        // The customer's row comes first: an invoice debits the customer, a payment credits it.
        if (payment) {
            // A customer payment whose first row is on side 'A' is a receipt, and any other side a
            // refund; d.kind is set only when the party is a customer.
            if (doc.partyKind == "C") d.kind = first.side == 'A' ? DocumentKind::CustomerReceipt : DocumentKind::CustomerRefund;
            addPaymentFirstRecords(doc, first, run.job(), d);
        } else {
            if (doc.partyKind == "C") d.kind = invoiceKind("C", first.side);
            d.party = customerRecord(doc);
            d.header = invoiceHeader(doc, first, run.job());
            // The VAT slots are loaded after the header is built and before
            // addInvoiceFirstRecords, which reads them.
            loadVatSlots(t.pni(), progressive, doc);
            addInvoiceFirstRecords(doc, first, d);
        }
        // Every row after the first becomes a line of its own, and its account's kind decides the
        // layout.
        for (std::size_t k = r + 1; k < end; ++k) {
            JournalRow row = journalRow(pnr1, k);
            d.lines.push_back(rowRecord(row, accountOf(pconti, row.account)));
        }
        run.files().write(d);
        r = end;
    }
}

Record customerRecord(const Document& doc) {
    Record c = partyRecord(doc);
    // The address fields are blanked, the customer's VAT number goes into the tax code field, the
    // VAT number field stays blank, and the subject kind is "4".
    c.set(C4_address, "")
        .set(C5_town, "")
        .set(C6_province, "")
        .set(C7_postcode, "")
        .set(C8_taxCode, doc.vatNumber)
        .set(C9_vatNumber, "")
        .set(C10_subjectKind, "4");
    return c;
}

Record invoiceHeader(const Document& doc, const JournalRow& first, const ConversionJob& job) {
    Record t = headerRecord(doc, job);
    // T22 takes the first row's account, not partyCode; T21 is "C" only for a customer and blank
    // otherwise.
    t.set(T16_protocol, protocolText(doc.protocol))
        .set(T21_partyKind, doc.partyKind == "C" ? "C" : "")
        .set(T22_partyCode, first.account)
        .set(T23_partyName, doc.partyName)
        .set(T24_partyVat, doc.vatNumber);
    return t;
}

void addInvoiceFirstRecords(const Document& doc, const JournalRow& first, DocumentRecords& out) {
    // A copy, so `doc` keeps its amounts and descriptions as read; in the copy each slot's amounts
    // go through magnitude() and lose their description before vatRecords reads them.
    Document magnitudes = doc;
    for (int k = 0; k < kVatSlots; ++k) {
        magnitudes.vatLines[k].taxable = doc.vatLines[k].taxable.magnitude();
        magnitudes.vatLines[k].vat = doc.vatLines[k].vat.magnitude();
        magnitudes.vatLines[k].description.clear();
    }
    out.vat = vatRecords(magnitudes, vatCodeLayout(), kVatSlots);
    // A customer's first line is a party line on "C" plus the row's account, for the whole
    // document total; any other kind goes through rowRecord with an Account made from the
    // document.
    if (doc.partyKind == "C")
        out.lines.push_back(partyAccountLine("C", "C" + first.account, doc.partyName, first.side, doc.total));
    else
        out.lines.push_back(rowRecord(first, {doc.partyKind, doc.partyName, doc.vatNumber}));
}

void addPaymentFirstRecords(const Document& doc, const JournalRow& first, const ConversionJob& job,
                                DocumentRecords& out) {
    out.header = headerRecord(doc, job);
    // Fields T17 to T24 are cleared by walking their ids in order, so every id between the two is
    // a header field set blank; the total becomes zero with sign " ".
    out.header.set(T3_causale, "MC ").set(T16_protocol, protocolText(doc.protocol));
    for (int f = T17_blank; f <= T24_partyVat; ++f) out.header.set(f, "");
    out.header.amount(T25_total, Amount()).set(T26_totalSign, " ");
    // Only a customer gets the one-line party layout; any other kind is written as an ordinary
    // row.
    if (doc.partyKind != "C") {
        out.lines.push_back(rowRecord(first, {doc.partyKind, doc.partyName, doc.vatNumber}));
        return;
    }
    // The account here is "C" plus the customer's code from `pconti`, whereas the invoice's party
    // line uses the row's account.
    Record m(oneLinePartyLayout());
    m.set(M1_type, "M")
        .set(M2_kind, "C")
        .set(M4_partyAccount, "C" + doc.partyCode)
        .set(M5_description, doc.partyName)
        .set(M6_side, std::string_view(&first.side, 1))
        .amount(M7_amount, doc.total);
    out.lines.push_back(std::move(m));
}

Record rowRecord(const JournalRow& row, const Account& account) {
    // Any kind but "C", including the "X" of an unknown account, gives a ledger line; a customer
    // line also carries the row's description.
    if (account.kind != "C") return ledgerLine(row.account, row.description, row.side, row.amount, ledgerAccountLayout());
    Record m(describedPartyLayout());
    m.set(M1_type, "M")
        .set(M2_kind, "C")
        .set(M4_partyAccount, "C" + row.account)
        .set(M5_description, account.name)
        .set(M6_side, std::string_view(&row.side, 1))
        .amount(M7_amount, row.amount)
        .set(kRowDescription, row.description);
    return m;
}

}  // namespace quadrigo::domusmedia
