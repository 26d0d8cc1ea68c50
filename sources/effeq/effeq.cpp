#include "sources/effeq/effeq.hpp"

#include <array>
#include <optional>

#include "core/errors.hpp"
#include "core/values.hpp"

namespace quadrigo {
namespace {

constexpr std::string_view kSeparator = "\",\"";
constexpr std::size_t kAmountWidth = 9;  // two implied decimals
constexpr int kAmountLength = 10;        // METTIDECIMALI length for 9-character amounts

// The fields the reader uses, by number.
enum EffeqField : std::size_t {
    NUMDOC = 5, ANNODOC = 6, MESEDOC = 7, GIORNODOC = 8, COGNOME = 18, NOME = 19, INDIRIZZO = 20,
    COMUNE = 22, PROVINCIA = 23, CAP = 24, CODFIS = 25, TOTESCLUSE = 90, TOTIMPON = 92, TOTIMPOS = 94,
    SEGNOTOTDOC = 95, TOTDOC = 96, ALIQUO = 102
};

struct FieldName {
    EffeqField number;
    const char* name;
};
constexpr std::array kFieldNames = {
    FieldName{NUMDOC, "NUMDOC"},         FieldName{ANNODOC, "ANNODOC"},     FieldName{MESEDOC, "MESEDOC"},
    FieldName{GIORNODOC, "GIORNODOC"},   FieldName{COGNOME, "COGNOME"},     FieldName{NOME, "NOME"},
    FieldName{INDIRIZZO, "INDIRIZZO"},   FieldName{COMUNE, "COMUNE"},       FieldName{PROVINCIA, "PROVINCIA"},
    FieldName{CAP, "CAP"},               FieldName{CODFIS, "CODFIS"},       FieldName{TOTESCLUSE, "TOTESCLUSE"},
    FieldName{TOTIMPON, "TOTIMPON"},     FieldName{TOTIMPOS, "TOTIMPOS"},   FieldName{SEGNOTOTDOC, "SEGNOTOTDOC"},
    FieldName{TOTDOC, "TOTDOC"},         FieldName{ALIQUO, "ALIQUO"},
};

// "NUMDOC (campo 5)": the name the export's heading gives the field, and its place.
std::string label(std::size_t n) {
    for (const FieldName& f : kFieldNames)
        if (f.number == n) return std::string(f.name) + " (campo " + std::to_string(n) + ")";
    return "campo " + std::to_string(n);
}

Location at(const LineReader& in, EffeqField n) { return in.at(label(n)); }

bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// A 9-character amount with two implied decimals, blanks counting as zeros; an empty field
// is 0. Any other width would be read at the wrong scale, so it stops the run.
Amount effeqAmount(const LineReader& in, const EffeqFields& f, EffeqField n) {
    std::string_view text = f[n];
    if (isBlank(text)) return Amount{};
    if (text.size() < kAmountWidth || !isBlank(text.substr(kAmountWidth)))
        failAt(at(in, n), "l'importo \"" + std::string(text) +
                              "\" non ha 9 caratteri (le ultime due cifre sono i decimali).");
    return impliedDecimals(text, kAmountLength, at(in, n));
}

// A day or month written as two digits.
std::string twoDigits(const LineReader& in, const EffeqFields& f, EffeqField n, int highest) {
    std::int64_t value = wholeNumber(f[n], at(in, n));
    if (value < 1 || value > highest)
        failAt(at(in, n), "il valore \"" + std::string(f[n]) + "\" deve essere un numero da 1 a " +
                              std::to_string(highest) + ".");
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string documentDate(const LineReader& in, const EffeqFields& f) {
    std::string_view year = f[ANNODOC];
    if (year.size() != 4 || year.find_first_not_of("0123456789") != std::string_view::npos)
        failAt(at(in, ANNODOC), "l'anno \"" + std::string(year) + "\" deve avere 4 cifre.");
    return twoDigits(in, f, GIORNODOC, 31) + twoDigits(in, f, MESEDOC, 12) + std::string(year);
}

bool isCreditNote(const LineReader& in, const EffeqFields& f) {
    std::string_view sign = f[SEGNOTOTDOC];
    if (sign == "+") return false;
    if (sign == "-") return true;
    failAt(at(in, SEGNOTOTDOC), "il segno \"" + std::string(sign) +
                                    "\" non è \"+\" (fattura) né \"-\" (nota di credito).");
}

// The document as the shared header and VAT record builders read it.
Document asDocument(const EffeqDocument& d) {
    Document doc;
    doc.WCAUSALE = d.WCAUSALE();
    doc.WDESCRIZIONE = d.WDESCRIZIONE();
    doc.WDATA_FATTURA = d.WDATA_FATTURA;
    doc.WPROTOCOLLO = d.NUMDOC;
    doc.WTIPO = "C";
    doc.WCODICE = d.CODFIS;
    doc.WRAGIONE_SOCIALE = d.WCOGNOMENOME();
    doc.WINDIRIZZO = d.INDIRIZZO;
    doc.WCITTA = d.COMUNE;
    doc.WPROVINCIA = d.PROVINCIA;
    doc.WCAP = d.CAP;
    doc.WIMPORTO = d.TOTDOC;
    bool exempt = d.TOTIMPON.isZero();
    doc.TAB_IMPON[0] = d.base();
    doc.TAB_CODIVA[0] = exempt ? "615" : d.ALIQUO;
    doc.TAB_DESIVA[0] = exempt ? "Esc.art.15" : "iva 22%";
    doc.TAB_IMPOS[0] = d.TOTIMPOS;
    return doc;
}

}  // namespace

void EffeqFields::split(std::string_view line) {
    line_ = line;
    separators_.clear();
    for (std::size_t at = line.find(kSeparator); at != std::string_view::npos && separators_.size() < ALIQUO;
         at = line.find(kSeparator, at + kSeparator.size()))
        separators_.push_back(at);
}

std::string_view EffeqFields::operator[](std::size_t n) const {
    std::size_t begin = n == 1 ? 0 : separators_[n - 2] + kSeparator.size();
    return line_.substr(begin, separators_[n - 1] - begin);
}

EffeqDocument effeqDocument(const LineReader& in, const EffeqFields& f) {
    if (f.readable() < ALIQUO) {
        std::size_t missing = f.readable() + 1;
        for (const FieldName& n : kFieldNames)
            if (n.number >= missing) {
                missing = n.number;
                break;
            }
        failAt(in.at(label(missing)), "la riga ha " + std::to_string(f.readable() + 1) +
                                          " campi tra virgolette separati da virgole, ne servono più di 102.");
    }
    EffeqDocument d;
    d.NUMDOC = wholeNumber(f[NUMDOC], at(in, NUMDOC));
    d.WDATA_FATTURA = documentDate(in, f);
    d.COGNOME = f[COGNOME];
    d.NOME = f[NOME];
    d.INDIRIZZO = f[INDIRIZZO];
    d.COMUNE = f[COMUNE];
    d.PROVINCIA = f[PROVINCIA];
    d.CAP = f[CAP];
    d.CODFIS = f[CODFIS];
    d.TOTESCLUSE = effeqAmount(in, f, TOTESCLUSE);
    d.TOTIMPON = effeqAmount(in, f, TOTIMPON);
    d.TOTIMPOS = effeqAmount(in, f, TOTIMPOS);
    d.creditNote = isCreditNote(in, f);
    d.TOTDOC = effeqAmount(in, f, TOTDOC);
    d.ALIQUO = f[ALIQUO];
    return d;
}

Record effeqPartyRecord(const EffeqDocument& d) {
    Record c = partyRecord(asDocument(d), kEffeQ);
    bool vatNumber = d.SW_CF_PIVA() == 11;
    c.set(C8_taxCode, d.SW_CF_PIVA() == 16 ? d.CODFIS : "")
        .set(C9_vatNumber, vatNumber ? d.CODFIS : "")
        .set(C10_subjectKind, vatNumber ? "1" : "4");
    return c;
}

Sides effeqSides(const EffeqDocument& d) { return d.creditNote ? Sides{'A', 'D'} : Sides{'D', 'A'}; }

void writeEffeqDocument(Conversion& run, const EffeqDocument& d) {
    // Every record is built before the first is written: a value that does not fit stops
    // the run without leaving half a document in the file.
    const Document doc = asDocument(d);
    const Sides sides = effeqSides(d);
    Record header = headerRecord(doc, run.job());
    header.set(T23_partyName, d.WCOGNOMENOME()).set(T24_partyVat, d.CODFIS);
    Record vat = vatRecord(doc, 0);
    Record customer = partyAccountLine("C", "C" + d.CODFIS, d.WCOGNOMENOME(), sides.party, d.TOTDOC);
    Record revenue = ledgerLine("PRESTAZIONE SERVIZI", "", sides.ledger, d.base());
    std::optional<Record> tax;
    if (!d.TOTIMPOS.isZero()) tax = ledgerLine("IVA VENDITE", "", sides.ledger, d.TOTIMPOS);

    ImportFiles& out = run.files();
    out.header(header);
    out.line(vat);
    out.partyLine(customer);
    out.line(revenue);
    if (tax) out.line(*tax);
}

void EFFEQ(Conversion& run) {
    // The run has already created both import files empty, so they are not created again.
    const std::string& path = run.job().input;
    requireInputFile(path);
    LineReader in(path);
    std::string_view line;
    if (!in.next(line)) return;  // the heading
    EffeqFields f;
    while (in.next(line)) {
        if (line.empty()) continue;  // carries no document
        f.split(line);
        EffeqDocument d = effeqDocument(in, f);
        run.files().party(effeqPartyRecord(d));
        run.progress(std::to_string(d.NUMDOC) + "  " + d.WCOGNOMENOME(), in.fraction());
        writeEffeqDocument(run, d);
    }
}

}  // namespace quadrigo
