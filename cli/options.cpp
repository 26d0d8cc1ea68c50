/*
 * Turns the command-line words into Options and builds the help text from the procedure list.
 * parse writes each valued option through a table of pointers into the job or into locals. It then
 * checks in a fixed order: help and version end the checks, and --check skips the rest. Only a run
 * without --client must give all of --procedure, --input, --dest and --vat. Every bad command line
 * leaves by throwing UsageError.
 */
#include "cli/options.hpp"
#include "sources/registry.hpp"

#include <charconv>
#include <map>

namespace quadrigo::cli {

namespace {

// The command-line names of the procedures, wrapped under the text of --procedure.
std::string procedureNames() {
    // Eighteen blanks is the width of "  --procedure P   ", so the names line up under that
    // option's description.
    const std::string indent(18, ' ');
    std::string text, line;
    const std::span<const Procedure> list = procedures();
    for (const Procedure& p : list) {
        // Only the last name goes without a comma; it is recognised by its address in the span.
        std::string word = std::string(p.name) + (&p == &list.back() ? "" : ",");
        // A word that would take the line past 70 characters starts a new line. The empty check
        // stops a single long word from leaving an empty line before it.
        if (!line.empty() && line.size() + 1 + word.size() > 70) {
            text += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The unfinished last line is always added, so an empty list still gives one indented line.
    return text + indent + line + "\n";
}

// "Procedure valide: 0..10 o alyante, passpartout, ...", for a name that is not one of them.
std::string validProcedures() {
    const std::span<const Procedure> list = procedures();
    // The code range ends at the code of the last listed procedure.
    std::string text = "Procedure valide: 0.." + std::to_string(list.back().code) + " o ";
    for (const Procedure& p : list) text += std::string(p.name) + (&p == &list.back() ? "" : ", ");
    return text;
}

}  // namespace

std::string usageText() {
    return std::string(
    "Uso: quadrigo-convert --procedure P --input PATH --dest DIR --vat PIVA [--year YYYY]\n"
    "                      [--series S] [--company CODE] [--input2 PATH] [--workdir DIR]\n"
    "     quadrigo-convert --client ID [opzioni che sostituiscono i dati del cliente]\n"
    "     quadrigo-convert --list-clients [--workdir DIR]\n"
    "     quadrigo-convert --check DIR\n"
    "\n"
    "Converte l'esportazione di un programma di fatturazione nei file IMPVLM.TXT e\n"
    "IMPCFVLM.TXT da importare in Velmo, scritti nella cartella DIR.\n"
    "\n"
    "  --procedure P   codice 0.." + std::to_string(procedures().back().code) + " o nome:\n" +
           procedureNames() + std::string(
    "  --input PATH    file (o cartella) da elaborare\n"
    "  --input2 PATH   secondo file da elaborare (dettaglio, Concerto)\n"
    "  --dest DIR      cartella destinazione\n"
    "  --vat PIVA      partita IVA dell'azienda (11 cifre)\n"
    "  --year YYYY     anno (predefinito: l'anno corrente)\n"
    "  --series S      serie (al massimo 2 caratteri)\n"
    "  --company CODE  codice azienda (al massimo 5 caratteri, Passpartout)\n"
    "  --workdir DIR   cartella delle tabelle dello studio; predefinita: la\n"
    "                  cartella scelta con \"Cartella...\" nel programma Quadrigo, altrimenti\n"
    "                  la cartella corrente se contiene le tabelle dello studio, altrimenti\n"
    "                  ~/.local/share/quadrigo\n"
    "  --client ID     prende procedura, file da elaborare, cartella destinazione, partita\n"
    "                  IVA e multinumerazione dalla riga ID di clientistudio.dbf; le opzioni\n"
    "                  indicate sostituiscono i valori del cliente\n"
    "  --list-clients  elenca i clienti di clientistudio.dbf (ID, ragione sociale, procedura,\n"
    "                  file da elaborare, cartella destinazione, separati da tabulazioni)\n"
    "  --report FILE   scrive anche il riepilogo della conversione in FILE, in formato CSV\n"
    "                  (\";\" e virgola decimale, per un foglio di calcolo)\n"
    "  --check DIR     controlla IMPVLM.TXT e IMPCFVLM.TXT della cartella DIR, chiunque li\n"
    "                  abbia scritti: ogni errore con file, riga e campo\n"
    "  --version       mostra la versione\n"
    "  --help          mostra questo aiuto\n"
    "\n"
    "Esce con 0 quando la conversione arriva al messaggio di fine elaborazione, con 1 quando\n"
    "un controllo o un errore la ferma (messaggio su stderr), con 2 per un uso errato.\n"
    "Con --check esce con 0 se i file sono corretti, con 1 se ci sono errori (su stdout).\n"));
}

namespace {

// Each call leaves parse. Code after a check, such as p->code after the procedure lookup,
// therefore runs only when the check passed.
[[noreturn]] void usage(std::string text) { throw UsageError{std::move(text)}; }

}  // namespace

Options parse(const std::vector<std::string>& args, int currentYear) {
    Options o;
    o.job.year = std::to_string(currentYear);
    // These options write their text straight into their Options fields. --procedure, --client and
    // --check go to locals first, because they are converted or stored elsewhere.
    std::map<std::string, std::string*> valued = {
        {"--input", &o.job.input},     {"--dest", &o.job.destination}, {"--vat", &o.job.vatNumber},
        {"--year", &o.job.year},       {"--series", &o.job.series},    {"--company", &o.job.companyCode},
        {"--input2", &o.job.input2},   {"--workdir", &o.job.workdir},
    };
    std::string procedure, client, check;
    valued["--procedure"] = &procedure;
    valued["--client"] = &client;
    valued["--check"] = &check;
    valued["--report"] = &o.report;
    // Records which valued options were given, so that a repeat is refused and the has* flags can
    // be set. operator[] on an absent name inserts false.
    std::map<std::string, bool> seen;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool inlineValue = false;
        // "--name=value" is split at the first '='. For example, "--series=A1" gives name
        // "--series" and value "A1", and "--vat=" gives an empty value. A word without the leading
        // "--" keeps its '=' and is looked up whole.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        // Flags take no value and may repeat; "-h" is the only short form.
        if (name == "--help" || name == "-h") {
            o.help = true;
            continue;
        }
        if (name == "--version") {
            o.version = true;
            continue;
        }
        if (name == "--list-clients") {
            o.listClients = true;
            continue;
        }
        auto it = valued.find(name);
        if (it == valued.end()) usage("Opzione sconosciuta: " + args[i]);
        if (!inlineValue) {
            if (i + 1 >= args.size()) usage("Manca il valore dell'opzione " + name);
            // The next word is always taken as the value, even when it starts with "--". For
            // example, "--dest --vat" sets the destination to "--vat".
            value = args[++i];
        }
        // The repeat is caught only after the value is read, so "--year 2 --year 3" fails on the
        // second "--year".
        if (seen[name]) usage("Opzione ripetuta: " + name);
        seen[name] = true;
        *it->second = value;
    }
    // Set before any early return, so main chooses the working folder itself whenever --workdir is
    // absent, even for --help or --check.
    o.workdirGiven = seen["--workdir"];
    if (o.help || o.version) return o;
    // --check overrides every other valued option: they are not validated and only the folder is
    // kept.
    if (seen["--check"]) {
        o.check = check;
        return o;
    }
    // The suffix test is case-sensitive, so ".PDF" is not refused here.
    if (o.report.size() >= 4 && o.report.compare(o.report.size() - 4, 4, ".pdf") == 0)
        usage("Il riepilogo in PDF si salva dalla finestra di conversione; qui solo in CSV: " + o.report);

    o.hasProcedure = seen["--procedure"];
    o.hasInput = seen["--input"];
    o.hasDest = seen["--dest"];
    o.hasVat = seen["--vat"];
    // procedureByName finds the procedure, and only its numeric code is kept.
    if (o.hasProcedure) {
        const Procedure* p = procedureByName(procedure);
        if (!p) usage("Procedura sconosciuta: " + procedure + "\n" + validProcedures());
        o.job.procedure = p->code;
    }
    if (seen["--client"]) {
        long id = 0;
        // The whole text must be digits, with an optional '-'. "12" gives 12, while "12a", " 12"
        // and "+12" are refused.
        auto [end, ec] = std::from_chars(client.data(), client.data() + client.size(), id);
        if (client.empty() || ec != std::errc() || end != client.data() + client.size())
            usage("Identificativo cliente non valido: " + client);
        o.client = id;
    }
    // size() counts bytes, so one non-ASCII character can use up both places.
    if (o.job.series.size() > 2) usage("La serie può avere al massimo 2 caratteri");
    if (o.job.companyCode.size() > 5) usage("Il codice azienda può avere al massimo 5 caratteri");
    // Listing clients needs no job fields, so the required-option check below is skipped.
    if (o.listClients) return o;
    if (!o.client) {
        // Only the first missing option is named, in this order. With --client, the client's row
        // supplies the missing fields later.
        const char* missing = !o.hasProcedure ? "--procedure"
                              : !o.hasInput   ? "--input"
                              : !o.hasDest    ? "--dest"
                              : !o.hasVat     ? "--vat"
                                              : nullptr;
        if (missing) usage(std::string("Manca l'opzione ") + missing);
    }
    return o;
}

}  // namespace quadrigo::cli
