/*
 * Registers the COMEXI workbook source in the procedure list: one file input, filtered and checked
 * as a workbook, converted by comexi::convert.
 */
#include "sources/comexi/comexi.hpp"

namespace quadrigo::comexi {

const Procedure procedure = {
    .code = kComexi,
    .name = "comexi",
    .description = "File excel (COMEXI)",
    .input = InputKind::File,
    .inputCaption = kDefaultInputCaption,
    .fileFilter = kWorkbookFilter,
    .pathCheck = {"xlsx", "Uno o tutti i files selezionati  \r\rnon è un foglio Excel", kWorkbookEndings},
    .manual = "cartella di lavoro (.xlsx, .xls o .ods)",
    .convert = convert,
};

}  // namespace quadrigo::comexi
