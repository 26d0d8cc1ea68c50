/*
 * Converts the first worksheet of a Fatture in cloud workbook, row by row, into reference records.
 * convert reads each row into one reused Row with readRow, picks its causale from column C and its
 * date from column A, and builds a Document with rowDocument. Rows without a date are passed over;
 * rows with a date but an unknown type or no customer code are collected in LeftOut. Each
 * remaining document is written, followed by its payment records when column F marks it paid.
 */
#include "sources/fattureincloud/fattureincloud.hpp"

#include <vector>

#include "core/dates.hpp"
#include "core/reference_writer.hpp"
#include "core/utf8.hpp"
#include "core/values.hpp"
#include "core/text.hpp"
#include "sheets/cell_text.hpp"

namespace quadrigo::fattureincloud {
namespace {

// Columns counted from 1 (A = 1), as Row::operator[] takes them; all lie within kColumns.
constexpr std::size_t kDate = 1;        // A
constexpr std::size_t kType = 3;        // C
constexpr std::size_t kNumber = 4;      // D
constexpr std::size_t kName = 8;        // H
constexpr std::size_t kAddress = 9;     // I
constexpr std::size_t kTown = 10;       // J
constexpr std::size_t kProvince = 11;   // K
constexpr std::size_t kPostcode = 12;   // L
constexpr std::size_t kVatNumber = 15;  // O
constexpr std::size_t kTaxCode = 16;    // P
constexpr std::size_t kTotal = 20;      // T

// Column A: dd/mm/yyyy, as a date cell is written, a time of day after a space allowed.
constexpr DateLayout kDateLayout{.tail = DateLayout::Tail::AfterSpace, .format = "gg/mm/aaaa"};

constexpr std::size_t kNameWidth = 30;
// The rows left out that the closing message lists one by one; past them it gives their count.
constexpr std::size_t kListedRows = 20;

// The ledger account on which the cash side of every receipt and refund is booked.
constexpr std::string_view kCashAccount = "CINCAS";

// A document number: digits only (blanks around allowed), above 0.
std::int64_t documentNumber(std::string_view text, const Location& where) {
    std::string_view digits = trimmedWhite(text);
    if (digits.empty()) failAt(where, "il numero del documento è vuoto.");
    // At most 18 digits keeps the value below the int64 maximum for wholeNumber; a sign, decimal
    // point or separator fails here. Example: " 0042 " gives 42.
    bool whole = digits.size() <= 18 && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!whole) failAt(where, "il numero \"" + std::string(text) + "\" non è un numero intero positivo.");
    std::int64_t value = wholeNumber(digits, where);
    if (value == 0) failAt(where, "il numero del documento è 0.");
    return value;
}

// The rows of the worksheet that are not converted, for the closing message.
class LeftOut {
public:
    // Every row is counted, but only the first kListedRows reasons are kept as text.
    void add(std::uint32_t row, std::string why) {
        if (listed_.size() < kListedRows) listed_.push_back("riga " + std::to_string(row) + ": " + why);
        ++count_;
    }
    void report(Conversion& run, const std::string& workbook) const {
        if (count_ == 0) return;
        std::string text = "Righe non convertite del file \"" + workbook + "\":";
        for (const std::string& l : listed_) text += "\r" + l;
        // Example: 23 rows left out list 20, then "e altre 3 righe."; 21 rows end with "e un'altra
        // riga.".
        if (count_ > listed_.size()) {
            std::size_t more = count_ - listed_.size();
            text += more == 1 ? "\re un'altra riga." : "\re altre " + std::to_string(more) + " righe.";
        }
        run.addNote(std::move(text));
    }

private:
    std::vector<std::string> listed_;
    std::size_t count_ = 0;
};

}  // namespace

void readRow(const sheets::Sheet& sheet, const std::string& workbook, std::uint32_t r, Row& row) {
    row.number = r;
    // convert reuses one Row, so clearing stops a cell missing from this row from keeping the
    // previous row's text.
    for (std::string& c : row.cells) c.clear();
    for (const sheets::Cell& cell : sheet.row(r)) {
        // Tested before the column limit, so an error cell past T also stops the run.
        if (cell.type == sheets::CellType::Error)
            fail("Errore nel file \"" + workbook + "\", foglio \"" + sheet.name() + "\", cella " + cell.reference() +
                 ": la cella contiene l'errore " + cell.text + ": correggere il foglio e riprovare");
        if (cell.column > kColumns) continue;
        std::string& text = row.cells[cell.column - 1];
        sheets::appendCellText(text, cell, sheets::CellMode::Formatted);
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
    }
}

std::optional<std::string> documentDate(std::string_view a) { return readDate(a, kDateLayout); }

std::optional<std::string> causaleOf(std::string_view type) {
    std::string_view t = trimmedWhite(type);
    // Length 7 means the whole type must be "Fattura": "Fattura differita" gives none, while text
    // after "Nota di credito" still gives "002".
    if (t.size() == 7 && startsWithIgnoringCase(t, "Fattura")) return "001";
    if (startsWithIgnoringCase(t, "Nota di credito")) return "002";
    return std::nullopt;
}

Location at(const std::string& workbook, const Row& row, std::size_t c, std::string_view name) {
    std::string cell = sheets::columnName(static_cast<std::uint32_t>(c)) + std::to_string(row.number);
    return {workbook, static_cast<long>(row.number), std::string(name) + " (" + cell + ")"};
}

Document rowDocument(const Row& row, const std::string& workbook, std::string date,
                                 std::string causale) {
    Document doc;
    doc.causale = std::move(causale);
    doc.date = std::move(date);
    doc.protocol = documentNumber(row[kNumber], at(workbook, row, kNumber, "numero documento"));
    doc.partyName = utf8Prefix(row[kName], kNameWidth);
    doc.address = row[kAddress];
    doc.town = row[kTown];
    doc.province = row[kProvince];
    doc.postcode = withLeadingZeros(row[kPostcode], kPostcodeDigits);
    doc.vatNumber = withLeadingZeros(trimmedWhite(row[kVatNumber]), kVatNumberDigits);
    doc.taxCode = withLeadingZeros(trimmedWhite(row[kTaxCode]), kVatNumberDigits);
    doc.total = decimalAmount(row[kTotal], at(workbook, row, kTotal, "totale documento"));
    doc.taxable = doc.total;
    doc.vatLines[0].taxable = doc.total;
    // An empty code here makes convert leave the row out.
    doc.partyCode = doc.vatNumber.empty() ? doc.taxCode : doc.vatNumber;
    doc.partyKind = "C";
    return doc;
}

DocumentRecords paymentRecords(const Document& doc, const ConversionJob& job) {
    // A receipt credits the customer and debits the cash; a refund does the reverse.
    const bool refund = doc.causale == "002";
    const std::string_view description = refund ? "RIMBORSO NOTA CREDITO" : "INCASSO FATTURA";
    // An invoice receipt credits the customer ('A') and debits cash ('D'); a refund swaps both.
    const char customerSide = refund ? 'D' : 'A';
    const char cashSide = refund ? 'A' : 'D';

    DocumentRecords r;
    r.kind = refund ? DocumentKind::CustomerRefund : DocumentKind::CustomerReceipt;
    r.header.set(T1_type, "T")
        .set(T2_origin, kOriginTag)
        .set(T3_causale, "MC")
        .set(T4_year, job.year)
        .set(T5_entryKind, "0100")
        .set(T6_companyVat, job.vatNumber)
        .set(T8_companyVat, job.vatNumber)
        .set(T10_causaleLong, "INC")
        .set(T11_description, description)
        .set(T12_shortDescription, description)
        .set(T13_date, doc.date)
        .set(T14_zeroDate, "00000000")
        .set(T15_date, doc.date)
        .amount(T27_total, doc.total)
        .set(T29_endMark, "3");
    r.lines.push_back(partyAccountLine("C", "C" + doc.partyCode, doc.partyName, customerSide, doc.total));
    r.lines.push_back(ledgerLine(kCashAccount, kLedgerDescription, cashSide, doc.total));
    return r;
}

void convert(Conversion& run) {
    const ConversionJob& job = run.job();
    sheets::Workbook book(job.input);
    const sheets::Sheet sheet = book.sheet(1);
    LeftOut leftOut;
    Row row;
    // Starts at row 1: the heading has no date in A and is passed over like any dateless row.
    for (std::uint32_t r = 1; r <= sheet.rows(); ++r) {
        readRow(sheet, job.input, r, row);
        std::optional<std::string> causale = causaleOf(row[kType]);
        // Both are read before either is tested, so a dateless row whose type names a document
        // stops the run instead of being passed over.
        std::optional<std::string> date = documentDate(row[kDate]);
        if (!date) {
            // The heading, an empty row, a row of totals: no date, no document. A row whose
            // type says it is a document must have one.
            if (causale) failNotADate(at(job.input, row, kDate, "data documento"), row[kDate], kDateLayout);
            continue;
        }
        if (!causale) {
            leftOut.add(r, "tipo documento \"" + row[kType] + "\" (si convertono solo \"Fattura\" e \"Nota di credito\")");
            continue;
        }
        Document doc = rowDocument(row, job.input, std::move(*date), std::move(*causale));
        // Without a VAT number or tax code there is no customer account, so the row is listed, not
        // converted.
        if (doc.partyCode.empty()) {
            leftOut.add(r, "documento n. " + std::to_string(doc.protocol) + " senza partita IVA né codice fiscale");
            continue;
        }
        run.progress(doc, static_cast<double>(r) / sheet.rows());
        run.files().write(referenceDocument(doc, job));
        // The payment records follow their document, dated as it.
        if (isPaid(row)) run.files().write(paymentRecords(doc, job));
    }
    // Reached only when no row stopped the run, so the listed rows are those of a complete
    // conversion.
    leftOut.report(run, job.input);
}

}  // namespace quadrigo::fattureincloud
