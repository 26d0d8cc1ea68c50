#pragma once
// Reading a pair of import files back, whatever program wrote them: every line against its
// layout, the order of the records, the balance of each entry and the party of each document.
// The preview of the documents reads the files through the same code.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "core/amount.hpp"

namespace quadrigo {

// A fault: the file, the line (from 1), the field as the layouts name it (T25, M6...) or empty for
// the whole line, and what is wrong.
struct ImportFault {
    std::string file;
    long line = 0;
    std::string field;
    std::string problem;
    bool unbalanced = false;  // an entry whose debits and credits differ; every other fault is in the
                              // records themselves
};

// "IMPVLM.TXT, riga 12, campo M6: il lato "X" non è "D" né "A""
std::string faultText(const ImportFault& f);

// One document (journal entry) of IMPVLM.TXT: its header and what its lines add up to.
struct CheckedDocument {
    std::uint64_t offset = 0;  // of the header line in the file
    std::uint64_t size = 0;    // bytes of all its lines
    long line = 0;             // of the header line, from 1
    std::string date;          // dd/mm/yyyy
    std::string number;
    std::string causale;
    std::string partyCode;     // kind and code, "C01234567897"
    std::string partyName;
    Amount taxable;            // the VAT records' taxable amounts
    Amount vat;                // and VAT amounts
    Amount total;              // T27, signed
    Amount debit;              // the account lines on side "D"
    Amount credit;             // and on side "A"
    bool faulty = false;       // a fault was found in one of its lines, or it does not balance

    Amount balance() const { return debit - credit; }
};

struct CheckOptions {
    std::size_t maxFaults = 1000;   // faults kept; all are counted
    bool fillers = true;            // also check that every filler is spaces (reads every byte)
    bool keepDocuments = true;      // ImportCheck::documents holds every document, else none
    bool keepUnbalanced = true;     // entries that do not balance are kept among the faults, else counted
};

struct ImportCheck {
    std::vector<ImportFault> faults;  // the first `maxFaults`
    long faultCount = 0;
    long unbalancedCount = 0;         // of faultCount, the entries that do not balance
    long parties = 0;
    std::vector<CheckedDocument> documents;

    bool clean() const { return faultCount == 0; }
    // Faults in the records themselves, every fault but the entries that do not balance.
    long recordFaults() const { return faultCount - unbalancedCount; }
};

// Checks IMPVLM.TXT and IMPCFVLM.TXT in `folder`. A file that is missing or cannot be read is a
// fault of its own. The layout variants the sources write are accepted: a party line of 5,004
// columns with no filler line after it, a party line with a description after its sign, a header
// without protocol, party or first amount (journal entries), a protocol left-aligned or over 12
// digits, a VAT code over the code and description columns.
ImportCheck checkImportFiles(const std::string& folder, const CheckOptions& options = {});

namespace import_check {
class Checker;
}

// The same checks on lines as they are written, without reading any file: a run checks every
// record it writes before it puts the pair in place. Lines are given without their CR LF, each
// file's in its order; the two files may be written in any order relative to each other.
class ImportChecker {
public:
    explicit ImportChecker(CheckOptions options = {});
    ~ImportChecker();
    ImportChecker(const ImportChecker&) = delete;
    ImportChecker& operator=(const ImportChecker&) = delete;

    void partyLine(std::string_view line);     // the next line of IMPCFVLM.TXT
    void documentLine(std::string_view line);  // the next line of IMPVLM.TXT
    // The document whose lines were given last is whole: its balance and its last filler line are
    // checked now rather than at the next header.
    void endDocument();
    // What the lines given so far hold (faults, parties, documents when kept). A document whose
    // party record was not given yet is a fault only once finish() knows there is none.
    const ImportCheck& soFar() const;
    // Everything checked; the documents' parties against every party record given.
    const ImportCheck& finish();

private:
    std::unique_ptr<import_check::Checker> checker_;
    long partyLines_ = 0;
    long documentLines_ = 0;
    std::uint64_t documentBytes_ = 0;
};

}  // namespace quadrigo
