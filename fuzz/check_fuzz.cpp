// The check of a pair of import files under the fuzzer. The pair a generated run writes is the
// starting point; each input replaces one of the two files (the first byte picks which).
#include <filesystem>

#include "bench/generators.hpp"
#include "core/import_check.hpp"
#include "fuzz/fuzz_support.hpp"
#include "sources/registry.hpp"

namespace {

using namespace quadrigo;
namespace fs = std::filesystem;

struct Pair {
    std::string folder;
    std::string files[2];
    std::string originals[2];
};

Pair makePair() {
    fs::path root = fuzz::privateFolder();
    fs::create_directories(root / "input");
    fs::create_directories(root / "out");
    fs::create_directories(root / "work");
    bench::Rng rng(7);
    ConversionJob job = bench::benchSources().front().generate((root / "input").string(), 3, rng);
    job.destination = (root / "out").string();
    job.workdir = (root / "work").string();
    fuzz::QuietHost host;
    runConversion(job, host);
    Pair p{job.destination, {job.destination + "/IMPVLM.TXT", job.destination + "/IMPCFVLM.TXT"}, {}};
    for (int i = 0; i < 2; ++i) p.originals[i] = fuzz::readBytes(p.files[i]);
    return p;
}

Pair& pair() {
    static Pair p = makePair();
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Pair& p = pair();
    fuzz::writeSeedsIfAsked({char(0) + p.originals[0], char(1) + p.originals[1]});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Pair& p = pair();
    int which = data[0] % 2;
    fuzz::writeBytes(p.files[which], fuzz::bytesOf(data + 1, size - 1));
    ImportCheck check = checkImportFiles(p.folder);
    for (const ImportFault& f : check.faults) faultText(f);
    fuzz::writeBytes(p.files[which], p.originals[which]);
    return 0;
}
