#pragma once
// convert: one workbook holding a client's purchase invoices (first worksheet) and sales
// invoices (second worksheet), one VAT line per row; the rows of an invoice with several VAT
// lines share its number. The rows of each worksheet are read cell by cell and gathered into
// one invoice per number, up to seven VAT lines each, and every new invoice writes its
// customer or supplier record on the way. Then all sales invoices are written, and after them
// all purchase invoices.
#include <string>

#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/document.hpp"
#include "core/records.hpp"

namespace quadrigo::comexi {

// The converter: gathers the invoices of both worksheets (writing the customer and supplier
// records), then writes the sales invoices and the purchase invoices. Purchases (worksheet 1)
// are read from the first row with their numbers formatted, sales (worksheet 2) after the
// heading with every cell's own text; a cell holding an error stops the run before.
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
