/*
 * Reads the EffeQ export: a heading line, then one document per line of double-quoted fields
 * separated by commas. Fields cuts a line at each `","` and hands out views into it.
 * exportDocument checks that the line is long enough and converts the fields the reader uses,
 * stopping the run at the first bad one with a location that names the field. asDocument and
 * recordsOf then shape the document into the reference records. convert drives this line by line,
 * writing each document as soon as it is read.
 */
#include "sources/effeq/effeq.hpp"

#include <array>
#include <optional>

#include "core/dates.hpp"
#include "core/errors.hpp"
#include "core/values.hpp"

namespace quadrigo::effeq {
namespace {

// A comma separates fields only where it sits between two quotes, so commas inside a field's text
// do not split it.
constexpr std::string_view kSeparator = "\",\"";
constexpr std::size_t kAmountWidth = 9;  // two implied decimals

// The fields the reader uses, by number.
enum EffeqField : std::size_t {
    // Each value is the field's number, counted from 1 as Fields counts them.
    NUMDOC = 5, ANNODOC = 6, MESEDOC = 7, GIORNODOC = 8, COGNOME = 18, NOME = 19, INDIRIZZO = 20,
    COMUNE = 22, PROVINCIA = 23, CAP = 24, CODFIS = 25, TOTESCLUSE = 90, TOTIMPON = 92, TOTIMPOS = 94,
    SEGNOTOTDOC = 95, TOTDOC = 96, ALIQUO = 102
};

struct FieldName {
    EffeqField number;
    const char* name;
};
// Listed by increasing number, because exportDocument takes the first entry at or past a missing
// field.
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
    // For example label(5) gives "NUMDOC (campo 5)", and label(3), which has no entry, gives
    // "campo 3".
    for (const FieldName& f : kFieldNames)
        if (f.number == n) return std::string(f.name) + " (campo " + std::to_string(n) + ")";
    return "campo " + std::to_string(n);
}

Location at(const LineReader& in, EffeqField n) { return in.at(label(n)); }

Amount effeqAmount(const LineReader& in, const Fields& f, EffeqField n) {
    return fixedWidthAmount(f[n], kAmountWidth, at(in, n));
}

// A day or month written as two digits.
std::string twoDigits(const LineReader& in, const Fields& f, EffeqField n, int highest) {
    // A value that is not a whole number stops the run in wholeNumber, and one outside 1 to
    // highest stops it here; 7 becomes "07".
    std::int64_t value = wholeNumber(f[n], at(in, n));
    if (value < 1 || value > highest)
        failAt(at(in, n), "il valore \"" + std::string(f[n]) + "\" deve essere un numero da 1 a " +
                              std::to_string(highest) + ".");
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// The document date as ddmmyyyy: day, month and year each a number in its range, and together a
// date of the calendar (a day 31 of month 2 is none).
std::string documentDate(const LineReader& in, const Fields& f) {
    std::string_view year = f[ANNODOC];
    // Only exactly four ASCII digits pass.
    if (year.size() != 4 || year.find_first_not_of("0123456789") != std::string_view::npos)
        failAt(at(in, ANNODOC), "l'anno \"" + std::string(year) + "\" deve avere 4 cifre.");
    std::string date = twoDigits(in, f, GIORNODOC, 31);
    // Day 5 and month 3 give "05/03/" followed by the year.
    date.append("/").append(twoDigits(in, f, MESEDOC, 12)).append("/").append(year);
    constexpr DateLayout kLayout{.format = "gg/mm/aaaa"};
    // A day that each field allows but the calendar does not, such as 31 of month 2, is reported
    // on all three fields together.
    return dateAt(date, kLayout, [&] { return in.at(label(GIORNODOC) + ", " + label(MESEDOC) + ", " + label(ANNODOC)); });
}

bool isCreditNote(const LineReader& in, const Fields& f) {
    std::string_view sign = f[SEGNOTOTDOC];
    // Only the exact texts "+" and "-" are taken; anything else, a blank field included, stops the
    // run.
    if (sign == "+") return false;
    if (sign == "-") return true;
    failAt(at(in, SEGNOTOTDOC), "il segno \"" + std::string(sign) +
                                    "\" non è \"+\" (fattura) né \"-\" (nota di credito).");
}

// The document as the shared header and VAT record builders read it.
Document asDocument(const ExportDocument& d) {
    Document doc;
    doc.causale = d.causale();
    doc.description = d.description();
    doc.date = d.date;
    doc.protocol = d.number;
    doc.partyKind = "C";
    doc.partyCode = d.code;
    doc.partyName = d.fullName();
    doc.address = d.address;
    doc.town = d.town;
    doc.province = d.province;
    doc.postcode = d.postcode;
    doc.total = d.total;
    doc.taxable = d.base();
    doc.vat = d.vat;
    // With no taxable amount, the single VAT line carries the excluded amount under code "615";
    // otherwise it carries ALIQUO as its code with the fixed description "iva 22%".
    bool exempt = d.taxable.isZero();
    doc.vatLines[0].taxable = d.base();
    doc.vatLines[0].code = exempt ? "615" : d.rate;
    doc.vatLines[0].description = exempt ? "Esc.art.15" : "iva 22%";
    doc.vatLines[0].vat = d.vat;
    return doc;
}

}  // namespace

void Fields::split(std::string_view line) {
    // Only a view is kept, so the fields stay valid only while the caller's line does.
    line_ = line;
    separators_.clear();
    // The search stops after ALIQUO (102) separators, the one that closes the last field read;
    // anything after it is ignored.
    for (std::size_t at = line.find(kSeparator); at != std::string_view::npos && separators_.size() < ALIQUO;
         at = line.find(kSeparator, at + kSeparator.size()))
        separators_.push_back(at);
}

std::string_view Fields::operator[](std::size_t n) const {
    // Field 1 starts at 0; field n starts after separator n - 1 and ends at separator n. In
    // `"a","b","c` field 1 is `"a` and field 2 is `b`.
    std::size_t begin = n == 1 ? 0 : separators_[n - 2] + kSeparator.size();
    return line_.substr(begin, separators_[n - 1] - begin);
}

ExportDocument exportDocument(const LineReader& in, const Fields& f) {
    // Too few separators: field 102 would have no end.
    if (f.readable() < ALIQUO) {
        std::size_t missing = f.readable() + 1;
        // The error names the first field the reader uses at or after the first unreadable one:
        // with 40 separators, field 41 is missing and TOTESCLUSE (90) is named.
        for (const FieldName& n : kFieldNames)
            if (n.number >= missing) {
                missing = n.number;
                break;
            }
        failAt(in.at(label(missing)), "la riga ha " + std::to_string(f.readable() + 1) +
                                          " campi tra virgolette separati da virgole, ne servono più di 102"
                                          " (riga troncata?).");
    }
    ExportDocument d;
    // Fields are converted in this order, so the first one that fails is the one reported.
    d.number = wholeNumber(f[NUMDOC], at(in, NUMDOC));
    d.date = documentDate(in, f);
    d.surname = f[COGNOME];
    d.firstName = f[NOME];
    d.address = f[INDIRIZZO];
    d.town = f[COMUNE];
    d.province = f[PROVINCIA];
    d.postcode = f[CAP];
    d.code = f[CODFIS];
    d.excluded = effeqAmount(in, f, TOTESCLUSE);
    d.taxable = effeqAmount(in, f, TOTIMPON);
    d.vat = effeqAmount(in, f, TOTIMPOS);
    // The sign is checked before TOTDOC is converted.
    d.creditNote = isCreditNote(in, f);
    d.total = effeqAmount(in, f, TOTDOC);
    d.rate = f[ALIQUO];
    return d;
}

Record partyRecordOf(const ExportDocument& d) {
    Record c = partyRecord(asDocument(d));
    // A 16-character code is a tax code and an 11-character one a VAT number with subject kind
    // "1"; any other length fills neither field and gives kind "4".
    bool vatNumber = d.code.size() == 11;
    c.set(C8_taxCode, d.code.size() == 16 ? d.code : "")
        .set(C9_vatNumber, vatNumber ? d.code : "")
        .set(C10_subjectKind, vatNumber ? "1" : "4");
    return c;
}

Sides sidesOf(const ExportDocument& d) { return d.creditNote ? Sides{'A', 'D'} : Sides{'D', 'A'}; }

DocumentRecords recordsOf(const ExportDocument& d, const ConversionJob& job) {
    const Document doc = asDocument(d);
    // The reference records are built first with this document's sides; the lines below only
    // overwrite some of their fields.
    DocumentRecords r = referenceDocument(doc, job, sidesOf(d));
    // The customer is known by its tax code or VAT number; one with neither has no record and
    // goes on the generic account, never on one account of every such customer.
    if (!d.code.empty()) r.party = partyRecordOf(d);
    r.header.set(T23_partyName, d.fullName()).set(T24_partyVat, d.code);
    r.vat = {vatRecord(doc, 0)};  // exactly one, also with no taxable amount
    // With no code, the customer line keeps the account referenceDocument gave it.
    if (!d.code.empty()) r.lines[kCustomerLine].set(M4_partyAccount, "C" + d.code);
    r.lines[kCustomerLine].set(M5_description, d.fullName());
    r.lines[kRevenueLine].set(M3_ledgerAccount, "PRESTAZIONE SERVIZI").set(M5_description, "");
    // The VAT line is changed only when referenceDocument produced one.
    if (r.lines.size() > kVatLine) r.lines[kVatLine].set(M3_ledgerAccount, "IVA VENDITE").set(M5_description, "");
    return r;
}

void convert(Conversion& run) {
    // The run has already created both import files empty, so they are not created again.
    LineReader in(run.job().input);
    std::string_view line;
    // An empty file returns at once, and the heading line is never parsed.
    if (!in.next(line)) return;  // the heading
    // One Fields object serves every line and is split afresh for each.
    Fields f;
    while (in.next(line)) {
        if (line.empty()) continue;  // carries no document
        f.split(line);
        ExportDocument d = exportDocument(in, f);
        // The progress text is the document number, two spaces and the full name.
        run.progress(std::to_string(d.number) + "  " + d.fullName(), in.fraction());
        run.files().write(recordsOf(d, run.job()));
    }
}

}  // namespace quadrigo::effeq
