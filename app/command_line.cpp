/*
 * Turns the desktop program's arguments into DesktopArguments, stopping at the first error with
 * its message set. Help and version are only flagged for the caller to act on. A repeated
 * --workdir keeps the last value.
 */
#include "app/command_line.hpp"

namespace quadrigo::app {

DesktopArguments parseDesktopArguments(const std::vector<std::string>& args) {
    DesktopArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Flags set before an error stay set: "--help --bogus" returns help together with an
        // error.
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg == "--version") {
            parsed.version = true;
        } else if (arg == "--workdir") {
            // For example, a trailing "--workdir" with nothing after it is an error.
            if (i + 1 >= args.size()) {
                parsed.error = "Manca il valore dell'opzione --workdir";
                return parsed;
            }
            // The next argument is taken even if it starts with a dash: "--workdir --help" sets
            // the folder to "--help".
            parsed.workdir = args[++i];
        } else if (arg.rfind("--workdir=", 0) == 0) {
            // Drops the ten characters of "--workdir=": "--workdir=/tmp/x" gives "/tmp/x", and a
            // bare "--workdir=" gives an empty folder.
            parsed.workdir = arg.substr(10);
        } else if (!arg.empty() && arg[0] == '-') {
            parsed.error = "Opzione sconosciuta: " + arg;
            return parsed;
        } else {
            parsed.error = "Argomento non previsto: " + arg;
            return parsed;
        }
    }
    return parsed;
}

std::string desktopUsage() {
    return "Uso: quadrigo [--workdir CARTELLA]\n"
           "     quadrigo --help | --version\n"
           "\n"
           "Apre QUADRIGO, il programma desktop che converte le esportazioni dei programmi di\n"
           "fatturazione dei clienti nei file IMPVLM.TXT e IMPCFVLM.TXT da importare in Velmo.\n"
           "\n"
           "  --workdir CARTELLA  cartella delle tabelle dello studio (attiva.dbf,\n"
           "                      clientistudio.dbf, procedure.dbf) e dei file di lavoro;\n"
           "                      predefinita: la cartella scelta con \"Cartella...\" sul desktop,\n"
           "                      altrimenti la cartella corrente se contiene le tabelle,\n"
           "                      altrimenti ~/.local/share/quadrigo\n"
           "  --version           mostra la versione\n"
           "  --help              mostra questo aiuto\n"
           "\n"
           "Per convertire senza finestre: quadrigo-convert --help\n";
}

}  // namespace quadrigo::app
