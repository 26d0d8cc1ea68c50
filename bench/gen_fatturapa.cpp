// Electronic invoices of one client as a firm receives them: issued and received FatturaPA
// files, some signed (.xml.p7m, DER, BER or base64), some gathered in zip archives, a few in a
// subfolder; several rates and Natura codes, credit notes, split payment, rounding, stamp duty,
// withholding, files of two bodies, foreign parties, Latin-1 files and the three usual prefixes.
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <zip.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "bench/generators.hpp"

namespace quadrigo::bench {
namespace {

// Used as the transmitter code, as the company's own VAT id and as its tax code when it is named
// by that alone.
constexpr const char* kCompanyVat = "01234567897";

// A throwaway signer: an EC key and a self-signed certificate, made once per process.
struct Signer {
    // Both pointers are owned by this Signer and released in its destructor.
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;

    Signer() {
        // If either the key or the certificate is null the constructor throws before filling the
        // certificate.
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        if (!key || !certificate) throw std::runtime_error("OpenSSL: chiave di prova non creata");
        // The version field is zero-based, so 2 makes an X.509 v3 certificate.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        // Valid from now for one year.
        X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ROSSI MARIO"),
                                   -1, -1, 0);
        // Issuer equals subject, and the certificate is signed with its own key below, so it is
        // self-signed.
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
    }
    ~Signer() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

const Signer& signer() {
    // A function-local static is built once, on first use, with thread-safe initialization, and
    // lives until the program exits.
    static const Signer s;
    return s;
}

std::string bioBytes(BIO* bio) {
    char* data = nullptr;
    // BIO_get_mem_data points data into the BIO's buffer; building the string copies it, so the
    // result outlives the BIO.
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string base64Lines(std::string_view bytes, std::size_t width) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text, line;
    // Every three input bytes become four characters; missing bytes at the end become '=': one
    // final byte gives two characters and "==", two give three and "=".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        line += kDigits[(v >> 18) & 63];
        line += kDigits[(v >> 12) & 63];
        line += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        line += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
        // A line breaks once it reaches width characters, so widths that are multiples of four,
        // such as 64 and 76, give exact lines.
        if (line.size() >= width) {
            text += line + "\r\n";
            line.clear();
        }
    }
    // A partial last line also gets "\r\n"; empty input gives an empty string.
    return line.empty() ? text : text + line + "\r\n";
}

// Amounts as the files write them: "1234.50", "-0.40".
std::string decimal(long long cents) {
    std::string sign = cents < 0 ? "-" : "";
    long long m = cents < 0 ? -cents : cents;
    // The cents part is padded to two digits: 5 cents gives "0.05", -40 gives "-0.40".
    std::string c = std::to_string(m % 100);
    return sign + std::to_string(m / 100) + "." + (c.size() == 1 ? "0" : "") + c;
}

long long vatOf(long long taxable, int rate) {
    long long v = taxable * rate;
    // Rounds half away from zero, so negatives mirror positives: 1225 cents at 10% is 12250,
    // giving 123, and -1225 gives -123.
    return (v >= 0 ? v + 50 : v - 50) / 100;
}

// One rate or Natura group of a body: it yields one detail line and one DatiRiepilogo block.
struct Summary {
    int rate;            // percent; 0 with a Natura
    const char* natura;  // "" with a rate
    long long taxable;
    long long vat;
    // Split payment: EsigibilitaIVA is written "S" instead of "I".
    bool split;
};

// One FatturaElettronicaBody; a file may hold more than one.
struct Body {
    std::string type;
    std::string number;
    std::string date;  // yyyy-mm-dd
    std::vector<Summary> summaries;
    // Cents added to the document total and written as Arrotondamento when non-zero.
    long long rounding = 0;
    long long stamp = 0;       // DatiBollo, recharged as an N1 line
    long long withholding = 0; // DatiRitenuta
    bool netTotal = false;     // ImportoTotaleDocumento net of the withholding, as some programs write it
};

// A header party; an empty country means no IdFiscaleIVA is written.
struct Subject {
    std::string country;  // empty: tax code only
    std::string id;
    std::string taxCode;
    std::string name;
    std::string surname, firstName;  // a person without a Denominazione
    // Supplies the Sede address, postcode, town and province.
    Party seat;
};

// p is the namespace prefix with its colon, or empty for unprefixed elements.
std::string element(const std::string& p, const char* name, const std::string& text) {
    return "<" + p + name + ">" + text + "</" + p + name + ">";
}

// Markup in a text: the five characters XML escapes.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The header party: DatiAnagrafici and Sede. Child elements are unprefixed, as the schema has
// them (only the root carries the prefix).
std::string subjectXml(const Subject& s) {
    std::string x = "<DatiAnagrafici>";
    // Country and id always go together in IdFiscaleIVA; a subject may add a CodiceFiscale, or
    // carry only that.
    if (!s.country.empty()) x += "<IdFiscaleIVA>" + element("", "IdPaese", s.country) + element("", "IdCodice", s.id) + "</IdFiscaleIVA>";
    if (!s.taxCode.empty()) x += element("", "CodiceFiscale", s.taxCode);
    x += "<Anagrafica>";
    // An empty name writes Nome and Cognome instead of Denominazione.
    x += s.name.empty() ? element("", "Nome", escaped(s.firstName)) + element("", "Cognome", escaped(s.surname))
                        : element("", "Denominazione", escaped(s.name));
    x += "</Anagrafica>";
    x += "</DatiAnagrafici><Sede>";
    // The house number is the text after the last space; with no space the whole address goes to
    // Indirizzo and NumeroCivico is left out.
    std::size_t space = s.seat.address.rfind(' ');
    x += element("", "Indirizzo", escaped(s.seat.address.substr(0, space)));
    if (space != std::string::npos) x += element("", "NumeroCivico", s.seat.address.substr(space + 1));
    x += element("", "CAP", s.seat.postcode) + element("", "Comune", escaped(s.seat.town));
    // Provincia is written only for Italian seats, including subjects without a country.
    if (s.country == "IT" || s.country.empty()) x += element("", "Provincia", s.seat.province);
    x += element("", "Nazione", s.country.empty() ? "IT" : s.country) + "</Sede>";
    return x;
}

std::string bodyXml(const Body& b) {
    long long taxable = 0, vat = 0;
    for (const Summary& s : b.summaries) {
        taxable += s.taxable;
        vat += s.vat;
    }
    // Taxable plus VAT plus rounding, less the withholding only with netTotal; the stamp counts
    // through its N1 summary, not on its own.
    long long total = taxable + vat + b.rounding - (b.netTotal ? b.withholding : 0);
    std::string x = "<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento>";
    x += element("", "TipoDocumento", b.type) + element("", "Divisa", "EUR") + element("", "Data", b.date) +
         element("", "Numero", b.number);
    // DatiRitenuta and DatiBollo are written only when their amounts are non-zero.
    if (b.withholding != 0)
        x += "<DatiRitenuta><TipoRitenuta>RT01</TipoRitenuta>" + element("", "ImportoRitenuta", decimal(b.withholding)) +
             "<AliquotaRitenuta>20.00</AliquotaRitenuta><CausalePagamento>A</CausalePagamento></DatiRitenuta>";
    if (b.stamp != 0) x += "<DatiBollo><BolloVirtuale>SI</BolloVirtuale>" + element("", "ImportoBollo", decimal(b.stamp)) + "</DatiBollo>";
    x += element("", "ImportoTotaleDocumento", decimal(total));
    if (b.rounding != 0) x += element("", "Arrotondamento", decimal(b.rounding));
    x += element("", "Causale", "VENDITA MERCI COME DA ORDINE");
    x += "</DatiGeneraliDocumento></DatiGenerali><DatiBeniServizi>";
    int line = 1;
    for (const Summary& s : b.summaries) {
        // Each summary yields one detail line priced at its taxable amount, so lines and summaries
        // match one to one; the N1 stamp line gets its own description.
        x += "<DettaglioLinee>" + element("", "NumeroLinea", std::to_string(line++)) +
             element("", "Descrizione", s.natura == std::string("N1") ? "RIADDEBITO IMPOSTA DI BOLLO" : "ARTICOLI VARI") +
             element("", "Quantita", "1.00") + element("", "PrezzoUnitario", decimal(s.taxable)) +
             element("", "PrezzoTotale", decimal(s.taxable)) + element("", "AliquotaIVA", decimal(s.rate * 100));
        // natura is "" for rated summaries, so its first character tells whether a Natura exists.
        if (*s.natura) x += element("", "Natura", s.natura);
        x += "</DettaglioLinee>";
    }
    for (const Summary& s : b.summaries) {
        x += "<DatiRiepilogo>" + element("", "AliquotaIVA", decimal(s.rate * 100));
        if (*s.natura) x += element("", "Natura", s.natura);
        x += element("", "ImponibileImporto", decimal(s.taxable)) + element("", "Imposta", decimal(s.vat));
        // EsigibilitaIVA goes only with a non-zero rate; Natura summaries get a
        // RiferimentoNormativo instead.
        if (s.rate != 0) x += element("", "EsigibilitaIVA", s.split ? "S" : "I");
        if (*s.natura) x += element("", "RiferimentoNormativo", "Art. 15 DPR 633/72");
        x += "</DatiRiepilogo>";
    }
    x += "</DatiBeniServizi><DatiPagamento><CondizioniPagamento>TP02</CondizioniPagamento><DettaglioPagamento>"
         "<ModalitaPagamento>MP05</ModalitaPagamento>" + element("", "ImportoPagamento", decimal(total)) +
         "</DettaglioPagamento></DatiPagamento></FatturaElettronicaBody>";
    return x;
}

std::string invoiceXml(const std::string& prefix, const std::string& encoding, const Subject& seller,
                       const Subject& buyer, const std::vector<Body>& bodies, const std::string& progressive) {
    // Only the root's opening and closing tags carry the prefix; with no prefix the namespace is
    // declared as the default one.
    std::string p = prefix.empty() ? "" : prefix + ":";
    std::string ns = prefix.empty() ? " xmlns" : " xmlns:" + prefix;
    std::string x = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
    x += "<" + p + "FatturaElettronica versione=\"FPR12\"" + ns +
         "=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\" "
         "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    // The transmitter is always the company, for issued and received files alike.
    x += "<FatturaElettronicaHeader><DatiTrasmissione><IdTrasmittente><IdPaese>IT</IdPaese><IdCodice>" +
         std::string(kCompanyVat) + "</IdCodice></IdTrasmittente>" + element("", "ProgressivoInvio", progressive) +
         "<FormatoTrasmissione>FPR12</FormatoTrasmissione><CodiceDestinatario>0000000</CodiceDestinatario>"
         "</DatiTrasmissione>\n";
    x += "<CedentePrestatore>" + subjectXml(seller) + "</CedentePrestatore>\n";
    x += "<CessionarioCommittente>" + subjectXml(buyer) + "</CessionarioCommittente>\n";
    x += "</FatturaElettronicaHeader>\n";
    // Bodies follow the header in order, one per line.
    for (const Body& b : bodies) x += bodyXml(b) + "\n";
    x += "</" + p + "FatturaElettronica>\n";
    return x;
}

// UTF-8 text (Latin-1 letters only) as ISO-8859-1 bytes.
std::string latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // A two-byte sequence led by 0xC3 becomes one byte, 0xC0 plus the low six bits of the
        // second; every other byte passes through.
        if (c == 0xC3 && i + 1 < utf8.size()) out += static_cast<char>(0xC0 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        else out += static_cast<char>(c);
    }
    return out;
}

std::string base36(long n, std::size_t width) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s;
    // Digits are built most significant first, and the loop runs once for n = 0 to give "0"; 37
    // gives "11", padded to "00011" for width 5.
    for (; n > 0 || s.empty(); n /= 36) s.insert(s.begin(), kDigits[n % 36]);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

Subject company() {
    Subject s;
    s.country = "IT";
    s.id = kCompanyVat;
    s.name = "ROSSI FORNITURE INDUSTRIALI SRL";
    s.seat = {"", "VIA DELL'INDUSTRIA 12", "BOLOGNA", "BO", "40121", kCompanyVat, "", ""};
    return s;
}

// Foreign parties: one name for each VAT id, as in real life.
struct Foreign {
    const char* country;
    const char* id;
    const char* name;
};
// Indexed by (f / 23) % 4, so successive foreign parties rotate through the four entries.
constexpr std::array kForeign = {Foreign{"DE", "811569869", "HOFMANN MASCHINENBAU GMBH"},
                                 Foreign{"FR", "40303265045", "ATELIERS DUPONT SARL"},
                                 Foreign{"AT", "U12345675", "ALPENHOLZ HANDELS GMBH"},
                                 Foreign{"ES", "B12345674", "SUMINISTROS GARCIA SL"}};
// Natura codes for zero-rate lines of Italian or countryless parties, taken by (f / 6 + k) % 10.
constexpr std::array kNatureUsed = {"N2.2", "N3.1", "N4", "N6.3", "N3.5", "N2", "N6.7", "N3", "N4", "N6"};
// Taken by (f + k) % 6; 22 fills three of the six places, so it is the most frequent rate.
constexpr std::array kRates = {22, 22, 22, 10, 4, 5};

}  // namespace

std::string signedEnvelope(std::string_view content, EnvelopeForm form) {
    const Signer& s = signer();
    // The memory BIO reads content in place, so content must stay alive until the BIO is freed
    // below.
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    // CMS_BINARY signs the bytes without line-end translation; Detached leaves the content out of
    // the envelope and Ber streams it.
    unsigned flags = CMS_BINARY | (form == EnvelopeForm::Detached ? CMS_DETACHED : 0u) |
                     (form == EnvelopeForm::Ber ? CMS_STREAM : 0u);
    CMS_ContentInfo* cms = CMS_sign(s.certificate, s.key, nullptr, in, flags);
    BIO* out = BIO_new(BIO_s_mem());
    bool ok = cms && out;
    // With CMS_STREAM the signature is completed while i2d_CMS_bio_stream reads the input BIO
    // again; other forms write the finished structure as DER.
    if (ok && form == EnvelopeForm::Ber) ok = i2d_CMS_bio_stream(out, cms, in, static_cast<int>(flags)) == 1;
    else if (ok) ok = i2d_CMS_bio(out, cms) == 1;
    std::string bytes = ok ? bioBytes(out) : std::string();
    CMS_ContentInfo_free(cms);
    BIO_free(out);
    BIO_free(in);
    // Empties OpenSSL's error queue so leftover entries do not surface in later calls.
    ERR_clear_error();
    if (!ok) throw std::runtime_error("OpenSSL: busta di prova non firmata");
    // Pem wraps 64-character base64 lines in the CMS markers; Base64 uses 76-character lines
    // without markers; other forms return the raw bytes.
    if (form == EnvelopeForm::Pem) return "-----BEGIN CMS-----\n" + base64Lines(bytes, 64) + "-----END CMS-----\n";
    return form == EnvelopeForm::Base64 ? base64Lines(bytes, 76) : bytes;
}

void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip non creato: " + path);
    for (const auto& [name, bytes] : entries) {
        zip_int64_t added = -1;
        // A name ending in '/' adds a directory entry, and its bytes are ignored.
        if (name.ends_with('/')) {
            added = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // With freep 0 the buffer is borrowed, not freed by libzip, and read when the archive
            // is closed, so entries must outlive zip_close.
            zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
            added = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
            // A source that zip_file_add did not take still belongs to the caller and is freed
            // here.
            if (added < 0 && source) zip_source_free(source);
        }
        if (added < 0) {
            // zip_discard drops the archive without writing its changes before the throw.
            zip_discard(archive);
            throw std::runtime_error("zip non scritto: " + path);
        }
    }
    // Entries are written only here; if that fails the archive is discarded and the function
    // throws.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip non scritto: " + path);
    }
}

ConversionJob generateFatturaPA(const std::string& folder, long files, Rng& rng) {
    namespace fs = std::filesystem;
    ConversionJob job;
    job.procedure = kFatturaPA;
    job.input = folder + "/fatture";
    job.vatNumber = kCompanyVat;
    job.year = "2024";
    // job.input is the folder itself; every file and archive goes in it or in a subfolder.
    fs::create_directories(job.input);

    const Subject us = company();
    std::uniform_int_distribution<long long> cents(2'000, 400'000);
    std::vector<std::pair<std::string, std::string>> zipped;  // entries of the archive being filled
    int archives = 0;
    // Writes pending entries as the next numbered archive and clears them; with nothing pending it
    // does nothing, so the final call is harmless.
    auto flushZip = [&] {
        if (zipped.empty()) return;
        writeZip(job.input + "/archivio_sdi_" + std::to_string(++archives) + ".zip", zipped);
        zipped.clear();
    };

    for (long f = 0; f < files; ++f) {
        // Even f are issued invoices with the company as seller, odd f received ones.
        const bool sale = f % 2 == 0;
        // Parties repeat every 400 files.
        Party p = randomParty(rng, static_cast<int>(f % 400));
        Subject other;
        other.name = p.name;
        other.seat = p;
        // One file in 23 (f = 11, 34, 57, ...) has a foreign party; its seat keeps the random
        // address but gets a fixed postcode and town.
        if (f % 23 == 11) {  // a foreign party
            const Foreign& foreign = kForeign[static_cast<std::size_t>(f / 23) % kForeign.size()];
            other.country = foreign.country;
            other.id = foreign.id;
            other.name = foreign.name;
            other.seat.postcode = "10115";
            other.seat.town = "BERLIN";
        } else if (sale && f % 10 == 4) {  // a private customer: a tax code and a name
            other.taxCode = p.taxCode;
            other.name.clear();
            other.surname = p.name.substr(0, p.name.find(' '));
            other.firstName = "MARIO";
        } else {
            other.country = "IT";
            other.id = p.vatNumber;
            // One Italian party in five also repeats its VAT number as tax code.
            if (f % 5 == 1) other.taxCode = p.vatNumber;
        }
        // f % 7 == 4 also selects the ISO-8859-1 files below, so the accented name is always
        // re-encoded.
        if (f % 7 == 4 && !other.name.empty() && f % 23 != 11)  // a foreign name stays as it is
            other.name = "CAFFÈ " + other.name.substr(0, 20);  // written in Latin-1
        Subject buyer = sale ? other : us;
        // For one received file in nine the company appears without IdFiscaleIVA, with its VAT
        // number as CodiceFiscale.
        if (!sale && f % 9 == 3) {  // the company named by its tax code only
            buyer.country.clear();
            buyer.id.clear();
            buyer.taxCode = kCompanyVat;
        }
        const Subject& seller = sale ? us : other;
        // A public body only for Italian sales with f % 20 == 6; all its summaries get split
        // payment and none is zero-rate.
        const bool publicBody = sale && f % 20 == 6 && !other.country.empty() && other.country == "IT";

        std::vector<Body> bodies;
        // One file in 50 holds two bodies.
        const int count = f % 50 == 7 ? 2 : 1;
        for (int b = 0; b < count; ++b) {
            Body body;
            // Body numbers are f * 2 + b + 1, so they stay distinct even with two bodies: f = 7, b
            // = 1 gives 16.
            long n = f * 2 + b + 1;
            // Type tests run in order: f = 5 is TD04 since 5 % 13 == 5, before TD06, TD24 or the
            // default TD01.
            body.type = f % 13 == 5 ? "TD04" : f % 17 == 9 ? "TD06" : f % 29 == 2 ? "TD24" : "TD01";
            if (!sale && f % 61 == 7) body.type = "TD17";  // a self-invoice for a foreign service: skipped
            // Sales get "NC/" or "FV/" and a year suffix; purchases stay bare unless the next line
            // gives the "A...S1" form.
            body.number = (sale ? (body.type == "TD04" ? "NC/" : "FV/") : "") + std::to_string(n) + (sale ? "/2024" : "");
            if (!sale && f % 4 == 1) body.number = "A" + std::to_string(800 + n) + "S1";
            std::string ddmmyyyy = dateOf(2024, static_cast<int>((f * 3 + b) % 365));
            body.date = ddmmyyyy.substr(4, 4) + "-" + ddmmyyyy.substr(2, 2) + "-" + ddmmyyyy.substr(0, 2);
            const int lines = 1 + static_cast<int>((f + b) % 3);
            for (int k = 0; k < lines; ++k) {
                Summary s{};
                s.taxable = cents(rng);
                // A zero-rate line when (f + k) % 6 == 5: foreign parties always get N3.2, others
                // the next code of kNatureUsed.
                if ((f + k) % 6 == 5 && !publicBody) {
                    s.rate = 0;
                    s.natura = other.country == "IT" || other.country.empty() ? kNatureUsed[static_cast<std::size_t>(f / 6 + k) % kNatureUsed.size()] : "N3.2";
                } else {
                    s.rate = kRates[static_cast<std::size_t>(f + k) % kRates.size()];
                    s.natura = "";
                }
                s.vat = vatOf(s.taxable, s.rate);
                s.split = publicBody;
                body.summaries.push_back(s);
            }
            // Only the first summary is checked: when zero-rate with taxable over 7747 cents, a
            // 200-cent stamp is set and its N1 summary adds a line and raises the total by 2.00.
            bool exempt = body.summaries.front().rate == 0;
            if (exempt && body.summaries.front().taxable > 7747) {  // stamp duty recharged to the customer
                body.stamp = 200;
                body.summaries.push_back({0, "N1", 200, 0, false});
            }
            if (body.type == "TD06") {
                // A fifth of the first summary's taxable, matching the 20.00 rate written; only
                // TD06 bodies with f % 34 == 9 subtract it from the total.
                body.withholding = body.summaries.front().taxable / 5;
                body.netTotal = f % 34 == 9;
            }
            // Rounding of -0.37 on odd f and +0.12 on even f.
            if (f % 31 == 3) body.rounding = f % 2 ? -37 : 12;
            bodies.push_back(body);
        }

        const Subject& sender = sale ? us : other;
        // ProgressivoInvio is f + 1 in base 36, padded to five; the file name joins the sender's
        // country (IT when empty), id or tax code, "_" and that progressive.
        std::string progressive = base36(f + 1, 5);
        std::string name = (sender.country.empty() ? std::string("IT") : sender.country) +
                           (sender.id.empty() ? sender.taxCode : sender.id) + "_" + progressive + ".xml";
        const bool isLatin1 = f % 7 == 4;
        // The root prefix rotates by f % 3 among "p", "ns2" and none.
        const char* prefixes[] = {"p", "ns2", ""};
        std::string xml = invoiceXml(prefixes[f % 3], isLatin1 ? "ISO-8859-1" : "UTF-8", seller, buyer, bodies, progressive);
        // The whole document is re-encoded after it is built, so declaration and bytes agree;
        // UTF-8 files with f % 11 == 3 get a byte order mark.
        if (isLatin1) xml = latin1(xml);
        else if (f % 11 == 3) xml = "\xEF\xBB\xBF" + xml;

        std::string bytes = xml;
        // The first three files are a base64 envelope, a DER one and an archive: the smallest
        // folder has every kind of file.
        switch (f % 20) {
        // Files with f % 20 of 0, 1 or 5 are signed; the signature covers the final bytes, Latin-1
        // or BOM included.
        case 0: bytes = signedEnvelope(xml, EnvelopeForm::Base64), name += ".p7m"; break;
        case 1: bytes = signedEnvelope(xml, EnvelopeForm::Der), name += ".p7m"; break;
        case 5: bytes = signedEnvelope(xml, EnvelopeForm::Ber), name += ".p7m"; break;
        default: break;
        }
        // f % 20 of 2 and 12 go to the open archive instead of the folder, unsigned, half of them
        // under "ricevute/"; every 25 entries an archive is written.
        if (f % 20 == 2 || f % 20 == 12) {
            zipped.emplace_back((f % 40 == 12 ? "ricevute/" : "") + name, bytes);
            if (zipped.size() == 25) flushZip();
            continue;
        }
        // Files with f % 20 == 19 go into a subfolder named after the first body's month.
        std::string where = job.input + (f % 20 == 19 ? "/2024-" + bodies.front().date.substr(5, 2) : "");
        fs::create_directories(where);
        std::ofstream(where + "/" + name, std::ios::binary) << bytes;
        // Now and then the exchange system's metadata file beside a received invoice, and a
        // signed invoice kept also without its envelope: both skipped.
        if (!sale && f % 50 == 21) {
            // stem is the name up to its first dot, so both ".xml" and ".xml.p7m" are removed.
            std::string stem = name.substr(0, name.find('.'));
            std::ofstream(where + "/" + stem + "_MT_001.xml", std::ios::binary)
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ns3:FileMetadati xmlns:ns3=\"http://ivaservizi."
                   "agenziaentrate.gov.it/docs/xsd/fatture/v1.0\"><IdentificativoSdI>" << 100000 + f
                << "</IdentificativoSdI><NomeFile>" << name << "</NomeFile></ns3:FileMetadati>\n";
        }
        // f % 40 == 1 implies f % 20 == 1, always a DER envelope, so each such file also gets its
        // bare XML copy.
        if (name.ends_with(".p7m") && f % 40 == 1) std::ofstream(where + "/" + name.substr(0, name.size() - 4), std::ios::binary) << xml;
    }
    // Entries left after the loop form the last, smaller archive.
    flushZip();
    return job;
}

}  // namespace quadrigo::bench
