/*
 * Registers the Passpartout source: a folder input that also needs a company code, converted by
 * this source's convert with an input check of its own.
 */
#include "sources/passpartout/passpartout.hpp"

namespace quadrigo::passpartout {

const Procedure procedure = {
    .code = kPasspartout,
    .name = "passpartout",
    .description = "Passpartout",
    .input = InputKind::Folder,
    .inputCaption = kFolderInputCaption,
    .companyCode = true,
    .manual = "cartella dei tre file \";\" dell'azienda (indicare il codice azienda)",
    .convert = convert,
    .checkInputs = checkInputs,
};

}  // namespace quadrigo::passpartout
