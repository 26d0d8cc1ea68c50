/*
 * Registers Evoluzione in the procedure list as a single fixed-width text file input, converted by
 * this source's convert function.
 */
#include "sources/evoluzione/evoluzione.hpp"

namespace quadrigo::evoluzione {

const Procedure procedure = {
    .code = kEvoluzione,
    .name = "evoluzione",
    .description = "Evoluzione (Fatture vendita)",
    .input = InputKind::File,
    .inputCaption = kDefaultInputCaption,
    .fileFilter = kTextFilter,
    .manual = "file di testo a larghezza fissa delle fatture di vendita",
    .convert = convert,
};

}  // namespace quadrigo::evoluzione
