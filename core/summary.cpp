/*
 * Turns the records of each written document into run totals, then renders them as text or as a
 * ";" file. SummaryBuilder::document reads the header, VAT and line records back through
 * recordAmount and trimmed field text, so the totals follow what was written. Causali and VAT
 * codes are kept in first-seen order in vectors. Hash maps from key to index find an existing
 * entry, and naming_ runs parallel to summary_.causali. summaryText uses grouped amounts for
 * reading; summaryCsv uses plain decimal-comma amounts and quoted fields.
 */
#include "core/summary.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <utility>

namespace quadrigo {
namespace {

// Expects ddmmyyyy: "31122024" becomes "31/12/2024". Text shorter than eight characters is
// returned unchanged, and characters past the eighth are dropped.
std::string dateText(std::string_view ddmmyyyy) {
    if (ddmmyyyy.size() < 8) return std::string(ddmmyyyy);
    return std::string(ddmmyyyy.substr(0, 2)) + "/" + std::string(ddmmyyyy.substr(2, 2)) + "/" +
           std::string(ddmmyyyy.substr(4, 4));
}

// The document number as the header carries it: the long field, else the short one, without
// leading zeros.
std::string numberOf(const Record& header) {
    // For example, "000120" gives "120", and all zeros such as "0000" give "0". A blank long field
    // falls back to T19, and both blank give "".
    std::string number(trimmed(header.get(T16_protocol)));
    if (number.empty()) number = trimmed(header.get(T19_shortProtocol));
    std::size_t first = number.find_first_not_of('0');
    return first == std::string::npos ? (number.empty() ? "" : "0") : number.substr(first);
}

}  // namespace

// An unknown procedure code leaves the description empty. The second input is copied only for a
// procedure that reads two files, so a leftover path does not show. The client and the times stay
// empty here.
RunDetails runDetails(const ConversionJob& job, std::span<const Procedure> procedures) {
    RunDetails d;
    d.vatNumber = job.vatNumber;
    const Procedure* p = procedureByCode(procedures, job.procedure);
    d.procedure = p ? std::string(p->description) : std::string();
    d.input = job.input;
    if (p && p->secondInput) d.input2 = job.input2;
    d.destination = job.destination;
    d.year = job.year;
    return d;
}

// Entry maps to an empty name, which document() takes as its cue to name the causale by
// descriptions instead.
std::string_view documentKindName(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::Entry: return {};
    case DocumentKind::SalesInvoice: return "Fattura di vendita";
    case DocumentKind::SalesCreditNote: return "Nota di credito a cliente";
    case DocumentKind::PurchaseInvoice: return "Fattura di acquisto";
    case DocumentKind::PurchaseCreditNote: return "Nota di credito da fornitore";
    case DocumentKind::CustomerReceipt: return "Incasso da cliente";
    case DocumentKind::CustomerRefund: return "Rimborso a cliente";
    case DocumentKind::SupplierPayment: return "Pagamento a fornitore";
    case DocumentKind::SupplierRefund: return "Rimborso da fornitore";
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

// The sign sits in the field right after the amount, and only "-" negates. "000000001234,50" with
// "-" gives -1234.50; text that does not parse counts as 0.
Amount recordAmount(const Record& r, int field) {
    std::optional<Amount> value = Amount::parse(r.get(field));
    if (!value) return Amount();
    return r.get(field + 1) == "-" ? -*value : *value;
}

void SummaryBuilder::document(const DocumentRecords& d) {
    ++summary_.documents;
    const Record& t = d.header;
    const std::string& date = t.get(T13_date);
    // Compares the text from offset 4 (the yyyy of ddmmyyyy) with the job's year. A date shorter
    // than four characters yields an empty year and counts as out of year. Every such document is
    // counted, but only the first kOutOfYearShown are listed.
    if (!summary_.year.empty() && std::string_view(date).substr(std::min<std::size_t>(4, date.size())) != summary_.year) {
        ++summary_.outOfYear;
        if (summary_.firstOutOfYear.size() < kOutOfYearShown)
            summary_.firstOutOfYear.push_back({dateText(date), numberOf(t)});
    }
    std::string causale(trimmed(t.get(T3_causale)));
    // Inserts the next index only for a new causale, and naming_ grows in step so both vectors
    // share indices. Trimming makes "001 " and "001" one causale.
    auto [c, newCausale] = causaleAt_.try_emplace(causale, summary_.causali.size());
    if (newCausale) {
        summary_.causali.push_back({causale, {}, 0, Amount()});
        naming_.emplace_back();
    }
    CausaleTotal& total = summary_.causali[c->second];
    ++total.documents;
    total.total += recordAmount(t, T27_total);

    Naming& naming = naming_[c->second];
    // Kinds are kept once each, in first-seen order.
    if (std::string_view kind = documentKindName(d.kind); !kind.empty()) {
        if (std::find(naming.kinds.begin(), naming.kinds.end(), kind) == naming.kinds.end()) naming.kinds.push_back(kind);
    } else if (std::string description(trimmed(t.get(T11_description)));
               !description.empty() &&
               std::find(naming.descriptions.begin(), naming.descriptions.end(), description) == naming.descriptions.end()) {
        // A few descriptions tell what the entries are; a causale of many is told by its first ones.
        if (naming.descriptions.size() < 3) naming.descriptions.push_back(std::move(description));
        else naming.moreDescriptions = true;
    }
    // The name is rebuilt on every document from everything seen so far. For example, a sales
    // invoice and then a credit note give "Fattura di vendita / Nota di credito a cliente". A
    // fourth distinct description adds " / ...".
    std::string name;
    for (std::string_view k : naming.kinds) name += (name.empty() ? "" : " / ") + std::string(k);
    // The kinds name the causale; the descriptions only when it has no document of a kind.
    if (name.empty()) {
        for (const std::string& text : naming.descriptions) name += (name.empty() ? "" : " / ") + text;
        if (naming.moreDescriptions) name += " / ...";
    }
    total.name = std::move(name);

    for (const Record& i : d.vat) {
        std::string code(trimmed(i.get(I4_vatCode)));
        // Same first-seen indexing as the causali, keyed by trimmed VAT code.
        auto [v, newCode] = vatAt_.try_emplace(code, summary_.vat.size());
        if (newCode) summary_.vat.push_back({code, Amount(), Amount()});
        summary_.vat[v->second].taxable += recordAmount(i, I2_taxable);
        summary_.vat[v->second].vat += recordAmount(i, I6_vat);
    }

    // Each document is balanced on its own. Any side other than "D", blank included, counts as
    // credit.
    Amount debit, credit;
    for (const Record& m : d.lines) {
        Amount amount = recordAmount(m, M7_amount);
        (m.get(M6_side) == "D" ? debit : credit) += amount;
    }
    if (debit != credit) {
        // For example, "C" with "00123" and the name "ROSSI" gives "C00123 ROSSI"; without a name
        // it gives the code alone.
        std::string party(trimmed(t.get(T21_partyKind) + t.get(T22_partyCode)));
        std::string name(trimmed(t.get(T23_partyName)));
        if (!name.empty()) party += (party.empty() ? "" : " ") + name;
        summary_.unbalanced.push_back({dateText(t.get(T13_date)), numberOf(t), party, debit, credit});
    }
}

// For example, -1234.5 becomes "-1234,50", with every dot turned into a comma.
std::string moneyText(Amount a) {
    std::string text = a.fixedPointText(2);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// Works leftwards from the comma, inserting a dot while more than three digits remain after any
// sign. Tracing "-1234567,00": begin is 1 and the comma is at 8. A dot goes in at 5, giving
// "-1234.567,00", then at 2, giving "-1.234.567,00". The next position, 2, is not above 4, so the
// loop stops.
std::string groupedMoneyText(Amount a) {
    std::string text = moneyText(a);
    std::size_t begin = text[0] == '-' ? 1 : 0;
    std::size_t comma = text.find(',');
    for (std::size_t at = comma; at > begin + 3; at -= 3) text.insert(at - 3, 1, '.');
    return text;
}

// Uses the singular for one document. A number is shown only when known, and documents beyond the
// listed ones are summed up. For example, with 7 out of year and 5 listed, the text ends with " e
// altri 2".
std::string outOfYearText(const RunSummary& s) {
    if (s.outOfYear == 0) return {};
    std::string text = s.outOfYear == 1 ? "1 documento ha la data fuori dall'anno " + s.year + ": "
                                        : std::to_string(s.outOfYear) + " documenti hanno la data fuori dall'anno " + s.year + ": ";
    for (std::size_t k = 0; k < s.firstOutOfYear.size(); ++k) {
        const DatedDocument& d = s.firstOutOfYear[k];
        text += (k == 0 ? "" : ", ") + (d.number.empty() ? std::string() : "n. " + d.number + " ") + "del " + d.date;
    }
    long more = s.outOfYear - static_cast<long>(s.firstOutOfYear.size());
    if (more > 0) text += more == 1 ? " e un altro" : " e altri " + std::to_string(more);
    return text + ". Controllare l'anno della conversione.";
}

// Sums every code into one row labelled "Totale".
VatTotal vatTotal(const RunSummary& s) {
    VatTotal total{"Totale", Amount(), Amount()};
    for (const VatTotal& v : s.vat) {
        total.taxable += v.taxable;
        total.vat += v.vat;
    }
    return total;
}

// The labels come in a fixed order, and values that are empty produce no line.
std::vector<std::pair<std::string, std::string>> detailLines(const RunDetails& d) {
    std::vector<std::pair<std::string, std::string>> lines;
    auto add = [&](const char* label, const std::string& value) {
        if (!value.empty()) lines.emplace_back(label, value);
    };
    add("Cliente", d.client);
    add("Partita IVA", d.vatNumber);
    add("Procedura", d.procedure);
    add("File da elaborare", d.input);
    add("File da elaborare (dettaglio)", d.input2);
    add("Cartella destinazione", d.destination);
    add("Anno", d.year);
    add("Inizio", d.started);
    add("Fine", d.ended);
    return lines;
}

// The details section appears only when RunDetails::empty is false. An empty causale shows as
// "(vuota)".
std::string summaryText(const RunSummary& s) {
    std::string out;
    if (!s.details.empty()) {
        out += "Conversione\n";
        for (const auto& [label, value] : detailLines(s.details)) out += "  " + label + ": " + value + "\n";
    }
    out += "Riepilogo: " + std::to_string(s.documents) + " documenti, " + std::to_string(s.parties) +
           " anagrafiche.\n";
    if (s.outOfYear > 0) out += "ATTENZIONE: " + outOfYearText(s) + "\n";
    out += "Documenti per causale:\n";
    for (const CausaleTotal& c : s.causali)
        out += "  " + (c.causale.empty() ? std::string("(vuota)") : c.causale) + (c.name.empty() ? "" : " " + c.name) +
               ": " + std::to_string(c.documents) + " documenti, totale " + groupedMoneyText(c.total) + "\n";
    if (!s.vat.empty()) {
        out += "IVA per codice:\n";
        for (const VatTotal& v : s.vat)
            out += "  " + (v.code.empty() ? std::string("(senza codice)") : v.code) + ": imponibile " +
                   groupedMoneyText(v.taxable) + ", imposta " + groupedMoneyText(v.vat) + "\n";
        VatTotal total = vatTotal(s);
        out += "  Totale: imponibile " + groupedMoneyText(total.taxable) + ", imposta " + groupedMoneyText(total.vat) + "\n";
    }
    if (s.unbalanced.empty()) {
        out += "Tutte le registrazioni quadrano (dare = avere).\n";
    } else {
        out += "Registrazioni che non quadrano: " + std::to_string(s.unbalanced.size()) + "\n";
        for (const UnbalancedEntry& u : s.unbalanced)
            out += "  " + u.date + "  n. " + u.number + "  " + u.party + ": dare " + groupedMoneyText(u.debit) +
                   ", avere " + groupedMoneyText(u.credit) + "\n";
    }
    // Carriage returns become spaces, so a note made of several parts stays on one line.
    for (const std::string& note : s.notes) {
        std::string line = note;
        std::replace(line.begin(), line.end(), '\r', ' ');
        out += "Nota: " + line + "\n";
    }
    return out;
}

namespace {
// A CSV field: quoted when it holds the separator, a quote or a line break.
std::string csvField(const std::string& text) {
    // For example, a"b becomes "a""b" with surrounding quotes; text without ';', '"', CR or LF is
    // returned as is.
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}
}  // namespace

// Lines end in CRLF, and a blank line separates the sections. Each table's header row is written
// even when the table is empty. The out-of-year section is written only when there are such
// documents: its first row holds the count, then each listed document gets a row with an empty
// first cell.
std::string summaryCsv(const RunSummary& s) {
    std::string out;
    if (!s.details.empty()) {
        out += "Conversione\r\n";
        for (const auto& [label, value] : detailLines(s.details)) out += label + ";" + csvField(value) + "\r\n";
        out += "\r\n";
    }
    out += "Documenti;Anagrafiche\r\n" + std::to_string(s.documents) + ";" + std::to_string(s.parties) + "\r\n";
    if (s.outOfYear > 0) {
        out += "\r\nDocumenti fuori dall'anno " + s.year + ";Data;Numero\r\n" + std::to_string(s.outOfYear) + "\r\n";
        for (const DatedDocument& d : s.firstOutOfYear) out += ";" + d.date + ";" + csvField(d.number) + "\r\n";
    }
    out += "\r\nCausale;Descrizione;Documenti;Totale\r\n";
    for (const CausaleTotal& c : s.causali)
        out += csvField(c.causale) + ";" + csvField(c.name) + ";" + std::to_string(c.documents) + ";" + moneyText(c.total) +
               "\r\n";
    out += "\r\nCodice IVA;Imponibile;Imposta\r\n";
    for (const VatTotal& v : s.vat) out += csvField(v.code) + ";" + moneyText(v.taxable) + ";" + moneyText(v.vat) + "\r\n";
    // The total row is added only when there is at least one VAT code.
    if (!s.vat.empty()) {
        VatTotal total = vatTotal(s);
        out += "Totale;" + moneyText(total.taxable) + ";" + moneyText(total.vat) + "\r\n";
    }
    out += "\r\nData;Numero;Cliente o fornitore;Dare;Avere\r\n";
    for (const UnbalancedEntry& u : s.unbalanced)
        out += u.date + ";" + csvField(u.number) + ";" + csvField(u.party) + ";" + moneyText(u.debit) + ";" +
               moneyText(u.credit) + "\r\n";
    out += "\r\nNote\r\n";
    for (const std::string& note : s.notes) {
        std::string line = note;
        std::replace(line.begin(), line.end(), '\r', ' ');
        out += csvField(line) + "\r\n";
    }
    return out;
}

}  // namespace quadrigo
