/*
 * The procedure-list entry for Fatture in cloud: one workbook file as input, offered through the
 * workbook filter and converted by convert.
 */
#include "sources/fattureincloud/fattureincloud.hpp"

namespace quadrigo::fattureincloud {

const Procedure procedure = {
    .code = kFattureInCloud,
    .name = "fattureincloud",
    .description = "Fatture in cloud",
    .input = InputKind::File,
    .inputCaption = kDefaultInputCaption,
    .fileFilter = kWorkbookFilter,
    .manual = "cartella di lavoro esportata da Fatture in cloud (.xlsx, .xls o .ods)",
    .convert = convert,
};

}  // namespace quadrigo::fattureincloud
