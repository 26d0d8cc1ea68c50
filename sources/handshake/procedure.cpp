/*
 * Registers the Handshake workbook source in the program's procedure list, so its conversion runs
 * on one chosen file.
 */
#include "sources/handshake/handshake.hpp"

namespace quadrigo::handshake {

// A run hands the chosen file to convert, which reads the first worksheet row by row.
const Procedure procedure = {
    .code = kHandshake,
    .name = "handshake",
    .description = "File excel (Handshake)",
    .input = InputKind::File,
    .inputCaption = kDefaultInputCaption,
    .fileFilter = kWorkbookFilter,
    .manual = "cartella di lavoro (.xlsx, .xls o .ods)",
    .convert = convert,
};

}  // namespace quadrigo::handshake
