// quadrigo-generate SOURCE N FOLDER: writes a generated export of N documents into FOLDER
// and prints the quadrigo-convert options that convert it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/generators.hpp"

int main(int argc, char** argv) {
    using namespace quadrigo;
    if (argc != 4) {
        std::fprintf(stderr, "Uso: quadrigo-generate SORGENTE DOCUMENTI CARTELLA\n");
        return 2;
    }
    std::string name = argv[1];
    std::filesystem::create_directories(argv[3]);
    for (const bench::BenchSource& s : bench::benchSources()) {
        if (s.name != name) continue;
        bench::Rng rng(42);
        ConversionJob job = s.generate(argv[3], std::stol(argv[2]), rng);
        std::printf("--procedure %s --input %s%s%s --vat %s --year %s\n", name.c_str(), job.input.c_str(),
                    job.input2.empty() ? "" : (" --input2 " + job.input2).c_str(),
                    job.companyCode.empty() ? "" : (" --company " + job.companyCode).c_str(), job.vatNumber.c_str(),
                    job.year.c_str());
        return 0;
    }
    std::fprintf(stderr, "Sorgente sconosciuta: %s\n", name.c_str());
    return 2;
}
