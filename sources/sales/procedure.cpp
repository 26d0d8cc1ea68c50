/*
 * Registers the sales-invoice workbook source: a single file chosen with the workbook filter and
 * path check, converted by this source's convert.
 */
#include "sources/sales/sales.hpp"

namespace quadrigo::sales {

const Procedure procedure = {
    .code = kSalesWorkbook,
    .name = "vendite-excel",
    .description = "File excel (Fatture vendita)",
    .input = InputKind::File,
    .inputCaption = kDefaultInputCaption,
    .fileFilter = kWorkbookFilter,
    .pathCheck = kWorkbookCheck,
    .manual = "cartella di lavoro (.xlsx, .xls o .ods) delle fatture di vendita",
    .convert = convert,
};

}  // namespace quadrigo::sales
