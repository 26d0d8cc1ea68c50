#include "sources/bollicine/bollicine.hpp"

#include <array>
#include <filesystem>
#include <limits>

#include "core/dates.hpp"
#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "core/values.hpp"
#include "core/text.hpp"

namespace quadrigo::bollicine {
namespace {

using tables::Pconti;
using tables::Pni;
using tables::Pnr2;
using tables::Pnt;
using tables::WorkTable;
using tables::WorkTables;

// The fields of each file's lines, by number; every one is ended by ";", the last one too.
constexpr std::string_view kCustomerFields[] = {"tipo", "codice cliente", "ragione sociale", "", "indirizzo",
                                                "città", "CAP", "provincia", "codice fiscale", "partita IVA"};
constexpr std::string_view kHeaderFields[] = {"", "registro", "numero documento", "data documento", "",
                                              "codice cliente", "causale", "totale documento", "totale imponibile",
                                              "totale imposta"};
constexpr std::string_view kPostingFields[] = {"", "", "numero documento", "data", "conto", "importo", "dare/avere"};
constexpr std::string_view kVatFields[] = {"", "", "numero documento", "data", "imponibile", "imposta", "codice IVA"};
constexpr std::size_t kAmountWidth = 15;  // two implied decimals
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kCodeWidth = 20;    // CODICE of `pconti`, CLIENTE of `pnt`
constexpr std::int64_t kLargestProtocol = 99999;  // the short protocol number has 5 digits
constexpr int kVatSlots = 4;

constexpr std::string_view kCustomerLedgerAccount = "53020004";
constexpr std::string_view kCustomerLedgerDescription = "ADDEBITI A CLIENTI";
constexpr std::string_view kRevenueDescription = "MERCI CONTO VENDITE";
constexpr std::string_view kVatDescription = "IVA VENDITE";

struct Slot {
    Pni taxable, vat, code;
};
constexpr std::array<Slot, kVatSlots> kSlots = {{{Pni::IMPON1N, Pni::IMPOS1N, Pni::CODIVA1},
                                                 {Pni::IMPON2N, Pni::IMPOS2N, Pni::CODIVA2},
                                                 {Pni::IMPON3N, Pni::IMPOS3N, Pni::CODIVA3},
                                                 {Pni::IMPON4N, Pni::IMPOS4N, Pni::CODIVA4}}};

std::string label(std::string_view name, std::size_t n) {
    return std::string(name) + " (campo " + std::to_string(n) + ")";
}

Amount amountField(const LineReader& in, const SemicolonFields& f, std::string_view name, std::size_t n) {
    return fixedWidthAmount(f[n], kAmountWidth, in.at(label(name, n)));
}

// A document number: a whole number that the work tables can hold (32 bits, not negative).
std::int64_t documentNumber(const LineReader& in, const SemicolonFields& f, std::size_t n) {
    Location where = in.at(label("numero documento", n));
    std::int64_t number = wholeNumber(f[n], where);
    if (number < 0 || number > std::numeric_limits<std::int32_t>::max())
        failAt(where, "il numero documento \"" + std::string(f[n]) + "\" non è un numero di documento valido.");
    return number;
}

// A code the work tables hold whole: longer, it would be cut and could name another customer.
std::string_view customerCode(const LineReader& in, const SemicolonFields& f, std::size_t n) {
    std::string_view code = trimmedRight(f[n]);
    if (code.size() > kCodeWidth)
        failAt(in.at(label("codice cliente", n)), "il codice \"" + std::string(code) + "\" supera " +
                                                      std::to_string(kCodeWidth) + " caratteri.");
    return code;
}

// An amount into a numeric field of a work table; one too large for it stops the run at the
// field it was read from.
template <class F>
void stageAmount(WorkTable<F>& table, F field, Amount value, const Location& where) {
    try {
        table.setAmount(field, value);
    } catch (const tables::TableError&) {
        failAt(where, "l'importo " + value.plainText() + " è troppo grande.");
    }
}

// Reads every line of `path`, the last one included; blank lines carry nothing and are passed
// over. `perLine` gets the reader and the fields of each line; a line whose `fields` are not
// each ended by ";" was cut short and stops the run.
template <class PerLine>
void readLines(const std::string& path, FieldNames fields, PerLine perLine) {
    requireInputFile(path);
    LineReader in(path);
    SemicolonFields f;
    std::string_view line;
    while (in.next(line)) {
        if (isBlank(line)) continue;
        f.split(line);
        f.requireEnded(fields.size(), in, fields);
        perLine(in, f);
    }
}

// The customer of document `number`, its code spelt as the customers file spells it (the one
// its party record carries). A code the file does not hold, or holds for no customer, would name
// a party without a record: the run stops.
std::string customerOf(WorkTables& t, const LineReader& in, std::int64_t number, std::string_view code) {
    WorkTable<Pconti>& pconti = t.pconti();
    const std::string document = "del documento numero " + std::to_string(number);
    if (!pconti.locate(Pconti::CODICE, code))
        failAt(in.at(label("codice cliente", 6)), "il cliente \"" + std::string(code) + "\" " + document +
                                                      " non è in " + std::string(kCustomersFile) + ".");
    if (pconti.text(Pconti::TIPO) != "C")
        failAt(in.at(label("codice cliente", 6)),
               "il codice \"" + std::string(code) + "\" " + document + " in " + std::string(kCustomersFile) +
                   " è di tipo \"" + pconti.text(Pconti::TIPO) + "\", non di un cliente (\"C\").");
    return pconti.text(Pconti::CODICE);
}

std::string pluralLines(long n) { return n == 1 ? "1 riga" : std::to_string(n) + " righe"; }

}  // namespace

std::string inputFile(const std::string& folder, std::string_view name) {
    namespace fs = std::filesystem;
    fs::path exact = fs::path(folder) / name;
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact.string();
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    const std::string wanted = lower(std::string(name));
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (lower(it->path().filename().string()) == wanted && it->is_regular_file(ec)) return it->path().string();
    return exact.string();
}

void checkInputs(const ConversionJob& job) {
    for (std::string_view name : {kCustomersFile, kHeadersFile, kPostingsFile, kVatFile})
        requireInputFile(inputFile(job.input, name));
}

std::optional<CausaleClass> causaleClass(std::string_view causale) {
    if (causale == "V01" || causale == "V03") return CausaleClass{"Fattura di vendita", {'D', 'A'}, true};
    if (causale == "V02") return CausaleClass{"Nota credito cliente", {'A', 'D'}, false};
    return std::nullopt;
}

void readCustomer(Conversion& run, const LineReader& in, const SemicolonFields& f) {
    Document doc;
    doc.partyKind = f[1];
    doc.partyCode = customerCode(in, f, 2);
    doc.partyName = utf8Prefix(f[3], kNameWidth);
    doc.address = f[5];
    doc.town = f[6];
    doc.postcode = f[7];
    doc.province = f[8];
    doc.taxCode = f[9];
    doc.vatNumber = f[10];
    WorkTable<Pconti>& pconti = run.workTables().pconti();
    if (doc.partyKind == "C" && doc.partyCode.empty())
        failAt(in.at(label("codice cliente", 2)), "il cliente \"" + doc.partyName + "\" non ha un codice.");
    // One code, one customer, one spelling: documents find their customer by its code in any
    // letter case, so a code given again as another customer or spelt otherwise would leave
    // them naming two parties.
    if (!doc.partyCode.empty() && pconti.locate(Pconti::CODICE, doc.partyCode)) {
        const std::string listed = pconti.text(Pconti::CODICE);
        if (listed != doc.partyCode)
            failAt(in.at(label("codice cliente", 2)), "il codice \"" + doc.partyCode +
                                                          "\" compare già in una riga precedente scritto \"" + listed +
                                                          "\": un cliente ha un codice solo.");
        if (pconti.text(Pconti::TIPO) != trimmedRight(doc.partyKind) ||
            pconti.text(Pconti::DESCRIZION) != trimmedRight(doc.partyName) ||
            pconti.text(Pconti::PIVA) != trimmedRight(doc.vatNumber))
            failAt(in.at(label("codice cliente", 2)), "il codice \"" + doc.partyCode +
                                                          "\" compare già in una riga precedente per \"" +
                                                          pconti.text(Pconti::DESCRIZION) +
                                                          "\": due clienti non possono avere lo stesso codice.");
    }
    if (doc.partyKind == "C") run.files().party(partyRecord(doc));
    run.progress(doc.partyName, in.fraction());

    pconti.append();
    pconti.setText(Pconti::CODICE, doc.partyCode);
    pconti.setText(Pconti::TIPO, doc.partyKind);
    pconti.setText(Pconti::DESCRIZION, doc.partyName);
    pconti.setText(Pconti::PIVA, doc.vatNumber);
    pconti.post();
}

void stageHeader(WorkTables& t, const LineReader& in, const SemicolonFields& f) {
    const std::int64_t number = documentNumber(in, f, 3);
    if (number > kLargestProtocol)
        failAt(in.at(label("numero documento", 3)),
               "il numero " + std::to_string(number) + " supera 99999, il numero di protocollo più alto che si può scrivere.");
    constexpr DateLayout kDateLayout{.separator = '\0', .format = "ggmmaaaa"};  // copied as it is
    if (!readDate(f[4], kDateLayout)) failNotADate(in.at(label("data documento", 4)), f[4], kDateLayout);
    const std::string_view customer = customerCode(in, f, 6);
    const std::string_view causale = trimmedRight(f[7]);
    if (!causaleClass(causale))
        failAt(in.at(label("causale", 7)), "la causale \"" + std::string(f[7]) +
                                               "\" non è \"V01\" né \"V03\" (fattura di vendita) né \"V02\" (nota di credito).");
    const Amount total = amountField(in, f, "totale documento", 8);
    const Amount taxable = amountField(in, f, "totale imponibile", 9);
    const Amount vat = amountField(in, f, "totale imposta", 10);
    const std::string listedCustomer = customer.empty() ? std::string() : customerOf(t, in, number, customer);

    // Postings and VAT lines find their document by its number: two headers with one number
    // would each get the lines of both.
    WorkTable<Pnt>& pnt = t.pnt();
    if (pnt.locate(Pnt::PROGRESSIV, number))
        failAt(in.at(label("numero documento", 3)),
               "il documento numero " + std::to_string(number) + " compare già in una riga precedente.");
    pnt.append();
    pnt.setInteger(Pnt::PROGRESSIV, number);
    pnt.setInteger(Pnt::PROTOCOLLO, number);
    pnt.setText(Pnt::REGISTRO, f[2]);
    pnt.setText(Pnt::DATA, f[4]);
    pnt.setText(Pnt::CLIENTE, listedCustomer);
    pnt.setText(Pnt::CAUSALE, causale);
    pnt.setText(Pnt::TOTDOC, f[8]);
    stageAmount(pnt, Pnt::NTOTDOC, total.magnitude(), in.at(label("totale documento", 8)));
    stageAmount(pnt, Pnt::TOTIMPON, taxable, in.at(label("totale imponibile", 9)));
    stageAmount(pnt, Pnt::TOTIMPOS, causale == "V02" ? vat.magnitude() : vat, in.at(label("totale imposta", 10)));
    pnt.post();
}

void stagePosting(WorkTables& t, const LineReader& in, const SemicolonFields& f) {
    const std::int64_t number = documentNumber(in, f, 3);
    const Amount amount = amountField(in, f, "importo", 6);
    const std::string_view flag = f[7].substr(0, 1);
    if (flag != "D" && flag != "A")
        failAt(in.at(label("dare/avere", 7)), f[7].empty() ? std::string("il segno dare/avere è vuoto.")
                                                           : "il segno \"" + std::string(f[7]) + "\" non è \"D\" né \"A\".");
    const std::string_view account = trimmedRight(f[5]);
    if (account.empty()) {
        // A line with no account and nothing to post changes nothing.
        if (amount.isZero()) return;
        failAt(in.at(label("conto", 5)), "il conto è vuoto, ma la riga ha un importo.");
    }
    WorkTable<tables::Pnr2>& pnr2 = t.pnr_2();
    pnr2.append();
    pnr2.setInteger(Pnr2::PROGRESS, number);
    pnr2.setInteger(Pnr2::NUMERO, number);
    pnr2.setText(Pnr2::DATA, f[4]);
    pnr2.setText(Pnr2::RAGSOC, account);
    stageAmount(pnr2, Pnr2::IMPORTO, amount, in.at(label("importo", 6)));
    pnr2.setText(Pnr2::CF, flag);
    pnr2.post();
}

bool stageVatLines(WorkTables& t, const LineReader& in, const SemicolonFields& f) {
    const std::int64_t number = documentNumber(in, f, 3);
    Amount taxable = amountField(in, f, "imponibile", 5);
    Amount vat = amountField(in, f, "imposta", 6);

    WorkTable<Pni>& pni = t.pni();
    if (!pni.locate(Pni::PROGRESSIV, number)) {
        pni.append();
        pni.setInteger(Pni::PROGRESSIV, number);
        pni.setText(Pni::DATA_FATTU, f[4]);
        pni.post();
    }
    WorkTable<Pnt>& pnt = t.pnt();
    const bool known = pnt.locate(Pnt::PROGRESSIV, number);
    if (known && pnt.text(Pnt::CAUSALE) == "V02") {
        taxable = taxable.magnitude();
        vat = vat.magnitude();
    }
    // The first slot without a taxable amount is free.
    const Slot* free = nullptr;
    for (const Slot& s : kSlots)
        if (pni.amount(s.taxable).isZero()) {
            free = &s;
            break;
        }
    // A fifth line would have no place: its amounts would be missing from the document.
    if (!free)
        failAt(in.at(label("codice IVA", 7)), "il documento numero " + std::to_string(number) +
                                                  " ha più di quattro righe IVA; la riga del codice \"" +
                                                  std::string(f[7]) + "\" non ha posto.");
    pni.edit();
    stageAmount(pni, free->taxable, taxable, in.at(label("imponibile", 5)));
    stageAmount(pni, free->vat, vat, in.at(label("imposta", 6)));
    pni.setText(free->code, f[7]);
    pni.post();
    return known;
}

Document headerDocument(WorkTables& t) {
    WorkTable<Pnt>& pnt = t.pnt();
    WorkTable<Pconti>& pconti = t.pconti();
    Document doc;
    doc.causale = pnt.text(Pnt::CAUSALE);
    // The reader lets no other causale in.
    doc.description = causaleClass(doc.causale).value().description;
    doc.date = pnt.text(Pnt::DATA);
    doc.protocol = pnt.integer(Pnt::PROTOCOLLO);
    doc.partyCode = pnt.text(Pnt::CLIENTE);
    // The reader lets in only customers of the customers file, with the code spelt as there.
    if (!doc.partyCode.empty() && pconti.locate(Pconti::CODICE, doc.partyCode)) {
        doc.partyName = pconti.text(Pconti::DESCRIZION);
        doc.vatNumber = pconti.text(Pconti::PIVA);
    }
    doc.total = pnt.amount(Pnt::NTOTDOC);
    doc.vat = pnt.amount(Pnt::TOTIMPOS);

    t.filterPniByCurrentPnt();
    if (!t.pni().eof()) {
        WorkTable<Pni>& pni = t.pni();
        for (int k = 0; k < kVatSlots; ++k) {
            const Slot& s = kSlots[static_cast<std::size_t>(k)];
            doc.vatLines[k].taxable = pni.amount(s.taxable);
            doc.vatLines[k].vat = pni.amount(s.vat);
            doc.vatLines[k].code = pni.text(s.code);
            doc.vatLines[k].description = doc.vatLines[k].code;
        }
    }
    return doc;
}

DocumentRecords documentRecords(WorkTables& t, const ConversionJob& job, const Document& doc) {
    const CausaleClass causale = causaleClass(doc.causale).value();
    WorkTable<Pconti>& pconti = t.pconti();
    DocumentRecords r;
    r.kind = invoiceKind("C", causale.sides.party);
    r.header = headerRecord(doc, job);
    r.header.set(T18_series, t.pnt().text(Pnt::REGISTRO));
    r.vat = vatRecords(doc, vatLayout(), kVatSlots);
    const bool named = !doc.partyCode.empty();
    r.lines.push_back(partyAccountLine("C", named ? "C" + doc.partyCode : "CCLIENTE", named ? doc.partyName : "",
                                       causale.sides.party, doc.total));

    WorkTable<Pnr2>& pnr2 = t.pnr_2();
    t.filterPnr2ByCurrentPnt();
    for (; !pnr2.eof(); pnr2.next()) {
        const std::string account = pnr2.text(Pnr2::RAGSOC);
        const char flag = pnr2.text(Pnr2::CF).front();
        const Amount amount = pnr2.amount(Pnr2::IMPORTO);
        if (pconti.locate(Pconti::CODICE, account)) {
            // A charge to the customer: on an invoice always credited, with the sign turned.
            r.lines.push_back(ledgerLine(kCustomerLedgerAccount, kCustomerLedgerDescription,
                                         causale.invoice ? 'A' : flag, causale.invoice ? -amount : amount));
        } else {
            r.lines.push_back(ledgerLine(account, kRevenueDescription, flag, amount));
        }
    }
    if (!doc.vat.isZero())
        r.lines.push_back(ledgerLine("IVA", kVatDescription, causale.sides.ledger, doc.vat));
    return r;
}

void convert(Conversion& run) {
    const std::string& folder = run.job().input;
    WorkTables& t = run.workTables();

    readLines(inputFile(folder, kCustomersFile), kCustomerFields,
              [&](const LineReader& in, const SemicolonFields& f) { readCustomer(run, in, f); });
    run.readDocumentsFrom(inputFile(folder, kHeadersFile));
    readLines(inputFile(folder, kHeadersFile), kHeaderFields, [&](const LineReader& in, const SemicolonFields& f) {
        stageHeader(t, in, f);
        run.progress(f[3], in.fraction());
    });
    const std::string postingsPath = inputFile(folder, kPostingsFile);
    readLines(postingsPath, kPostingFields, [&](const LineReader& in, const SemicolonFields& f) {
        stagePosting(t, in, f);
        run.progress(f[5], in.fraction());
    });
    const std::string vatPath = inputFile(folder, kVatFile);
    long orphanVat = 0;
    readLines(vatPath, kVatFields, [&](const LineReader& in, const SemicolonFields& f) {
        if (!stageVatLines(t, in, f)) ++orphanVat;
    });

    WorkTable<Pnt>& pnt = t.pnt();
    const double documents = static_cast<double>(pnt.size());
    long written = 0;
    long postingsWritten = 0;
    for (pnt.first(); !pnt.eof(); pnt.next()) {
        const Document doc = headerDocument(t);
        run.progress(doc, static_cast<double>(++written) / documents);
        DocumentRecords records = documentRecords(t, run.job(), doc);
        // The account lines are the customer line, the postings and, with VAT, the VAT line.
        postingsWritten += static_cast<long>(records.lines.size()) - 1 - (doc.vat.isZero() ? 0 : 1);
        run.files().write(records);
    }

    // Lines of documents the headers file does not hold are written nowhere: say so.
    const long orphanPostings = static_cast<long>(t.pnr_2().size()) - postingsWritten;
    for (auto [count, path] : {std::pair{orphanPostings, &postingsPath}, std::pair{orphanVat, &vatPath}})
        if (count > 0)
            run.addNote("File \"" + *path + "\": " + pluralLines(count) + " di documenti assenti da " +
                        std::string(kHeadersFile) + (count == 1 ? " non è stata scritta." : " non sono state scritte."));
}

}  // namespace quadrigo::bollicine
