/*
 * Checks the two import files of a folder, the parties file and the documents file, line by line
 * against their fixed layouts. Each fault is recorded with its file, line and field instead of
 * stopping at the first one. Checker reads each file in large blocks through BlockFile and
 * forEachLine, and hands each CR LF line to partyLine or documentLine. Documents run from one T
 * header to the next; VAT records and the debit and credit of account lines are summed so that
 * finishDocument can report an entry that does not balance. checkImportFiles runs the whole check
 * at once, while ImportChecker feeds the same Checker one line at a time.
 */
#include "core/import_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "core/import_files.hpp"
#include "core/records.hpp"
#include "core/system_text.hpp"
#include "core/text.hpp"

namespace quadrigo {
namespace {

constexpr std::string_view kDocuments = kDocumentsFileName;
constexpr std::string_view kParties = kPartiesFileName;
constexpr std::size_t kLedgerLength = 5000;
constexpr std::size_t kPartyLineLength = 1025;
constexpr std::size_t kOneLinePartyLength = kPartyLineLength + kFillerLineWidth;  // 5,004 columns
constexpr std::size_t kTailSpaces = 896;  // the spaces that end every party line

// A file read in large blocks, front to back (much faster than mapping a file of gigabytes).
class BlockFile {
public:
    // A failure is kept in error_ rather than thrown; the caller checks error() before reading.
    explicit BlockFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = systemErrorText(errno);
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            // Only a regular file is read; a folder is named as such in the fault.
            error_ = S_ISDIR(st.st_mode) ? "è una cartella" : systemErrorText(errno);
            return;
        }
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~BlockFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    const std::string& error() const { return error_; }

    // Appends up to `size` bytes to `buffer`; 0 at the end of the file (or on a read error,
    // which error() then tells).
    std::size_t readInto(std::string& buffer, std::size_t size) {
        std::size_t old = buffer.size();
        // Grows the buffer by a whole block, then shrinks it back to the bytes actually read.
        buffer.resize(old + size);
        for (;;) {
            ssize_t got = ::read(fd_, buffer.data() + old, size);
            // A read interrupted by a signal is simply retried.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error_ = systemErrorText(errno);
            buffer.resize(old + static_cast<std::size_t>(got > 0 ? got : 0));
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        }
    }

private:
    int fd_ = -1;
    std::string error_;
};

// Where a field of a layout stands in its line (from 0) and how wide it is.
struct Span {
    std::size_t at;
    std::size_t width;
};

// The spans of every field of a layout, by field number, worked out once.
class Spans {
public:
    // Indexed by field number, hence fieldCount()+1 slots with slot 0 unused; each field starts
    // where the widths before it end, so widths 1, 20, 5 start at 0, 1 and 21.
    explicit Spans(const Layout& layout) : spans_(static_cast<std::size_t>(layout.fieldCount()) + 1, Span{0, 0}) {
        std::size_t at = 0;
        for (const Layout::Field& f : layout.fields()) {
            spans_[static_cast<std::size_t>(f.number)] = {at, static_cast<std::size_t>(f.width)};
            at += static_cast<std::size_t>(f.width);
        }
    }
    Span operator[](int field) const { return spans_[static_cast<std::size_t>(field)]; }

private:
    std::vector<Span> spans_;
};

Span spanOf(const Layout& layout, int field) {
    // Built once, on the first call; a layout is matched by its address, and any layout other than
    // the first three gets the ledger-line spans.
    static const Spans c(partyLayout()), t(headerLayout()), i(vatLayout()), m(ledgerLineLayout());
    const Spans& spans = &layout == &partyLayout() ? c : &layout == &headerLayout() ? t : &layout == &vatLayout() ? i : m;
    return spans[field];
}

bool isSpaces(std::string_view s) {
    static const std::string spaces(4096, ' ');
    // Compares whole 4096-byte chunks with memcmp, so a line thousands of columns wide costs only
    // a few comparisons.
    while (s.size() > spaces.size()) {
        if (std::memcmp(s.data(), spaces.data(), spaces.size()) != 0) return false;
        s.remove_prefix(spaces.size());
    }
    return s.empty() || std::memcmp(s.data(), spaces.data(), s.size()) == 0;
}


// "000000001234,50": twelve digits, the comma, two digits.
bool isAmountText(std::string_view s) {
    return s.size() == 15 && s[12] == ',' && isDigits(s.substr(0, 12)) && isDigits(s.substr(13));
}

}  // namespace

namespace import_check {

class Checker {
public:
    explicit Checker(const CheckOptions& options) : options_(options) {}

    // Both files of `folder`, the parties first.
    ImportCheck run(const std::string& folder) {
        // Adds a trailing slash only when one is missing; an empty folder stays empty, so the
        // files are looked up by bare name.
        std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
        {
            BlockFile parties(base + std::string(kParties));
            // An unreadable parties file is one fault, and the documents file is still checked.
            if (!parties.error().empty()) fault(kParties, 0, "", "il file non si legge: " + parties.error());
            else forEachLine(kParties, parties, [&](std::string_view line, long number) { partyLine(line, number); });
        }
        // From here on, a party named by a header is looked up at once, so in this path
        // unresolved_ stays empty.
        partiesComplete_ = true;
        BlockFile documents(base + std::string(kDocuments));
        if (!documents.error().empty()) {
            fault(kDocuments, 0, "", "il file non si legge: " + documents.error());
        } else {
            forEachLine(kDocuments, documents, [&](std::string_view line, long number) { documentLine(line, number); });
        }
        finish();
        return std::move(result_);
    }

    void partyLine(std::string_view line, long number) {
        const Layout& c = partyLayout();
        // Every line is counted, faulty or not.
        ++result_.parties;
        expect(line.size() == static_cast<std::size_t>(c.width()), kParties, number, "",
               [&] { return std::string("la riga ha " + std::to_string(line.size()) + " caratteri invece di 652"); });
        expect(field(line, spanOf(c, C1_origin)) == kOriginTag, kParties, number, "C1",
               [&] { return std::string("manca \"GESTIONALE 2\""); });
        // The trimmed C2 account is what headers' party codes are looked up against; it is stored
        // even when other fields of the line are faulty.
        std::string account(trimmed(field(line, spanOf(c, C2_account))));
        expect(!account.empty(), kParties, number, "C2",
               [&] { return std::string("il conto del cliente o fornitore è vuoto"); });
        std::string_view kind = field(line, spanOf(c, C10_subjectKind));
        expect(kind == "1" || kind == "2" || kind == "4", kParties, number, "C10",
               [&] { return std::string("il tipo soggetto \"" + std::string(kind) + "\" non è 1, 2 o 4"); });
        if (options_.fillers)
            expect(isSpaces(field(line, spanOf(c, C11_filler))), kParties, number, "C11",
                   [&] { return std::string("il riempitivo non è vuoto"); });
        expect(field(line, spanOf(c, C12_endMark)) == "00000", kParties, number, "C12",
               [&] { return std::string("manca \"00000\""); });
        if (!account.empty()) parties_.insert(std::move(account));
    }

    // The next line of IMPVLM.TXT (setOffset() tells where it starts in the file).
    void documentLine(std::string_view line, long number) {
        // Expects the filler line that follows a C or F account line; it only stretches the
        // document's size and is not dispatched.
        if (expectFiller_) {
            expectFiller_ = false;
            if (line.size() == kFillerLineWidth && isSpaces(line)) {
                // The +2 is the CR LF that forEachLine stripped from the line.
                if (current_) current_->size = currentOffset_ + kFillerLineWidth + 2 - current_->offset;
                return;
            }
            // A one-line party line of 5,004 columns needs no filler; whatever line came instead
            // is then handled as usual below.
            if (!oneLinePartyBefore_) fault(kDocuments, number, "", "manca la riga di riempimento dopo la riga del cliente o fornitore");
        }
        oneLinePartyBefore_ = false;
        char kind = line.empty() ? ' ' : line[0];
        if (kind == 'T') {
            header(line, number);
        } else if (!current_) {
            // Until the first header there is no document, so these lines are reported and
            // otherwise skipped.
            fault(kDocuments, number, "", line.empty() || kind == ' ' ? "riga vuota prima del primo record di testata"
                                                                     : "il file non inizia con un record di testata T");
            return;
        } else if (kind == 'I') {
            vatRecord(line, number);
        } else if (kind == 'M') {
            accountLine(line, number);
        } else if (line.size() == kFillerLineWidth && isSpaces(line)) {
            fault(kDocuments, number, "", "riga di riempimento che non segue una riga di cliente o fornitore");
        } else {
            fault(kDocuments, number, "", "tipo di record sconosciuto \"" + std::string(1, kind) + "\"");
        }
        // The size runs from the header's offset to the end of this line with its CR LF, so a
        // 5,000-column header alone at offset 0 gives a size of 5002.
        if (current_) current_->size = currentOffset_ + line.size() + 2 - current_->offset;
    }

    // Where the next line of IMPVLM.TXT starts in the file.
    void setOffset(std::uint64_t offset) { currentOffset_ = offset; }

    void finishDocument() {
        if (!current_) return;
        // The document ended right after a C or F line with no filler.
        if (expectFiller_ && !oneLinePartyBefore_)
            fault(kDocuments, current_->line, "", "manca la riga di riempimento dopo l'ultima riga del cliente o fornitore");
        expectFiller_ = false;
        // The debit and credit sums are those that accountLine added up.
        if (current_->debit != current_->credit) {
            auto money = [](Amount a) {
                // Shown with a decimal comma, as in the files' own amounts.
                std::string text = a.fixedPointText(2);
                text[text.find('.')] = ',';
                return text;
            };
            fault(kDocuments, current_->line, "",
                  "la registrazione " + current_->date + " n. " + current_->number + " non quadra: dare " +
                      money(current_->debit) + ", avere " + money(current_->credit),
                  true);
        }
        // Any line other than a T header is then reported as coming before a header.
        current_ = nullptr;
    }

    // The documents whose party record had not come yet have none.
    void finish() {
        finishDocument();
        // The references kept back because their party had not been read yet are settled now; each
        // one still missing is a fault.
        for (const PartyReference& r : unresolved_)
            if (!parties_.count(r.code)) fault(kDocuments, r.line, "T22", missingPartyText(r.code, r.document));
        unresolved_.clear();
        partiesComplete_ = true;
    }

    const ImportCheck& result() const { return result_; }

private:
    void fault(std::string_view file, long line, std::string field, std::string problem, bool unbalanced = false) {
        // Every fault is counted, including those beyond maxFaults and unbalanced entries left out
        // of the list.
        ++result_.faultCount;
        if (unbalanced) ++result_.unbalancedCount;
        // The document being read is marked faulty, whatever the kind of fault.
        if (current_) current_->faulty = true;
        // Unbalanced entries are counted in any case, but listed only when keepUnbalanced asks for
        // them.
        if (unbalanced && !options_.keepUnbalanced) return;
        if (result_.faults.size() < options_.maxFaults)
            result_.faults.push_back({std::string(file), line, std::move(field), std::move(problem), unbalanced});
    }

    static std::string missingPartyText(const std::string& code, const std::string& document) {
        return "il cliente o fornitore " + code + " della registrazione " + document +
               " non ha un record in IMPCFVLM.TXT";
    }

    // Calls `each(line, number)` for every line without its CR LF; a line that does not end so
    // is a fault. The file is read in blocks; a line is whole in the buffer when it is handed on.
    template <class Each>
    void forEachLine(std::string_view file, BlockFile& in, Each each) {
        // Reads 4 MiB at a time; a line of more than 64 MiB ends the check of this file.
        constexpr std::size_t kBlock = std::size_t{4} << 20;
        std::string buffer;
        std::uint64_t bufferOffset = 0;  // of buffer[0] in the file
        std::size_t at = 0;              // the first byte not yet handed on
        long number = 0;
        constexpr std::size_t kLongestLine = std::size_t{64} << 20;
        // Bytes from `at` up to `at + searched` are already known to hold no LF, so memchr skips
        // them.
        std::size_t searched = 0;        // no LF before this
        bool end = false;
        // Goes on until the file has ended and every byte read has been handed on.
        while (!end || at < buffer.size()) {
            std::size_t from = std::max(at, searched);
            const void* lf = from < buffer.size() ? std::memchr(buffer.data() + from, '\n', buffer.size() - from) : nullptr;
            if (!lf && !end) {
                // No LF in the buffer and more than 64 MiB pending: the file is not an import
                // file, and reading it stops.
                if (buffer.size() - at > kLongestLine) {
                    fault(file, number + 1, "", "la riga supera 64 MB: non è un file di importazione");
                    return;
                }
                // Keep the unfinished line, drop what was handed on, read the next block.
                searched = buffer.size() - at;
                buffer.erase(0, at);
                bufferOffset += at;
                at = 0;
                // A read of 0 bytes is the end of the file or a read error, and error() tells the
                // two apart.
                end = in.readInto(buffer, kBlock) == 0;
                if (end && !in.error().empty()) {
                    fault(file, number + 1, "", "il file non si legge: " + in.error());
                    return;
                }
                continue;
            }
            ++number;
            std::string_view bytes(buffer);
            // With no LF left at the end of the file, the last line runs to the end of the buffer.
            std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - buffer.data()) : buffer.size();
            std::size_t next = lf ? stop + 1 : stop;
            // Three cases: a last line without LF, an LF with no CR before it, or a proper CR LF
            // whose CR is dropped from the line.
            if (!lf) fault(file, number, "", "l'ultima riga non termina con CR LF");
            else if (stop == at || bytes[stop - 1] != '\r') fault(file, number, "", "la riga termina con LF senza CR");
            else --stop;
            std::string_view line = bytes.substr(at, stop - at);
            if (line.find('\r') != std::string_view::npos)
                fault(file, number, "", "la riga contiene un CR prima della sua fine");
            // The line's start in the file is the buffer's file offset plus its place in the
            // buffer.
            setOffset(bufferOffset + at);
            each(line, number);
            at = next;
        }
    }

    // A field of `line`, or empty when the line is too short for it.
    static std::string_view field(std::string_view line, Span s) {
        // A line that ends before the field gives an empty view; one that ends inside the field
        // gives the shorter part.
        if (s.at >= line.size()) return {};
        return line.substr(s.at, s.width);
    }

    // A fault when `ok` is false; its text is made only then.
    template <class Problem>
    void expect(bool ok, std::string_view file, long line, std::string_view field, Problem problem) {
        // The text is built only when a fault is recorded, so lines that pass cost no string work.
        if (!ok) fault(file, line, std::string(field), problem());
    }

    void expectAmount(std::string_view line, long number, const Layout& layout, int amountField, bool blankAllowed,
                      std::string_view signs) {
        std::string_view amount = field(line, spanOf(layout, amountField));
        std::string_view sign = field(line, spanOf(layout, amountField + 1));
        // A blank amount counts only as exactly 15 spaces; a fault names the field as, for
        // example, "T25".
        bool blank = blankAllowed && isSpaces(amount) && amount.size() == 15;
        if (!blank && !isAmountText(amount))
            fault(kDocuments, number, layout.name() + std::to_string(amountField),
                  "l'importo \"" + std::string(amount) + "\" non è nel formato 000000000000,00");
        // The sign must be a single character from `signs`; for T25 a space is allowed as well.
        if (sign.size() != 1 || signs.find(sign[0]) == std::string_view::npos)
            fault(kDocuments, number, layout.name() + std::to_string(amountField + 1),
                  "il segno \"" + std::string(sign) + "\" non è ammesso");
    }

    static Amount amountOf(std::string_view line, const Layout& layout, int amountField) {
        // An amount that does not parse counts as zero, and a "-" sign negates it.
        std::optional<Amount> value = Amount::parse(field(line, spanOf(layout, amountField)));
        if (!value) return Amount();
        std::string_view sign = field(line, spanOf(layout, amountField + 1));
        return sign == "-" ? -*value : *value;
    }

    void header(std::string_view line, long number) {
        // A header first closes the previous document, with its balance and filler checks.
        finishDocument();
        const Layout& t = headerLayout();
        // With keepDocuments every document stays in result_.documents; otherwise document_ is
        // reused for each one.
        if (options_.keepDocuments) {
            result_.documents.emplace_back();
            current_ = &result_.documents.back();
        } else {
            document_ = CheckedDocument();
            current_ = &document_;
        }
        current_->offset = currentOffset_;
        current_->line = number;
        sawAccountLine_ = false;
        auto f = [&](int n) { return field(line, spanOf(t, n)); };
        expect(line.size() == kLedgerLength, kDocuments, number, "",
               [&] { return std::string("la riga T ha " + std::to_string(line.size()) + " caratteri invece di 5000"); });
        expect(f(T2_origin) == kOriginTag, kDocuments, number, "T2",
               [&] { return std::string("manca \"GESTIONALE 2\""); });
        expect(isDigits(f(T4_year)) && f(T4_year).size() == 4, kDocuments, number, "T4",
               [&] { return std::string("l'anno \"" + std::string(f(T4_year)) + "\" non ha 4 cifre"); });
        expect(f(T5_entryKind) == "0000" || f(T5_entryKind) == "0100", kDocuments, number, "T5",
               [&] { return std::string("il tipo registrazione \"" + std::string(f(T5_entryKind)) + "\" non è 0000 né 0100"); });
        for (int n : {T6_companyVat, T8_companyVat})
            expect(isDigits(f(n)) && f(n).size() == 11, kDocuments, number, n == T6_companyVat ? "T6" : "T8",
                   [&] { return std::string("la partita IVA dell'azienda \"" + std::string(f(n)) + "\" non ha 11 cifre"); });
        for (int n : {T13_date, T15_date})
            expect(isRealDate(f(n)), kDocuments, number, n == T13_date ? "T13" : "T15",
                   [&] { return std::string("la data \"" + std::string(f(n)) + "\" non è una data vera (ggmmaaaa)"); });
        expect(f(T14_zeroDate) == "00000000", kDocuments, number, "T14",
               [&] { return std::string("manca \"00000000\""); });
        // The protocol: digits from the first column of T16 (up to 12 digits over T17), or none.
        std::string protocol(trimmed(std::string(f(T16_protocol)) + std::string(f(T17_blank))));
        // The number must start in the first column of T16, that is, be left-aligned.
        expect(protocol.empty() || (isDigits(protocol) && f(T16_protocol).find_first_not_of(' ') == 0), kDocuments, number, "T16",
               [&] { return std::string("il numero \"" + protocol + "\" non è un numero allineato a sinistra"); });
        expect(isSpaces(f(T19_shortProtocol)) || isDigits(f(T19_shortProtocol)), kDocuments, number, "T19",
               [&] { return std::string("il numero \"" + std::string(f(T19_shortProtocol)) + "\" non ha 5 cifre"); });
        std::string_view prefix = f(T20_partyPrefix), partyKind = f(T21_partyKind);
        expect(prefix == "0C" || prefix == "0F" || prefix == "  ", kDocuments, number, "T20",
               [&] { return std::string("\"" + std::string(prefix) + "\" non è 0C né 0F"); });
        expect(partyKind == "C" || partyKind == "F" || partyKind == " ", kDocuments, number, "T21",
               [&] { return std::string("il tipo \"" + std::string(partyKind) + "\" non è C né F"); });
        expectAmount(line, number, t, T25_total, true, "+- ");
        expectAmount(line, number, t, T27_total, false, "+-");
        expect(f(T29_endMark) == "3", kDocuments, number, "T29",
               [&] { return std::string("manca il \"3\" di fine testata"); });
        if (options_.fillers)
            for (int n : {T7_blank, T9_blank, T30_filler})
                expect(isSpaces(f(n)), kDocuments, number, "T" + std::to_string(n),
                       [&] { return std::string("il campo non è vuoto"); });

        // An eight-character ddmmyyyy becomes dd/mm/yyyy for messages; any other text is kept as
        // it is.
        current_->date = f(T13_date).size() == 8 ? std::string(f(T13_date).substr(0, 2)) + "/" +
                                                       std::string(f(T13_date).substr(2, 2)) + "/" +
                                                       std::string(f(T13_date).substr(4))
                                                 : std::string(f(T13_date));
        // Leading zeros are dropped ("000123" gives "123") and all zeros give "0"; with no
        // protocol the short number in T19 is used.
        std::size_t first = protocol.find_first_not_of('0');
        current_->number = protocol.empty() ? std::string(trimmed(f(T19_shortProtocol)))
                                            : first == std::string::npos ? "0" : protocol.substr(first);
        current_->causale = trimmed(f(T3_causale));
        std::string code(trimmed(f(T22_partyCode)));
        // The code is prefixed with the party kind ("C" and "1001" give "C1001") and looked up
        // among the C2 accounts in that form.
        current_->partyCode = code.empty() ? std::string() : std::string(trimmed(partyKind)) + code;
        current_->partyName = trimmed(f(T23_partyName));
        current_->total = amountOf(line, t, T27_total);
        // Only kinds C and F are looked up; a blank kind with a code is not.
        if (!code.empty() && (partyKind == "C" || partyKind == "F") && !parties_.count(current_->partyCode)) {
            std::string document = current_->date + " n. " + current_->number;
            // Line by line, a party may still come later, so the check waits until finish().
            if (partiesComplete_) fault(kDocuments, number, "T22", missingPartyText(current_->partyCode, document));
            else unresolved_.push_back({current_->partyCode, number, std::move(document)});
        }
    }

    void vatRecord(std::string_view line, long number) {
        const Layout& i = vatLayout();
        expect(line.size() == kLedgerLength, kDocuments, number, "",
               [&] { return std::string("la riga I ha " + std::to_string(line.size()) + " caratteri invece di 5000"); });
        // A VAT record must come before the account lines of its document.
        expect(!sawAccountLine_, kDocuments, number, "",
               [&] { return std::string("record IVA dopo le righe contabili del documento"); });
        expectAmount(line, number, i, I2_taxable, false, "+-");
        expectAmount(line, number, i, I6_vat, false, "+-");
        if (options_.fillers)
            expect(isSpaces(field(line, spanOf(i, I8_filler))), kDocuments, number, "I8",
                   [&] { return std::string("il riempitivo non è vuoto"); });
        // Signed amounts are summed into the document's taxable and VAT totals.
        current_->taxable += amountOf(line, i, I2_taxable);
        current_->vat += amountOf(line, i, I6_vat);
    }

    void accountLine(std::string_view line, long number) {
        sawAccountLine_ = true;
        const Layout& m = ledgerLineLayout();
        // The account kind is the second character of the line.
        char kind = line.size() > 1 ? line[1] : ' ';
        std::string_view side = field(line, spanOf(m, M6_side));
        expect(kind == 'C' || kind == 'F' || kind == 'G', kDocuments, number, "M2",
               [&] { return std::string("il tipo conto \"" + std::string(1, kind) + "\" non è C, F né G"); });
        expect(side == "D" || side == "A", kDocuments, number, "M6",
               [&] { return std::string("il lato \"" + std::string(side) + "\" non è \"D\" né \"A\""); });
        expectAmount(line, number, m, M7_amount, false, "+-");
        std::size_t afterSign = spanOf(m, M9_filler).at;  // column 130
        if (kind == 'G') {
            // A ledger line, or the first line of a journal entry written whole on one line.
            bool oneLine = line.size() == kOneLinePartyLength;
            // A G line is either 5,000 columns or a 5,004-column line written whole.
            expect(line.size() == kLedgerLength || oneLine, kDocuments, number, "",
                   [&] { return std::string("la riga M di tipo G ha " + std::to_string(line.size()) + " caratteri invece di 5000"); });
            if (options_.fillers && line.size() > afterSign)
                expect(isSpaces(line.substr(afterSign)), kDocuments, number, "M9",
                       [&] { return std::string("il riempitivo non è vuoto"); });
        } else if (kind == 'C' || kind == 'F') {
            expect(!isSpaces(field(line, spanOf(m, M4_partyAccount))), kDocuments, number, "M4",
                   [&] { return std::string("il conto del cliente o fornitore è vuoto"); });
            // 1,025 columns and the filler line; or 5,004 columns on one line; or a description
            // after the sign, then 896 spaces and the filler line.
            if (line.size() < kPartyLineLength) {
                fault(kDocuments, number, "", "la riga M di tipo " + std::string(1, kind) + " ha " +
                                                  std::to_string(line.size()) + " caratteri invece di 1025");
            } else {
                // Lines of at least 1,025 columns must end in 896 spaces.
                expect(isSpaces(line.substr(line.size() - kTailSpaces)), kDocuments, number, "M9",
                       [&] { return std::string("la riga non termina con 896 spazi"); });
                // Exactly 5,004 columns that are all spaces after the sign make a one-line party
                // line, which may skip the filler.
                oneLinePartyBefore_ = line.size() == kOneLinePartyLength && isSpaces(line.substr(afterSign));
            }
            // Every C or F line makes the next line a possible filler, checked in documentLine or
            // at finishDocument.
            expectFiller_ = true;
        }
        // A side of "D" adds to debit; any other side adds to credit.
        Amount amount = amountOf(line, m, M7_amount);
        (side == "D" ? current_->debit : current_->credit) += amount;
    }

    // A document naming a party whose record had not come when its header did.
    struct PartyReference {
        std::string code;
        long line;
        std::string document;  // "dd/mm/yyyy n. number"
    };

    CheckOptions options_;
    ImportCheck result_;
    std::unordered_set<std::string> parties_;
    bool partiesComplete_ = false;            // every party record has been read
    std::vector<PartyReference> unresolved_;  // until then
    CheckedDocument* current_ = nullptr;      // the document being read (in result_.documents, or document_)
    CheckedDocument document_;
    // The file offset of the line being read, which a header copies as its document's offset.
    std::uint64_t currentOffset_ = 0;
    bool sawAccountLine_ = false;
    // Set by a C or F account line; documentLine or finishDocument clears it.
    bool expectFiller_ = false;
    // Lets the line after a one-line party line skip the filler without a fault.
    bool oneLinePartyBefore_ = false;
};

}  // namespace import_check

std::string faultText(const ImportFault& f) {
    std::string text = f.file;
    if (f.line > 0) text += ", riga " + std::to_string(f.line);
    if (!f.field.empty()) text += ", campo " + f.field;
    return text + ": " + f.problem;
}

ImportCheck checkImportFiles(const std::string& folder, const CheckOptions& options) {
    return import_check::Checker(options).run(folder);
}

ImportChecker::ImportChecker(CheckOptions options) : checker_(std::make_unique<import_check::Checker>(options)) {}
ImportChecker::~ImportChecker() = default;

void ImportChecker::partyLine(std::string_view line) { checker_->partyLine(line, ++partyLines_); }

void ImportChecker::documentLine(std::string_view line) {
    // Offsets assume that each line handed in is followed by CR LF in the file; lines are numbered
    // from 1 within each file.
    checker_->setOffset(documentBytes_);
    checker_->documentLine(line, ++documentLines_);
    documentBytes_ += line.size() + 2;
}

// Closes the current document, running its balance and filler checks, without waiting for the next
// header.
void ImportChecker::endDocument() { checker_->finishDocument(); }

const ImportCheck& ImportChecker::soFar() const { return checker_->result(); }

// Settles the party references that were waiting, so the result is complete only after this call.
const ImportCheck& ImportChecker::finish() {
    checker_->finish();
    return checker_->result();
}

}  // namespace quadrigo
