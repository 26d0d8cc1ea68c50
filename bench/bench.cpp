// quadrigo-bench: converts generated exports and compares the time with the floor, the time
// to write the same bytes in blocks of 1 MiB that end at line ends.
//
//   quadrigo-bench [--docs N[,N...]] [source...]
//
// For each source and size it prints the time, its user part (the conversion's own work),
// documents/s, output MB/s, the ratio to the floor and the peak memory of the conversion
// (measured in a child process). Times are processor time
// (user and system), best of five: on a shared machine wall time measures the neighbours.
// For the electronic invoices the floor also parses the XML of every file with pugixml alone
// (the envelopes already opened), and a second line gives files/s.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "bench/generators.hpp"
#include "bench/measure.hpp"
#include "core/import_check.hpp"
#include "sources/fatturapa/envelope.hpp"
#include "sources/fatturapa/input.hpp"
#include "sources/registry.hpp"

namespace {

using namespace quadrigo;
using bench::cpuSeconds;
using bench::peakKilobytes;
using bench::userSeconds;
using Clock = std::chrono::steady_clock;

class SilentHost : public Host {
public:
    void message(const Message& m) override { std::fprintf(stderr, "%s\n", m.text.c_str()); }
    void progress(std::string_view, double) override {}
    void showLog(std::string_view) override {}
};

struct Measure {
    double seconds = 0;
    double userSeconds = 0;
    long documents = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs the conversion in a fresh process (this program with --convert) so that its peak
// memory is its own, not inherited from the generator.
Measure convertInChild(const char* self, const ConversionJob& job) {
    for (const char* name : {"/IMPVLM.TXT", "/IMPCFVLM.TXT"}) std::filesystem::remove(job.destination + name);
    std::string text = bench::runChild(self, {"--convert", std::to_string(job.procedure), job.input, job.input2,
                                              job.destination, job.vatNumber, job.year, job.workdir, job.companyCode});
    Measure m;
    double docs = -1;
    long peak = 0;
    std::sscanf(text.c_str(), "%lf %lf %ld %lf", &m.seconds, &docs, &peak, &m.userSeconds);
    m.documents = static_cast<long>(docs);
    m.ok = docs >= 0;
    m.peakKb = peak;
    return m;
}

// The child: one conversion, timed; prints seconds and documents.
int convertMode(char** argv) {
    ConversionJob job;
    job.procedure = std::atoi(argv[2]);
    job.input = argv[3];
    job.input2 = argv[4];
    job.destination = argv[5];
    job.vatNumber = argv[6];
    job.year = argv[7];
    job.workdir = argv[8];
    job.companyCode = argv[9];
    SilentHost host;
    double start = cpuSeconds();
    double userStart = userSeconds();
    RunResult r = runConversion(job, host);
    double s = cpuSeconds() - start;
    double user = userSeconds() - userStart;
    std::printf("%.6f %ld %ld %.6f\n", s, r.completed ? r.summary.documents : -1L, peakKilobytes(), user);
    return 0;
}

// The floor: the same bytes written to fresh files in blocks of about 1 MiB, each ending at a
// line end (what any writer that never leaves half a line in a file must do at least).
double floorSeconds(const std::vector<std::string>& files, const std::string& folder) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<std::string> contents;
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        contents.push_back(s.str());
    }
    // Deleting the previous files is no part of writing: done before the clock starts, as the
    // conversion's old output is deleted before its process starts.
    for (std::size_t i = 0; i < contents.size(); ++i) std::filesystem::remove(folder + "/floor" + std::to_string(i));
    double start = cpuSeconds();
    for (std::size_t i = 0; i < contents.size(); ++i) {
        std::string path = folder + "/floor" + std::to_string(i);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string& all = contents[i];
        for (std::size_t b = 0; b < all.size();) {
            std::size_t e = b + kBlock >= all.size() ? all.size() : all.rfind("\r\n", b + kBlock);
            e = e == std::string::npos || e < b ? all.size() : std::min(all.size(), e + 2);
            (void)!write(fd, all.data() + b, e - b);
            b = e;
        }
        close(fd);
    }
    return cpuSeconds() - start;
}

// The XML of every invoice file of the input, out of its envelopes: what the floor of the
// electronic invoices parses.
std::vector<std::string> invoiceXml(const std::string& input) {
    struct Collect : fatturapa::ItemSink {
        fatturapa::EnvelopeOpener opener;
        std::vector<std::string> xml;
        void item(const fatturapa::ItemName&, std::string_view bytes) override {
            std::string problem;
            std::string_view opened = opener.open(bytes, problem);
            if (problem.empty()) xml.emplace_back(opened);
        }
        void unreadable(const fatturapa::ItemName&, std::string) override {}
        void nestedArchive(const fatturapa::ItemName&) override {}
    } collect;
    fatturapa::readInput(input, collect);
    return std::move(collect.xml);
}

// pugixml alone on those bytes, as it reads them by default.
double parseSeconds(const std::vector<std::string>& files) {
    double start = cpuSeconds();
    std::size_t nodes = 0;
    for (const std::string& x : files) {
        pugi::xml_document document;
        if (document.load_buffer(x.data(), x.size())) nodes += document.first_child() ? 1 : 0;
    }
    double seconds = cpuSeconds() - start;
    if (nodes == 0 && !files.empty()) std::printf("analisi XML: nessun documento letto\n");
    return seconds;
}

std::vector<long> parseSizes(const std::string& text) {
    std::vector<long> sizes;
    std::stringstream s(text);
    for (std::string part; std::getline(s, part, ',');) sizes.push_back(std::stol(part));
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 10 && std::string(argv[1]) == "--convert") return convertMode(argv);
    std::vector<long> sizes = {10000};
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--docs" && i + 1 < argc) sizes = parseSizes(argv[++i]);
        else wanted.push_back(a);
    }
    // "anteprima s": reading the written files back as the preview window does (the check without
    // the fillers), wall time of the best of three with the files in the page cache.
    std::printf("%-12s %9s %9s %9s %11s %9s %9s %7s %9s %11s\n", "sorgente", "documenti", "secondi", "utente s",
                "documenti/s", "MB/s", "floor s", "x floor", "picco MB", "anteprima s");
    for (const bench::BenchSource& source : bench::benchSources()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), source.name) == wanted.end()) continue;
        for (long n : sizes) {
            std::string folder = (std::filesystem::temp_directory_path() /
                                  ("quadrigo-bench-" + source.name + "-" + std::to_string(getpid())))
                                     .string();
            std::filesystem::create_directories(folder + "/out");
            bench::Rng rng(42);
            ConversionJob job = source.generate(folder, n, rng);
            job.destination = folder + "/out";
            job.workdir = folder;
            // Best of five, for the conversion and for the floor alike: the first run also
            // warms the page cache with the input, as a user's second run would find it.
            Measure m = convertInChild(argv[0], job);
            double user = m.userSeconds;
            for (int k = 0; k < 4; ++k) {
                Measure again = convertInChild(argv[0], job);
                if (again.ok && again.seconds < m.seconds) m = again;
                if (again.ok) user = std::min(user, again.userSeconds);
            }
            if (!m.ok) {
                std::printf("%-12s conversione non riuscita\n", source.name.c_str());
                continue;
            }
            std::vector<std::string> outputs = {job.destination + "/IMPVLM.TXT", job.destination + "/IMPCFVLM.TXT"};
            double bytes = 0;
            for (const std::string& f : outputs) bytes += static_cast<double>(std::filesystem::file_size(f));
            double floor = floorSeconds(outputs, folder);
            for (int k = 0; k < 4; ++k) floor = std::min(floor, floorSeconds(outputs, folder));
            std::vector<std::string> xml;
            double parse = 0;
            if (job.procedure == kFatturaPA) {
                xml = invoiceXml(job.input);
                parse = parseSeconds(xml);
                for (int k = 0; k < 4; ++k) parse = std::min(parse, parseSeconds(xml));
            }
            const double writeFloor = floor;
            floor += parse;
            double preview = 1e9;
            for (int k = 0; k < 3; ++k) {
                auto start = Clock::now();
                ImportCheck check = checkImportFiles(job.destination, CheckOptions{1000, false});
                preview = std::min(preview, std::chrono::duration<double>(Clock::now() - start).count());
                if (static_cast<long>(check.documents.size()) != m.documents) std::printf("anteprima: documenti diversi\n");
            }
            std::printf("%-12s %9ld %9.3f %9.3f %11.0f %9.1f %9.3f %7.2f %9.1f %11.3f\n", source.name.c_str(),
                        m.documents, m.seconds, user, m.documents / m.seconds, bytes / 1e6 / m.seconds, floor, m.seconds / floor,
                        m.peakKb / 1024.0, preview);
            if (!xml.empty())
                std::printf("%-12s %9zu file, %9.0f file/s; floor: scrittura %.3f s + analisi XML %.3f s\n", "",
                            xml.size(), static_cast<double>(xml.size()) / m.seconds, writeFloor, parse);
            std::filesystem::remove_all(folder);
        }
    }
    return 0;
}
