#include "sources/comexi/comexi.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/dates.hpp"
#include "core/errors.hpp"
#include "core/reference_writer.hpp"
#include "core/utf8.hpp"
#include "core/values.hpp"
#include "sheets/cell_text.hpp"
#include "sheets/workbook.hpp"

namespace quadrigo::comexi {
namespace {

constexpr std::size_t kNameWidth = 30;

// Where the values of an invoice row stand in a worksheet (columns from 1; 0: not there).
struct Columns {
    std::size_t number, date, secondDate, code, name, vatNumber, postcode, address, town;
    std::size_t vatCode, vatDescription, taxable, vat, rate;
    std::size_t required;  // the columns a row must reach: up to the taxable amount
};
constexpr Columns kSalesColumns{1, 2, 0, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 13};
constexpr Columns kPurchaseColumns{1, 3, 5, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 16};

// The two worksheets.
struct SheetKind {
    const Columns& columns;
    std::string_view label;      // how messages name the worksheet
    std::size_t sheet;           // its number in the workbook, from 1
    std::uint32_t firstRow;      // the worksheet row of the first row read
    sheets::CellMode mode;       // purchases read numbers formatted, sales as they are
    std::string_view partyKind;  // "C" customer, "F" supplier
};
const SheetKind kSales{kSalesColumns, "del foglio 2, vendite", 2, 2, sheets::CellMode::Raw, "C"};
const SheetKind kPurchases{kPurchaseColumns, "del foglio 1, acquisti", 1, 1, sheets::CellMode::Formatted, "F"};

// The rows of a worksheet from its first row read, each cell's text with its line breaks as
// spaces. The last row is never read: the worksheets end with a row of totals.
class SheetRows {
public:
    SheetRows(const sheets::Sheet& sheet, const std::string& workbook, const SheetKind& kind)
        : sheet_(sheet), workbook_(workbook), kind_(kind), cells_(kind.mode, true), next_(kind.firstRow) {}

    // Moves to the next row that has another after it.
    bool next() {
        if (next_ > sheet_.rows()) return false;
        if (next_ == sheet_.rows()) {
            atLast_ = true;
            return false;
        }
        cells_.read(sheet_, next_++);
        return true;
    }

    // Column `n` (from 1) of the current row; empty past the used range.
    std::string_view operator[](std::size_t n) const { return cells_[static_cast<std::uint32_t>(n)]; }
    // Whether the cells of the current row up to column `n` are all empty (and the sheet has them).
    bool emptyUpTo(std::uint32_t n) const {
        if (columns() < n) return false;
        for (std::uint32_t c = 1; c <= n; ++c)
            if (!cells_[c].empty()) return false;
        return true;
    }
    std::size_t columns() const { return sheet_.columns(); }
    std::uint32_t row() const { return cells_.row(); }
    // The part of the worksheet read up to the current row.
    double fraction() const { return static_cast<double>(row()) / sheet_.rows(); }
    const SheetKind& kind() const { return kind_; }
    const std::string& workbook() const { return workbook_; }

    // The cell of column `n` of the current row, for messages: "imponibile (cella M5 del foglio 2, vendite)".
    Location at(std::size_t n, std::string_view what) const {
        return {workbook_, static_cast<long>(row()),
                std::string(what) + " (cella " + sheets::columnName(static_cast<std::uint32_t>(n)) +
                    std::to_string(row()) + " " + std::string(kind_.label) + ")"};
    }

    // After next() returned false at the last row: that row, never read.
    bool stoppedAtLast() const { return atLast_; }
    std::uint32_t lastRow() const { return sheet_.rows(); }
    // Whether the last row has a value in column A.
    bool lastRowHasA() const {
        sheets::RowTexts last(kind_.mode, true);
        last.read(sheet_, lastRow());
        return !last[1].empty();
    }

    // Rows after the current one, the last included, that have a value in some cell.
    long rowsWithValuesLeft() const {
        long left = 0;
        sheets::RowTexts cells(kind_.mode, true);
        for (std::uint32_t r = row() + 1; r <= sheet_.rows(); ++r) {
            cells.read(sheet_, r);
            for (std::uint32_t c = 1; c <= cells.columns(); ++c)
                if (cells[c].find_first_not_of(' ') != std::string_view::npos) {
                    ++left;
                    break;
                }
        }
        return left;
    }

private:
    const sheets::Sheet& sheet_;
    const std::string& workbook_;
    const SheetKind& kind_;
    sheets::RowTexts cells_;
    std::uint32_t next_;
    bool atLast_ = false;
};

// A row that carries no VAT line: no code, no description, no amounts.
bool isEmpty(const VatLine& v) { return v.code.empty() && v.description.empty() && v.taxable.isZero() && v.vat.isZero(); }

// One invoice as staged: the values of its first row and a VAT line per row.
struct Invoice {
    std::int64_t number = 0;
    std::string date;        // ddmmyyyy
    std::string secondDate;  // purchases: the second date, ddmmyyyy
    std::string code;
    std::string name;
    std::string vatNumber;
    std::string postcode;
    std::string address;
    std::string town;
    std::array<VatLine, kVatLines> lines{};
    int lineCount = 0;
};

// The invoices of one worksheet in order of first appearance, found by number.
class Invoices {
public:
    Invoice* find(std::int64_t number) {
        auto it = byNumber_.find(number);
        return it == byNumber_.end() ? nullptr : &all_[it->second];
    }
    Invoice& add(Invoice invoice) {
        byNumber_.emplace(invoice.number, all_.size());
        all_.push_back(std::move(invoice));
        return all_.back();
    }
    const std::vector<Invoice>& all() const { return all_; }

private:
    std::vector<Invoice> all_;
    std::unordered_map<std::int64_t, std::size_t> byNumber_;
};

std::optional<std::int64_t> wholeNumberOf(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An amount of a cell, to the cent: every line written and every total made of them then
// agree to the cent. An empty cell is 0.
Amount amountAt(const SheetRows& in, std::size_t column, std::string_view what) {
    std::string_view text = in[column];
    std::optional<Amount> a = Amount::parse(text);
    if (!a) failNotANumber(in.at(column, what), text);
    return a->roundedToCents();
}

// A date cell: dd/mm/yyyy, with a time of day after it when the cell has one.
constexpr DateLayout kDateLayout{.tail = DateLayout::Tail::AfterSpace, .format = "gg/mm/aaaa"};

// The date of a cell as ddmmyyyy.
std::string cellDate(const SheetRows& in, std::size_t column, std::string_view what) {
    return dateAt(in[column], kDateLayout, [&] { return in.at(column, what); });
}

// The VAT line of the current row.
VatLine vatLineOf(const SheetRows& in) {
    const Columns& c = in.kind().columns;
    VatLine v;
    v.code = in[c.vatCode];
    v.description = in[c.vatDescription];
    v.taxable = amountAt(in, c.taxable, "imponibile");
    v.vat = amountAt(in, c.vat, "imposta");
    v.rate = amountAt(in, c.rate, "aliquota");
    return v;
}

// The invoice a first row opens: its date(s), its party and its first VAT line.
Invoice invoiceOf(const SheetRows& in, std::int64_t number) {
    const Columns& c = in.kind().columns;
    Invoice inv;
    inv.number = number;
    inv.date = cellDate(in, c.date, "data documento");
    if (c.secondDate) inv.secondDate = cellDate(in, c.secondDate, "seconda data");
    inv.code = in[c.code];
    inv.name = in[c.name];
    // A code the workbook held as a number has lost its leading zeros.
    inv.vatNumber = withLeadingZeros(in[c.vatNumber], kVatNumberDigits);
    // A party without the workbook's code is known by its VAT number, never lumped with every
    // other such party on the generic account.
    if (isBlank(inv.code)) inv.code = inv.vatNumber;
    inv.postcode = withLeadingZeros(in[c.postcode], kPostcodeDigits);
    inv.address = in[c.address];
    inv.town = in[c.town];
    inv.lines[0] = vatLineOf(in);
    inv.lineCount = 1;
    return inv;
}

// The party record of a new invoice, in the order the invoices first appear.
Record partyRecordOf(const Invoice& inv, std::string_view kind) {
    Document party;
    party.partyKind = kind;
    party.partyCode = inv.code;
    party.partyName = utf8Prefix(inv.name, kNameWidth);
    party.vatNumber = inv.vatNumber;
    party.postcode = inv.postcode;
    party.address = inv.address;
    party.town = inv.town;
    return partyRecord(party);
}

// A further row of an invoice already staged: one more VAT line. A row with no VAT line
// adds nothing; a VAT line past the document's seven stops the run rather than be lost.
void addVatLine(const SheetRows& in, Invoice& inv) {
    VatLine v = vatLineOf(in);
    if (isEmpty(v)) return;
    if (inv.lineCount == kVatLines)
        failAt(in.at(in.kind().columns.vatCode, "codice IVA"),
               "la fattura " + std::to_string(inv.number) + " ha più di " + std::to_string(kVatLines) +
                   " righe IVA: un documento ne può avere al massimo " + std::to_string(kVatLines) + ".");
    inv.lines[static_cast<std::size_t>(inv.lineCount++)] = std::move(v);
}

void stageRow(Conversion& run, const SheetRows& in, Invoices& invoices, std::int64_t number) {
    const std::size_t required = in.kind().columns.required;
    if (in.columns() < required)
        failAt(in.at(required, "colonna " + sheets::columnName(static_cast<std::uint32_t>(required))),
               "il foglio ha " + std::to_string(in.columns()) + " colonne; ne servono almeno " +
                   std::to_string(required) + ".");
    if (Invoice* inv = invoices.find(number)) return addVatLine(in, *inv);
    const Invoice& inv = invoices.add(invoiceOf(in, number));
    // An invoice that names no party goes on the generic account and has no record.
    if (!inv.code.empty()) run.files().party(partyRecordOf(inv, in.kind().partyKind));
}

// Progress in three stretches: the sales rows, the purchase rows, the writing.
double stretch(int part, double fraction) { return (part + fraction) / 3; }

// Rows left unread after the row that ends a worksheet's invoices are told in the closing message.
void noteRowsLeft(Conversion& run, SheetRows& in, std::string_view sheet) {
    std::uint32_t endRow = in.row();
    long left = in.rowsWithValuesLeft();
    if (left == 0) return;
    run.addNote("Foglio " + std::string(sheet) + ": la lettura si è fermata alla riga " + std::to_string(endRow) +
                ", senza numero di fattura; " +
                (left == 1 ? std::string("1 riga con valori che la segue non è stata letta.")
                           : std::to_string(left) + " righe con valori che la seguono non sono state lette."));
}

// The last row of a worksheet is its row of totals: never read, but the closing message says
// so when it holds an invoice number.
void noteLastRow(Conversion& run, const SheetRows& in, std::string_view sheet) {
    if (!in.stoppedAtLast() || !in.lastRowHasA()) return;
    run.addNote("Foglio " + std::string(sheet) + ": l'ultima riga (riga " + std::to_string(in.lastRow()) +
                ") è la riga dei totali e non è stata letta.");
}

// Sales: from the row after the heading to the first row without an invoice reference.
Invoices stageSales(Conversion& run, const sheets::Sheet& sheet) {
    Invoices invoices;
    SheetRows in(sheet, run.job().input, kSales);
    while (in.next()) {
        run.progress("", stretch(0, in.fraction()));
        if (in.emptyUpTo(1)) {
            noteRowsLeft(run, in, "vendite");
            break;
        }
        // The reference is a four-character prefix and the number: "FT. 15".
        std::string_view reference = in[kSalesColumns.number];
        std::optional<std::int64_t> number = wholeNumberOf(reference.size() > 4 ? reference.substr(4) : "");
        if (!number)
            failAt(in.at(kSalesColumns.number, "numero fattura"),
                   "dal quinto carattere di \"" + std::string(reference) + "\" non si ricava il numero della fattura.");
        stageRow(run, in, invoices, *number);
    }
    noteLastRow(run, in, "vendite");
    return invoices;
}

// Purchases: after the heading row, to the first row whose columns A to C are empty. A row
// with no number belongs to the invoice of the row before it; number 0 leaves the row out.
Invoices stagePurchases(Conversion& run, const sheets::Sheet& sheet) {
    Invoices invoices;
    SheetRows in(sheet, run.job().input, kPurchases);
    if (!in.next()) return invoices;  // the heading row
    std::optional<std::int64_t> number;
    long leftOut = 0;
    while (in.next()) {
        run.progress("", stretch(1, in.fraction()));
        if (in.emptyUpTo(3)) {
            noteRowsLeft(run, in, "acquisti");
            break;
        }
        std::string_view reference = in[kPurchaseColumns.number];
        std::string digits;
        for (char ch : reference)
            if (ch != 'P') digits.push_back(ch);
        if (isBlank(digits)) {
            if (!number)
                failAt(in.at(kPurchaseColumns.number, "numero fattura"),
                       "manca il numero della fattura e non c'è una riga precedente a cui la riga appartenga.");
        } else {
            number = wholeNumberOf(digits);
            if (!number) failNotANumber(in.at(kPurchaseColumns.number, "numero fattura"), reference);
        }
        if (*number == 0) {
            ++leftOut;
            continue;
        }
        stageRow(run, in, invoices, *number);
    }
    noteLastRow(run, in, "acquisti");
    if (leftOut > 0)
        run.addNote("Foglio acquisti: " +
                    (leftOut == 1 ? std::string("1 riga con numero fattura 0 non è stata convertita.")
                                  : std::to_string(leftOut) + " righe con numero fattura 0 non sono state convertite."));
    return invoices;
}

// The current document of a staged invoice: its party, its VAT lines and their totals.
Document documentOf(const Invoice& inv) {
    Document doc;
    doc.protocol = inv.number;
    doc.date = inv.date;
    doc.secondDate = inv.secondDate;
    doc.partyCode = inv.code;
    doc.partyName = utf8Prefix(inv.name, kNameWidth);
    doc.vatNumber = inv.vatNumber;
    doc.postcode = inv.postcode;
    doc.address = inv.address;
    doc.town = inv.town;
    for (std::size_t k = 0; k < static_cast<std::size_t>(inv.lineCount); ++k) {
        const VatLine& v = inv.lines[k];
        doc.vatLines[k] = v;
        doc.taxable += v.taxable;
        doc.vat += v.vat;
    }
    doc.total = doc.taxable + doc.vat;
    return doc;
}

bool allAmountsZero(const Invoice& inv) {
    for (int k = 0; k < inv.lineCount; ++k)
        if (!inv.lines[static_cast<std::size_t>(k)].taxable.isZero() || !inv.lines[static_cast<std::size_t>(k)].vat.isZero())
            return false;
    return true;
}

}  // namespace

DocumentRecords zeroInvoiceRecords(const Document& doc, const ConversionJob& job) {
    DocumentRecords r;
    r.kind = DocumentKind::SalesInvoice;
    r.header = headerRecord(doc, job);
    // Two VAT records on code "22" that cancel out, under the description of the first VAT line.
    for (Amount one : {Amount::fromUnits(1), -Amount::fromUnits(1)}) {
        Record i(vatLayout());
        i.set(I1_type, "I").amount(I2_taxable, one).set(I4_vatCode, "22").set(I5_vatDescription, doc.vatLines[0].description).amount(I6_vat, one);
        r.vat.push_back(std::move(i));
    }
    bool named = !doc.partyCode.empty();
    for (Amount one : {Amount::fromUnits(1), -Amount::fromUnits(1)})
        r.lines.push_back(partyAccountLine("C", named ? "C" + doc.partyCode : "CCLIENTE",
                                           named ? doc.partyName : "", 'D', one));
    return r;
}

DocumentRecords purchaseRecords(const Document& doc, const ConversionJob& job) {
    DocumentRecords r;
    r.kind = DocumentKind::PurchaseInvoice;
    r.header = headerRecord(doc, job);
    r.header.set(T15_date, doc.secondDate).set(T20_partyPrefix, "0F").set(T21_partyKind, "F");
    r.vat = vatRecords(doc);
    bool named = !doc.partyCode.empty();
    r.lines.push_back(partyAccountLine("F", named ? "F" + doc.partyCode : "FFORNITORE",
                                       named ? doc.partyName : "", 'A', doc.total));
    r.lines.push_back(ledgerLine("MERCI", kLedgerDescription, 'D', doc.taxable));
    if (!doc.vat.isZero()) r.lines.push_back(ledgerLine("IVA", kLedgerDescription, 'D', doc.vat));
    return r;
}

void convert(Conversion& run) {
    const std::string& workbook = run.job().input;
    sheets::Workbook book(workbook);
    const sheets::Sheet purchaseSheet = book.sheet(kPurchases.sheet);
    sheets::stopAtErrorCell(workbook, purchaseSheet, kPurchases.firstRow);
    const sheets::Sheet salesSheet = book.sheet(kSales.sheet);
    sheets::stopAtErrorCell(workbook, salesSheet, kSales.firstRow);

    const Invoices sales = stageSales(run, salesSheet);
    const Invoices purchases = stagePurchases(run, purchaseSheet);

    const double total = static_cast<double>(sales.all().size() + purchases.all().size());
    double written = 0;
    for (const Invoice& inv : sales.all()) {
        Document doc = documentOf(inv);
        doc.causale = "001";
        doc.description = "FATTURA VENDITA";
        run.progress(doc, stretch(2, ++written / total));
        if (allAmountsZero(inv)) {
            run.files().write(zeroInvoiceRecords(doc, run.job()));
        } else {
            DocumentRecords r = referenceDocument(doc, run.job());
            r.party.reset();  // written while staging
            run.files().write(r);
        }
    }
    for (const Invoice& inv : purchases.all()) {
        Document doc = documentOf(inv);
        doc.partyKind = "F";
        doc.causale = "003";
        doc.description = "FATTURA ACQUISTO";
        run.progress(doc, stretch(2, ++written / total));
        run.files().write(purchaseRecords(doc, run.job()));
    }
}

}  // namespace quadrigo::comexi
