/*
 * Registers EffeQ in the procedure list as a single csv file input, with a csv path check,
 * converted line by line by convert.
 */
#include "sources/effeq/effeq.hpp"

namespace quadrigo::effeq {

const Procedure procedure = {
    .code = kEffeQ,
    .name = "effeq",
    .description = "EffeQ (Fatture attive)",
    .input = InputKind::File,
    .inputCaption = kDefaultInputCaption,
    .fileFilter = kCsvFilter,
    .pathCheck = {"csv", "Il file selezionato  \r\rnon è un file csv"},
    .manual = "file .csv delle fatture attive",
    .convert = convert,
};

}  // namespace quadrigo::effeq
