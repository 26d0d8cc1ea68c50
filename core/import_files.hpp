#pragma once
// The two files Velmo imports: IMPVLM.TXT (documents) and IMPCFVLM.TXT (customers and
// suppliers). Each line goes to the operating system as soon as it is complete, so a run
// that stops leaves every line written before it.
#include <string>
#include <string_view>

#include "core/records.hpp"

namespace quadrigo {

inline constexpr std::string_view kDocumentsFileName = "IMPVLM.TXT";
inline constexpr std::string_view kPartiesFileName = "IMPCFVLM.TXT";

// One output text file, written line by line with CR LF, one write per line.
class LineFile {
public:
    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    void create(const std::string& path);  // empty, for writing; stops the run on failure
    void writeLine(std::string_view line);
    void writeBytes(std::string_view bytes);  // already ended by CR LF
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string buffer_;
};

class ImportFiles {
public:
    // Creates both files empty in `folder`.
    void create(const std::string& folder);
    void close();

    // IMPCFVLM.TXT: one party record.
    void party(const Record& r);
    // A document: its party record, when it has one, to IMPCFVLM.TXT; its header, VAT records
    // and account lines to IMPVLM.TXT, each line whose layout asks for it followed by the
    // filler line.
    void write(const DocumentRecords& d);

    long documents() const { return documents_; }
    long parties() const { return parties_; }

private:
    void writeRecord(LineFile& file, const Record& r);

    LineFile documentsFile_;
    LineFile partiesFile_;
    std::string scratch_;
    long documents_ = 0;
    long parties_ = 0;
};

}  // namespace quadrigo
