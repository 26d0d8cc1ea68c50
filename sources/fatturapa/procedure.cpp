/*
 * Registers the FatturaPA procedure: its code, name, description, file filter for .xml, .p7m and
 * .zip, input taken as a file or a folder, and convert as its entry point.
 */
#include "sources/fatturapa/fatturapa.hpp"

namespace quadrigo::fatturapa {

const Procedure procedure = {
    .code = kFatturaPA,
    .name = "fatturapa",
    .description = "Fatture elettroniche (XML)",
    .input = InputKind::FileOrFolder,
    .inputCaption = kFileOrFolderInputCaption,
    .fileFilter = "Fatture elettroniche (*.xml *.p7m *.zip *.XML *.P7M *.ZIP)",
    .manual = "fatture elettroniche emesse e ricevute: un file .xml, .xml.p7m o .zip, o una cartella che li contiene "
              "(anche nelle sottocartelle)",
    .convert = convert,
};

}  // namespace quadrigo::fatturapa
