/*
 * Converts a Concerto pair of semicolon files: the counterpart file is read whole into an index by
 * progressive number, then the documents file is streamed one line at a time. Each documents line
 * fills a Document (party first, then the document fields), is joined to its counterpart accounts
 * and is written at once as records. The Kind taken from the documents file's name decides the
 * sides, the party prefix and the generic account for every document. Both readers stop at their
 * first empty line, and any field that fails to convert stops the run.
 */
#include "sources/concerto/concerto.hpp"

#include <filesystem>
#include <optional>

#include "core/dates.hpp"
#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "core/values.hpp"

namespace quadrigo::concerto {
namespace {

// The fields of a documents line and of a counterpart line the reader uses, by number.
constexpr std::string_view kDocumentFields[] = {
    "progressivo", "", "causale", "data documento", "", "", "numero documento", "", "", "codice", "",
    "totale documento", "imponibile 1", "imponibile 2", "imponibile 3", "imponibile 4", "imponibile 5",
    "imposta 1", "imposta 2", "imposta 3", "imposta 4", "imposta 5", "", "",
    "codice IVA 1", "codice IVA 2", "codice IVA 3", "codice IVA 4", "codice IVA 5", "", "", "", "",
    "partita IVA", "codice fiscale", "ragione sociale", "indirizzo", "città", "CAP", "provincia"};
constexpr std::string_view kCounterpartFields[] = {"progressivo", "", "", "conto", "", "", "", "", "", "", "importo"};
constexpr std::size_t kCounterpartAmount = 11;
// Fields are addressed from 1, so entry k of these tables labels field k + 1: the counterpart
// amount, field 11, is the last of its eleven labels.
static_assert(std::size(kDocumentFields) == 40 && std::size(kCounterpartFields) == kCounterpartAmount);
constexpr int kVatSlots = 5;
constexpr std::size_t kAmountWidth = 12;        // two implied decimals
constexpr std::size_t kNameWidth = 30;
// A document with more accounts than this gets a lookup table for them.
constexpr std::size_t kLinearSearchLimit = 16;

// Names a field in messages, e.g. fieldLabel("conto", 4) gives "conto (campo 4)".
std::string fieldLabel(std::string_view name, std::size_t n) {
    return std::string(name) + " (campo " + std::to_string(n) + ")";
}

Amount concertoAmount(std::string_view text, const Location& where) {
    return fixedWidthAmount(text, kAmountWidth, where);
}

constexpr DateLayout kDateLayout{.order = DateLayout::Order::YearMonthDay, .separator = '-', .format = "aaaa-mm-gg"};

// The error_code overload of equivalent does not throw, so paths that cannot be compared count as
// different unless their text is equal.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

}  // namespace

Kind kindOf(std::string_view documentsPath) {
    // "_A_" is tested first, so a name holding both markers is active.
    if (documentsPath.find("_A_") != std::string_view::npos) return {true, "C", "CCLIENTE"};
    if (documentsPath.find("_P_") != std::string_view::npos) return {false, "F", "FFORNITORE"};
    fail("Il nome del file documenti deve contenere \"_A_\" (documenti attivi) o \"_P_\" "
         "(documenti passivi):\r" + std::string(documentsPath),
         JobField::Input);
}

void Counterparts::add(std::int64_t progressive, std::string_view account, Amount amount) {
    // operator[] creates an empty group the first time a progressive is seen.
    Group& g = groups_[progressive];
    if (g.slotOf) {
        // With the map in place, a new account takes the next vector index; a known one adds to
        // its existing entry.
        auto [it, added] = g.slotOf->try_emplace(std::string(account), g.accounts.size());
        if (added) g.accounts.push_back({std::string(account), amount});
        else g.accounts[it->second].amount += amount;
        return;
    }
    // Below the limit a linear scan over the few accounts stands in for the map.
    for (Counterpart& c : g.accounts)
        if (c.account == account) {
            c.amount += amount;
            return;
        }
    g.accounts.push_back({std::string(account), amount});
    // The map is built once, on the 17th distinct account, and covers every account already held;
    // from then on the branch above is taken.
    if (g.accounts.size() > kLinearSearchLimit) {
        g.slotOf = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        for (std::size_t k = 0; k < g.accounts.size(); ++k) g.slotOf->emplace(g.accounts[k].account, k);
    }
}

// A progressive with no counterpart lines gives an empty span. The span views the group's vector,
// so a later add to that group can invalidate it.
std::span<const Counterpart> Counterparts::of(std::int64_t progressive) const {
    auto it = groups_.find(progressive);
    if (it == groups_.end()) return {};
    return it->second.accounts;
}

Counterparts readCounterparts(Conversion& run, const std::string& path) {
    Counterparts index;
    LineReader in(path);
    SemicolonFields f;
    std::string_view line;
    while (in.next(line)) {
        // An empty line ends the data; the note reports whatever follows it.
        if (line.empty()) {
            run.noteUnreadLines(in);
            break;
        }
        f.split(line);
        f.require(std::size(kCounterpartFields), in, kCounterpartFields);
        std::int64_t progressive = wholeNumber(f[1], in.at(fieldLabel("progressivo", 1)));
        // A line that ends with the ";" before its amount was cut there.
        if (f.count() == kCounterpartAmount && f[kCounterpartAmount].empty())
            failAt(in.at(fieldLabel("importo", kCounterpartAmount)),
                   "l'importo manca: la riga finisce con il \";\" che lo precede (riga troncata?).");
        Amount amount = concertoAmount(f[kCounterpartAmount], in.at(fieldLabel("importo", kCounterpartAmount)));
        // Blank here is checked with isBlank, while the account is stored as read.
        std::string_view account = f[4];
        if (isBlank(account)) {
            // A line with no account and nothing to post changes nothing; with an amount, the
            // amount would have no account to go to.
            if (amount.isZero()) continue;
            failAt(in.at(fieldLabel("conto", 4)), "il conto è vuoto, ma la riga ha un importo.");
        }
        index.add(progressive, account, amount);
    }
    return index;
}

void readParty(const SemicolonFields& f, Document& doc) {
    // Field 10 is the party code, 34 and 35 the VAT number and tax code, 36 to 40 name and
    // address.
    doc.partyCode = f[10];
    doc.vatNumber = f[34];
    doc.taxCode = f[35];
    // A party without the export's code is known by its VAT number or tax code, never lumped
    // with every other such party on the generic account.
    if (isBlank(doc.partyCode)) doc.partyCode = fiscalPartyCode(doc);
    doc.partyName = utf8Prefix(f[36], kNameWidth);
    doc.address = f[37];
    doc.town = f[38];
    doc.postcode = f[39];
    doc.province = f[40];
}

void readDocument(const LineReader& in, const SemicolonFields& f, Document& doc) {
    doc.progressive = wholeNumber(f[1], in.at(fieldLabel("progressivo", 1)));
    doc.causale = f[3];
    // An empty causale becomes '\0' and fails the check below.
    char letter = doc.causale.empty() ? '\0' : doc.causale[0];
    if (letter != 'F' && letter != 'R' && letter != 'N')
        failAt(in.at(fieldLabel("causale", 3)),
               "la causale \"" + doc.causale +
                   "\" non inizia con \"F\" o \"R\" (fattura) né con \"N\" (nota di credito).");
    doc.date = dateAt(f[4], kDateLayout, [&] { return in.at(fieldLabel("data documento", 4)); });
    doc.protocol = wholeNumber(f[7], in.at(fieldLabel("numero documento", 7)));
    doc.total = concertoAmount(f[12], in.at(fieldLabel("totale documento", 12)));
    // Slot k reads taxable from field 13 + k, VAT from 18 + k and code from 25 + k; the document
    // totals are the sums of the five slots.
    for (int k = 0; k < kVatSlots; ++k) {
        auto slot = static_cast<std::size_t>(k);
        std::string number = std::to_string(k + 1);
        doc.vatLines[k].taxable = concertoAmount(f[13 + slot], in.at(fieldLabel("imponibile " + number, 13 + slot)));
        doc.vatLines[k].vat = concertoAmount(f[18 + slot], in.at(fieldLabel("imposta " + number, 18 + slot)));
        doc.vatLines[k].code = f[25 + slot];
        doc.taxable += doc.vatLines[k].taxable;
        doc.vat += doc.vatLines[k].vat;
    }
}

std::span<const Counterpart> counterpartsOf(const Counterparts& index, const Document& doc) {
    return index.of(doc.progressive);
}

Sides sidesOf(std::string_view causale, const Kind& kind) {
    bool invoice = !causale.empty() && (causale[0] == 'F' || causale[0] == 'R');
    // An active invoice debits the customer; a passive one credits the supplier; a credit
    // note reverses either.
    return invoice == kind.active ? Sides{'D', 'A'} : Sides{'A', 'D'};
}

DocumentRecords documentRecords(const Document& doc, const ConversionJob& job, const Kind& kind,
                                      std::span<const Counterpart> counterparts) {
    const Sides sides = sidesOf(doc.causale, kind);
    DocumentRecords r = referenceDocument(doc, job, sides);
    // A party with a VAT number gets subject kind "2".
    if (r.party && !doc.vatNumber.empty()) r.party->set(C10_subjectKind, "2");
    // The VAT code alone, over the code and description columns; five slots.
    r.vat = vatRecords(doc, vatCodeLayout(), kVatSlots);
    // The party is a customer or a supplier all through: the header, the party line and the
    // party record name the same account.
    r.header.set(T20_partyPrefix, "0" + std::string(kind.partyKind)).set(T21_partyKind, kind.partyKind);
    bool named = !doc.partyCode.empty();
    r.lines[kCustomerLine]
        .set(M2_kind, kind.partyKind)
        .set(M4_partyAccount, named ? std::string(kind.partyKind) + doc.partyCode : std::string(kind.genericAccount));
    // The counterpart accounts in place of the revenue line, then the VAT line, always.
    r.lines.erase(r.lines.begin() + 1, r.lines.end());
    for (const Counterpart& c : counterparts)
        r.lines.push_back(ledgerLine(c.account, kLedgerDescription, sides.ledger, c.amount, ledgerAccountLayout()));
    r.lines.push_back(ledgerLine("IVA", kLedgerDescription, sides.ledger, doc.vat));
    return r;
}

void checkInputs(const ConversionJob& job) {
    // Called only for its failure on a bad name; the kind is discarded.
    kindOf(job.input);
    if (sameFile(job.input, job.input2)) fail("I due file non possono essere uguali", JobField::Input2);
}

void convert(Conversion& run) {
    const ConversionJob& job = run.job();
    const Kind kind = kindOf(job.input);
    // The whole counterpart file is indexed before the first document is read, since a document's
    // accounts may lie anywhere in it.
    const Counterparts counterparts = readCounterparts(run, job.input2);

    LineReader in(job.input);
    SemicolonFields f;
    std::string_view line;
    while (in.next(line)) {
        if (line.empty()) {
            run.noteUnreadLines(in);
            break;
        }
        f.split(line);
        f.require(std::size(kDocumentFields), in, kDocumentFields);
        Document doc;
        readParty(f, doc);
        readDocument(in, f, doc);
        // Every document of the file gets the same party kind.
        doc.partyKind = kind.partyKind;
        run.progress(doc, in.fraction());
        run.files().write(documentRecords(doc, job, kind, counterpartsOf(counterparts, doc)));
    }
}

}  // namespace quadrigo::concerto
