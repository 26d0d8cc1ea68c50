#include "sources/fattureincloud/fattureincloud.hpp"

namespace quadrigo::fattureincloud {

const Procedure procedure = {
    .code = kFattureInCloud,
    .name = "fattureincloud",
    .description = "Fatture in cloud",
    .input = InputKind::File,
    .inputCaption = kDefaultInputCaption,
    .fileFilter = kWorkbookFilter,
    .manual = "cartella di lavoro Excel esportata da Fatture in cloud",
    .convert = convert,
};

}  // namespace quadrigo::fattureincloud
