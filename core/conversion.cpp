/*
 * Holds the run services that procedures share. The progress call also checks for a stop request,
 * a scratch folder is made on first use and removed with the Conversion, and a note records
 * non-empty lines left unread after an empty line.
 */
#include "core/conversion.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/errors.hpp"
#include "core/system_text.hpp"

namespace quadrigo {

const char* const kStoppedByUserMessage = "Elaborazione interrotta dall'utente.";

std::string progressText(const Document& doc) {
    const std::string& d = doc.date;
    // A date text of eight or more characters is shown as characters 1–2/3–4/5–8; a shorter one is
    // shown as it is.
    std::string date = d.size() >= 8 ? d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 4) : d;
    return date + "  " + std::to_string(doc.protocol) + "  " + doc.description;
}

void Conversion::progress(const Document& doc, double fraction) { progress(progressText(doc), fraction); }

void Conversion::progress(std::string_view text, double fraction) {
    // The stop request is checked on every call, before throttling, so a stop takes effect at the
    // next document.
    if (host_.stopRequested()) throw RunStopped({MessageKind::Warning, kStoppedByUserMessage, JobField::None});
    currentDocument_.assign(text);
    fraction_ = fraction;
    auto now = std::chrono::steady_clock::now();
    // The host is updated at most every 50 ms. The latest text is still kept, so
    // showCurrentDocument can show it.
    if (now - lastProgress_ < std::chrono::milliseconds(50)) return;
    lastProgress_ = now;
    host_.progress(text, fraction);
}

void Conversion::showCurrentDocument() {
    if (!currentDocument_.empty()) host_.progress(currentDocument_, fraction_);
}

Conversion::~Conversion() {
    if (scratchFolder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder_, ignored);
}

std::string Conversion::scratchFile(std::string_view name) {
    if (scratchFolder_.empty()) {
        std::error_code error;
        std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error) temporary = "/tmp";
        std::string folder = (temporary / "quadrigo-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place. The folder is made once, and later calls reuse it.
        if (!::mkdtemp(folder.data()))
            fail("Impossibile creare la cartella di lavoro della conversione in " + temporary.string() + ": " +
                 systemErrorText(errno));
        scratchFolder_ = folder;
    }
    return scratchFolder_ + "/" + std::string(name);
}

void Conversion::noteUnreadLines(LineReader& in) {
    // The reader has just stopped at the empty line, so its current number is that line.
    long emptyLine = in.lineNumber();
    long left = 0;
    std::string_view line;
    // Empty lines after it are not counted, so trailing blank lines alone add no note.
    while (in.next(line))
        if (!line.empty()) ++left;
    if (left == 0) return;
    std::string count = left == 1 ? "1 riga non vuota che la segue non è stata letta."
                                  : std::to_string(left) + " righe non vuote che la seguono non sono state lette.";
    addNote("File \"" + in.path() + "\": la lettura si è fermata alla riga vuota " + std::to_string(emptyLine) + "; " +
            count);
}

}  // namespace quadrigo
