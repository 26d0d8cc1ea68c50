#include <array>
#include <optional>

#include "core/dates.hpp"
#include "core/errors.hpp"
#include "core/fields.hpp"
#include "core/utf8.hpp"
#include "core/values.hpp"
#include "core/text.hpp"
#include "sources/domusmedia/domusmedia.hpp"
#include "sources/domusmedia/staging.hpp"

namespace quadrigo::domusmedia {
namespace {

using tables::Pconti;
using tables::Pni;
using tables::Pnr;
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
constexpr std::string_view kMovimento = kRowTag;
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

// The tags the export writes once: once in a document (its header and its customer), once in a
// payment, or once in a row. A second one in the same place stops the run: the reader would
// otherwise keep the later value and add both amounts into the VAT totals.
// Those of a document or payment come first (Tipo to Data), then those of a row (Descrizione to
// Conto).
enum Single { Tipo, DataDocumento, NDocumento, Cliente, Codice, RagioneSociale, CodiceFiscale, Data,
              Descrizione, Iva, Imponibile, Importo, Conto, kSingles };
enum class Scope { Document, Entry, Row };  // Entry: a document's header or a payment
struct SingleTag {
    std::string_view tag;
    Scope scope;
};
constexpr SingleTag kSingleTags[kSingles] = {
    {kTipo, Scope::Document},      {kDataDocumento, Scope::Document},  {kNDocumento, Scope::Document},
    {kCliente, Scope::Document},   {kCodice, Scope::Document},         {kRagioneSociale, Scope::Document},
    {kCodiceFiscale, Scope::Document}, {kData, Scope::Entry},          {kDescrizione, Scope::Row},
    {kIva, Scope::Row},            {kImponibile, Scope::Row},          {kImporto, Scope::Row},
    {kConto, Scope::Row}};

constexpr std::string_view kCashRow = "Pagamento";        // description of a payment's cash or bank row
constexpr std::string_view kPaymentKind = "pagamento";    // description of a payment entry
constexpr std::int64_t kMaxProtocol = 99999;              // T19 has five digits
constexpr std::size_t kCodeWidth = 20;                    // CODICE, CLIENTE and CONTO
constexpr std::size_t kTaxCodeWidth = 16;                 // PIVA of `pconti`
constexpr std::size_t kVatCodeWidth = 5;                  // CODIVA1, CODIVA3, CODIVA4

struct DocumentKind {
    std::string_view value;
    std::string_view causale;
    std::string_view description;
};
constexpr DocumentKind kKinds[] = {
    {"0", "RIC", "Ricevuta"}, {"1", "FAT", "Fattura"}, {"2", "NC ", "Nota di credito"}, {"3", "F22", "Fattura art. 22"}};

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

enum class Section { None, Header, Body, Payment, AfterPayment };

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
        noteSingle(tag);
        return true;
    }

    // A tag written once per document, payment or row: the line it was given on, and a stop when
    // it was already given there. Outside its place a tag is left to its action, which names the
    // place it belongs to.
    void noteSingle(std::string_view tag) {
        for (int k = 0; k < kSingles; ++k) {
            const SingleTag& single = kSingleTags[k];
            if (single.tag != tag) continue;
            const bool inPlace = single.scope == Scope::Row ? rowOpen_
                               : single.scope == Scope::Entry ? headerOpen_
                               : section_ == Section::Header || section_ == Section::Body;
            if (!inPlace) return;
            long& line = givenAt_[static_cast<std::size_t>(k)];
            if (line != 0) stop(tag, "l'etichetta " + std::string(tag) + " compare due volte " + placeOf(single.scope) +
                                         " (la prima alla " + lineText(line) + "): ne è attesa una sola.");
            line = in_.lineNumber();
            return;
        }
    }
    // "nella riga <movimento> della riga 9", "nel pagamento della riga 17"...
    std::string placeOf(Scope scope) const {
        const bool payment = section_ == Section::Payment;
        if (scope == Scope::Row)
            return (payment ? "nel <movimento> del pagamento della " : "nella riga <movimento> della ") + lineText(rowLine_);
        return (payment ? "nel pagamento della " : "nel documento della ") + lineText(entryLine_);
    }
    bool given(Single s) const { return givenAt_[static_cast<std::size_t>(s)] != 0; }
    void forgetSingles(Single from, Single to) {
        for (int k = from; k <= to; ++k) givenAt_[static_cast<std::size_t>(k)] = 0;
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
        forgetSingles(Tipo, Data);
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
        // dd/mm/yyyy, or its eight digits without the slashes.
        constexpr DateLayout kSlashed{.format = "gg/mm/aaaa"}, kDigits{.separator = '\0', .format = "ggmmaaaa"};
        std::optional<std::string> read = readDate(value, kSlashed);
        if (!read) read = readDate(value, kDigits);
        if (!read) stop(tag, notADate(value, kSlashed));
        std::string date = std::move(*read);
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

    // The customer is complete at the first body row of its document. The export writes its
    // three tags always: a tag that is missing is not a blank value.
    void saveCustomer() {
        const std::string document = "documento della " + lineText(entryLine_);
        if (!given(Cliente)) stop(kMovimento, "il " + document + " non ha l'etichetta <cliente>.");
        if (!given(Codice) && !given(CodiceFiscale))
            stop(kMovimento, "il " + document + " non ha il cliente: mancano <codice> e <codicefiscale>.");
        for (Single s : {Codice, RagioneSociale, CodiceFiscale})
            if (!given(s))
                stop(kMovimento, "il cliente del " + document + " non ha l'etichetta " + std::string(kSingleTags[s].tag) + ".");
        auto& pconti = t_.pconti();
        std::string code = pconti.text(Pconti::CODICE);
        if (code.empty()) {
            // The code is the value of the later of the two tags.
            const bool taxCodeLast = givenAt_[CodiceFiscale] > givenAt_[Codice];
            stop(kMovimento, "il cliente del " + document + " non ha un codice: " +
                                 std::string(taxCodeLast ? kCodiceFiscale : kCodice) + " è vuoto.");
        }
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
        forgetSingles(Descrizione, Conto);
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
        forgetSingles(Tipo, Data);
        paymentMovements_ = 0;
        openRow();
    }

    void checkRow(std::string_view tag) const {
        std::string row = (section_ == Section::Payment ? "il pagamento della " : "la riga <movimento> della ") +
                          lineText(rowLine_);
        if (!rowHasAccount_) stop(tag, row + " non ha il conto <conto>.");
        if (!rowHasAmount_) stop(tag, row + " non ha l'importo (<importo> o <imponibile>).");
        if (section_ != Section::Body) return;
        // A document's row always has its description, and its taxable amount with its VAT code.
        if (!given(Descrizione)) stop(tag, row + " non ha l'etichetta <descrizione>.");
        if (given(Iva) && !given(Imponibile)) stop(tag, row + " ha <iva> ma non <imponibile>.");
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
            for (Pni impon : kTaxableSlots) pni.setText(impon, "0");
            docVatSlot_ = 0;
            return;
        }
        for (int k = 0; k < kVatSlots; ++k)
            if (pni.text(kCodeSlots[k]) == code) {
                docVatSlot_ = k;
                return;
            }
        for (int k = 1; k < kVatSlots; ++k)
            if (pni.text(kCodeSlots[k]).empty()) {
                pni.setText(kCodeSlots[k], code);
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
        Pni slot = kTaxableSlots[docVatSlot_];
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
    std::int64_t progressivo_ = 0;     // the entry being read
    std::int64_t pagProtocollo_ = 0;   // the number of the document read last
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
    std::array<long, kSingles> givenAt_{};  // line of each tag given once, 0 when not given
};

}  // namespace

void readExport(Conversion& run, WorkTables& t, Staging& staging, LineReader& in) {
    Reader(run, t, staging, in).read();
}

}  // namespace quadrigo::domusmedia
