/*
 * Registers the Alyante source: one fixed-width text file, picked through a text-file filter and
 * converted by convert.
 */
#include "sources/alyante/alyante.hpp"

namespace quadrigo::alyante {

const Procedure procedure = {
    .code = kAlyante,
    .name = "alyante",
    .description = "Alyante",
    .input = InputKind::File,
    .inputCaption = kDefaultInputCaption,
    .fileFilter = kTextFilter,
    .manual = "file di testo a larghezza fissa esportato dal programma",
    .convert = convert,
};

}  // namespace quadrigo::alyante
