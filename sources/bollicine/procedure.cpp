/*
 * Registers the Bollicine sales-invoice source, read from a folder of four ";" files.
 */
#include "sources/bollicine/bollicine.hpp"

namespace quadrigo::bollicine {

// checkInputs refuses a folder missing any of the four files before convert runs.
const Procedure procedure = {
    .code = kBollicine,
    .name = "bollicine",
    .description = "Bollicine(Fatture attive)",
    .input = InputKind::Folder,
    .inputCaption = kFolderInputCaption,
    .manual = "cartella dei quattro file \";\" delle fatture attive",
    .convert = convert,
    .checkInputs = checkInputs,
};

}  // namespace quadrigo::bollicine
