#pragma once
// The sales-invoice workbook: one sales invoice per row of the first worksheet, with taxable
// amount, VAT, stamp duty, discount and total in columns of their own. Rows whose column A
// begins with "46" are invoices; the first row is the heading and the last row of the sheet
// (a totals row) is never taken. Every invoice must add up (total = taxable + VAT + stamp
// duty): when one does not, the quadrature log "logfile.txt" lists them all and nothing is
// written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.hpp"
#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/document.hpp"
#include "core/records.hpp"
#include "sheets/cell_text.hpp"

namespace quadrigo::sales {

inline constexpr std::string_view kLogName = "logfile.txt";

// One invoice row of the worksheet.
struct Invoice {
    long row = 0;  // of the worksheet, from 1
    std::string date;  // dd/mm/yyyy
    std::int64_t number = 0;
    std::string name;
    std::string taxCode;    // digits only get their leading zeros back
    std::string vatNumber;  // digits only with its leading zeros; empty when none
    Amount taxable;
    Amount vat;
    Amount stampDuty;
    Amount discount;        // already out of the taxable amount
    Amount total;
};

// The invoice of one row of the worksheet (cells as formatted text, line breaks as spaces) of
// `workbook`. A value that does not convert stops the run, naming the workbook, the row and
// the column; an empty amount is 0.
Invoice readInvoice(const sheets::RowTexts& cells, const std::string& workbook);

// The invoices of the first worksheet of the job's workbook, in the order of the rows. A cell
// holding an error stops the run, naming the workbook, the sheet and the cell.
std::vector<Invoice> readInvoices(Conversion& run);

// Whether the invoice adds up to the cent: taxable + VAT + stamp duty = total.
bool balances(const Invoice& inv);

// The quadrature check: writes the log `logPath` (the run's "logfile.txt") with a line
// "dd/mm/yyyy  number  Errore quadratura" for each invoice that does not add up (last row
// first) and returns how many they are.
long writeQuadratureLog(const std::vector<Invoice>& invoices, const std::string& logPath);

// The current document of an invoice.
Document documentOf(const Invoice& inv);

// The invoice's records: its customer record, the header, the VAT record (code "615") of
// taxable amount plus stamp duty, the customer line on "D" and the ledger lines: goods on "A"
// with the taxable amount plus the discount, the discount on "D", the stamp duty and the VAT
// on "A". So every entry balances.
DocumentRecords invoiceRecords(const Document& doc, const ConversionJob& job);

// Writes every invoice, last row first.
void writeInvoices(Conversion& run, const std::vector<Invoice>& invoices);

// The converter: the invoices, the quadrature check, then the documents; a
// quadrature error shows the log and stops the run before anything is written.
void convert(Conversion& run);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::sales
