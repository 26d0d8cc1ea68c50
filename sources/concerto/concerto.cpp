#include "sources/concerto/concerto.hpp"

#include <filesystem>
#include <optional>

#include "core/errors.hpp"
#include "core/values.hpp"

namespace quadrigo {
namespace {

constexpr std::size_t kDocumentFields = 40;     // the highest field of a documents line read
constexpr std::size_t kCounterpartFields = 11;  // the highest field of a counterpart line read
constexpr int kVatSlots = 5;
constexpr std::size_t kAmountWidth = 12;        // two implied decimals
constexpr int kAmountLength = 13;               // METTIDECIMALI length for 12-character amounts
constexpr std::size_t kNameWidth = 30;
// A document with more accounts than this gets a lookup table for them.
constexpr std::size_t kLinearSearchLimit = 16;

bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::string fieldLabel(std::string_view name, std::size_t n) {
    return std::string(name) + " (campo " + std::to_string(n) + ")";
}

// A 12-character amount with two implied decimals, blanks counting as zeros; an empty field
// is 0. Any other width would be read at the wrong scale, so it stops the run.
Amount concertoAmount(std::string_view text, const Location& where) {
    if (isBlank(text)) return Amount{};
    bool fits = text.size() >= kAmountWidth && isBlank(text.substr(kAmountWidth));
    if (!fits)
        failAt(where, "l'importo \"" + std::string(text) +
                          "\" non ha 12 caratteri (le ultime due cifre sono i decimali).");
    return impliedDecimals(text, kAmountLength, where);
}

// YYYY-MM-DD as ddmmyyyy.
std::string concertoDate(std::string_view text, const Location& where) {
    std::string ymd;
    for (char c : text)
        if (c != '-') ymd.push_back(c);
    bool digits = ymd.size() == 8 && ymd.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) failAt(where, "la data \"" + std::string(text) + "\" non è nel formato AAAA-MM-GG.");
    return ymd.substr(6, 2) + ymd.substr(4, 2) + ymd.substr(0, 4);
}

// Reading stops at the first empty line, as the export marks its end with one. Lines with
// content after it are not converted: the closing message says how many.
void noteUnreadLines(Conversion& run, LineReader& in) {
    long emptyLine = in.lineNumber();
    long left = 0;
    std::string_view line;
    while (in.next(line))
        if (!line.empty()) ++left;
    if (left == 0) return;
    std::string count = left == 1 ? "1 riga non vuota che la segue non è stata letta."
                                  : std::to_string(left) + " righe non vuote che la seguono non sono state lette.";
    run.addNote("File \"" + in.path() + "\": la lettura si è fermata alla riga vuota " +
                std::to_string(emptyLine) + "; " + count);
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// I4 and I5 as one 70-column field, M3 and M4 as one 60-column field.
const Layout& vatCodeLayout() {
    static const Layout layout = vatLayout().joined(I4_vatCode, I5_vatDescription);
    return layout;
}
const Layout& accountCodeLayout() {
    static const Layout layout = ledgerLineLayout().joined(M3_ledgerAccount, M4_partyAccount);
    return layout;
}

Record concertoVatRecord(const Document& doc, int k) {
    Record i(vatCodeLayout());
    i.set(I1_type, "I")
        .amount(I2_taxable, doc.TAB_IMPON[k])
        .set(I4_vatCode, doc.TAB_CODIVA[k])
        .amount(I6_vat, doc.TAB_IMPOS[k]);
    return i;
}

Record counterpartLine(const Counterpart& c, char side) {
    Record m(accountCodeLayout());
    m.set(M1_type, "M")
        .set(M2_kind, "G")
        .set(M3_ledgerAccount, c.account)
        .set(M5_description, kLedgerDescription)
        .set(M6_side, std::string_view(&side, 1))
        .amount(M7_amount, c.amount);
    return m;
}

}  // namespace

ConcertoKind concertoKind(std::string_view documentsPath) {
    if (documentsPath.find("_A_") != std::string_view::npos) return {true, "C", "CCLIENTE"};
    if (documentsPath.find("_P_") != std::string_view::npos) return {false, "F", "FFORNITORE"};
    fail("Il nome del file documenti deve contenere \"_A_\" (documenti attivi) o \"_P_\" "
         "(documenti passivi):\r" + std::string(documentsPath),
         JobField::Input);
}

void ConcertoFields::split(std::string_view line) {
    fields_.clear();
    for (;;) {
        std::size_t end = line.find(';');
        fields_.push_back(line.substr(0, end));
        if (end == std::string_view::npos) return;
        line.remove_prefix(end + 1);
    }
}

void ConcertoFields::require(std::size_t needed, const LineReader& in) const {
    if (count() >= needed) return;
    failAt(in.at("campo " + std::to_string(count() + 1)),
           "la riga ha " + std::to_string(count()) + " campi separati da \";\", ne servono almeno " +
               std::to_string(needed) + ".");
}

void ConcertoCounterparts::add(std::int64_t progressive, std::string_view account, Amount amount) {
    Group& g = groups_[progressive];
    if (g.slotOf) {
        auto [it, added] = g.slotOf->try_emplace(std::string(account), g.accounts.size());
        if (added) g.accounts.push_back({std::string(account), amount});
        else g.accounts[it->second].amount += amount;
        return;
    }
    for (Counterpart& c : g.accounts)
        if (c.account == account) {
            c.amount += amount;
            return;
        }
    g.accounts.push_back({std::string(account), amount});
    if (g.accounts.size() > kLinearSearchLimit) {
        g.slotOf = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        for (std::size_t k = 0; k < g.accounts.size(); ++k) g.slotOf->emplace(g.accounts[k].account, k);
    }
}

std::span<const Counterpart> ConcertoCounterparts::of(std::int64_t progressive) const {
    auto it = groups_.find(progressive);
    if (it == groups_.end()) return {};
    return it->second.accounts;
}

ConcertoCounterparts readConcertoCounterparts(Conversion& run, const std::string& path) {
    ConcertoCounterparts index;
    LineReader in(path);
    ConcertoFields f;
    std::string_view line;
    while (in.next(line)) {
        if (line.empty()) {
            noteUnreadLines(run, in);
            break;
        }
        f.split(line);
        f.require(kCounterpartFields, in);
        std::int64_t progressive = wholeNumber(f[1], in.at(fieldLabel("progressivo", 1)));
        Amount amount = concertoAmount(f[11], in.at(fieldLabel("importo", 11)));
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

void TRAVASA_CLIENTI_CONCERTO(const ConcertoFields& f, Document& doc) {
    doc.WCODICE = f[10];
    doc.WPIVA = f[34];
    doc.WCFIS = f[35];
    doc.WRAGIONE_SOCIALE = f[36].substr(0, kNameWidth);
    doc.WINDIRIZZO = f[37];
    doc.WCITTA = f[38];
    doc.WCAP = f[39];
    doc.WPROVINCIA = f[40];
}

void TRAVASA_MOVIM_CONCERTO(const LineReader& in, const ConcertoFields& f, Document& doc) {
    doc.WPROGRESSIVO = wholeNumber(f[1], in.at(fieldLabel("progressivo", 1)));
    doc.WCAUSALE = f[3];
    char letter = doc.WCAUSALE.empty() ? '\0' : doc.WCAUSALE[0];
    if (letter != 'F' && letter != 'R' && letter != 'N')
        failAt(in.at(fieldLabel("causale", 3)),
               "la causale \"" + doc.WCAUSALE +
                   "\" non inizia con \"F\" o \"R\" (fattura) né con \"N\" (nota di credito).");
    doc.WDATA_FATTURA = concertoDate(f[4], in.at(fieldLabel("data documento", 4)));
    doc.WPROTOCOLLO = wholeNumber(f[7], in.at(fieldLabel("numero documento", 7)));
    doc.WIMPORTO = concertoAmount(f[12], in.at(fieldLabel("totale documento", 12)));
    for (int k = 0; k < kVatSlots; ++k) {
        auto slot = static_cast<std::size_t>(k);
        std::string number = std::to_string(k + 1);
        doc.TAB_IMPON[k] = concertoAmount(f[13 + slot], in.at(fieldLabel("imponibile " + number, 13 + slot)));
        doc.TAB_IMPOS[k] = concertoAmount(f[18 + slot], in.at(fieldLabel("imposta " + number, 18 + slot)));
        doc.TAB_CODIVA[k] = f[25 + slot];
        doc.WIMPONIBILE += doc.TAB_IMPON[k];
        doc.WIMPOSTA += doc.TAB_IMPOS[k];
    }
}

std::span<const Counterpart> TRAVASA_CONTROP_CONCERTO(const ConcertoCounterparts& index, const Document& doc) {
    return index.of(doc.WPROGRESSIVO);
}

Sides concertoSides(std::string_view causale, const ConcertoKind& kind) {
    bool invoice = !causale.empty() && (causale[0] == 'F' || causale[0] == 'R');
    // An active invoice debits the customer; a passive one credits the supplier; a credit
    // note reverses either.
    return invoice == kind.active ? Sides{'D', 'A'} : Sides{'A', 'D'};
}

void GENERA_VELMO_CONCERTO(Conversion& run, const Document& doc, const ConcertoKind& kind,
                           std::span<const Counterpart> counterparts) {
    // Every record is built before the first is written: a value that does not fit stops
    // the run without leaving half a document in the file.
    const Sides sides = concertoSides(doc.WCAUSALE, kind);
    Record header = headerRecord(doc, run.job());
    std::vector<Record> vat;
    for (int k = 0; k < kVatSlots; ++k)
        if (!doc.TAB_IMPON[k].isZero()) vat.push_back(concertoVatRecord(doc, k));
    bool named = !doc.WCODICE.empty();
    Record party = partyAccountLine("C", named ? std::string(kind.WTIPO) + doc.WCODICE : std::string(kind.genericAccount),
                                    named ? doc.WRAGIONE_SOCIALE : "", sides.party, doc.WIMPORTO);
    std::vector<Record> ledger;
    ledger.reserve(counterparts.size() + 1);
    for (const Counterpart& c : counterparts) ledger.push_back(counterpartLine(c, sides.ledger));
    ledger.push_back(ledgerLine("IVA", kLedgerDescription, sides.ledger, doc.WIMPOSTA));

    ImportFiles& out = run.files();
    out.header(header);
    for (const Record& i : vat) out.line(i);
    out.partyLine(party);
    for (const Record& m : ledger) out.line(m);
}

void CONCERTO(Conversion& run) {
    const ConversionJob& job = run.job();
    requireInputFile(job.input);
    const ConcertoKind kind = concertoKind(job.input);
    requireInputFile(job.input2, JobField::Input2);
    if (sameFile(job.input, job.input2)) fail("I due files non possono essere uguali", JobField::Input2);
    const ConcertoCounterparts counterparts = readConcertoCounterparts(run, job.input2);

    LineReader in(job.input);
    ConcertoFields f;
    std::string_view line;
    while (in.next(line)) {
        if (line.empty()) {
            noteUnreadLines(run, in);
            break;
        }
        f.split(line);
        f.require(kDocumentFields, in);
        Document doc;
        TRAVASA_CLIENTI_CONCERTO(f, doc);
        TRAVASA_MOVIM_CONCERTO(in, f, doc);
        doc.WTIPO = kind.WTIPO;
        GENERA_VELMO_CLIENTI(run, doc);
        run.progress(doc, in.fraction());
        GENERA_VELMO_CONCERTO(run, doc, kind, TRAVASA_CONTROP_CONCERTO(counterparts, doc));
    }
}

}  // namespace quadrigo
