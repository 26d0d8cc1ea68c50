#include "sources/sales/sales.hpp"

#include "core/dates.hpp"
#include "core/errors.hpp"
#include "core/import_files.hpp"
#include "core/reference_writer.hpp"
#include "core/utf8.hpp"
#include "core/values.hpp"
#include "core/text.hpp"
#include "sheets/workbook.hpp"

namespace quadrigo::sales {
namespace {

// The columns read, from A = 1.
enum Column : std::size_t {
    kMarker = 1, kDate = 2, kNumber = 3, kName = 4, kTaxCode = 5,
    kTaxable = 8, kVat = 9, kStamp = 10, kDiscount = 11, kTotal = 12, kVatNumber = 19
};

constexpr std::string_view kInvoiceMarker = "46";
constexpr std::string_view kCausale = "001";
constexpr std::string_view kDescription = "FATTURE ATTIVE";
constexpr std::string_view kVatCode = "615";
constexpr std::size_t kNameWidth = 30;
constexpr std::int64_t kLargestNumber = 99999;  // the short protocol number has five digits
constexpr std::size_t kLongestVatNumber = 20;   // the VAT number field of the customer record
// Reading the invoices is the first part of the progress, writing the documents the rest.
constexpr double kReadShare = 0.5;

// dd/mm/yyyy, as a date cell is written; a date cell with a time of day has it after a space.
constexpr DateLayout kDateLayout{.tail = DateLayout::Tail::AfterSpace, .format = "gg/mm/aaaa"};

// The date as staged, dd/mm/yyyy, once it is read as a date of the calendar.
std::string invoiceDate(std::string_view text, const Location& where) {
    std::string_view t = trimmedBlanks(text);
    if (!readDate(t, kDateLayout)) failNotADate(where, text, kDateLayout);
    return std::string(t.substr(0, 10));
}

// A whole number of at most five digits; an empty cell (a zero reads as empty text) is 0.
std::int64_t invoiceNumber(std::string_view text, const Location& where) {
    if (trimmedBlanks(text).empty()) return 0;
    std::int64_t n = wholeNumber(text, where);
    if (n < 0 || n > kLargestNumber)
        failAt(where, "il numero \"" + std::string(text) + "\" non è un numero da 0 a 99999.");
    return n;
}

// Digits only, with the leading zeros a number cell loses given back; none (or zero) is empty.
std::string vatNumber(std::string_view text, const Location& where) {
    std::string_view t = trimmedBlanks(text);
    if (t.empty() || t.find_first_not_of('0') == std::string_view::npos) return {};
    if (!isDigits(t))
        failAt(where, "la partita IVA \"" + std::string(text) + "\" non è fatta di sole cifre.");
    if (t.size() > kLongestVatNumber)
        failAt(where, "la partita IVA \"" + std::string(text) + "\" ha più di 20 cifre.");
    return withLeadingZeros(t, kVatNumberDigits);
}

std::string columnLabel(std::string_view name, char column) {
    return std::string(name) + " (colonna " + column + ")";
}

}  // namespace

Invoice readInvoice(const sheets::RowTexts& cells, const std::string& workbook) {
    const long row = cells.row();
    auto at = [&](std::string_view name, char column) { return Location{workbook, row, columnLabel(name, column)}; };
    Invoice inv;
    inv.row = row;
    inv.date = invoiceDate(cells[kDate], at("data", 'B'));
    inv.number = invoiceNumber(cells[kNumber], at("numero", 'C'));
    inv.name = cells[kName];
    inv.taxCode = withLeadingZeros(trimmedBlanks(cells[kTaxCode]), kVatNumberDigits);
    inv.taxable = decimalAmount(cells[kTaxable], at("imponibile", 'H'));
    inv.vat = decimalAmount(cells[kVat], at("iva", 'I'));
    inv.stampDuty = decimalAmount(cells[kStamp], at("bollo", 'J'));
    inv.discount = decimalAmount(cells[kDiscount], at("sconto", 'K'));
    inv.total = decimalAmount(cells[kTotal], at("totale", 'L'));
    inv.vatNumber = vatNumber(cells[kVatNumber], at("partita IVA", 'S'));
    return inv;
}

std::vector<Invoice> readInvoices(Conversion& run) {
    const std::string& workbook = run.job().input;
    const sheets::Sheet sheet = sheets::Workbook(workbook).sheet(1);
    sheets::stopAtErrorCell(workbook, sheet);
    std::vector<Invoice> invoices;
    // A line break inside a cell is a space, as in every other text of the row.
    sheets::RowTexts cells(sheets::CellMode::Formatted, true);
    // Row 1 is the heading; the last row of the sheet (the totals) is never an invoice.
    for (std::uint32_t r = 2; r < sheet.rows(); ++r) {
        cells.read(sheet, r);
        if (!cells[kMarker].starts_with(kInvoiceMarker)) continue;
        if (cells.columns() < kTotal)
            failAt({workbook, 0, ""}, "il foglio ha " + std::to_string(cells.columns()) +
                                          " colonne: una fattura ne ha almeno 12 (fino al totale, colonna L).");
        run.progress(cells[kDate], kReadShare * r / sheet.rows());
        invoices.push_back(readInvoice(cells, workbook));
    }
    return invoices;
}

bool balances(const Invoice& inv) {
    return (inv.taxable + inv.vat + inv.stampDuty).roundedToCents() == inv.total.roundedToCents();
}

long writeQuadratureLog(const std::vector<Invoice>& invoices, const std::string& logPath) {
    long unbalanced = 0;
    LineFile log;
    log.create(logPath);
    for (auto it = invoices.rbegin(); it != invoices.rend(); ++it) {
        if (balances(*it)) continue;
        log.writeLine(it->date + "  " + std::to_string(it->number) + "  Errore quadratura");
        ++unbalanced;
    }
    log.close();
    return unbalanced;
}

Document documentOf(const Invoice& inv) {
    Document doc;
    doc.causale = kCausale;
    doc.description = kDescription;
    const std::string& d = inv.date;
    doc.date = d.substr(0, 2) + d.substr(3, 2) + d.substr(6, 4);
    doc.protocol = inv.number;
    doc.partyKind = "C";
    doc.partyName = utf8Prefix(inv.name, kNameWidth);
    doc.taxCode = inv.taxCode;
    doc.vatNumber = inv.vatNumber;
    doc.partyCode = !doc.vatNumber.empty() ? doc.vatNumber : doc.taxCode;
    doc.taxable = inv.taxable;
    doc.vat = inv.vat;
    doc.stampDuty = inv.stampDuty;
    doc.discount = inv.discount;
    doc.total = inv.total;
    doc.vatLines[0].taxable = inv.taxable + inv.stampDuty;
    doc.vatLines[0].vat = inv.vat;
    doc.vatLines[0].code = kVatCode;
    return doc;
}

DocumentRecords invoiceRecords(const Document& doc, const ConversionJob& job) {
    DocumentRecords r = referenceDocument(doc, job, {'D', 'A'});
    // The ledger side: the goods before the discount, the discount back on "D", the stamp duty,
    // and the VAT line even when there is no VAT.
    r.lines.erase(r.lines.begin() + 1, r.lines.end());
    r.lines.push_back(ledgerLine("MERCI", kLedgerDescription, 'A', doc.taxable + doc.discount));
    if (!doc.discount.isZero()) r.lines.push_back(ledgerLine("SCONTO", kLedgerDescription, 'D', doc.discount));
    if (!doc.stampDuty.isZero()) r.lines.push_back(ledgerLine("BOLLO", kLedgerDescription, 'A', doc.stampDuty));
    r.lines.push_back(ledgerLine("IVA", kLedgerDescription, 'A', doc.vat));
    return r;
}

void writeInvoices(Conversion& run, const std::vector<Invoice>& invoices) {
    const double total = invoices.empty() ? 1.0 : static_cast<double>(invoices.size());
    double done = 0;
    for (auto it = invoices.rbegin(); it != invoices.rend(); ++it) {
        Document doc = documentOf(*it);
        run.progress(doc, kReadShare + (1 - kReadShare) * (++done / total));
        run.files().write(invoiceRecords(doc, run.job()));
    }
}

void convert(Conversion& run) {
    std::vector<Invoice> invoices = readInvoices(run);

    // The log is the run's own: shown to the user before the run goes on, then deleted with
    // the run's private folder, so two desks checking their sheets never overwrite each other's.
    const std::string log = run.scratchFile(kLogName);
    if (long unbalanced = writeQuadratureLog(invoices, log); unbalanced != 0) {
        run.host().showLog(log);
        fail("Errore di quadratura in " + std::to_string(unbalanced) + (unbalanced == 1 ? " fattura" : " fatture") +
             " (elencate nel registro di quadratura " + std::string(kLogName) +
             "): nessun documento è stato scritto.\r"
             "Correggere il foglio e ripetere la conversione.");
    }
    if (invoices.empty())
        run.addNote("Nessuna fattura nel foglio: nessuna riga dopo l'intestazione ha \"46\" nella colonna A.");
    writeInvoices(run, invoices);
}

}  // namespace quadrigo::sales
