#include "core/summary.hpp"
#include "core/text.hpp"

#include <algorithm>

namespace quadrigo {
namespace {


// "1234,50", "-0,10": two decimals and the decimal comma.

std::string dateText(std::string_view ddmmyyyy) {
    if (ddmmyyyy.size() < 8) return std::string(ddmmyyyy);
    return std::string(ddmmyyyy.substr(0, 2)) + "/" + std::string(ddmmyyyy.substr(2, 2)) + "/" +
           std::string(ddmmyyyy.substr(4, 4));
}

// The document number as the header carries it: the long field, else the short one, without
// leading zeros.
std::string numberOf(const Record& header) {
    std::string number(trimmed(header.get(T16_protocol)));
    if (number.empty()) number = trimmed(header.get(T19_shortProtocol));
    std::size_t first = number.find_first_not_of('0');
    return first == std::string::npos ? (number.empty() ? "" : "0") : number.substr(first);
}

}  // namespace

Amount recordAmount(const Record& r, int field) {
    std::optional<Amount> value = Amount::parse(r.get(field));
    if (!value) return Amount();
    return r.get(field + 1) == "-" ? -*value : *value;
}

void SummaryBuilder::document(const DocumentRecords& d) {
    ++summary_.documents;
    const Record& t = d.header;
    std::string causale(trimmed(t.get(T3_causale)));
    auto [c, newCausale] = causaleAt_.try_emplace(causale, summary_.causali.size());
    if (newCausale) summary_.causali.push_back({causale, 0, Amount()});
    CausaleTotal& total = summary_.causali[c->second];
    ++total.documents;
    total.total += recordAmount(t, T27_total);

    for (const Record& i : d.vat) {
        std::string code(trimmed(i.get(I4_vatCode)));
        auto [v, newCode] = vatAt_.try_emplace(code, summary_.vat.size());
        if (newCode) summary_.vat.push_back({code, Amount(), Amount()});
        summary_.vat[v->second].taxable += recordAmount(i, I2_taxable);
        summary_.vat[v->second].vat += recordAmount(i, I6_vat);
    }

    Amount debit, credit;
    for (const Record& m : d.lines) {
        Amount amount = recordAmount(m, M7_amount);
        (m.get(M6_side) == "D" ? debit : credit) += amount;
    }
    if (debit != credit) {
        std::string party(trimmed(t.get(T21_partyKind) + t.get(T22_partyCode)));
        std::string name(trimmed(t.get(T23_partyName)));
        if (!name.empty()) party += (party.empty() ? "" : " ") + name;
        summary_.unbalanced.push_back({dateText(t.get(T13_date)), numberOf(t), party, debit, credit});
    }
}

std::string moneyText(Amount a) {
    std::string text = a.fixedPointText(2);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::string summaryText(const RunSummary& s) {
    std::string out = "Riepilogo: " + std::to_string(s.documents) + " documenti, " + std::to_string(s.parties) +
                      " anagrafiche.\n";
    out += "Documenti per causale:\n";
    for (const CausaleTotal& c : s.causali)
        out += "  " + (c.causale.empty() ? std::string("(vuota)") : c.causale) + ": " +
               std::to_string(c.documents) + " documenti, totale " + moneyText(c.total) + "\n";
    if (!s.vat.empty()) {
        out += "IVA per codice:\n";
        for (const VatTotal& v : s.vat)
            out += "  " + (v.code.empty() ? std::string("(senza codice)") : v.code) + ": imponibile " +
                   moneyText(v.taxable) + ", imposta " + moneyText(v.vat) + "\n";
    }
    if (s.unbalanced.empty()) {
        out += "Tutte le registrazioni quadrano (dare = avere).\n";
    } else {
        out += "Registrazioni che non quadrano: " + std::to_string(s.unbalanced.size()) + "\n";
        for (const UnbalancedEntry& u : s.unbalanced)
            out += "  " + u.date + "  n. " + u.number + "  " + u.party + ": dare " + moneyText(u.debit) + ", avere " +
                   moneyText(u.credit) + "\n";
    }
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
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}
}  // namespace

std::string summaryCsv(const RunSummary& s) {
    std::string out = "Documenti;Anagrafiche\r\n" + std::to_string(s.documents) + ";" + std::to_string(s.parties) +
                      "\r\n\r\nCausale;Documenti;Totale\r\n";
    for (const CausaleTotal& c : s.causali)
        out += csvField(c.causale) + ";" + std::to_string(c.documents) + ";" + moneyText(c.total) + "\r\n";
    out += "\r\nCodice IVA;Imponibile;Imposta\r\n";
    for (const VatTotal& v : s.vat) out += csvField(v.code) + ";" + moneyText(v.taxable) + ";" + moneyText(v.vat) + "\r\n";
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
