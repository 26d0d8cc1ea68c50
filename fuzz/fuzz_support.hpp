#pragma once
// What the fuzz targets share: a private folder that lives as long as the process, files written
// from the fuzzer's bytes, a host that keeps quiet, and the seed files of a target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.hpp"

namespace quadrigo::fuzz {

// A folder of this process under the system's temporary folder, removed when the process ends.
// The targets never touch the working folder they are started from.
const std::string& privateFolder();

void writeBytes(const std::string& path, std::string_view bytes);
std::string readBytes(const std::string& path);

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Keeps every message to itself, but a message that is no located stop ("Errore imprevisto") is
// a finding: the process aborts so the fuzzer keeps the input.
class QuietHost : public Host {
public:
    void message(const Message& m) override;
    void progress(std::string_view, double) override {}
    void showLog(std::string_view) override {}
};

// When QUADRIGO_FUZZ_SEEDS names a folder, writes `seeds` there (seed-1, seed-2...) and ends
// the process: the committed corpora are made this way from the generators.
void writeSeedsIfAsked(const std::vector<std::string>& seeds);

}  // namespace quadrigo::fuzz
