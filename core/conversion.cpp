#include "core/conversion.hpp"

namespace quadrigo {

std::string progressText(const Document& doc) {
    const std::string& d = doc.WDATA_FATTURA;
    std::string date = d.size() >= 8 ? d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 4) : d;
    return date + "  " + std::to_string(doc.WPROTOCOLLO) + "  " + doc.WDESCRIZIONE;
}

void Conversion::progress(const Document& doc, double fraction) { progress(progressText(doc), fraction); }

void Conversion::progress(std::string_view text, double fraction) {
    currentDocument_.assign(text);
    auto now = std::chrono::steady_clock::now();
    if (now - lastProgress_ < std::chrono::milliseconds(50)) return;
    lastProgress_ = now;
    host_.progress(text, fraction);
}

std::string Conversion::scratchFile(std::string_view name) {
    std::string path = job_.workdir.empty() ? "." : job_.workdir;
    if (path.back() != '/') path.push_back('/');
    path.append(name);
    scratchFiles_.push_back(path);
    return path;
}

}  // namespace quadrigo
