#include "sources/domusmedia/domusmedia.hpp"

#include <optional>
#include <unordered_map>
#include <vector>

#include "core/errors.hpp"
#include "core/reference_writer.hpp"
#include "core/tables/work_tables.hpp"
#include "core/text_input.hpp"
#include "core/utf8.hpp"
#include "core/values.hpp"

namespace quadrigo::domusmedia {
namespace {

using tables::Pconti;
using tables::Pni;
using tables::Pnr;
using tables::Pnr1;
using tables::Pnt;
using tables::WorkTables;

// The tags, in the order their tests are made on each line.
constexpr std::string_view kOperazione = "<operazione>";
constexpr std::string_view kTipo = "<tipo>";
constexpr std::string_view kPagamento = "<pagamento>";
constexpr std::string_view kData = "<data>";
constexpr std::string_view kPagamentoEnd = "</pagamento>";
constexpr std::string_view kImporto = "<importo>";
constexpr std::string_view kDataDocumento = "<datadocumento>";
constexpr std::string_view kNDocumento = "<ndocumento>";
constexpr std::string_view kCliente = "<cliente>";
constexpr std::string_view kMovimento = "<movimento>";
constexpr std::string_view kMovimentoEnd = "</movimento>";
constexpr std::string_view kCodice = "<codice>";
constexpr std::string_view kRagioneSociale = "<ragionesociale>";
constexpr std::string_view kCodiceFiscale = "<codicefiscale>";
constexpr std::string_view kDescrizione = "<descrizione>";
constexpr std::string_view kIva = "<iva>";
constexpr std::string_view kImponibile = "<imponibile>";
constexpr std::string_view kConto = "<conto>";
constexpr std::string_view kTags[] = {kOperazione, kTipo, kPagamento, kData, kImporto, kDataDocumento, kNDocumento,
                                      kCliente, kMovimento, kCodice, kRagioneSociale, kCodiceFiscale, kDescrizione,
                                      kIva, kImponibile, kConto};

constexpr std::string_view kCashRow = "Pagamento";        // description of a payment's cash or bank row
constexpr std::string_view kPaymentKind = "pagamento";    // description of a payment entry
constexpr std::int64_t kMaxProtocol = 99999;              // T19 has five digits
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kCodeWidth = 20;                    // CODICE, CLIENTE and CONTO
constexpr std::size_t kTaxCodeWidth = 16;                 // PIVA of `pconti`
constexpr std::size_t kVatCodeWidth = 5;                  // CODIVA1, CODIVA3, CODIVA4
constexpr int kVatSlots = 4;

struct DocumentKind {
    std::string_view value;
    std::string_view causale;
    std::string_view description;
};
constexpr DocumentKind kKinds[] = {
    {"0", "RIC", "Ricevuta"}, {"1", "FAT", "Fattura"}, {"2", "NC ", "Nota di credito"}, {"3", "F22", "Fattura art. 22"}};

constexpr Pni kImpon[kVatSlots] = {Pni::IMPON1, Pni::IMPON2, Pni::IMPON3, Pni::IMPON4};
constexpr Pni kImpos[kVatSlots] = {Pni::IMPOS1, Pni::IMPOS2, Pni::IMPOS3, Pni::IMPOS4};
constexpr Pni kCodiva[kVatSlots] = {Pni::CODIVA1, Pni::CODIVA2, Pni::CODIVA3, Pni::CODIVA4};

// TOGLI: every "/" removed.
std::string withoutSlashes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '/') out.push_back(c);
    return out;
}

bool isRealDate(std::string_view d) {
    if (d.size() != 8 || d.find_first_not_of("0123456789") != std::string_view::npos) return false;
    int day = (d[0] - '0') * 10 + (d[1] - '0');
    int month = (d[2] - '0') * 10 + (d[3] - '0');
    int year = std::stoi(std::string(d.substr(4)));
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || year < 1) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string lineText(long line) { return "riga " + std::to_string(line); }

// A line cut inside a tag: the text after its last "<" is the start of a tag ("<movim",
// "</operaz", "<"), with no ">" to close it.
bool endsInsideATag(std::string_view line) {
    std::size_t lt = line.rfind('<');
    if (lt == std::string_view::npos) return false;
    std::string_view rest = line.substr(lt + 1);
    if (rest.starts_with('/')) rest.remove_prefix(1);
    return rest.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:") ==
           std::string_view::npos;
}

// The name of the first element a line opens ("esportazione" for "<esportazione>"), or "" when
// it opens none (declarations, comments and closing tags do not count).
std::string_view openedElement(std::string_view line) {
    for (std::size_t lt = line.find('<'); lt != std::string_view::npos; lt = line.find('<', lt + 1)) {
        std::string_view rest = line.substr(lt + 1);
        if (rest.empty() || rest[0] == '?' || rest[0] == '!' || rest[0] == '/') continue;
        return rest.substr(0, rest.find_first_of(" \t/>"));
    }
    return {};
}

// A customer line written whole on one line of 5,004 columns, with no filler line after it.
const Layout& oneLinePartyLayout() {
    static const Layout layout =
        partyLineLayout().resized(M9_filler, partyLineLayout().widthOf(M9_filler) + kFillerLineWidth).withFillerLineAfter(false);
    return layout;
}
// A customer line with the row's description right after its sign, then M9.
constexpr int kRowDescription = M9_filler + 1;
const Layout& describedPartyLayout() {
    static const Layout layout = partyLineLayout().inserted(M9_filler, kRowDescription, Layout::kAsLong);
    return layout;
}

// ---------------------------------------------------------------------------------------------------
// Reading: the actions of each tag, staging rows in `pnt`, `pconti`, `pnr` and `pni`.

enum class Section { None, Header, Body, Payment, AfterPayment };

// What reading leaves beside the tables, for the steps after it.
struct Staging {
    std::vector<long> pnrLine;             // by `pnr` row: the line of its "<movimento>" or "<pagamento>"
    std::vector<std::size_t> customerOf;   // by `pnt` row: the `pconti` row of the entry's customer
};

class Reader {
public:
    Reader(Conversion& run, WorkTables& t, Staging& staging, LineReader& in)
        : run_(run), t_(t), staging_(staging), in_(in) {}

    void read() {
        std::string_view line;
        while (in_.next(line)) {
            if (line.find('\0') != std::string_view::npos)
                failAt(in_.at(""), "la riga contiene caratteri binari: il file non è un file di testo a etichette.");
            if (endsInsideATag(line))
                failAt(in_.at(""), "la riga finisce dentro un'etichetta, prima del suo \">\" (riga troncata?).");
            watchRoot(line);
            try {
                act(line);
            } catch (const tables::TableError& e) {
                failAt(at(tag_), e.what());
            }
            if ((in_.lineNumber() & 4095) == 0) run_.progress("Lettura del file", in_.fraction() / 2);
        }
        tag_ = "";
        finishEntry("il file termina", " (file troncato?)");
        if (documents_ == 0) failAt(in_.at(std::string(kOperazione)), "il file non contiene documenti.");
        if (!rootClose_.empty() && !rootClosed_)
            failAt(in_.at(rootClose_), "il file termina prima di " + rootClose_ +
                                           ", che chiude l'elemento aperto alla " + lineText(rootLine_) +
                                           " (file troncato?).");
    }

private:
    // A file whose first element is not one of the tags read (the export's root element, such
    // as "<esportazione>") must close it: a file that ends before was cut short.
    void watchRoot(std::string_view line) {
        if (!rootKnown_) {
            std::string_view name = openedElement(line);
            if (name.empty()) return;
            rootKnown_ = true;
            for (std::string_view tag : kTags)
                if (tag.substr(1, tag.size() - 2) == name) return;
            rootClose_ = "</" + std::string(name) + ">";
            rootLine_ = in_.lineNumber();
            return;
        }
        if (!rootClose_.empty() && !rootClosed_ && line.find(rootClose_) != std::string_view::npos) rootClosed_ = true;
    }

    // The value of the current tag line, which must hold the tag that closes it.
    std::string_view valueOf(std::string_view line) const {
        const std::string_view value = tagValue(line);
        std::size_t gt = line.find('>');
        if (gt == std::string_view::npos || line.find('<', gt + 1) == std::string_view::npos) {
            constexpr std::size_t kShown = 60;
            std::string shown(utf8Prefix(value, kShown));
            if (shown.size() < value.size()) shown += "...";
            stop(tag_, "la riga finisce dopo il valore \"" + shown + "\" senza </" + std::string(tag_.substr(1)) +
                           " (riga troncata?).");
        }
        return value;
    }

    Location at(std::string_view tag) const { return in_.at(std::string(tag)); }
    [[noreturn]] void stop(std::string_view tag, const std::string& problem) const { failAt(at(tag), problem); }

    bool on(std::string_view line, std::string_view tag) {
        if (line.find(tag) == std::string_view::npos) return false;
        tag_ = tag;
        return true;
    }

    // The actions in their fixed order; an action that takes the value leaves only the value for
    // the tests after it.
    void act(std::string_view s) {
        if (s.find('<') == std::string_view::npos) return;
        if (on(s, kOperazione)) startDocument();
        if (on(s, kTipo)) setKind(s = valueOf(s));
        if (on(s, kPagamento)) startPayment();
        if (on(s, kData)) setDate(kData, s = valueOf(s));
        if (on(s, kPagamentoEnd)) endPayment();
        if (on(s, kImporto)) setImporto(s = valueOf(s));
        if (on(s, kDataDocumento)) setDate(kDataDocumento, s = valueOf(s));
        if (on(s, kNDocumento)) setNumber(s = valueOf(s));
        if (on(s, kCliente) && section_ == Section::Header && headerOpen_) closeHeader(kCliente);
        if (on(s, kMovimento)) startRow();
        if (on(s, kMovimentoEnd)) endRow();
        if (on(s, kCodice)) setCustomerCode(s = valueOf(s));
        if (on(s, kRagioneSociale)) setCustomerName(s = valueOf(s));
        if (on(s, kCodiceFiscale)) setCustomerTaxCode(s = valueOf(s));
        if (section_ == Section::Body && on(s, kDescrizione)) setDescription(s = valueOf(s));
        if (on(s, kIva)) setVatCode(s = valueOf(s));
        if (on(s, kImponibile)) setImponibile(s = valueOf(s));
        if (on(s, kConto)) setAccount(s = valueOf(s));
    }

    // What must be complete before a new document or payment starts, or the file ends: the
    // message names the tag that is missing.
    void finishEntry(std::string_view where, std::string_view end = "") {
        const std::string ending = std::string(end) + ".";
        if (rowOpen_ && section_ == Section::Body)
            stop(kMovimentoEnd, std::string(where) + " dentro la riga <movimento> della " + lineText(rowLine_) + ending);
        if (section_ == Section::Payment)
            stop(kPagamentoEnd, std::string(where) + " dentro il pagamento della " + lineText(entryLine_) + ending);
        if (section_ == Section::Header)
            stop(kMovimento, "il documento della " + lineText(entryLine_) + " non ha righe" + ending);
    }

    void startDocument() {
        finishEntry("un nuovo documento inizia");
        ++documents_;
        section_ = Section::Header;
        entryLine_ = in_.lineNumber();
        hasKind_ = hasDate_ = hasNumber_ = false;
        docProgressive_ = 0;
        docDate_.clear();
        docVatSlot_ = -1;
        t_.pconti().append();
        customerOpen_ = true;
        t_.pnt().append();
        t_.pnt().setText(Pnt::REGISTRO, "V");
        t_.pnt().setText(Pnt::TOTDOC, "0");
        headerOpen_ = true;
    }

    void requireDocumentHeader(std::string_view tag) const {
        if (section_ != Section::Header || !headerOpen_)
            stop(tag, "il valore è fuori dalla testata di un documento (tra <operazione> e <cliente>).");
    }

    void setKind(std::string_view value) {
        requireDocumentHeader(kTipo);
        for (const DocumentKind& k : kKinds)
            if (k.value == value) {
                t_.pnt().setText(Pnt::CAUSALE, k.causale);
                t_.pnt().setText(Pnt::DESCAU, k.description);
                hasKind_ = true;
                return;
            }
        stop(kTipo, "il tipo documento \"" + std::string(value) +
                        "\" non è previsto (0 ricevuta, 1 fattura, 2 nota di credito, 3 fattura art. 22).");
    }

    void setDate(std::string_view tag, std::string_view value) {
        if (!headerOpen_ || (tag == kDataDocumento && section_ != Section::Header))
            stop(tag, "il valore è fuori dalla testata di un documento o di un pagamento.");
        std::string date = withoutSlashes(value);
        if (!isRealDate(date)) stop(tag, "la data \"" + std::string(value) + "\" non è una data gg/mm/aaaa.");
        t_.pnt().setText(Pnt::DATA, date);
        if (tag == kData) t_.pnt().setText(Pnt::CLIENTE, t_.pconti().text(Pconti::CODICE));
        if (section_ == Section::Header) docDate_ = date;
        hasDate_ = true;
    }

    void setNumber(std::string_view value) {
        requireDocumentHeader(kNDocumento);
        std::int64_t number = wholeNumber(value, at(kNDocumento));
        if (number < 0 || number > kMaxProtocol)
            stop(kNDocumento, "il numero documento " + std::to_string(number) + " non è tra 0 e 99999.");
        docProgressive_ = ++progressivo_;
        t_.pnt().setInteger(Pnt::PROGRESSIV, docProgressive_);
        t_.pnt().setInteger(Pnt::PROTOCOLLO, number);
        pagProtocollo_ = number;
        hasNumber_ = true;
    }

    void closeHeader(std::string_view tag) {
        std::string doc = "il documento della " + lineText(entryLine_);
        if (!hasKind_) stop(tag, doc + " non ha il tipo <tipo>.");
        if (!hasDate_) stop(tag, doc + " non ha la data <datadocumento>.");
        if (!hasNumber_) stop(tag, doc + " non ha il numero <ndocumento>.");
        t_.pnt().post();
        docRow_ = *t_.pnt().currentRow();
        headerOpen_ = false;
    }

    // The customer is complete at the first body row of its document.
    void saveCustomer() {
        auto& pconti = t_.pconti();
        std::string code = pconti.text(Pconti::CODICE);
        if (code.empty())
            stop(kMovimento, "il documento della " + lineText(entryLine_) +
                                 " non ha il cliente: mancano <codice> e <codicefiscale>.");
        pconti.setText(Pconti::TIPO, "C");
        pconti.post();
        customerOpen_ = false;
        lastCustomer_ = *pconti.currentRow();
        t_.pnt().goTo(docRow_);
        t_.pnt().setText(Pnt::CLIENTE, code);
        t_.pnt().post();
        linkCustomer(docRow_);
    }

    void linkCustomer(std::size_t pntRow) {
        if (staging_.customerOf.size() <= pntRow) staging_.customerOf.resize(pntRow + 1, 0);
        staging_.customerOf[pntRow] = *lastCustomer_;
    }

    void openRow() {
        rowOpen_ = true;
        rowHasAmount_ = rowHasAccount_ = rowHasVat_ = false;
        rowLine_ = in_.lineNumber();
    }

    void startPayment() {
        finishEntry("un pagamento inizia");
        if (!lastCustomer_) stop(kPagamento, "il pagamento non segue un documento con il suo cliente.");
        auto& pnt = t_.pnt();
        pnt.append();
        pnt.setText(Pnt::TOTDOC, "0");
        paymentProgressive_ = ++progressivo_;
        pnt.setInteger(Pnt::PROGRESSIV, paymentProgressive_);
        pnt.setText(Pnt::DESCAU, kPaymentKind);
        pnt.setInteger(Pnt::PROTOCOLLO, pagProtocollo_);
        pnt.setText(Pnt::CAUSALE, "INC");
        auto& pnr = t_.pnr();
        pnr.append();
        pnr.setText(Pnr::DESAGG, kCashRow);
        pnr.setText(Pnr::DATA_FATTU, "");
        pnr.setText(Pnr::SEGNO, "D");
        section_ = Section::Payment;
        entryLine_ = in_.lineNumber();
        headerOpen_ = true;
        hasDate_ = false;
        paymentMovements_ = 0;
        openRow();
    }

    void checkRow(std::string_view tag) const {
        std::string row = (section_ == Section::Payment ? "il pagamento della " : "la riga <movimento> della ") +
                          lineText(rowLine_);
        if (!rowHasAccount_) stop(tag, row + " non ha il conto <conto>.");
        if (!rowHasAmount_) stop(tag, row + " non ha l'importo (<importo> o <imponibile>).");
    }

    void postRow() {
        t_.pnr().post();
        staging_.pnrLine.push_back(rowLine_);
        rowOpen_ = false;
    }

    void endPayment() {
        if (section_ != Section::Payment) return;
        if (!hasDate_) stop(kPagamentoEnd, "il pagamento della " + lineText(entryLine_) + " non ha la data <data>.");
        checkRow(kPagamentoEnd);
        postRow();
        t_.pnt().setText(Pnt::TOTDOC, "0");
        t_.pnt().post();
        linkCustomer(*t_.pnt().currentRow());
        section_ = Section::AfterPayment;
        headerOpen_ = false;
    }

    void setImporto(std::string_view value) {
        if (!rowOpen_) return;  // a total outside the rows is not read
        t_.pnr().setAmount(Pnr::IMPORTO, decimalAmount(value, at(kImporto)));
        rowHasAmount_ = true;
    }

    void startRow() {
        switch (section_) {
        case Section::None: stop(kMovimento, "riga <movimento> prima di ogni <operazione>.");
        case Section::AfterPayment: stop(kMovimento, "riga <movimento> dopo un pagamento, fuori da ogni documento.");
        case Section::Payment:
            if (++paymentMovements_ > 1)
                stop(kMovimento, "il pagamento della " + lineText(entryLine_) + " ha più di un <movimento>.");
            return;
        case Section::Header:
            if (headerOpen_) closeHeader(kMovimento);
            section_ = Section::Body;
            saveCustomer();
            break;
        case Section::Body:
            if (rowOpen_) stop(kMovimento, "manca </movimento> della riga <movimento> della " + lineText(rowLine_) + ".");
            break;
        }
        auto& pnr = t_.pnr();
        pnr.append();
        pnr.setInteger(Pnr::PROGRESSIV, docProgressive_);
        pnr.setText(Pnr::DATA_FATTU, docDate_);
        openRow();
    }

    void endRow() {
        if (section_ != Section::Body || !rowOpen_) return;
        checkRow(kMovimentoEnd);
        postRow();
    }

    void requireCustomer(std::string_view tag) const {
        if (!customerOpen_)
            stop(tag, "il valore è fuori dai dati del cliente di un documento (prima della sua prima riga <movimento>).");
    }
    void requireWidth(std::string_view tag, std::string_view value, std::size_t width) const {
        if (value.size() > width)
            stop(tag, "il valore \"" + std::string(value) + "\" è più lungo di " + std::to_string(width) + " caratteri.");
    }

    void setCustomerCode(std::string_view value) {
        requireCustomer(kCodice);
        requireWidth(kCodice, value, kCodeWidth);
        t_.pconti().setText(Pconti::CODICE, value);
        t_.pconti().setText(Pconti::TIPO, "C");
    }
    void setCustomerName(std::string_view value) {
        requireCustomer(kRagioneSociale);
        t_.pconti().setText(Pconti::DESCRIZION, value);
    }
    void setCustomerTaxCode(std::string_view value) {
        requireCustomer(kCodiceFiscale);
        requireWidth(kCodiceFiscale, value, kTaxCodeWidth);
        t_.pconti().setText(Pconti::PIVA, value);
        t_.pconti().setText(Pconti::CODICE, value);
    }

    void requireRow(std::string_view tag, bool bodyOnly) const {
        if (!rowOpen_ || (bodyOnly && section_ != Section::Body))
            stop(tag, bodyOnly ? "il valore è fuori da una riga <movimento> di un documento."
                               : "il valore è fuori da una riga <movimento>.");
    }

    void setDescription(std::string_view value) {
        requireRow(kDescrizione, true);
        t_.pnr().setText(Pnr::DESAGG, value);
    }

    // The VAT slot of the body row: the document's slot of this code, or the next free one of four.
    void setVatCode(std::string_view code) {
        requireRow(kIva, true);
        if (code.empty()) stop(kIva, "il codice IVA è vuoto.");
        requireWidth(kIva, code, kVatCodeWidth);
        rowHasVat_ = true;
        auto& pni = t_.pni();
        if (!pni.locate(Pni::PROGRESSIV, docProgressive_)) {
            pni.append();
            pni.setInteger(Pni::PROGRESSIV, docProgressive_);
            pni.setText(Pni::CODIVA1, code);
            for (Pni impon : kImpon) pni.setText(impon, "0");
            docVatSlot_ = 0;
            return;
        }
        for (int k = 0; k < kVatSlots; ++k)
            if (pni.text(kCodiva[k]) == code) {
                docVatSlot_ = k;
                return;
            }
        for (int k = 1; k < kVatSlots; ++k)
            if (pni.text(kCodiva[k]).empty()) {
                pni.setText(kCodiva[k], code);
                docVatSlot_ = k;
                return;
            }
        stop(kIva, "il documento n. " + std::to_string(pagProtocollo_) + " ha più di quattro codici IVA: il quinto è \"" +
                       std::string(code) + "\".");
    }

    void setImponibile(std::string_view value) {
        requireRow(kImponibile, true);
        Amount amount = decimalAmount(value, at(kImponibile));
        t_.pnr().setAmount(Pnr::IMPORTO, amount);
        rowHasAmount_ = true;
        // The slot of an earlier row would put the amount under another row's VAT code.
        if (!rowHasVat_)
            stop(kImponibile, "la riga <movimento> della " + lineText(rowLine_) +
                                  " non ha un suo codice IVA: <iva> deve precedere <imponibile> nella stessa riga.");
        auto& pni = t_.pni();
        pni.locate(Pni::PROGRESSIV, docProgressive_);
        Pni slot = kImpon[docVatSlot_];
        pni.setAmount(slot, pni.amount(slot) + amount);
        pni.post();
    }

    void setAccount(std::string_view value) {
        requireRow(kConto, false);
        if (value.empty()) stop(kConto, "il conto è vuoto.");
        requireWidth(kConto, value, kCodeWidth);
        auto& pnr = t_.pnr();
        pnr.setText(Pnr::CONTO, value);
        pnr.setText(Pnr::SEGNO, "A");
        pnr.setInteger(Pnr::PROGRESSIV, section_ == Section::Payment ? paymentProgressive_ : docProgressive_);
        rowHasAccount_ = true;
    }

    Conversion& run_;
    WorkTables& t_;
    Staging& staging_;
    LineReader& in_;
    std::string_view tag_;

    Section section_ = Section::None;
    long documents_ = 0;
    long entryLine_ = 0;               // of the current document's or payment's opening tag
    std::int64_t progressivo_ = 0;     // WPROGRESSIVO
    std::int64_t pagProtocollo_ = 0;   // WPAGPROTOCOLLO: the number of the document read last
    bool headerOpen_ = false;          // the `pnt` row of the document or payment is being filled
    bool customerOpen_ = false;        // the `pconti` row of the document is being filled
    bool hasKind_ = false, hasDate_ = false, hasNumber_ = false;
    std::int64_t docProgressive_ = 0;
    std::string docDate_;
    std::size_t docRow_ = 0;
    int docVatSlot_ = -1;              // INDICE, from 0; none until the document's first "<iva>"
    std::optional<std::size_t> lastCustomer_;
    std::int64_t paymentProgressive_ = 0;
    int paymentMovements_ = 0;
    bool rowOpen_ = false;             // a `pnr` row is being filled
    bool rowHasAmount_ = false, rowHasAccount_ = false, rowHasVat_ = false;
    long rowLine_ = 0;
    bool rootKnown_ = false;           // the first element of the file has been seen
    std::string rootClose_;            // the tag that closes it, when it is not a tag read
    long rootLine_ = 0;
    bool rootClosed_ = false;
};

// ---------------------------------------------------------------------------------------------------
// After reading: accounts, customer rows, consolidation into `pnr_1`.

// Every account a row names gets a `pconti` row of type "P", described by the row.
void addAccounts(WorkTables& t) {
    auto& pnr = t.pnr();
    auto& pconti = t.pconti();
    for (std::size_t r = 0; r < pnr.size(); ++r) {
        std::string conto = pnr.textAt(r, Pnr::CONTO);
        if (pconti.locate(Pconti::CODICE, conto)) continue;
        pconti.append();
        pconti.setText(Pconti::CODICE, conto);
        pconti.setText(Pconti::DESCRIZION, pnr.textAt(r, Pnr::DESAGG));
        pconti.setText(Pconti::TIPO, "P");
        pconti.post();
    }
}

struct Line {
    std::string conto;
    std::string data;
    std::string desagg;
    Amount amount;
};

// The entries of `pnt` with the rows of `pnr` that belong to each, in `pnr` order. A row whose
// progressive number has no entry stops the run.
std::vector<std::vector<std::size_t>> rowsByEntry(WorkTables& t, const Staging& staging, const std::string& path) {
    auto& pnt = t.pnt();
    auto& pnr = t.pnr();
    std::unordered_map<std::int64_t, std::size_t> entryOf;
    entryOf.reserve(pnt.size());
    for (std::size_t e = 0; e < pnt.size(); ++e) entryOf.emplace(pnt.integerAt(e, Pnt::PROGRESSIV), e);
    std::vector<std::vector<std::size_t>> rows(pnt.size());
    for (std::size_t r = 0; r < staging.pnrLine.size(); ++r) {
        std::int64_t progressive = pnr.integerAt(r, Pnr::PROGRESSIV);
        auto found = entryOf.find(progressive);
        if (found == entryOf.end())
            failAt({path, staging.pnrLine[r], std::string(kMovimento)},
                   "il numero progressivo " + std::to_string(progressive) + " della riga non ha una testata.");
        rows[found->second].push_back(r);
    }
    return rows;
}

// One entry into `pnr_1`: the customer row first, then the document's revenue rows merged by
// account (or the payment's cash rows, one each). The customer row takes the entry's total on the
// side that balances the other rows; each other row is written as a magnitude on its own side:
// revenue "A" (a negative amount "D"), cash "D" (a negative amount "A").
void consolidateEntry(WorkTables& t, std::size_t e, const std::vector<std::size_t>& rows,
                      std::vector<Line>& lines, std::unordered_map<std::string, std::size_t>& slotOf) {
    auto& pnt = t.pnt();
    auto& pnr = t.pnr();
    auto& pnr1 = t.pnr_1();
    const std::int64_t progressive = pnt.integerAt(e, Pnt::PROGRESSIV);
    const bool payment = pnt.textAt(e, Pnt::REGISTRO).empty();
    const std::string date = pnt.textAt(e, Pnt::DATA);
    lines.clear();
    slotOf.clear();
    Amount total;
    for (std::size_t r : rows) {
        Amount amount = pnr.amountAt(r, Pnr::IMPORTO);
        total += amount;
        std::string conto = pnr.textAt(r, Pnr::CONTO);
        if (!payment) {
            auto [slot, added] = slotOf.try_emplace(tables::foldCase(conto), lines.size());
            if (!added) {
                lines[slot->second].amount += amount;
                continue;
            }
        }
        lines.push_back({std::move(conto), payment ? date : pnr.textAt(r, Pnr::DATA_FATTU), pnr.textAt(r, Pnr::DESAGG),
                         amount});
    }
    const char natural = payment ? 'D' : 'A';
    const char opposite = payment ? 'A' : 'D';
    auto append = [&](const std::string& conto, const std::string& data, const std::string& desagg, Amount amount,
                      char side) {
        pnr1.append();
        pnr1.setInteger(Pnr1::PROGRESSIV, progressive);
        pnr1.setText(Pnr1::DATA_FATTU, data);
        pnr1.setText(Pnr1::CONTO, conto);
        pnr1.setAmount(Pnr1::IMPORTO, amount.magnitude());
        pnr1.setText(Pnr1::SEGNO, std::string_view(&side, 1));
        pnr1.setText(Pnr1::DESAGG, desagg);
        pnr1.setText(Pnr1::CHIAVE, std::to_string(progressive) + conto);
        pnr1.post();
    };
    append(pnt.textAt(e, Pnt::CLIENTE), date, pnt.textAt(e, Pnt::DESCAU), total,
           total.isNegative() ? natural : opposite);
    for (const Line& l : lines) append(l.conto, l.data, l.desagg, l.amount, l.amount.isNegative() ? opposite : natural);
}

void consolidate(WorkTables& t, const Staging& staging, const std::string& path) {
    std::vector<std::vector<std::size_t>> rows = rowsByEntry(t, staging, path);
    std::vector<Line> lines;
    std::unordered_map<std::string, std::size_t> slotOf;
    auto& pnt = t.pnt();
    for (std::size_t e = 0; e < pnt.size(); ++e) {
        try {
            consolidateEntry(t, e, rows[e], lines, slotOf);
        } catch (const tables::TableError& error) {
            fail("La registrazione n. " + std::to_string(pnt.integerAt(e, Pnt::PROTOCOLLO)) + " del " +
                 pnt.textAt(e, Pnt::DATA) + " (" + pnt.textAt(e, Pnt::DESCAU) + ") non si può riepilogare: " +
                 error.what());
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Writing: `pnr_1` walked from its first row to its last, one entry at a time.

JournalRow journalRow(tables::WorkTable<Pnr1>& pnr1, std::size_t r) {
    std::string side = pnr1.textAt(r, Pnr1::SEGNO);
    return {pnr1.textAt(r, Pnr1::CONTO), side.empty() ? ' ' : side[0], pnr1.amountAt(r, Pnr1::IMPORTO),
            pnr1.textAt(r, Pnr1::DESAGG)};
}

Account accountOf(tables::WorkTable<Pconti>& pconti, const std::string& conto) {
    if (!pconti.locate(Pconti::CODICE, conto)) return {"X", "non codificata", ""};
    return {pconti.text(Pconti::TIPO), std::string(utf8Prefix(pconti.text(Pconti::DESCRIZION), kNameWidth)),
            pconti.text(Pconti::PIVA)};
}

// The document's VAT slots 1 to 4 from its `pni` row, when it has one.
void loadVatSlots(tables::WorkTable<Pni>& pni, std::int64_t progressive, Document& doc) {
    if (!pni.locate(Pni::PROGRESSIV, progressive)) return;
    for (int k = 0; k < kVatSlots; ++k) {
        doc.TAB_IMPON[k] = pni.amount(kImpon[k]);
        doc.TAB_IMPOS[k] = pni.amount(kImpos[k]);
        doc.TAB_CODIVA[k] = pni.text(kCodiva[k]);
    }
}

void writeEntries(Conversion& run, WorkTables& t, const Staging& staging) {
    auto& pnt = t.pnt();
    auto& pconti = t.pconti();
    auto& pnr1 = t.pnr_1();
    const std::size_t rows = pnr1.size();
    std::size_t r = 0;
    while (r < rows) {
        const std::int64_t progressive = pnr1.integerAt(r, Pnr1::PROGRESSIV);
        std::size_t end = r + 1;
        while (end < rows && pnr1.integerAt(end, Pnr1::PROGRESSIV) == progressive) ++end;
        pnt.locate(Pnt::PROGRESSIV, progressive);  // every entry of `pnr_1` comes from a `pnt` row
        const std::size_t e = *pnt.currentRow();

        Document doc;
        doc.WCAUSALE = pnt.text(Pnt::CAUSALE);
        doc.WPROTOCOLLO = pnt.integer(Pnt::PROTOCOLLO);
        doc.WDESCRIZIONE = pnt.text(Pnt::DESCAU);
        doc.WDATA_FATTURA = pnt.text(Pnt::DATA);
        const bool payment = pnt.text(Pnt::REGISTRO).empty();
        const std::size_t customer = staging.customerOf[e];
        doc.WTIPO = pconti.textAt(customer, Pconti::TIPO);
        doc.WCODICE = pconti.textAt(customer, Pconti::CODICE);
        doc.WRAGIONE_SOCIALE = std::string(utf8Prefix(pconti.textAt(customer, Pconti::DESCRIZION), kNameWidth));
        doc.WPIVA = pconti.textAt(customer, Pconti::PIVA);
        const JournalRow first = journalRow(pnr1, r);
        doc.WIMPORTO = first.amount;
        run.progress(doc, 0.5 + 0.5 * static_cast<double>(r) / static_cast<double>(rows));

        DocumentRecords d;
        if (payment) {
            TESTATA_MOVCONT_DOMUSMEDIA(doc, first, run.job(), d);
        } else {
            d.party = GENERA_VELMO_CLIENTI_DOMUSMEDIA(doc);
            d.header = TESTATA_DOC_IVA_DOMUSMEDIA(doc, first, run.job());
            loadVatSlots(t.pni(), progressive, doc);
            MOVCONT_DOMUSMEDIA_DOC_IVA(doc, first, d);
        }
        for (std::size_t k = r + 1; k < end; ++k) {
            JournalRow row = journalRow(pnr1, k);
            d.lines.push_back(MOVCONT_DOMUSMEDIA(row, accountOf(pconti, row.conto)));
        }
        run.files().write(d);
        r = end;
    }
}

// T16: the number without leading zeros, left-aligned; 0 leaves it blank.
std::string protocolText(std::int64_t protocol) { return protocol == 0 ? std::string() : std::to_string(protocol); }

}  // namespace

std::string_view tagValue(std::string_view line) {
    if (std::size_t gt = line.find('>'); gt != std::string_view::npos) line.remove_prefix(gt + 1);
    if (std::size_t lt = line.find('<'); lt != std::string_view::npos) line = line.substr(0, lt);
    return line;
}

Record GENERA_VELMO_CLIENTI_DOMUSMEDIA(const Document& doc) {
    Record c = GENERA_VELMO_CLIENTI(doc);
    c.set(C4_address, "")
        .set(C5_town, "")
        .set(C6_province, "")
        .set(C7_postcode, "")
        .set(C8_taxCode, doc.WPIVA)
        .set(C9_vatNumber, "")
        .set(C10_subjectKind, "4");
    return c;
}

Record TESTATA_DOC_IVA_DOMUSMEDIA(const Document& doc, const JournalRow& first, const ConversionJob& job) {
    Record t = headerRecord(doc, job);
    t.set(T16_protocol, protocolText(doc.WPROTOCOLLO))
        .set(T21_partyKind, doc.WTIPO == "C" ? "C" : "")
        .set(T22_partyCode, first.conto)
        .set(T23_partyName, doc.WRAGIONE_SOCIALE)
        .set(T24_partyVat, doc.WPIVA);
    return t;
}

void MOVCONT_DOMUSMEDIA_DOC_IVA(const Document& doc, const JournalRow& first, DocumentRecords& out) {
    Document magnitudes = doc;
    for (int k = 0; k < kVatSlots; ++k) {
        magnitudes.TAB_IMPON[k] = doc.TAB_IMPON[k].magnitude();
        magnitudes.TAB_IMPOS[k] = doc.TAB_IMPOS[k].magnitude();
        magnitudes.TAB_DESIVA[k].clear();
    }
    out.vat = vatRecords(magnitudes, vatCodeLayout(), kVatSlots);
    if (doc.WTIPO == "C")
        out.lines.push_back(partyAccountLine("C", "C" + first.conto, doc.WRAGIONE_SOCIALE, first.side, doc.WIMPORTO));
    else
        out.lines.push_back(MOVCONT_DOMUSMEDIA(first, {doc.WTIPO, doc.WRAGIONE_SOCIALE, doc.WPIVA}));
}

void TESTATA_MOVCONT_DOMUSMEDIA(const Document& doc, const JournalRow& first, const ConversionJob& job,
                                DocumentRecords& out) {
    out.header = headerRecord(doc, job);
    out.header.set(T3_causale, "MC ").set(T16_protocol, protocolText(doc.WPROTOCOLLO));
    for (int f = T17_blank; f <= T24_partyVat; ++f) out.header.set(f, "");
    out.header.amount(T25_total, Amount()).set(T26_totalSign, " ");
    if (doc.WTIPO != "C") {
        out.lines.push_back(MOVCONT_DOMUSMEDIA(first, {doc.WTIPO, doc.WRAGIONE_SOCIALE, doc.WPIVA}));
        return;
    }
    Record m(oneLinePartyLayout());
    m.set(M1_type, "M")
        .set(M2_kind, "C")
        .set(M4_partyAccount, "C" + doc.WCODICE)
        .set(M5_description, doc.WRAGIONE_SOCIALE)
        .set(M6_side, std::string_view(&first.side, 1))
        .amount(M7_amount, doc.WIMPORTO);
    out.lines.push_back(std::move(m));
}

Record MOVCONT_DOMUSMEDIA(const JournalRow& row, const Account& account) {
    if (account.tipo != "C") return ledgerLine(row.conto, row.desagg, row.side, row.amount, ledgerAccountLayout());
    Record m(describedPartyLayout());
    m.set(M1_type, "M")
        .set(M2_kind, "C")
        .set(M4_partyAccount, "C" + row.conto)
        .set(M5_description, account.name)
        .set(M6_side, std::string_view(&row.side, 1))
        .amount(M7_amount, row.amount)
        .set(kRowDescription, row.desagg);
    return m;
}

void QUADRIGO_DOMUSMEDIA(Conversion& run) {
    WorkTables& t = run.workTables();
    for (tables::WorkTableBase* table : {static_cast<tables::WorkTableBase*>(&t.pconti()),
                                         static_cast<tables::WorkTableBase*>(&t.pnt()),
                                         static_cast<tables::WorkTableBase*>(&t.pnr()),
                                         static_cast<tables::WorkTableBase*>(&t.pni()),
                                         static_cast<tables::WorkTableBase*>(&t.pnr_1())})
        table->empty();
    Staging staging;
    {
        LineReader in(run.job().input);
        Reader(run, t, staging, in).read();
    }
    addAccounts(t);
    consolidate(t, staging, run.job().input);
    writeEntries(run, t, staging);
}

}  // namespace quadrigo::domusmedia
