// quadrigo-bench-sheets: exports a generated invoice workbook, saved as .xlsx, .xls and .ods,
// as sheet text, and compares the time with the floor: reading the bytes that hold the cells
// from the file (the worksheet and string table of the .xlsx, content.xml of the .ods, the
// .xls whole) and writing the output. Prints rows per second, output MB/s, the ratio to the
// floor, the peak memory of the export and the pages of memory it touched afresh.
//
//   quadrigo-bench-sheets [--rows N[,N...]]
//   quadrigo-bench-sheets --write xlsx|xls|ods ROWS FILE   # the workbook alone, for a profiler
//
// Each export and each floor runs in a fresh process (this program with --export or --floor)
// so that its peak memory is its own. Times are processor time, user and system, best of five.
#include <fcntl.h>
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
#include "sheets/package.hpp"
#include "sheets/sheet_export.hpp"
#include "sheets/xlsx_writer.hpp"

namespace {

using namespace quadrigo;
using bench::cpuSeconds;
using bench::peakKilobytes;

// Sales invoices as a spreadsheet export has them: a heading, then one row per invoice with a
// number, a date, the customer (names repeat), a VAT number kept as text, amounts and a note.
sheets::XlsxSheet invoices(long rows) {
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
    return sheet;
}

// The child: one export, timed; prints seconds, lines, peak memory and the pages of memory
// the export touched for the first time.
int exportMode(char** argv) {
    const long faults = bench::minorFaults();
    double start = cpuSeconds();
    long lines = -1;
    try {
        lines = sheets::exportSheet({.workbook = argv[2], .output = argv[3]});
    } catch (const RunStopped& e) {
        std::fprintf(stderr, "%s\n", e.message().text.c_str());
    }
    const double seconds = cpuSeconds() - start;
    std::printf("%.6f %ld %ld %ld\n", seconds, lines, peakKilobytes(), bench::minorFaults() - faults);
    return 0;
}

std::string readFile(const std::string& path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY);
    char buffer[1 << 16];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    if (fd >= 0) close(fd);
    return bytes;
}

// The child: the floor of one export, timed. `output` is the export's text, written again in
// blocks of 1 MiB that end at a line end.
int floorMode(char** argv) {
    const std::string format = argv[2], workbook = argv[3], output = readFile(argv[4]), copy = argv[5];
    std::filesystem::remove(copy);
    double start = cpuSeconds();
    std::uint64_t bytes = 0;
    if (format == "xls") {
        bytes = readFile(workbook).size();
    } else {
        sheets::Package package(workbook, {});
        std::vector<std::string> parts = format == "ods" ? std::vector<std::string>{"content.xml"}
                                                         : std::vector<std::string>{"xl/worksheets/sheet1.xml",
                                                                                    "xl/sharedStrings.xml"};
        std::string buffer;
        for (const std::string& name : parts) {
            sheets::PartReader in = package.open(name);
            while (in.read(buffer)) {
                bytes += buffer.size();
                buffer.clear();
            }
        }
    }
    int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    for (std::size_t b = 0; b < output.size();) {
        std::size_t e = b + kBlock >= output.size() ? output.size() : output.rfind("\r\n", b + kBlock);
        e = e == std::string::npos || e < b ? output.size() : std::min(output.size(), e + 2);
        (void)!write(fd, output.data() + b, e - b);
        b = e;
    }
    close(fd);
    std::printf("%.6f %llu\n", cpuSeconds() - start, static_cast<unsigned long long>(bytes));
    return 0;
}

struct Measure {
    double seconds = 0;
    long lines = -1;
    long peakKb = 0;
    long faults = 0;
};

Measure exportInChild(const char* self, const std::string& workbook, const std::string& output) {
    // The export creates its file, as the floor does its copy: neither pays for emptying an old one.
    std::filesystem::remove(output);
    std::string text = bench::runChild(self, {"--export", workbook, output});
    Measure m;
    std::sscanf(text.c_str(), "%lf %ld %ld %ld", &m.seconds, &m.lines, &m.peakKb, &m.faults);
    return m;
}

double floorInChild(const char* self, const std::string& format, const std::string& workbook,
                    const std::string& output, const std::string& copy) {
    std::string text = bench::runChild(self, {"--floor", format, workbook, output, copy});
    double seconds = 0;
    std::sscanf(text.c_str(), "%lf", &seconds);
    return seconds;
}

// Writes the workbook of `rows` invoices in `format` (an .xls keeps its first 65536 rows).
void writeWorkbook(const std::string& format, long rows, const std::string& path) {
    std::vector<sheets::XlsxSheet> book = {invoices(rows)};
    if (format == "xlsx") sheets::writeXlsx(path, book);
    if (format == "ods") sheets::writeOds(path, book);
    if (format == "xls") {
        // A sheet of an .xls holds at most 65536 rows: the heading and 65535 invoices.
        if (book[0].rows.size() > 65536) book[0].rows.resize(65536);
        sheets::writeXls(path, book);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--write") {
        writeWorkbook(argv[2], std::stol(argv[3]), argv[4]);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--export") return exportMode(argv);
    if (argc == 6 && std::string(argv[1]) == "--floor") return floorMode(argv);
    std::vector<long> sizes = {10000, 100000};
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rows") {
            sizes.clear();
            std::stringstream s(argv[++i]);
            for (std::string part; std::getline(s, part, ',');) sizes.push_back(std::stol(part));
        }
    std::printf("%-7s %9s %9s %9s %9s %11s %11s %9s %8s %9s %10s\n", "formato", "righe", "file MB", "testo MB",
                "secondi", "righe/s", "testo MB/s", "floor s", "x floor", "picco MB", "page fault");
    for (long rows : sizes) {
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("quadrigo-bench-sheets-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        for (const std::string format : {"xlsx", "xls", "ods"}) {
            std::string workbook = (folder / ("fatture." + format)).string();
            std::string output = (folder / "fatture.txt").string();
            writeWorkbook(format, rows, workbook);
            Measure best = exportInChild(argv[0], workbook, output);
            for (int k = 0; k < 4; ++k) {
                Measure again = exportInChild(argv[0], workbook, output);
                if (again.lines >= 0 && again.seconds < best.seconds) best = again;
            }
            if (best.lines < 0) {
                std::printf("%-7s %9ld esportazione non riuscita\n", format.c_str(), rows);
                continue;
            }
            const std::string copy = (folder / "floor.txt").string();
            double floor = floorInChild(argv[0], format, workbook, output, copy);
            for (int k = 0; k < 4; ++k) floor = std::min(floor, floorInChild(argv[0], format, workbook, output, copy));
            double inMb = static_cast<double>(std::filesystem::file_size(workbook)) / 1e6;
            double outMb = static_cast<double>(std::filesystem::file_size(output)) / 1e6;
            std::printf("%-7s %9ld %9.1f %9.1f %9.3f %11.0f %11.1f %9.3f %8.2f %9.1f %10ld\n", format.c_str(),
                        best.lines, inMb, outMb, best.seconds, static_cast<double>(best.lines) / best.seconds,
                        outMb / best.seconds, floor, best.seconds / floor, best.peakKb / 1024.0, best.faults);
        }
        std::filesystem::remove_all(folder);
    }
    return 0;
}
