// quadrigo-bench-sheets: exports a generated invoice workbook as sheet text and reports rows
// per second, input and output MB/s and the peak memory of the export.
//
//   quadrigo-bench-sheets [--rows N[,N...]]
//
// Each export runs in a fresh process (this program with --export) so that its peak memory
// is its own. Times are processor time, user and system, best of five.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/measure.hpp"
#include "core/errors.hpp"
#include "sheets/sheet_export.hpp"
#include "sheets/xlsx_writer.hpp"

namespace {

using namespace quadrigo;
using bench::cpuSeconds;
using bench::peakKilobytes;

// Sales invoices as a spreadsheet export has them: a heading, then one row per invoice with a
// number, a date, the customer (names repeat), a VAT number kept as text, amounts and a note.
void generate(const std::string& path, long rows) {
    std::mt19937_64 rng(42);
    const char* names[] = {"Rossi Mario Srl", "Bianchi & Figli S.p.A.", "Verdi Giuseppe", "Ferrari Costruzioni",
                           "Esposito Gelati", "Romano Trasporti", "Colombo Arredamenti", "Ricci Anna"};
    sheets::XlsxSheet sheet{"Fatture", {}, false};
    sheet.rows.reserve(static_cast<std::size_t>(rows) + 1);
    sheet.rows.push_back({"Numero", "Data", "Cliente", "Partita IVA", "Imponibile", "Aliquota", "Imposta", "Totale",
                          "Pagata", "Note"});
    for (long r = 1; r <= rows; ++r) {
        long cents = 1000 + static_cast<long>(rng() % 500000);
        double taxable = static_cast<double>(cents) / 100;
        double vat = static_cast<double>((cents * 22 + 50) / 100) / 100;
        char vatNumber[12];
        std::snprintf(vatNumber, sizeof vatNumber, "%011llu", static_cast<unsigned long long>(rng() % 100000000000ULL));
        int month = 1 + static_cast<int>(r % 12), day = 1 + static_cast<int>(r % 28);
        sheets::XlsxCell note = r % 5 ? sheets::XlsxCell() : sheets::XlsxCell("consegna\r\nurgente");
        sheet.rows.push_back({static_cast<long long>(r), sheets::XlsxCell::date(2024, month, day), names[rng() % 8],
                              std::string(vatNumber), taxable, 22, vat, taxable + vat,
                              sheets::XlsxCell::boolean(rng() % 2), note});
    }
    sheets::writeXlsx(path, {sheet});
}

// The child: one export, timed; prints seconds, lines and peak memory.
int exportMode(char** argv) {
    double start = cpuSeconds();
    long lines = -1;
    try {
        lines = sheets::exportSheet({.workbook = argv[2], .output = argv[3]});
    } catch (const RunStopped& e) {
        std::fprintf(stderr, "%s\n", e.message().text.c_str());
    }
    std::printf("%.6f %ld %ld\n", cpuSeconds() - start, lines, peakKilobytes());
    return 0;
}

struct Measure {
    double seconds = 0;
    long lines = -1;
    long peakKb = 0;
};

Measure exportInChild(const char* self, const std::string& workbook, const std::string& output) {
    std::string text = bench::runChild(self, {"--export", workbook, output});
    Measure m;
    std::sscanf(text.c_str(), "%lf %ld %ld", &m.seconds, &m.lines, &m.peakKb);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--export") return exportMode(argv);
    std::vector<long> sizes = {100000};
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rows") {
            sizes.clear();
            std::stringstream s(argv[++i]);
            for (std::string part; std::getline(s, part, ',');) sizes.push_back(std::stol(part));
        }
    std::printf("%9s %9s %9s %9s %11s %11s %9s\n", "righe", "xlsx MB", "testo MB", "secondi", "righe/s",
                "testo MB/s", "picco MB");
    for (long rows : sizes) {
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("quadrigo-bench-sheets-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::string workbook = (folder / "fatture.xlsx").string();
        std::string output = (folder / "fatture.txt").string();
        generate(workbook, rows);
        Measure best = exportInChild(argv[0], workbook, output);
        for (int k = 0; k < 4; ++k) {
            Measure again = exportInChild(argv[0], workbook, output);
            if (again.lines >= 0 && again.seconds < best.seconds) best = again;
        }
        if (best.lines < 0) {
            std::printf("%9ld esportazione non riuscita\n", rows);
            continue;
        }
        double inMb = static_cast<double>(std::filesystem::file_size(workbook)) / 1e6;
        double outMb = static_cast<double>(std::filesystem::file_size(output)) / 1e6;
        std::printf("%9ld %9.1f %9.1f %9.3f %11.0f %11.1f %9.1f\n", best.lines, inMb, outMb, best.seconds,
                    static_cast<double>(best.lines) / best.seconds, outMb / best.seconds, best.peakKb / 1024.0);
        std::filesystem::remove_all(folder);
    }
    return 0;
}
