/*
 * Converts a set of electronic invoices in two passes. In the first pass, Reading is fed item by
 * item by readInput. It opens each file's envelopes, loads its XML, checks which side is the
 * company and reads every body into an Invoice. Along the way it keeps lists of errors, skips and
 * notices, drops files and documents already seen, and queues the invoices in a temporary file.
 * convert then stops on any error, or when nothing was converted; only otherwise does it pop the
 * queue and write each invoice through invoiceRecords, so either every document is written or none
 * is.
 */
#include "sources/fatturapa/fatturapa.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <vector>

#include <openssl/evp.h>

#include "core/errors.hpp"
#include "core/system_text.hpp"
#include "core/utf8.hpp"
#include "sources/fatturapa/envelope.hpp"
#include "sources/fatturapa/input.hpp"
#include "sources/fatturapa/xml.hpp"

namespace quadrigo::fatturapa {
namespace {

// Each causale holds its code, the kind given to the party, and the sides of the party and ledger
// lines in that order; a credit note has its invoice's sides reversed.
constexpr Causale kSalesInvoice{"001", "C", {'D', 'A'}};
constexpr Causale kSalesCreditNote{"002", "C", {'A', 'D'}};
constexpr Causale kPurchaseInvoice{"003", "F", {'A', 'D'}};
constexpr Causale kPurchaseCreditNote{"004", "F", {'D', 'A'}};

// The lines a message shows of a long list; the run summary has them all.
constexpr std::size_t kListedErrors = 30;
// kListedErrors caps the error message and the no-document message; kListedSkips caps the closing
// notes.
constexpr std::size_t kListedSkips = 15;
// Reading is the first half of the progress bar, writing the second.
constexpr double kReadShare = 0.5;
constexpr std::string_view kReadingText = "Lettura delle fatture elettroniche";
// The list of errors, when the message cannot show them all.
constexpr std::string_view kErrorListName = "fatture_elettroniche_errori.txt";

// ASCII-only tests, so the result never depends on the locale.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The key of one file of the exchange system: its name and a digest of its XML, so that two
// different files that only share a name are both read, and only memory of the size of the
// digest is kept per file.
std::string sdiFileContentKey(std::string name, std::string_view xml) {
    // The digest is taken of the XML after its envelopes are opened, so the same invoice gives the
    // same digest whether signed or plain.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(xml.data(), xml.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        fail("Impossibile calcolare l'impronta di una fattura elettronica (OpenSSL).");
    // A NUL separates the name from the raw digest bytes.
    name.push_back('\0');
    name.append(reinterpret_cast<const char*>(digest), size);
    return name;
}

// A value as a message quotes it: at most 60 bytes, never cut inside a character.
std::string quotedValue(std::string_view text) {
    constexpr std::size_t kMost = 60;
    // A 100-byte text keeps its first 60 bytes, or fewer where a character would be cut, and ends
    // with "..." inside the quotes.
    std::string shown(utf8Prefix(text, kMost));
    return "\"" + shown + (shown.size() < text.size() ? "...\"" : "\"");
}

// The documents to write, kept in a temporary file between reading and writing.
class DocumentQueue {
public:
    // Each record is a 4-byte size followed by its payload: numbers as 8 raw bytes in the
    // machine's byte order, texts as their length then their bytes. push and pop must write and
    // read the fields in the same order.
    DocumentQueue() : file_(std::tmpfile()) {
        if (!file_) fail("Impossibile creare il file temporaneo della conversione: " + systemErrorText(errno));
    }
    // The temporary file is owned here; copying is refused so that it is closed exactly once.
    ~DocumentQueue() { std::fclose(file_); }
    DocumentQueue(const DocumentQueue&) = delete;
    DocumentQueue& operator=(const DocumentQueue&) = delete;

    void push(const Invoice& d) {
        buffer_.clear();
        // Direction and credit note are stored as 0 or 1.
        putNumber(d.direction == Direction::Sales ? 0 : 1);
        putNumber(d.creditNote ? 1 : 0);
        for (const std::string* s : {&d.type, &d.number, &d.date}) putText(*s);
        putNumber(d.protocol);
        const Party& p = d.counterparty;
        for (const std::string* s : {&p.country, &p.id, &p.taxCode, &p.name, &p.address, &p.town, &p.province, &p.postcode})
            putText(*s);
        // The count goes before the lines so that pop can size the vector.
        putNumber(static_cast<std::int64_t>(d.vatLines.size()));
        for (const VatLine& l : d.vatLines) {
            putNumber(l.taxable.millionths());
            putNumber(l.vat.millionths());
            putText(l.code);
            putText(l.description);
        }
        for (Amount a : {d.taxable, d.vat, d.rounding, d.split}) putNumber(a.millionths());
        // The length prefix is 32 bits.
        std::uint32_t size = static_cast<std::uint32_t>(buffer_.size());
        if (std::fwrite(&size, sizeof size, 1, file_) != 1 || std::fwrite(buffer_.data(), 1, size, file_) != size)
            failWrite();
        // count_ counts pushes, so size() is the number of documents queued.
        ++count_;
    }

    long size() const { return count_; }

    // Back to the first document, for reading.
    void rewind() {
        // Write failures that stdio held back surface here, before anything is read.
        if (std::fflush(file_) != 0 || std::ferror(file_)) failWrite();
        std::rewind(file_);
    }

    bool pop(Invoice& d) {
        std::uint32_t size = 0;
        // A clean end of file ends the reading; a record cut short is treated like a write error.
        if (std::fread(&size, sizeof size, 1, file_) != 1) return false;
        buffer_.resize(size);
        if (std::fread(buffer_.data(), 1, size, file_) != size) failWrite();
        at_ = 0;
        // Reset, so no value of the previous document survives.
        d = Invoice();
        d.direction = takeNumber() == 0 ? Direction::Sales : Direction::Purchase;
        d.creditNote = takeNumber() != 0;
        for (std::string* s : {&d.type, &d.number, &d.date}) *s = takeText();
        d.protocol = takeNumber();
        Party& p = d.counterparty;
        for (std::string* s : {&p.country, &p.id, &p.taxCode, &p.name, &p.address, &p.town, &p.province, &p.postcode})
            *s = takeText();
        d.vatLines.resize(static_cast<std::size_t>(takeNumber()));
        for (VatLine& l : d.vatLines) {
            l.taxable = Amount::fromMillionths(takeNumber());
            l.vat = Amount::fromMillionths(takeNumber());
            l.code = takeText();
            l.description = takeText();
        }
        for (Amount* a : {&d.taxable, &d.vat, &d.rounding, &d.split}) *a = Amount::fromMillionths(takeNumber());
        return true;
    }

private:
    [[noreturn]] static void failWrite() {
        fail("Errore nel file temporaneo della conversione (disco pieno?): nessun documento è stato scritto.");
    }
    void putNumber(std::int64_t v) { buffer_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void putText(const std::string& s) {
        putNumber(static_cast<std::int64_t>(s.size()));
        buffer_.append(s);
    }
    std::int64_t takeNumber() {
        std::int64_t v = 0;
        // Past the end the number is 0, and `at_` still moves on.
        if (at_ + sizeof v <= buffer_.size()) std::memcpy(&v, buffer_.data() + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }
    std::string takeText() {
        auto size = static_cast<std::size_t>(takeNumber());
        // substr keeps at most what is left of the buffer.
        std::string s = at_ <= buffer_.size() ? buffer_.substr(at_, size) : std::string();
        at_ += size;
        return s;
    }

    std::FILE* file_;
    std::string buffer_;
    std::size_t at_ = 0;
    long count_ = 0;
};

// The first pass: every item read and checked, its documents queued, its errors and skips listed.
class Reading : public ItemSink {
public:
    // The company's VAT number is copied from the job once and compared with both parties of every
    // file.
    explicit Reading(Conversion& run) : run_(run), vat_(run.job().vatNumber) {}

    void item(const ItemName& name, std::string_view bytes) override {
        run_.progress(kReadingText, kReadShare * fraction_);  // where a stop the user asked for ends the run
        ++filesRead_;
        std::string problem;
        // The opener and the XML document are members reused from item to item.
        std::string_view xmlBytes = opener_.open(bytes, problem);
        if (problem.empty()) problem = xml_.load(xmlBytes);
        // A file that cannot be opened or parsed gives one error that names the file alone.
        if (!problem.empty()) return error(name, false, {0, "", "", problem});

        pugi::xml_node root = xml_.root();
        std::string_view rootName = localName(root.name());
        // A simplified invoice is skipped, as is any XML whose root is not an invoice.
        if (rootName == "FatturaElettronicaSemplificata") return skipFile(name, "fattura semplificata: non convertita");
        if (rootName != "FatturaElettronica") return skipFile(name, "non è una fattura elettronica");
        // Only names that fit the exchange system's pattern are keyed: the same name with
        // different XML gives a different key and both are read, while other names are never
        // compared.
        if (std::optional<std::string> key = sdiFileKey(name.baseName())) {
            auto [first, fresh] = sdiFiles_.try_emplace(sdiFileContentKey(std::move(*key), xmlBytes), name.label());
            if (!fresh) return skipFile(name, "già letto come " + first->second + " (stesso nome SDI): non letto");
        }

        Header header;
        std::vector<Problem> problems;
        if (!readHeader(root, header, problems)) {
            for (const Problem& p : problems) error(name, false, p);
            return;
        }
        // Exactly one of the two parties must be the company, and which one it is sets the
        // direction.
        const bool seller = header.seller.isCompany(vat_);
        const bool buyer = header.buyer.isCompany(vat_);
        const long bodies = static_cast<long>(header.bodies.size());
        // When both parties or neither are the company, every body of the file is skipped.
        if (seller && buyer) return skipBodies(name, bodies, "cedente e cessionario sono entrambi l'azienda");
        if (!seller && !buyer)
            return skipBodies(name, bodies, "né il cedente né il cessionario sono l'azienda " + vat_);

        const Direction direction = seller ? Direction::Sales : Direction::Purchase;
        const bool several = bodies > 1;
        for (long b = 0; b < bodies; ++b) {
            const int number = static_cast<int>(b + 1);
            BodyResult r = readBody(header.bodies[static_cast<std::size_t>(b)], number, direction, header,
                                    run_.job().year);
            std::string where = bodyLabel(name, several, number);
            if (r.outcome == BodyResult::Outcome::Error) {
                error(name, several, r.problem);
            } else if (r.outcome == BodyResult::Outcome::Skipped) {
                skip(where + ": " + r.skipReason);
            } else if (auto [first, fresh] = documents_.try_emplace(std::move(r.documentKey), where); !fresh) {
                // A document whose key is already taken, from this file or an earlier one, is
                // skipped with the place where it was first converted.
                skip(where + ": già convertito da " + first->second + " (stessi cedente, numero e data): non convertito");
            } else {
                ++converted_;
                for (const std::string& n : r.notices) notices_.push_back(where + ": " + n);
                // After the first error nothing more is queued, since the run will stop;
                // converted_ still counts.
                if (errors_.empty()) queue_.push(r.invoice);
            }
        }
    }

    void unreadable(const ItemName& name, std::string reason) override {
        // An unreadable item is an error, and so it stops the run.
        errors_.push_back(name.label() + ": " + reason);
    }

    void nestedArchive(const ItemName& name) override {
        // A nested archive is listed among the skips but not counted in skipped_.
        skips_.push_back(name.label() + ": archivio dentro un archivio: non letto");
    }

    void progress(double fraction) override {
        // Kept so that item() can show the same position before each file.
        fraction_ = fraction;
        run_.progress(kReadingText, kReadShare * fraction);
    }

    // "fatture elettroniche: N file letti, D documenti convertiti, K saltati".
    std::string counts() const {
        return "fatture elettroniche: " + std::to_string(filesRead_) + " file letti, " + std::to_string(converted_) +
               " documenti convertiti, " + std::to_string(skipped_) + " saltati";
    }

    const std::vector<std::string>& errors() const { return errors_; }
    const std::vector<std::string>& skips() const { return skips_; }
    const std::vector<std::string>& notices() const { return notices_; }
    long converted() const { return converted_; }
    DocumentQueue& queue() { return queue_; }

private:
    static std::string bodyLabel(const ItemName& name, bool several, int body) {
        // The body number is added only when the file has more than one body.
        return name.label() + (several ? ", corpo " + std::to_string(body) : std::string());
    }

    void error(const ItemName& name, bool several, const Problem& p) {
        // The line is the label, then ", elemento" and the element, then ", testo" and the quoted
        // text, then ": " and the reason; empty parts are left out, and body 0 names the file
        // alone.
        std::string line = p.body > 0 ? bodyLabel(name, several, p.body) : name.label();
        if (!p.element.empty()) line += ", elemento " + p.element;
        if (!p.text.empty()) line += ", testo " + quotedValue(p.text);
        errors_.push_back(line + ": " + p.reason);
    }

    void skip(std::string line) {
        ++skipped_;
        skips_.push_back(std::move(line));
    }
    void skipFile(const ItemName& name, std::string_view reason) { skip(name.label() + ": " + std::string(reason)); }
    void skipBodies(const ItemName& name, long bodies, const std::string& reason) {
        // Every body counts as skipped, but the list gets a single line, which gives the count
        // when it is above one.
        skipped_ += bodies;
        skips_.push_back(name.label() + ": " + reason +
                         (bodies > 1 ? " (" + std::to_string(bodies) + " documenti non convertiti)" : std::string()));
    }

    Conversion& run_;
    const std::string vat_;
    EnvelopeOpener opener_;
    XmlDocument xml_;
    DocumentQueue queue_;
    double fraction_ = 0;
    long filesRead_ = 0;
    long converted_ = 0;
    long skipped_ = 0;
    std::vector<std::string> errors_;
    std::vector<std::string> skips_;
    std::vector<std::string> notices_;
    std::unordered_map<std::string, std::string> sdiFiles_;   // SDI name and XML digest -> the file that had it first
    std::unordered_map<std::string, std::string> documents_;  // seller, number, date -> where it was first
};

// The first `most` lines of a list, one a line, and how many are left out.
std::string listed(const std::vector<std::string>& lines, std::size_t most, std::string_view rest) {
    std::string text;
    // Each line begins with "\r". With 40 lines and most 30, ten are left out and the text ends
    // with "... e altri 10" followed by `rest`.
    for (std::size_t i = 0; i < lines.size() && i < most; ++i) text += "\r" + lines[i];
    if (lines.size() > most) text += "\r... e altri " + std::to_string(lines.size() - most) + " " + std::string(rest);
    return text;
}

[[noreturn]] void stopForErrors(const Reading& reading, Conversion& run) {
    const std::vector<std::string>& errors = reading.errors();
    std::string text = "Fatture elettroniche: " + std::to_string(errors.size()) +
                       (errors.size() == 1 ? " errore" : " errori") +
                       ", nessun documento è stato scritto. Correggere i file (o toglierli dalla cartella) e "
                       "ripetere la conversione.\r";
    std::string rest = "errori";
    // Up to kListedErrors errors, the message lists them all.
    if (errors.size() > kListedErrors) {
        // The whole list is the run's own: shown to the user before the message, never left in
        // the firm's folder where another desk's run could overwrite it.
        const std::string path = run.scratchFile(kErrorListName);
        std::ofstream list(path, std::ios::binary | std::ios::trunc);
        for (const std::string& e : errors) list << e << "\r\n";
        list.close();
        // The file is shown and mentioned only when it was written in full; otherwise the message
        // keeps its first lines alone.
        if (list) {
            run.host().showLog(path);
            rest += " (l'elenco completo è stato mostrato prima di questo messaggio)";
        }
    }
    // Thrown before convert writes any document, so a run with errors writes nothing.
    throw RunStopped({MessageKind::Error, text + listed(errors, kListedErrors, rest), JobField::Input});
}

[[noreturn]] void stopForNoDocument(const Reading& reading) {
    std::string text = "Nessun documento da convertire.\r\r" + reading.counts();
    // Skips are listed up to kListedErrors, with an empty `rest`.
    if (!reading.skips().empty()) text += "\r\rNon convertiti:" + listed(reading.skips(), kListedErrors, "");
    throw RunStopped({MessageKind::Warning, text, JobField::Input});
}

}  // namespace

const Causale& causaleOf(Direction direction, bool creditNote) {
    // The four causali are constants, so the returned reference never dangles.
    if (direction == Direction::Sales) return creditNote ? kSalesCreditNote : kSalesInvoice;
    return creditNote ? kPurchaseCreditNote : kPurchaseInvoice;
}

std::optional<std::string> sdiFileKey(std::string_view name) {
    // [A-Za-z]{2}[A-Za-z0-9]{1,28}_[A-Za-z0-9]{1,5}\.xml(\.p7m)?, letter case ignored.
    std::string key(name);
    // Lowered first, so "A.XML" and "a.xml" give the same key; ".p7m" is then dropped, so a signed
    // file and a plain file of one name share it too.
    for (char& c : key) c = lowerAscii(c);
    std::string_view n = key;
    if (n.ends_with(".p7m")) n.remove_suffix(4);
    if (!n.ends_with(".xml")) return std::nullopt;
    std::string_view stem = n.substr(0, n.size() - 4);
    // The first underscore splits the name, so a second one lands in the progressive part and
    // fails the alphanumeric check.
    std::size_t underscore = stem.find('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    std::string_view sender = stem.substr(0, underscore), progressive = stem.substr(underscore + 1);
    auto alnum = [](std::string_view s) { return std::all_of(s.begin(), s.end(), isAsciiAlnum); };
    // Example: "ab1_2.xml.p7m" gives "ab1_2.xml", while "a1b_2.xml" is refused because its second
    // character is not a letter.
    bool ok = sender.size() >= 3 && sender.size() <= 30 && isAsciiLetter(sender[0]) && isAsciiLetter(sender[1]) &&
              alnum(sender) && !progressive.empty() && progressive.size() <= 5 && alnum(progressive);
    if (!ok) return std::nullopt;
    return std::string(n);
}

DocumentRecords invoiceRecords(const Invoice& invoice, const ConversionJob& job) {
    const Causale& causale = causaleOf(invoice.direction, invoice.creditNote);
    const Party& party = invoice.counterparty;
    Document doc;
    doc.causale = causale.code;
    // The description is the invoice number, a space and the document type.
    doc.description = invoice.number + " " + invoice.type;
    doc.date = invoice.date;
    doc.protocol = invoice.protocol;
    doc.partyKind = causale.kind;
    doc.partyCode = party.code();
    doc.partyName = party.name;
    doc.address = party.address;
    doc.town = party.town;
    doc.province = party.province;
    doc.postcode = party.postcode;
    doc.taxCode = party.taxCode;
    doc.vatNumber = party.vatNumber();
    doc.total = invoice.total();
    doc.taxable = invoice.taxable;
    doc.vat = invoice.vat;

    // The reference document with this class's sides: its goods and VAT lines stay as they are.
    DocumentRecords r = referenceDocument(doc, job, causale.sides);
    // The party kind also fills T21, and T20 with "0" in front of it.
    r.header.set(T20_partyPrefix, "0" + doc.partyKind).set(T21_partyKind, doc.partyKind);
    // A VAT record for every summary with an amount, as many as the file has.
    r.vat.clear();
    // One record per VAT line, in the order the invoice lists them, replacing the reference ones.
    for (const VatLine& line : invoice.vatLines) {
        Record i(vatLayout());
        i.set(I1_type, "I")
            .amount(I2_taxable, line.taxable)
            .set(I4_vatCode, line.code)
            .set(I5_vatDescription, line.description)
            .amount(I6_vat, line.vat);
        r.vat.push_back(std::move(i));
    }
    // Under split payment the party owes the total less the VAT, which has its own account.
    r.lines[kCustomerLine] = partyAccountLine(doc.partyKind, doc.partyKind + doc.partyCode, doc.partyName,
                                              causale.sides.party, invoice.total() - invoice.split);
    // A nonzero rounding becomes a line of its own on the ledger side.
    if (!invoice.rounding.isZero())
        r.lines.push_back(ledgerLine("ARROTONDAMENTI", kLedgerDescription, causale.sides.ledger, invoice.rounding));
    // Example: a total of 122 with split 22 puts 100 on the party line above and 22 on this line,
    // on the party's side.
    if (!invoice.split.isZero())
        r.lines.push_back(ledgerLine("IVA SPLIT PAYMENT", kLedgerDescription, causale.sides.party, invoice.split));
    return r;
}

void convert(Conversion& run) {
    const ConversionJob& job = run.job();
    Reading reading(run);
    // The whole input is read before anything is decided or written.
    readInput(job.input, reading);
    // Errors are checked before the count, so a run with both errors and converted documents stops
    // on the errors.
    if (!reading.errors().empty()) stopForErrors(reading, run);
    if (reading.converted() == 0) stopForNoDocument(reading);

    run.addNote(reading.counts());
    if (!reading.skips().empty())
        run.addClosingNote("Non convertiti:" + listed(reading.skips(), kListedSkips, "(elencati nel riepilogo)"));
    if (!reading.notices().empty())
        run.addClosingNote("Da controllare (convertiti):" +
                           listed(reading.notices(), kListedSkips, "(elencati nel riepilogo)"));
    // The summary gets every skip and notice; the closing notes only get the first kListedSkips of
    // each.
    for (const std::string& s : reading.skips()) run.addSummaryNote("Non convertito: " + s);
    for (const std::string& n : reading.notices()) run.addSummaryNote("Da controllare: " + n);

    DocumentQueue& queue = reading.queue();
    queue.rewind();
    // Not zero here: with no error recorded, every converted document was queued, and at least one
    // was converted.
    const double total = static_cast<double>(queue.size());
    long written = 0;
    for (Invoice invoice; queue.pop(invoice);) {
        // Only the fields the progress text shows are filled.
        Document shown;
        shown.date = invoice.date;
        shown.protocol = invoice.protocol;
        shown.description = invoice.number + " " + invoice.type;
        // Writing fills the second half of the bar: the third of four documents shows 0.5 + 0.5 ×
        // 2/4 = 0.75.
        run.progress(shown, kReadShare + (1 - kReadShare) * (static_cast<double>(written++) / total));
        run.files().write(invoiceRecords(invoice, job));
    }
}

}  // namespace quadrigo::fatturapa
