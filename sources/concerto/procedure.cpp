#include "sources/concerto/concerto.hpp"

namespace quadrigo::concerto {

// Concerto's entry: a header file plus a second detail file, CSV-filtered, with checkInputs run
// before convert to reject bad names or twice-given files.
const Procedure procedure = {
    .code = kConcerto,
    .name = "concerto",
    .description = "Concerto (Doc. attivi e/o passivi)",
    .input = InputKind::File,
    .inputCaption = "File da elaborare (testa)",
    .secondInput = true,
    .information = true,
    .fileFilter = kCsvFilter,
    .manual = "file di testata (il nome contiene _A_ o _P_) e file di dettaglio (due campi)",
    .convert = convert,
    .checkInputs = checkInputs,
};

}  // namespace quadrigo::concerto
