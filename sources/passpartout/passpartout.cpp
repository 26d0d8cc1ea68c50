#include "sources/passpartout/passpartout.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

#include "core/dates.hpp"
#include "core/delimited.hpp"
#include "core/errors.hpp"
#include "core/fields.hpp"
#include "core/reference_writer.hpp"
#include "core/text_input.hpp"
#include "core/utf8.hpp"
#include "core/values.hpp"
#include "core/text.hpp"

namespace quadrigo::passpartout {
namespace {

using tables::Pconti;
using tables::Pni;
using tables::Pnr;
using tables::Pnt;

constexpr std::size_t kAmountWidth = 12;   // cents, the last two digits the decimals
constexpr int kDecimalTextLength = 13;     // "0000000123,45"
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kCodeWidth = 20;     // CODICE of `pconti`, CONTO of `pnr`
constexpr std::size_t kCausaleWidth = 3;   // T3
constexpr int kVatGroups = 3;
constexpr std::size_t kDateDigits = 8;     // ddmmyyyy
// An entry date begins with ddmmyyyy; the writers read those eight characters.
constexpr DateLayout kDateLayout{.separator = '\0', .tail = DateLayout::Tail::Any, .format = "ggmmaaaa"};

// The fields each file's reader uses, by number; the last one must be followed by its ";".
constexpr std::string_view kMasterDataFields[] = {"codice", "descrizione", "", "", "tipo", "", "", "", "", "", "",
                                                  "partita IVA"};
constexpr std::string_view kHeaderFields[] = {"progressivo", "data", "", "causale", "", "", "registro IVA", "",
                                              "protocollo"};
constexpr std::string_view kRowFields[] = {"progressivo", "data", "conto", "importo", "", "descrizione",
                                           "imponibile 1", "imposta 1", "codice IVA 1", "",
                                           "imponibile 2", "imposta 2", "codice IVA 2", "",
                                           "imponibile 3", "imposta 3", "codice IVA 3"};

std::string label(std::string_view name, std::size_t n) {
    return std::string(name) + " (campo " + std::to_string(n) + ")";
}

// A progressive or protocol number: a whole number that fits the tables' integer fields.
std::int64_t integerField(std::string_view text, const Location& where) {
    std::int64_t value = wholeNumber(text, where);
    if (value < 0 || value > std::numeric_limits<std::int32_t>::max())
        failAt(where, "il numero " + std::to_string(value) + " è fuori dai limiti (da 0 a 2147483647).");
    return value;
}

// An amount of the row file as the table keeps it: the 13-character decimal text of its cents, or
// empty for an empty field. A field that is not twelve digits (blanks allowed) stops the run.
std::string decimalText(std::string_view digits, const Location& where) {
    if (digits.empty()) return {};
    fixedWidthAmount(digits, kAmountWidth, where);
    return impliedDecimalText(digits, kDecimalTextLength);
}

void requireCodeWidth(std::string_view code, const Location& where) {
    if (code.size() > kCodeWidth)
        failAt(where, "il codice \"" + std::string(code) + "\" supera i " + std::to_string(kCodeWidth) + " caratteri.");
}


// Drops the heading line; a file with nothing after it stops the run.
void skipHeading(LineReader& in) {
    std::string_view line;
    if (!in.next(line)) failAt({in.path(), 0, ""}, "il file è vuoto.");
}

void failOnlyHeading(const LineReader& in) {
    failAt({in.path(), 1, ""}, "il file contiene solo la riga di intestazione.");
}

// Reading takes the first half of the progress bar: the master data file to 10%, the header file
// to 20%, the row file to 50%; writing the entries the second half.
void reportReading(Conversion& run, const LineReader& in, std::string_view what, double from, double to) {
    if (in.lineNumber() % 1024 == 0)
        run.progress(std::string(what) + " riga " + std::to_string(in.lineNumber()), from + (to - from) * in.fraction());
}

// The master data file into `pconti`, a party record for each customer and supplier.
void stageMasterData(Conversion& run, const std::string& path) {
    auto& pconti = run.workTables().pconti();
    pconti.empty();
    LineReader in(path);
    skipHeading(in);
    SemicolonFields f;
    FieldPlaces places(in, kMasterDataFields);
    std::string_view line;
    long read = 0;
    while (in.next(line)) {
        if (line.empty()) continue;  // an empty line holds no code
        ++read;
        reportReading(run, in, "Anagrafiche", 0, 0.1);
        f.split(line);
        f.requireEnded(std::size(kMasterDataFields), in, kMasterDataFields);
        std::string_view code = f[1];
        if (isBlank(code)) failAt(in.at(label("codice", 1)), "il codice è vuoto.");
        requireCodeWidth(code, places.at(1));
        std::string_view vat = f[12].size() > 3 ? f[12].substr(3) : std::string_view();
        pconti.append();
        pconti.setText(Pconti::CODICE, code);
        pconti.setText(Pconti::TIPO, f[5]);
        pconti.setText(Pconti::DESCRIZION, utf8Prefix(f[2], kNameWidth));
        pconti.setText(Pconti::PIVA, vat);
        // The party record carries the values as the table keeps them, as the writers read them.
        Document party;
        party.partyKind = pconti.text(Pconti::TIPO);
        if (party.partyKind == "C" || party.partyKind == "F") {
            party.partyCode = pconti.text(Pconti::CODICE);
            party.partyName = pconti.text(Pconti::DESCRIZION);
            party.vatNumber = pconti.text(Pconti::PIVA);
            run.files().party(partyRecord(party));
        }
        pconti.post();
    }
    if (read == 0) failOnlyHeading(in);
}

// The header file into `pnt`.
void stageHeaders(Conversion& run, const std::string& path) {
    auto& pnt = run.workTables().pnt();
    LineReader in(path);
    skipHeading(in);
    SemicolonFields f;
    FieldPlaces places(in, kHeaderFields);
    std::string_view line;
    long read = 0;
    while (in.next(line)) {
        if (line.empty()) {
            run.noteUnreadLines(in);
            break;
        }
        ++read;
        reportReading(run, in, "Testate", 0.1, 0.2);
        f.split(line);
        f.requireEnded(std::size(kHeaderFields), in, kHeaderFields);
        std::int64_t progressive = integerField(f[1], places.at(1));
        if (pnt.locate(Pnt::PROGRESSIV, progressive))
            failAt(in.at(label("progressivo", 1)),
                   "la registrazione " + std::to_string(progressive) + " ha già una riga di testata.");
        std::string_view date = f[2];
        if (!readDate(date, kDateLayout)) failNotADate(in.at(label("data", 2)), date, kDateLayout);
        std::string_view causale = trimmedRight(f[4]);
        if (causale.size() > kCausaleWidth)
            failAt(in.at(label("causale", 4)), "la causale \"" + std::string(causale) + "\" supera i 3 caratteri.");
        std::string_view registro = trimmedRight(f[7]);
        if (registro != "V" && registro != "A" && !registro.empty())
            failAt(in.at(label("registro IVA", 7)),
                   "la registrazione " + std::to_string(progressive) + " ha il registro \"" + std::string(registro) +
                       "\": sono previsti solo \"V\", \"A\" o vuoto (registrazione senza IVA).");
        pnt.append();
        pnt.setInteger(Pnt::PROGRESSIV, progressive);
        pnt.setText(Pnt::DATA, date);
        pnt.setText(Pnt::CAUSALE, causale);
        pnt.setText(Pnt::REGISTRO, registro);
        if (!isBlank(f[9])) pnt.setInteger(Pnt::PROTOCOLLO, integerField(f[9], places.at(9)));
        pnt.setText(Pnt::DESCAU, descriptionOf(causale));
        pnt.post();
    }
    if (read == 0) failOnlyHeading(in);
}

// The row file into `pnr` and `pni`; completes TOTDOC of `pnt`. Returns the progressive numbers
// of the entries in the order their first row appears.
std::vector<std::int64_t> stageRows(Conversion& run, const std::string& path,
                                                  const std::string& headersPath) {
    auto& tables = run.workTables();
    auto& pnt = tables.pnt();
    auto& pnr = tables.pnr();
    auto& pni = tables.pni();
    std::vector<std::int64_t> entries;
    LineReader in(path);
    skipHeading(in);
    SemicolonFields f;
    FieldPlaces places(in, kRowFields);
    std::string_view line;
    std::string digits;
    while (in.next(line)) {
        if (line.empty()) {
            run.noteUnreadLines(in);
            break;
        }
        reportReading(run, in, "Righe", 0.2, 0.5);
        f.split(line);
        f.requireEnded(std::size(kRowFields), in, kRowFields);
        std::int64_t progressive = integerField(f[1], places.at(1));
        if (!pnt.locate(Pnt::PROGRESSIV, progressive))
            failAt(in.at(label("progressivo", 1)), "la registrazione " + std::to_string(progressive) +
                                                       " non ha una riga di testata nel file " + headersPath + ".");
        std::string_view account = f[3];
        requireCodeWidth(account, places.at(3));

        // Every "-" of the amount makes the row a credit row.
        digits.clear();
        bool credit = false;
        for (char c : f[4]) {
            if (c == '-') credit = true;
            else digits.push_back(c);
        }
        std::string amountText = decimalText(digits, places.at(4));
        Amount amount = amountText.empty() ? Amount() : *Amount::parse(amountText);

        // The entry's total: the unsigned amount of its first row.
        if (pnt.text(Pnt::TOTDOC).empty()) {
            pnt.setAmount(Pnt::TOTDOC, amount);
            entries.push_back(progressive);
        }

        pnr.append();
        pnr.setInteger(Pnr::PROGRESSIV, progressive);
        pnr.setText(Pnr::DATA_FATTU, f[2]);
        pnr.setText(Pnr::CONTO, account);
        pnr.setText(Pnr::SEGNO, credit ? "A" : "D");
        pnr.setText(Pnr::IMPORTO, amountText);
        pnr.setText(Pnr::DESAGG, f[6]);
        pnr.post();

        // The VAT groups: fields 7-9, 11-13, 15-17; a row without VAT codes leaves no `pni` row.
        static constexpr Pni kImpon[] = {Pni::IMPON1, Pni::IMPON2, Pni::IMPON3};
        static constexpr Pni kImpos[] = {Pni::IMPOS1, Pni::IMPOS2, Pni::IMPOS3};
        static constexpr Pni kCodiva[] = {Pni::CODIVA1, Pni::CODIVA2, Pni::CODIVA3};
        static constexpr std::size_t kCodeWidths[] = {5, 13, 5};
        std::string taxable[kVatGroups], vat[kVatGroups];
        bool anyCode = false;
        for (int k = 0; k < kVatGroups; ++k) {
            std::size_t at = 7 + 4 * static_cast<std::size_t>(k);
            taxable[k] = decimalText(f[at], places.at(at));
            vat[k] = decimalText(f[at + 1], places.at(at + 1));
            std::string_view code = trimmedRight(f[at + 2]);
            if (code.size() > kCodeWidths[k])
                failAt(places.at(at + 2),
                       "il codice IVA \"" + std::string(code) + "\" supera i " + std::to_string(kCodeWidths[k]) +
                           " caratteri.");
            anyCode |= !isBlank(code);
        }
        if (!anyCode) continue;
        pni.append();
        pni.setInteger(Pni::PROGRESSIV, progressive);
        for (int k = 0; k < kVatGroups; ++k) {
            std::size_t at = 7 + 4 * static_cast<std::size_t>(k);
            pni.setText(kImpon[k], taxable[k]);
            pni.setText(kImpos[k], vat[k]);
            pni.setText(kCodiva[k], f[at + 2]);
        }
        pni.post();
    }
    if (pnr.size() == 0) failOnlyHeading(in);
    return entries;
}

// The current `pnr` row with its account looked up in `pconti`.
Row currentRow(tables::WorkTables& tables) {
    auto& pnr = tables.pnr();
    auto& pconti = tables.pconti();
    Row row;
    row.account = pnr.text(Pnr::CONTO);
    row.side = pnr.text(Pnr::SEGNO) == "A" ? 'A' : 'D';
    std::string importo = pnr.text(Pnr::IMPORTO);
    row.amount = importo.empty() ? Amount() : pnr.amount(Pnr::IMPORTO);
    row.description = pnr.text(Pnr::DESAGG);
    if (pconti.locate(Pconti::CODICE, row.account)) {
        // The code as the master data writes it (the lookup ignores case): the account lines and
        // the header name the same party record.
        row.account = pconti.text(Pconti::CODICE);
        row.partyName = std::string(utf8Prefix(pconti.text(Pconti::DESCRIZION), kNameWidth));
        row.partyKind = pconti.text(Pconti::TIPO);
        row.vatNumber = pconti.text(Pconti::PIVA);
    } else {
        row.partyName = "non codificata";
        row.partyKind = "X";
    }
    return row;
}

// The VAT groups of the entry's first `pni` row into slots 1 to 4 (slot 4 stays empty here).
void loadVatGroups(tables::WorkTables& tables, std::int64_t progressive, Document& doc) {
    auto& pni = tables.pni();
    if (!pni.locate(Pni::PROGRESSIV, progressive)) return;
    static constexpr Pni kImpon[] = {Pni::IMPON1, Pni::IMPON2, Pni::IMPON3, Pni::IMPON4};
    static constexpr Pni kImpos[] = {Pni::IMPOS1, Pni::IMPOS2, Pni::IMPOS3, Pni::IMPOS4};
    static constexpr Pni kCodiva[] = {Pni::CODIVA1, Pni::CODIVA2, Pni::CODIVA3, Pni::CODIVA4};
    for (int k = 0; k < 4; ++k) {
        doc.vatLines[k].taxable = pni.amount(kImpon[k]);
        doc.vatLines[k].vat = pni.amount(kImpos[k]);
        doc.vatLines[k].code = pni.text(kCodiva[k]);
    }
}

// The first row of an entry without VAT: 5,004 columns on one line, no filler line after it.
const Layout& oneLineLayout() {
    static const Layout layout =
        ledgerLineLayout().resized(M9_filler, ledgerLineLayout().widthOf(M9_filler) + 4);
    return layout;
}
// A customer or supplier line of a further row: the row's description right after the sign.
constexpr int kRowDescription = 10;
const Layout& describedPartyLineLayout() {
    static const Layout layout = partyLineLayout().inserted(M9_filler, kRowDescription, Layout::kAsLong);
    return layout;
}

// The kind "G" record of an account that is neither a customer nor a supplier.
Record ledgerRecord(const Row& row, Amount amount) {
    return ledgerLine(row.account, row.partyName, row.side, amount, ledgerAccountLayout());
}

}  // namespace

ExportFiles exportFiles(std::string_view folder, std::string_view companyCode) {
    std::string base(folder);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    base += '/';
    std::string code(companyCode);
    return {base + "rubr_" + code + ".csv", base + "pnt1_" + code + ".csv", base + "pnr1_" + code + ".csv"};
}

void checkInputs(const ConversionJob& job) {
    ExportFiles files = exportFiles(job.input, job.companyCode);
    const std::pair<const std::string*, const char*> expected[] = {
        {&files.masterData, "File anagrafiche non trovato in percorso "},
        {&files.headers, "File PNT non trovato in percorso "},
        {&files.rows, "File PNR non trovato in percorso "},
    };
    for (const auto& [path, message] : expected) {
        struct stat st {};
        if (::stat(path->c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            throw RunStopped({MessageKind::Information, message + *path, JobField::Input});
    }
}

std::string_view descriptionOf(std::string_view causale) {
    if (causale == "FE") return "FATT. EMESSE";
    if (causale == "FR") return "FATT. RICEV.";
    if (causale == "IC") return "INCASSO CL. ";
    if (causale == "PG") return "PAGAMENTO";
    return {};
}

void addVatEntryHeader(const Document& doc, const Row& first, const ConversionJob& job,
                                 DocumentRecords& out) {
    if (doc.causale.empty())
        failRecord("La registrazione IVA n. " + std::to_string(doc.progressive) + " non ha la causale.");
    out.header = headerRecord(doc, job);
    // The kind of the first row's account; a space when it is neither a customer nor a supplier.
    out.header.set(T21_partyKind, first.isParty() ? first.partyKind : "")
        .set(T22_partyCode, first.account)
        .set(T23_partyName, first.partyName)
        .set(T24_partyVat, first.vatNumber);
}

void addVatEntryFirstLine(const Document& doc, const Row& first, DocumentRecords& out) {
    out.vat = vatRecords(doc, vatCodeLayout(), kVatGroups);
    if (first.isParty())
        out.lines.push_back(
            partyAccountLine(first.partyKind, first.partyKind + first.account, first.partyName, first.side, doc.total));
    else
        out.lines.push_back(ledgerRecord(first, doc.total));
}

void addEntryFirstRecords(const Document& doc, const Row& first, const ConversionJob& job,
                                 DocumentRecords& out) {
    Document journal = doc;
    journal.protocol = 0;  // not written
    out.header = headerRecord(journal, job);
    out.header.set(T3_causale, "MC ");
    for (int field = T16_protocol; field <= T24_partyVat; ++field) out.header.set(field, "");
    out.header.amount(T25_total, Amount()).set(T26_totalSign, "");

    if (first.isParty()) {
        Record m = ledgerLine("", first.partyName, first.side, doc.total, oneLineLayout());
        m.set(M2_kind, first.partyKind).set(M4_partyAccount, first.partyKind + first.account);
        out.lines.push_back(std::move(m));
    } else if (first.partyKind == "P") {
        out.lines.push_back(ledgerLine(first.account, first.partyName, first.side, doc.total, oneLineLayout()));
    } else {
        out.lines.push_back(ledgerRecord(first, doc.total));
    }
}

void addRowLine(const Row& row, DocumentRecords& out) {
    if (!row.isParty()) {
        out.lines.push_back(ledgerRecord(row, row.amount));
        return;
    }
    bool named = !row.account.empty();
    Record m(describedPartyLineLayout());
    m.set(M1_type, "M")
        .set(M2_kind, row.partyKind)
        .set(M4_partyAccount, named ? row.partyKind + row.account : row.partyKind == "C" ? "CCLIENTE" : "FFORNITO")
        .set(M5_description, named ? row.partyName : "")
        .set(M6_side, std::string(1, row.side))
        .amount(M7_amount, row.amount)
        .set(kRowDescription, row.description);
    out.lines.push_back(std::move(m));
}

void convert(Conversion& run) {
    const ConversionJob& job = run.job();
    const ExportFiles files = exportFiles(job.input, job.companyCode);
    run.readDocumentsFrom(files.headers);
    tables::WorkTables& tables = run.workTables();
    stageMasterData(run, files.masterData);
    tables.pnt().empty();
    tables.pnr().empty();
    tables.pni().empty();
    stageHeaders(run, files.headers);
    const std::vector<std::int64_t> entries = stageRows(run, files.rows, files.headers);

    // Each entry whole, at the place of its first row: its rows through the filter of `pnr`.
    auto& pnt = tables.pnt();
    auto& pnr = tables.pnr();
    std::size_t done = 0;
    for (std::int64_t progressive : entries) {
        pnt.locate(Pnt::PROGRESSIV, progressive);
        Document doc;
        doc.progressive = progressive;
        doc.causale = pnt.text(Pnt::CAUSALE);
        doc.protocol = pnt.integer(Pnt::PROTOCOLLO);
        doc.description = pnt.text(Pnt::DESCAU);
        doc.date = pnt.text(Pnt::DATA).substr(0, kDateDigits);
        doc.total = pnt.amount(Pnt::TOTDOC);
        const bool withVat = !pnt.text(Pnt::REGISTRO).empty();

        pnr.setFilter(Pnr::PROGRESSIV, std::to_string(progressive));
        const Row first = currentRow(tables);
        doc.partyCode = first.account;
        doc.partyKind = first.partyKind;
        doc.partyName = first.partyName;
        doc.vatNumber = first.vatNumber;
        run.progress(doc, 0.5 + 0.5 * static_cast<double>(done++) / static_cast<double>(entries.size()));

        DocumentRecords out;
        // An entry of a VAT register is an invoice or a credit note of its first row's party;
        // any other is a journal entry, known by its causale's description.
        if (withVat && (first.partyKind == "C" || first.partyKind == "F")) out.kind = invoiceKind(first.partyKind, first.side);
        if (withVat) {
            loadVatGroups(tables, progressive, doc);
            addVatEntryHeader(doc, first, job, out);
            addVatEntryFirstLine(doc, first, out);
        } else {
            addEntryFirstRecords(doc, first, job, out);
        }
        for (pnr.next(); !pnr.eof(); pnr.next()) addRowLine(currentRow(tables), out);
        run.files().write(out);
    }
    pnr.clearFilter();
}

}  // namespace quadrigo::passpartout
