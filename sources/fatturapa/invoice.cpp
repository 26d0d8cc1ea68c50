/*
 * Reads FatturaPA XML that has already been parsed into pugixml nodes, in two steps. readHeader
 * fills the seller and buyer through a Reader that records every problem and keeps going, and it
 * collects the body nodes. readBody then reads one body from that Header and stops at the first
 * problem. It classifies TipoDocumento, parses the date, number, VAT summaries, rounding and
 * stated total into an Invoice, and checks that every written total fits 15 characters. It returns
 * Converted, Skipped or Error, with notices for values it converts anyway. Amounts and rates
 * become integer hundredths through one saturating parser, so oversized input cannot overflow.
 */
#include "sources/fatturapa/invoice.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/dates.hpp"
#include "core/utf8.hpp"
#include "sources/fatturapa/xml.hpp"

namespace quadrigo::fatturapa {
namespace {

// Byte width that readParty cuts a party name to with utf8Prefix.
constexpr std::size_t kNameWidth = 30;
// Roots of the problem paths. Elements are matched by local name, so these carry no namespace
// prefix.
constexpr std::string_view kHeaderPath = "FatturaElettronicaHeader";
constexpr std::string_view kBodyPath = "FatturaElettronicaBody";
// Reason shared by every required element that is absent or empty, in Reader::required and in
// readBody alike.
constexpr std::string_view kMissing = "elemento obbligatorio mancante o vuoto";
// Amounts are written in 15 characters: 999999999999,99 at most.
constexpr std::int64_t kLargestCents = 99'999'999'999'999;
// Past this an amount is kept at it: too large to be written, different from any total.
constexpr std::int64_t kSaturatedCents = 900'000'000'000'000;

// Natura codes with the descriptions written on their VAT lines. naturaDescription compares
// exactly, so a lower-case or unlisted code is refused.
constexpr std::pair<std::string_view, std::string_view> kNature[] = {
    {"N1", "ESCLUSE EX ART.15"},
    {"N2", "NON SOGGETTE"},
    {"N2.1", "NON SOGGETTE ARTT.7-7SEPTIES"},
    {"N2.2", "NON SOGGETTE ALTRI CASI"},
    {"N3", "NON IMPONIBILI"},
    {"N3.1", "NON IMPONIBILI ESPORTAZIONI"},
    {"N3.2", "NON IMPONIBILI CESSIONI INTRAUE"},
    {"N3.3", "NON IMPONIBILI CESSIONI SAN MARINO"},
    {"N3.4", "NON IMPONIBILI ASSIMILATE ESPORTAZIONI"},
    {"N3.5", "NON IMPONIBILI DICHIARAZIONE INTENTO"},
    {"N3.6", "NON IMPONIBILI ALTRE OPERAZIONI"},
    {"N4", "ESENTI"},
    {"N5", "REGIME DEL MARGINE"},
    {"N6", "INVERSIONE CONTABILE"},
    {"N6.1", "INV.CONTABILE ROTTAMI"},
    {"N6.2", "INV.CONTABILE ORO E ARGENTO"},
    {"N6.3", "INV.CONTABILE SUBAPPALTO EDILE"},
    {"N6.4", "INV.CONTABILE FABBRICATI"},
    {"N6.5", "INV.CONTABILE TELEFONI CELLULARI"},
    {"N6.6", "INV.CONTABILE PRODOTTI ELETTRONICI"},
    {"N6.7", "INV.CONTABILE COMPARTO EDILE"},
    {"N6.8", "INV.CONTABILE SETTORE ENERGETICO"},
    {"N6.9", "INV.CONTABILE ALTRI CASI"},
    {"N7", "IVA ASSOLTA IN ALTRO STATO UE"},
};

// What readBody does with each TipoDocumento. Invoice and CreditNote are converted, and CreditNote
// also sets Invoice::creditNote. Skip bodies are reported as skipped. A code missing from the
// table is an error.
constexpr std::pair<std::string_view, DocumentClass> kTypes[] = {
    {"TD01", DocumentClass::Invoice},    {"TD02", DocumentClass::Invoice},    {"TD03", DocumentClass::Invoice},
    {"TD04", DocumentClass::CreditNote}, {"TD05", DocumentClass::Invoice},    {"TD06", DocumentClass::Invoice},
    {"TD16", DocumentClass::Skip},       {"TD17", DocumentClass::Skip},       {"TD18", DocumentClass::Skip},
    {"TD19", DocumentClass::Skip},       {"TD20", DocumentClass::Skip},       {"TD21", DocumentClass::Skip},
    {"TD22", DocumentClass::Skip},       {"TD23", DocumentClass::Skip},       {"TD24", DocumentClass::Invoice},
    {"TD25", DocumentClass::Invoice},    {"TD26", DocumentClass::Invoice},    {"TD27", DocumentClass::Skip},
    {"TD28", DocumentClass::Skip},       {"TD29", DocumentClass::Skip},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Builds problem paths, e.g. join("FatturaElettronicaHeader", "CedentePrestatore") gives
// "FatturaElettronicaHeader/CedentePrestatore".
std::string join(std::string_view a, std::string_view b) { return std::string(a) + "/" + std::string(b); }

// Reads the elements of one part of the document, naming each problem by its path.
class Reader {
public:
    // `problems` is held by reference and must outlive the Reader. Each problem is tagged with
    // `body`, which is 0 for the header.
    Reader(std::vector<Problem>& problems, int body) : problems_(problems), body_(body) {}

    // The text of `parent`/`name` ("" when absent).
    std::string optional(pugi::xml_node parent, std::string_view name) const { return textOf(child(parent, name)); }

    // The same, for an element that must have text: a problem naming `path`/`name` when it has none.
    std::string required(pugi::xml_node parent, std::string_view path, std::string_view name) {
        std::string text = optional(parent, name);
        // The problem is recorded but reading goes on, so one readHeader call can report several
        // problems; the empty text is still returned.
        if (text.empty()) problem(join(path, name), "", std::string(kMissing));
        return text;
    }

    void problem(std::string element, std::string text, std::string reason) {
        problems_.push_back({body_, std::move(element), std::move(text), std::move(reason)});
    }
    // Size of the shared vector, which includes problems that were there before this Reader;
    // callers compare it with an earlier count.
    std::size_t count() const { return problems_.size(); }

private:
    std::vector<Problem>& problems_;
    int body_;
};

// Fills `party` from header/`role` and records problems in `in` without stopping. An absent node
// at any level yields null pugixml handles, so the lookups below give empty text and the required
// checks report the missing element.
void readParty(pugi::xml_node header, std::string_view role, bool seller, Party& party, Reader& in) {
    const std::string path = join(kHeaderPath, role);
    const pugi::xml_node node = child(header, role);
    const pugi::xml_node data = child(node, "DatiAnagrafici");
    const std::string dataPath = join(path, "DatiAnagrafici");

    const pugi::xml_node vatId = child(data, "IdFiscaleIVA");
    party.taxCode = in.optional(data, "CodiceFiscale");
    // The seller always needs IdFiscaleIVA with IdPaese and IdCodice. The buyer needs them only
    // when IdFiscaleIVA is present; otherwise a CodiceFiscale must be there.
    if (vatId || seller) {
        const std::string idPath = join(dataPath, "IdFiscaleIVA");
        party.country = in.required(vatId, idPath, "IdPaese");
        // ASCII upper-casing lets code() and isCompany compare the country with "IT"; e.g. "it"
        // becomes "IT".
        for (char& c : party.country)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        party.id = in.required(vatId, idPath, "IdCodice");
    } else if (party.taxCode.empty()) {
        in.problem(join(dataPath, "IdFiscaleIVA"), "", "manca sia IdFiscaleIVA sia CodiceFiscale");
    }

    const pugi::xml_node registry = child(data, "Anagrafica");
    const std::string registryPath = join(dataPath, "Anagrafica");
    // Denominazione wins. Without it the name is built from Cognome and Nome, and any missing half
    // is reported.
    std::string name = in.optional(registry, "Denominazione");
    if (name.empty()) {
        std::string surname = in.optional(registry, "Cognome");
        std::string first = in.optional(registry, "Nome");
        if (surname.empty() && first.empty())
            in.problem(join(registryPath, "Denominazione"), "", "manca Denominazione (o Cognome e Nome)");
        else if (surname.empty())
            in.problem(join(registryPath, "Cognome"), "", std::string(kMissing) + " (c'è Nome)");
        else if (first.empty())
            in.problem(join(registryPath, "Nome"), "", std::string(kMissing) + " (c'è Cognome)");
        // The parts are joined with a space even when one is empty, e.g. Cognome "Rossi" with no
        // Nome gives "Rossi "; the problem recorded above already makes readHeader return false.
        name = surname + " " + first;
    }
    party.name = utf8Prefix(name, kNameWidth);

    const pugi::xml_node seat = child(node, "Sede");
    std::string street = in.optional(seat, "Indirizzo");
    std::string number = in.optional(seat, "NumeroCivico");
    // Street and house number are joined by one space when both exist, e.g. "Via Roma" and "12"
    // give "Via Roma 12". Either one alone is kept as it is, and both empty give "".
    party.address = street.empty() ? number : number.empty() ? street : street + " " + number;
    party.town = in.optional(seat, "Comune");
    party.province = in.optional(seat, "Provincia");
    party.postcode = in.optional(seat, "CAP");
}

// Cents of the digits of `text`, saturated; false when a character is not a digit.
bool addDigits(std::string_view digits, std::int64_t& value) {
    // Digits are appended to the incoming `value`, which stays at kSaturatedCents once it reaches
    // it, so the largest product stays below 9e15 and cannot overflow. A non-digit fails the whole
    // text, possibly after `value` was partly updated.
    for (char c : digits) {
        if (!isDigit(c)) return false;
        value = value >= kSaturatedCents ? kSaturatedCents : std::min(kSaturatedCents, value * 10 + (c - '0'));
    }
    return true;
}

// [0-9]+(\.[0-9]{1,2})? as hundredths.
std::optional<std::int64_t> hundredths(std::string_view text) {
    // Splits at the first dot. A missing integer part (".5"), a trailing dot ("5.") or three
    // decimals ("1.234") fail before any digit is read; a second dot fails either on length or in
    // addDigits.
    std::size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view decimals = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.empty() || (dot != std::string_view::npos && (decimals.empty() || decimals.size() > 2))) return {};
    std::int64_t value = 0;
    if (!addDigits(whole, value)) return {};
    std::int64_t cents = 0;
    if (!addDigits(decimals, cents)) return {};
    // One decimal means tenths: "12.5" gives cents 5, scaled to 50, for 1250 hundredths in total.
    if (decimals.size() == 1) cents *= 10;
    // An integer part from kSaturatedCents / 100 up saturates directly, so value * 100 cannot
    // overflow; e.g. "22.00" gives 2200.
    return std::min(kSaturatedCents, value >= kSaturatedCents / 100 ? kSaturatedCents : value * 100 + cents);
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// Compares the magnitude, so a negative amount down to -999999999999,99 fits; a saturated amount
// never does.
bool fits(Amount a) { return a.magnitude() <= Amount::fromCents(kLargestCents); }

std::string amountText(Amount a) {
    // The dot from fixedPointText(2) becomes a comma, the form the notices and total problems
    // show.
    std::string text = a.fixedPointText(2);
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

}  // namespace

std::string Party::code() const {
    // With a VAT id, an Italian party's code is the bare id and a foreign one is prefixed by its
    // country, e.g. "DE" and "123" give "DE123". Without a VAT id it is the tax code, possibly "".
    if (!hasVatId()) return taxCode;
    return country == "IT" ? id : country + id;
}

bool Party::isCompany(std::string_view vat) const {
    // The VAT id counts only with country IT. The tax code is compared whatever the country, and
    // an empty one never matches.
    return (country == "IT" && id == vat) || (!taxCode.empty() && taxCode == vat);
}

bool readHeader(pugi::xml_node root, Header& header, std::vector<Problem>& problems) {
    Reader in(problems, 0);
    // Only problems added from here on decide the result, so the vector may already hold earlier
    // ones.
    std::size_t before = in.count();
    pugi::xml_node node = child(root, kHeaderPath);
    readParty(node, "CedentePrestatore", true, header.seller, in);
    readParty(node, "CessionarioCommittente", false, header.buyer, in);
    header.bodies.clear();
    // Bodies are direct children of `root`, matched by local name so any prefix is accepted. The
    // list is rebuilt on each call.
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == kBodyPath) header.bodies.push_back(c);
    if (header.bodies.empty()) in.problem(std::string(kBodyPath), "", "nessun FatturaElettronicaBody nel file");
    return in.count() == before;
}

std::optional<DocumentClass> documentClassOf(std::string_view type) {
    for (const auto& [code, c] : kTypes)
        if (code == type) return c;
    return std::nullopt;
}

std::optional<Amount> parseAmount(std::string_view text) {
    // One leading sign is removed before hundredths, so "-12.5" gives -1250 cents and "+3" gives
    // 300; "--1" fails because the second '-' reaches hundredths.
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    std::optional<std::int64_t> cents = hundredths(text);
    if (!cents) return std::nullopt;
    return Amount::fromCents(negative ? -*cents : *cents);
}

// Unsigned only: a leading sign makes hundredths fail.
std::optional<std::int64_t> parseRate(std::string_view text) { return hundredths(text); }

std::optional<std::string> parseDate(std::string_view text) {
    // yyyy-mm-dd, then nothing, "Z" or a zone +hh:mm / -hh:mm.
    constexpr DateLayout kDateLayout{.order = DateLayout::Order::YearMonthDay, .separator = '-',
                                     .tail = DateLayout::Tail::Any, .format = "aaaa-mm-gg"};
    // The ten characters of yyyy-mm-dd must be there before the rest is examined as a zone.
    if (text.size() < 10) return std::nullopt;
    std::string_view zone = text.substr(10);
    // After the date, a zone such as "+01:00" passes, while "T10:00" or "+1:00" fails.
    bool zoneOk = zone.empty() || zone == "Z" ||
                  (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && allDigits(zone.substr(1, 2)) &&
                   zone[3] == ':' && allDigits(zone.substr(4, 2)));
    if (!zoneOk) return std::nullopt;
    // The whole text, zone included, is handed to readDate with Tail::Any; the zone was checked
    // here.
    return readDate(text, kDateLayout);
}

std::string rateCode(std::int64_t h) {
    // Trailing zeros of the decimals are dropped: 1050 gives "10,5", and 505 gives "5,05" because
    // a one-digit remainder keeps its leading zero.
    std::string code = std::to_string(h / 100);
    std::int64_t decimals = h % 100;
    if (decimals == 0) return code;
    if (decimals % 10 == 0) return code + "," + std::to_string(decimals / 10);
    return code + "," + (decimals < 10 ? "0" : "") + std::to_string(decimals);
}

std::optional<std::string_view> naturaDescription(std::string_view natura) {
    for (const auto& [code, description] : kNature)
        if (code == natura) return description;
    return std::nullopt;
}

std::optional<std::int64_t> protocolOf(std::string_view number) {
    // Trailing non-digits are skipped first, so "FT/00123-A" gives 123, and a Numero without any
    // digit gives none.
    std::size_t end = number.size();
    while (end > 0 && !isDigit(number[end - 1])) --end;
    if (end == 0) return std::nullopt;
    std::size_t begin = end;
    while (begin > 0 && end - begin < 5 && isDigit(number[begin - 1])) --begin;
    std::int64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) value = value * 10 + (number[i] - '0');
    return value;
}

BodyResult readBody(pugi::xml_node body, int bodyNumber, Direction direction, const Header& header,
                    std::string_view year) {
    // Reads one body in a fixed order and returns at the first problem through `error`, or at a
    // skip reason through `skip`. Both lambdas return a copy of `result` as filled so far.
    BodyResult result;
    Invoice& invoice = result.invoice;
    invoice.direction = direction;
    // The first problem ends the body's reading.
    auto error = [&](std::string element, std::string text, std::string reason) {
        result.outcome = BodyResult::Outcome::Error;
        result.problem = {bodyNumber, std::move(element), std::move(text), std::move(reason)};
        return result;
    };
    auto skip = [&](std::string reason) {
        result.outcome = BodyResult::Outcome::Skipped;
        result.skipReason = std::move(reason);
        return result;
    };
    std::string missing;  // the path of a required element without text
    // Records only the first missing path. Every call is followed by a check of `missing`, so the
    // error names the first required element that is absent.
    auto required = [&](pugi::xml_node parent, const std::string& path, std::string_view name) {
        std::string text = textOf(child(parent, name));
        if (text.empty() && missing.empty()) missing = join(path, name);
        return text;
    };
    const std::string notAmount = "importo non valido (atteso come 1234.56)";
    const std::string tooLarge = "importo troppo grande: il massimo è 999999999999.99";

    const std::string generalPath = std::string(kBodyPath) + "/DatiGenerali/DatiGeneraliDocumento";
    const pugi::xml_node general = descendant(body, {"DatiGenerali", "DatiGeneraliDocumento"});

    invoice.type = required(general, generalPath, "TipoDocumento");
    if (!missing.empty()) return error(missing, "", std::string(kMissing));
    std::optional<DocumentClass> kind = documentClassOf(invoice.type);
    if (!kind) return error(join(generalPath, "TipoDocumento"), invoice.type, "TipoDocumento non previsto");
    // Skipped types end the reading before Divisa, so nothing further in them is checked.
    if (*kind == DocumentClass::Skip) return skip(invoice.type + ": non convertito, da registrare a mano");
    invoice.creditNote = *kind == DocumentClass::CreditNote;

    std::string currency = required(general, generalPath, "Divisa");
    if (!missing.empty()) return error(missing, "", std::string(kMissing));
    // Any other Divisa, including "eur" in lower case, is skipped, not treated as an error.
    if (currency != "EUR") return skip("in valuta " + currency + ": non convertito");

    std::string dateText = required(general, generalPath, "Data");
    if (!missing.empty()) return error(missing, "", std::string(kMissing));
    std::optional<std::string> date = parseDate(dateText);
    if (!date) return error(join(generalPath, "Data"), dateText, "data non valida (attesa aaaa-mm-gg)");
    invoice.date = *date;

    invoice.number = required(general, generalPath, "Numero");
    if (!missing.empty()) return error(missing, "", std::string(kMissing));
    std::optional<std::int64_t> protocol = protocolOf(invoice.number);
    if (!protocol) return error(join(generalPath, "Numero"), invoice.number, "il numero non contiene cifre");
    invoice.protocol = *protocol;

    // The VAT summaries, in file order.
    const std::string goodsPath = std::string(kBodyPath) + "/DatiBeniServizi";
    // Direct DatiRiepilogo children in file order. The path gets an index only when there are
    // several, e.g. the second of three is .../DatiRiepilogo[2].
    std::vector<pugi::xml_node> summaries;
    for (pugi::xml_node c = child(body, "DatiBeniServizi").first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == "DatiRiepilogo") summaries.push_back(c);
    if (summaries.empty()) return error(join(goodsPath, "DatiRiepilogo"), "", std::string(kMissing));
    for (std::size_t k = 0; k < summaries.size(); ++k) {
        const pugi::xml_node s = summaries[k];
        const std::string path = join(goodsPath, "DatiRiepilogo") +
                                 (summaries.size() > 1 ? "[" + std::to_string(k + 1) + "]" : std::string());
        std::string rateText = required(s, path, "AliquotaIVA");
        if (!missing.empty()) return error(missing, "", std::string(kMissing));
        std::optional<std::int64_t> rate = parseRate(rateText);
        if (!rate) return error(join(path, "AliquotaIVA"), rateText, "aliquota non valida (attesa come 22.00)");
        // Rates are in hundredths, so 10000 is 100% and "100.01" is refused.
        if (*rate > 10000) return error(join(path, "AliquotaIVA"), rateText, "aliquota oltre 100");
        std::string natura = textOf(child(s, "Natura"));
        VatLine line;
        // A nonzero rate takes its code from rateCode and must have no Natura. Rate 0 needs a
        // Natura from kNature, which supplies both code and description.
        if (*rate != 0) {
            if (!natura.empty()) return error(join(path, "Natura"), natura, "Natura indicata con un'aliquota diversa da 0");
            line.code = rateCode(*rate);
            line.description = "IVA " + line.code + "%";
        } else {
            if (natura.empty()) return error(join(path, "Natura"), "", "aliquota 0 senza Natura");
            std::optional<std::string_view> description = naturaDescription(natura);
            if (!description) return error(join(path, "Natura"), natura, "Natura non prevista");
            line.code = natura;
            line.description = *description;
        }
        std::string taxableText = required(s, path, "ImponibileImporto");
        if (!missing.empty()) return error(missing, "", std::string(kMissing));
        std::optional<Amount> taxable = parseAmount(taxableText);
        if (!taxable) return error(join(path, "ImponibileImporto"), taxableText, notAmount);
        std::string vatText = required(s, path, "Imposta");
        if (!missing.empty()) return error(missing, "", std::string(kMissing));
        std::optional<Amount> vat = parseAmount(vatText);
        if (!vat) return error(join(path, "Imposta"), vatText, notAmount);
        std::string chargeability = textOf(child(s, "EsigibilitaIVA"));
        if (!chargeability.empty() && chargeability != "I" && chargeability != "D" && chargeability != "S")
            return error(join(path, "EsigibilitaIVA"), chargeability, "EsigibilitaIVA non prevista (ammesse I, D, S)");
        line.taxable = *taxable;
        line.vat = *vat;
        // The totals include every summary, zero lines too, before the size checks of this line.
        invoice.taxable += line.taxable;
        invoice.vat += line.vat;
        // Only EsigibilitaIVA "S" adds to the split-payment VAT; "I", "D" and an absent value do
        // not.
        if (chargeability == "S") invoice.split += line.vat;
        // A summary with zero taxable and zero VAT is still in the totals but gets no VAT line.
        if (line.taxable.isZero() && line.vat.isZero()) continue;  // nothing to write
        if (!fits(line.taxable)) return error(join(path, "ImponibileImporto"), taxableText, tooLarge);
        if (!fits(line.vat)) return error(join(path, "Imposta"), vatText, tooLarge);
        invoice.vatLines.push_back(std::move(line));
    }

    std::string roundingText = textOf(child(general, "Arrotondamento"));
    if (!roundingText.empty()) {
        std::optional<Amount> rounding = parseAmount(roundingText);
        if (!rounding) return error(join(generalPath, "Arrotondamento"), roundingText, notAmount);
        if (!fits(*rounding)) return error(join(generalPath, "Arrotondamento"), roundingText, tooLarge);
        invoice.rounding = *rounding;
    }
    std::string statedText = textOf(child(general, "ImportoTotaleDocumento"));
    std::optional<Amount> stated;
    // A stated total, when present, must parse; it is only compared with the computed total, never
    // used in its place.
    if (!statedText.empty() && !(stated = parseAmount(statedText)))
        return error(join(generalPath, "ImportoTotaleDocumento"), statedText, notAmount);

    // Every total that is written fits its field.
    const Amount total = invoice.total();
    // Totals that fit one by one may not fit summed: taxable 600000000000,00 and VAT
    // 500000000000,00 each fit, but the document total 1100000000000,00 fails.
    const std::pair<Amount, const char*> totals[] = {
        {invoice.taxable, "il totale imponibile"},
        {invoice.vat, "il totale dell'imposta"},
        {invoice.split, "l'imposta in scissione dei pagamenti"},
        {total, "il totale del documento"},
        {total - invoice.split, "il totale dovuto dalla controparte"},
    };
    for (const auto& [amount, what] : totals)
        if (!fits(amount))
            return error(goodsPath, amountText(amount), std::string(what) + " è troppo grande: il massimo è 999999999999,99");

    // The counterparty copies the header party on the other side of the direction.
    invoice.counterparty = direction == Direction::Sales ? header.buyer : header.seller;
    // Seller country, seller id, number and the first ten characters of the date, joined by byte
    // 0x1F. textOf turns control characters into spaces, so no field can contain that byte; the
    // zone is left out.
    result.documentKey = header.seller.country + '\x1f' + header.seller.id + '\x1f' + invoice.number + '\x1f' +
                         dateText.substr(0, 10);
    if (stated && *stated != total)
        result.notices.push_back("ImportoTotaleDocumento " + amountText(*stated) +
                                 " diverso da imponibile + imposta + arrotondamento (" + amountText(total) +
                                 "): convertito con " + amountText(total));
    // invoice.date is ddmmyyyy, so substr(4) is its year. A date outside `year` only adds a
    // notice.
    if (invoice.date.substr(4) != year)
        result.notices.push_back("data " + dateText.substr(0, 10) + " fuori dall'anno " + std::string(year) +
                                 ": convertito");
    if (total.isNegative())
        result.notices.push_back("totale negativo " + amountText(total) + ": convertito con i segni del file");
    // Reached only when every check passed; the notices do not change this outcome.
    result.outcome = BodyResult::Outcome::Converted;
    return result;
}

}  // namespace quadrigo::fatturapa
