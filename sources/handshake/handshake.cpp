#include "sources/handshake/handshake.hpp"

#include <algorithm>

#include "core/dates.hpp"
#include "core/records.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/values.hpp"
#include "sheets/cell_text.hpp"
#include "sheets/package.hpp"

namespace quadrigo::handshake {
namespace {

// Header columns.
constexpr std::uint32_t kNumberColumn = 1;     // A
constexpr std::uint32_t kTaxCodeColumn = 3;    // C
constexpr std::uint32_t kVatNumberColumn = 4;  // D
constexpr std::uint32_t kNameColumn = 5;       // E
constexpr std::uint32_t kAddressColumn = 6;    // F
constexpr std::uint32_t kTownColumn = 7;       // G
constexpr std::uint32_t kProvinceColumn = 8;   // H
constexpr std::uint32_t kPostcodeColumn = 9;   // I
constexpr std::uint32_t kDateColumn = 16;      // P
constexpr std::uint32_t kTotalColumn = 18;     // R
constexpr std::uint32_t kCausaleColumn = 26;   // Z

// Columns of a VAT block, from its first.
constexpr std::uint32_t kTaxableOffset = 0;
constexpr std::uint32_t kVatOffset = 1;
constexpr std::uint32_t kAccountOffset = 4;
constexpr std::uint32_t kVatCodeOffset = 6;

// The document number follows a prefix of this many characters.
constexpr std::size_t kNumberPrefix = 7;
constexpr std::int64_t kLargestNumber = 99999;  // the five digits of T19
constexpr std::size_t kNameWidth = 30;

constexpr CausaleClass kClasses[] = {
    {"001", "F", "FFORNITORE", {'A', 'D'}},  // purchase invoice
    {"002", "F", "FFORNITORE", {'D', 'A'}},  // purchase credit note
    {"003", "C", "CCLIENTE", {'D', 'A'}},    // sales invoice
    {"004", "C", "CCLIENTE", {'A', 'D'}},    // sales credit note
};


// `text` without its first `count` characters (UTF-8 characters, not bytes).
std::string_view afterCharacters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (; count > 0 && at < text.size(); --count) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(at);
}

// The document number: what follows the 7-character prefix of column A, a whole number from
// 0 to 99999 (the widest the header's short number holds).
std::int64_t documentNumber(const Row& row) {
    std::string_view text = row.text(kNumberColumn);
    Location where = row.at(kNumberColumn, "numero documento");
    std::string_view digits = afterCharacters(text, kNumberPrefix);
    std::optional<Amount> value = Amount::parse(digits);
    if (isBlank(digits) || !value)
        failAt(where, "il valore \"" + std::string(text) + "\" non ha un numero dopo i primi " +
                          std::to_string(kNumberPrefix) + " caratteri.");
    if (value->millionths() % Amount::kScale != 0)
        failAt(where, "il numero " + value->plainText() + " (da \"" + std::string(text) + "\") non è intero.");
    std::int64_t number = value->millionths() / Amount::kScale;
    if (number < 0 || number > kLargestNumber)
        failAt(where, "il numero " + std::to_string(number) + " (da \"" + std::string(text) +
                          "\") non è tra 0 e " + std::to_string(kLargestNumber) + ".");
    return number;
}

// Column P: a date text is month first (mm/dd/yyyy, as the program writes it); a cell the
// workbook holds as a date is the date it shows, whatever its format (day first). Day and month
// may have one digit; a time of day after a space is ignored.
constexpr DateLayout kMonthFirst{.order = DateLayout::Order::MonthDayYear, .shortDayMonth = true,
                                 .tail = DateLayout::Tail::AfterSpace, .format = "mm/gg/aaaa"};
constexpr DateLayout kDayFirst{.shortDayMonth = true, .tail = DateLayout::Tail::AfterSpace, .format = "gg/mm/aaaa"};

std::string documentDate(const Row& row) {
    const sheets::Cell* cell = row.cell(kDateColumn);
    bool dateCell = cell && cell->type == sheets::CellType::Date;
    return dateAt(row.text(kDateColumn), dateCell ? kDayFirst : kMonthFirst,
                  [&] { return row.at(kDateColumn, "data documento"); });
}

Amount amountAt(const Row& row, std::uint32_t column, std::string_view field) {
    return decimalAmount(row.text(column), row.at(column, field));
}

}  // namespace

const CausaleClass* causaleClassOf(std::string_view causale) {
    for (const CausaleClass& c : kClasses)
        if (causale == c.code || causale == c.code.substr(2)) return &c;
    return nullptr;
}

Row::Row(const std::string& workbook, const sheets::Sheet& sheet, std::uint32_t row)
    : workbook_(workbook), row_(row) {
    for (const sheets::Cell& c : sheet.row(row)) {
        if (c.type == sheets::CellType::Error)
            sheets::failIn(workbook, sheet.name(), c.reference(),
                           "la cella contiene l'errore " + c.text + ": correggere il foglio e riprovare");
        if (c.column > kColumnsRead) continue;
        cells_[c.column - 1] = &c;
        sheets::appendCellText(texts_[c.column - 1], c, sheets::CellMode::Formatted);
    }
}

bool Row::hasTextAfterA() const {
    return std::any_of(texts_.begin() + 1, texts_.end(), [](const std::string& t) { return !t.empty(); });
}

Location Row::at(std::uint32_t column, std::string_view field) const {
    return {workbook_, row_,
            std::string(field) + " (cella " + sheets::columnName(column) + std::to_string(row_) + ")"};
}

void readDocument(const Row& row, Document& doc) {
    doc.protocol = documentNumber(row);
    // A VAT number, numeric tax code or postal code the workbook holds as a number has lost its
    // leading zeros.
    doc.taxCode = withLeadingZeros(trimmedWhite(row.text(kTaxCodeColumn)), kVatNumberDigits);
    doc.vatNumber = withLeadingZeros(trimmedWhite(row.text(kVatNumberColumn)), kVatNumberDigits);
    // A party is known by its VAT number; one without (a private customer) by its tax code, so
    // that each has an account of its own. With neither the document names no party.
    doc.partyCode = fiscalPartyCode(doc);
    doc.partyName = utf8Prefix(row.text(kNameColumn), kNameWidth);
    doc.address = row.text(kAddressColumn);
    doc.town = row.text(kTownColumn);
    doc.province = row.text(kProvinceColumn);
    doc.postcode = withLeadingZeros(row.text(kPostcodeColumn), kPostcodeDigits);
    doc.date = documentDate(row);
    // A number cell of 0 has empty text too, but it is a total.
    const sheets::Cell* total = row.cell(kTotalColumn);
    if (row.text(kTotalColumn).empty() && !(total && total->type == sheets::CellType::Number))
        failAt(row.at(kTotalColumn, "totale documento"), "il totale è vuoto.");
    doc.total = amountAt(row, kTotalColumn, "totale documento");

    std::string_view causale = row.text(kCausaleColumn);
    const CausaleClass* c = causaleClassOf(causale);
    if (!c)
        failAt(row.at(kCausaleColumn, "causale"),
               "la causale \"" + std::string(causale) +
                   "\" non è prevista: sono ammesse 001 o 1 e 002 o 2 (acquisti), 003 o 3 e 004 o 4 (vendite).");
    // Written with its three digits: a workbook turns "001" into the number 1.
    doc.causale = c->code;
    doc.partyKind = c->partyKind;
}

void readVatBlocks(const Row& row, Document& doc) {
    doc.taxable = Amount{};
    doc.vat = Amount{};
    for (int k = 0; k < kVatBlocks; ++k) {
        const std::uint32_t b = kFirstBlockColumn + kBlockColumns * static_cast<std::uint32_t>(k);
        const std::string block = " " + std::to_string(k + 1);
        doc.vatLines[k].taxable = amountAt(row, b + kTaxableOffset, "imponibile" + block);
        doc.vatLines[k].vat = amountAt(row, b + kVatOffset, "imposta" + block);
        doc.vatLines[k].account = row.text(b + kAccountOffset);
        doc.vatLines[k].code = row.text(b + kVatCodeOffset);
        doc.vatLines[k].taxable = doc.vatLines[k].taxable;
        doc.taxable += doc.vatLines[k].taxable;
        doc.vat += doc.vatLines[k].vat;
    }
}

DocumentRecords documentRecords(const Document& doc, const ConversionJob& job) {
    const CausaleClass* c = causaleClassOf(doc.causale);
    if (!c) failRecord("Causale \"" + doc.causale + "\" non prevista: sono ammesse da \"001\" a \"004\".");
    const bool named = !doc.partyCode.empty();
    const std::string account = named ? doc.partyKind + doc.partyCode : std::string(c->genericAccount);

    DocumentRecords r;
    r.kind = invoiceKind(doc.partyKind, c->sides.party);
    if (named) r.party = partyRecord(doc);
    r.header = headerRecord(doc, job);
    // The number with twelve digits from T16 on: its first ten in T16, the last two in T17.
    r.header.number(T19_shortProtocol, doc.protocol);
    std::string twelve = std::to_string(doc.protocol);
    twelve.insert(0, 12 - twelve.size(), '0');
    r.header.set(T16_protocol, twelve.substr(0, 10))
        .set(T17_blank, twelve.substr(10))
        .set(T20_partyPrefix, "0" + doc.partyKind)
        .set(T21_partyKind, doc.partyKind);

    r.vat = vatRecords(doc, vatCodeLayout(), kVatBlocks);

    r.lines.push_back(partyAccountLine(doc.partyKind, account, named ? doc.partyName : "", c->sides.party,
                                       doc.total));
    for (int k = 0; k < kVatBlocks; ++k)
        if (!doc.vatLines[k].account.empty())
            r.lines.push_back(ledgerLine(doc.vatLines[k].account, kLedgerDescription, c->sides.ledger, doc.vatLines[k].taxable,
                                         ledgerAccountLayout()));
    r.lines.push_back(ledgerLine("IVA", kLedgerDescription, c->sides.ledger, doc.vat));
    return r;
}

void convert(Conversion& run) {
    const ConversionJob& job = run.job();
    sheets::Sheet sheet = sheets::Workbook(job.input).sheet(1);

    std::vector<std::uint32_t> skipped;  // rows with data but no document number
    const double rows = sheet.rows();
    for (std::uint32_t r = 2; r <= sheet.rows(); ++r) {
        Row row(job.input, sheet, r);
        if (row.text(kNumberColumn).empty()) {
            if (row.hasTextAfterA()) skipped.push_back(r);
            continue;
        }
        Document doc;
        readDocument(row, doc);
        readVatBlocks(row, doc);
        run.progress(doc, r / rows);
        run.files().write(documentRecords(doc, job));
    }

    if (skipped.empty()) return;
    constexpr std::size_t kListed = 10;
    std::string list;
    for (std::size_t i = 0; i < skipped.size() && i < kListed; ++i)
        list += (i ? ", " : "") + std::to_string(skipped[i]);
    if (skipped.size() > kListed) list += "...";
    run.addNote("File \"" + job.input + "\": " +
                (skipped.size() == 1 ? "la riga " + list + " ha la colonna A vuota e non è stata convertita."
                                     : std::to_string(skipped.size()) + " righe hanno la colonna A vuota e non "
                                                                        "sono state convertite (righe " + list + ")."));
}

}  // namespace quadrigo::handshake
