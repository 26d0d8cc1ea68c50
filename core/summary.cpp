#include "core/summary.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <utility>

namespace quadrigo {
namespace {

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

std::string_view documentKind(const DocumentRecords& d) {
    const bool vat = !d.vat.empty();
    for (const Record& m : d.lines) {
        const std::string& kind = m.get(M2_kind);
        const std::string& side = m.get(M6_side);
        if (kind == "C") {
            if (side == "D") return vat ? "Fattura di vendita" : "Rimborso a cliente";
            if (side == "A") return vat ? "Nota di credito a cliente" : "Incasso da cliente";
        } else if (kind == "F") {
            if (side == "A") return vat ? "Fattura di acquisto" : "Rimborso da fornitore";
            if (side == "D") return vat ? "Nota di credito da fornitore" : "Pagamento a fornitore";
        }
    }
    return {};
}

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
    if (newCausale) {
        summary_.causali.push_back({causale, {}, 0, Amount()});
        naming_.emplace_back();
    }
    CausaleTotal& total = summary_.causali[c->second];
    ++total.documents;
    total.total += recordAmount(t, T27_total);

    Naming& naming = naming_[c->second];
    std::string_view kind = documentKind(d);
    auto note = [](std::vector<std::string_view>& kinds, std::string_view k) {
        if (!k.empty() && std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(k);
    };
    if (!d.vat.empty() && !kind.empty()) {
        note(naming.kinds, kind);
    } else {
        note(naming.otherKinds, kind);
        std::string description(trimmed(t.get(T11_description)));
        if (!naming.others) naming.description = description;
        else if (description != naming.description) naming.mixedDescriptions = true;
        naming.others = true;
    }
    auto joined = [](const std::vector<std::string_view>& kinds) {
        std::string text;
        for (std::string_view k : kinds) text += (text.empty() ? "" : " / ") + std::string(k);
        return text;
    };
    // The documents with VAT lines name the causale (its others are alike, exempt ones).
    total.name = joined(naming.kinds);
    if (total.name.empty())
        total.name = !naming.mixedDescriptions && !naming.description.empty() ? naming.description : joined(naming.otherKinds);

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

std::string groupedMoneyText(Amount a) {
    std::string text = moneyText(a);
    std::size_t begin = text[0] == '-' ? 1 : 0;
    std::size_t comma = text.find(',');
    for (std::size_t at = comma; at > begin + 3; at -= 3) text.insert(at - 3, 1, '.');
    return text;
}

VatTotal vatTotal(const RunSummary& s) {
    VatTotal total{"Totale", Amount(), Amount()};
    for (const VatTotal& v : s.vat) {
        total.taxable += v.taxable;
        total.vat += v.vat;
    }
    return total;
}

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

std::string summaryText(const RunSummary& s) {
    std::string out;
    if (!s.details.empty()) {
        out += "Conversione\n";
        for (const auto& [label, value] : detailLines(s.details)) out += "  " + label + ": " + value + "\n";
    }
    out += "Riepilogo: " + std::to_string(s.documents) + " documenti, " + std::to_string(s.parties) +
           " anagrafiche.\n";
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
    std::string out;
    if (!s.details.empty()) {
        out += "Conversione\r\n";
        for (const auto& [label, value] : detailLines(s.details)) out += label + ";" + csvField(value) + "\r\n";
        out += "\r\n";
    }
    out += "Documenti;Anagrafiche\r\n" + std::to_string(s.documents) + ";" + std::to_string(s.parties) +
           "\r\n\r\nCausale;Descrizione;Documenti;Totale\r\n";
    for (const CausaleTotal& c : s.causali)
        out += csvField(c.causale) + ";" + csvField(c.name) + ";" + std::to_string(c.documents) + ";" + moneyText(c.total) +
               "\r\n";
    out += "\r\nCodice IVA;Imponibile;Imposta\r\n";
    for (const VatTotal& v : s.vat) out += csvField(v.code) + ";" + moneyText(v.taxable) + ";" + moneyText(v.vat) + "\r\n";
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
