/*
 * Describes the Domusmedia source as its row of the procedure list, read from a tag-structured
 * text file.
 */
#include "sources/domusmedia/domusmedia.hpp"

namespace quadrigo::domusmedia {

// The input is one file, chosen through the text-file filter.
const Procedure procedure = {
    .code = kDomusmedia,
    .name = "domusmedia",
    .description = "Domusmedia",
    .input = InputKind::File,
    .inputCaption = kDefaultInputCaption,
    .fileFilter = kTextFilter,
    .manual = "file di testo a etichette",
    .convert = convert,
};

}  // namespace quadrigo::domusmedia
