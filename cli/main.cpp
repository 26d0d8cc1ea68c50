// quadrigo-convert: one conversion from the command line, through the same core as the
// desktop program.
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "sources/registry.hpp"

namespace {

std::string withNewlines(std::string text) {
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

// Messages go to stderr; progress is not shown (scripts read the output).
class ConsoleHost : public quadrigo::Host {
public:
    void message(const quadrigo::Message& m) override { std::cerr << withNewlines(m.text) << '\n'; }
    void progress(std::string_view, double) override {}
    void showLog(std::string_view path) override {
        std::cerr << "Registro di quadratura: " << path << '\n';
    }
};

int currentYear() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year + 1900;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quadrigo;
    std::vector<std::string> args(argv + 1, argv + argc);
    cli::Options options;
    try {
        options = cli::parse(args, currentYear());
    } catch (const cli::UsageError& e) {
        std::cerr << e.text << "\n\n" << cli::kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << cli::kUsage;
        return 0;
    }
    ConsoleHost host;
    RunResult result = runConversion(options.job, host);
    if (!result.completed) return 1;
    std::cout << withNewlines(result.closingMessage) << '\n'
              << "Documenti scritti: " << result.documents
              << ", anagrafiche scritte: " << result.parties << '\n';
    return 0;
}
