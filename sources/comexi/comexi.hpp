#pragma once
// convert: one workbook holding a client's purchase invoices (first worksheet) and sales
// invoices (second worksheet), one VAT line per row; the rows of an invoice with several VAT
// lines share its number. Each worksheet is first turned into a sheet text file; its rows are
// staged one invoice per row of `movcon` (sales) and `movcon_acq` (purchases), up to four VAT
// lines each, and every new invoice writes its customer or supplier record on the way. Then
// all sales invoices are written, and after them all purchase invoices.
#include <string>

#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/document.hpp"
#include "core/records.hpp"

namespace quadrigo::comexi {

// The two sheet text files of a run, in the working folder.
struct SheetTexts {
    std::string purchases;  // "acquisti.txt": worksheet 1, every row, formatted
    std::string sales;      // "vendite.txt": worksheet 2 from row 2, raw
};

// Both worksheets of the job's workbook to their sheet text files.
SheetTexts writeSheetTexts(Conversion& run);

// Stages both sheet texts (writing the customer and supplier records), then writes the sales
// invoices and the purchase invoices.
void convertSheetTexts(Conversion& run, const SheetTexts& texts);

void convert(Conversion& run);

// A sales invoice whose amounts are all 0: the header, two VAT records on code "22" and two
// customer lines that cancel out (+1,00 and -1,00), so that it carries VAT lines and postings.
DocumentRecords zeroInvoiceRecords(const Document& doc, const ConversionJob& job);

// A purchase invoice: header with causale "003", the supplier "F" and the second date, a VAT
// record per VAT line with a taxable amount, the supplier on "A", cost and VAT on "D".
DocumentRecords purchaseRecords(const Document& doc, const ConversionJob& job);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::comexi
