// quadrigo-convert: one conversion from the command line, through the same core as the
// desktop program.
#include <csignal>
#include <ctime>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "core/workdir.hpp"
#include "core/import_check.hpp"
#include "core/summary.hpp"
#include "core/tables/local_tables.hpp"
#include "sources/registry.hpp"

namespace {

std::string withNewlines(std::string text) {
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

// Set by Ctrl+C (SIGINT): the run stops before its next document, as "Interrompi" does.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

// Messages go to stderr; progress is not shown (scripts read the output).
class ConsoleHost : public quadrigo::Host {
public:
    bool stopRequested() override { return interrupted != 0; }
    void message(const quadrigo::Message& m) override { std::cerr << withNewlines(m.text) << '\n'; }
    void progress(std::string_view, double) override {}
    // The log, as the user would read it in the window's viewer.
    void showLog(std::string_view path) override {
        std::cerr << "Registro di quadratura: " << path << '\n';
        std::ifstream log{std::string(path), std::ios::binary};
        for (std::string line; std::getline(log, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::cerr << line << '\n';
        }
    }
};

int currentYear() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

// Start-up of the local tables, as the desktop program does it: on creation the program
// says so and ends; with no firm name it warns and goes on.
std::optional<int> openLocalTables(quadrigo::tables::LocalTables& local) {
    using quadrigo::tables::StartupOutcome;
    quadrigo::tables::StartupResult start = local.activate(quadrigo::procedures());
    if (start.outcome == StartupOutcome::TablesCreated) {
        std::cout << withNewlines(start.message) << "\n\nCartella delle tabelle: " << local.folder().string() << '\n';
        return 0;
    }
    if (start.outcome == StartupOutcome::FirmDataMissing) std::cerr << withNewlines(start.message) << '\n';
    return std::nullopt;
}

// The procedure as the clients window shows it; a client without one says so.
std::string procedureDescription(quadrigo::tables::LocalTables& local, int code) {
    if (code == quadrigo::kNoProcedure) return "Procedura non indicata";
    return quadrigo::procedureLabel(quadrigo::procedures(), code, local.procedureText(code));
}

// --list-clients: one tab-separated line per client.
void listClients(quadrigo::tables::LocalTables& local) {
    for (const quadrigo::tables::ClientRow& c : local.listClients())
        std::cout << c.id << '\t' << c.ragsoc << '\t' << procedureDescription(local, c.procedura) << '\t'
                  << c.path_leggo << '\t' << c.path_scrivo << '\n';
}

// --client ID: the client's row gives what the command line did not.
void applyClient(const quadrigo::tables::ClientRow& c, quadrigo::cli::Options& o) {
    o.clientName = c.ragsoc;
    o.job.client = c.ragsoc;
    if (!o.hasProcedure) o.job.procedure = c.procedura;
    if (!o.hasInput) o.job.input = c.path_leggo;
    if (!o.hasDest) o.job.destination = c.path_scrivo;
    if (!o.hasVat) o.job.vatNumber = c.piva;
}

// Runs the local-table part of the command line; a value means the program ends with it.
std::optional<int> useLocalTables(quadrigo::cli::Options& options) {
    quadrigo::tables::LocalTables local(options.job.workdir);
    if (auto end = openLocalTables(local)) return end;
    if (options.listClients) {
        listClients(local);
        return 0;
    }
    std::optional<quadrigo::tables::ClientRow> client = local.clientById(static_cast<std::int32_t>(*options.client));
    if (!client) {
        std::cerr << "Cliente " << *options.client << " non trovato in clientistudio.dbf\n";
        return 1;
    }
    // The client's code is the only link to its converter: one without a converter is refused.
    if (!options.hasProcedure) {
        std::string refusal = quadrigo::procedureRefusal(quadrigo::procedures(), client->ragsoc, client->procedura,
                                                         local.procedureText(client->procedura));
        if (!refusal.empty()) {
            std::cerr << refusal << '\n';
            return 1;
        }
    }
    if (!options.job.series.empty() && !client->multinum) {
        std::cerr << "La serie si può indicare solo per i clienti con multinumerazione\n";
        return 1;
    }
    applyClient(*client, options);
    return std::nullopt;
}

// --check DIR: every fault on its own line, at most the first 1,000, then how many there are.
int checkFolder(const std::string& folder) {
    quadrigo::ImportCheck check = quadrigo::checkImportFiles(folder);
    for (const quadrigo::ImportFault& f : check.faults) std::cout << quadrigo::faultText(f) << '\n';
    if (check.clean()) {
        std::cout << "File corretti: " << check.documents.size() << " documenti, " << check.parties
                  << " anagrafiche.\n";
        return 0;
    }
    std::cout << "Errori trovati: " << check.faultCount;
    if (check.faultCount > static_cast<long>(check.faults.size())) std::cout << " (mostrati i primi " << check.faults.size() << ")";
    std::cout << ".\n";
    return 1;
}

bool writeReport(const std::string& path, const std::string& csv) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << csv;
    out.close();
    if (out) return true;
    std::cerr << "Impossibile scrivere il riepilogo in " << path << '\n';
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quadrigo;
    std::vector<std::string> args(argv + 1, argv + argc);
    cli::Options options;
    try {
        options = cli::parse(args, currentYear());
    } catch (const cli::UsageError& e) {
        std::cerr << e.text << "\n\n" << cli::usageText();
        return 2;
    }
    if (options.version) {
        std::cout << "quadrigo-convert " QUADRIGO_VERSION "\n";
        return 0;
    }
    if (options.help) {
        std::cout << cli::usageText();
        return 0;
    }
    if (!options.workdirGiven) {
        Workdir workdir = chooseWorkdir({}, savedWorkdir(), ".", userDataFolder());
        std::error_code ignored;
        if (workdir.source == WorkdirSource::UserData) std::filesystem::create_directories(workdir.folder, ignored);
        options.job.workdir = workdir.folder;
    }
    if (options.listClients || options.client) {
        try {
            if (auto end = useLocalTables(options)) return *end;
        } catch (const tables::TableError& e) {
            std::cerr << e.what() << '\n';
            return 1;
        }
    }
    if (options.check) return checkFolder(*options.check);
    ConsoleHost host;
    std::signal(SIGINT, onInterrupt);
    std::string started = dateTimeText(std::time(nullptr));
    RunResult result = runConversion(options.job, host);
    std::signal(SIGINT, SIG_DFL);
    if (!result.completed) return 1;
    // The summary is a record of the run: for whom, from what, to where, when.
    result.summary.details = runDetails(options.job, procedures());
    result.summary.details.client = options.clientName;
    result.summary.details.started = started;
    result.summary.details.ended = dateTimeText(std::time(nullptr));
    std::cout << withNewlines(result.closingMessage) << '\n'
              << "Documenti scritti: " << result.summary.documents
              << ", anagrafiche scritte: " << result.summary.parties << '\n'
              << summaryText(result.summary);
    if (!options.report.empty() && !writeReport(options.report, summaryCsv(result.summary))) return 1;
    return 0;
}
