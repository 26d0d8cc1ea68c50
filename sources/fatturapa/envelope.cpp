/*
 * Opens an invoice file layer by layer until XML appears. classify reads the first bytes of the
 * current layer and calls it XML, a signed envelope, base64 text or something refused. open then
 * decodes base64 with decodeBase64, or extracts the signedData content through OpenSSL in
 * openSignedData. Each layer is written into one of two buffers in turn, so the layer being read
 * and the one being written never share storage.
 */
#include "sources/fatturapa/envelope.hpp"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <array>
#include <climits>

namespace quadrigo::fatturapa {
namespace {

constexpr std::string_view kSignedEnvelopeProblem = "busta firmata (p7m) non leggibile";
constexpr std::string_view kUnknownContent = "contenuto non riconosciuto";

// The four characters XML counts as white space; base64 text may hold them anywhere.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of a base64 character, or -1.
constexpr std::array<signed char, 256> base64Values() {
    // Every byte maps to -1 except the 64 base64 characters, which map to 0 through 63; '=' stays
    // -1 and its callers handle it.
    std::array<signed char, 256> v{};
    for (auto& x : v) x = -1;
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < digits.size(); ++i) v[static_cast<unsigned char>(digits[i])] = static_cast<signed char>(i);
    return v;
}
constexpr std::array<signed char, 256> kBase64 = base64Values();

bool isBase64Text(std::string_view text) {
    // Only the characters are checked here; length and padding are left to decodeBase64.
    for (char c : text)
        if (kBase64[static_cast<unsigned char>(c)] < 0 && c != '=' && !isXmlSpace(c)) return false;
    return true;
}

enum class Content { Xml, SignedData, Base64, Zip, Utf16, Empty, Unknown };

// What `bytes` hold; `body` is the envelope or the base64 text to decode.
Content classify(std::string_view bytes, std::string_view& body) {
    std::string_view rest = bytes;
    // The checks run in order: UTF-16 byte marks first, then a UTF-8 mark and leading white space
    // are skipped before the first remaining character decides.
    if (rest.starts_with("\xFF\xFE") || rest.starts_with("\xFE\xFF")) return Content::Utf16;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    while (!rest.empty() && isXmlSpace(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return Content::Empty;
    if (rest.front() == '<') return Content::Xml;
    // A first byte of 0x30 is taken as a DER or BER envelope.
    if (rest.front() == '\x30') {
        body = rest;
        return Content::SignedData;
    }
    // The zip signatures are sought in the bytes as they came, before any mark or white space was
    // skipped.
    if (bytes.starts_with(std::string_view("PK\x03\x04", 4)) || bytes.starts_with(std::string_view("PK\x05\x06", 4)))
        return Content::Zip;
    // Base64 text, alone or between a "-----BEGIN ...-----" line and the next "-----END ...-----".
    if (rest.starts_with("-----BEGIN")) {
        std::size_t lineEnd = rest.find('\n');
        // With no line end, or no END line after it, the text is Unknown.
        std::size_t end = lineEnd == std::string_view::npos ? lineEnd : rest.find("-----END", lineEnd);
        if (end == std::string_view::npos) return Content::Unknown;
        rest = rest.substr(lineEnd + 1, end - lineEnd - 1);
    }
    // Armour with nothing between its lines passes as empty base64, and the decoded layer is then
    // reported as an empty envelope.
    if (!isBase64Text(rest)) return Content::Unknown;
    body = rest;
    return Content::Base64;
}

}  // namespace

bool decodeBase64(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3);
    unsigned value = 0;
    int bits = 0;
    std::size_t characters = 0;
    std::size_t padding = 0;
    for (char c : text) {
        if (isXmlSpace(c)) continue;
        ++characters;
        if (c == '=') {
            ++padding;
            continue;
        }
        int v = kBase64[static_cast<unsigned char>(c)];
        // An '=' adds nothing to the output; it only counts toward the final checks.
        if (v < 0 || padding > 0) return false;  // a character after the padding
        value = (value << 6) | static_cast<unsigned>(v);
        bits += 6;
        // Each character adds 6 bits, and a byte leaves as soon as 8 are held; older bits are
        // shifted out of `value` and never read again.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    // Example: "QUI=" has 4 characters with one '='; its 18 bits give 2 bytes and leave 2, so it
    // passes. With two '=', the leftover must be 4.
    return characters % 4 == 0 && padding <= 2 && (padding == 0 || bits == 2 * static_cast<int>(padding));
}

std::string openSignedData(std::string_view der, std::string& content) {
    content.clear();
    // BIO_new_mem_buf takes an int length.
    if (der.size() > static_cast<std::size_t>(INT_MAX)) return "busta troppo grande";
    std::string problem;
    BIO* bio = BIO_new_mem_buf(der.data(), static_cast<int>(der.size()));
    CMS_ContentInfo* cms = bio ? d2i_CMS_bio(bio, nullptr) : nullptr;
    if (!cms) {
        problem = "struttura della busta non valida";
    } else if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        problem = "la busta non è di firma (signedData)";
    } else {
        ASN1_OCTET_STRING** inside = CMS_get0_content(cms);
        // A signedData without embedded content is a detached signature, with no invoice to
        // convert.
        if (!inside || !*inside)
            problem = "firma staccata: la busta non contiene la fattura";
        else
            content.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*inside)),
                           static_cast<std::size_t>(ASN1_STRING_length(*inside)));
    }
    // Both are freed on every path, whether opening succeeded or not.
    CMS_ContentInfo_free(cms);
    BIO_free(bio);
    ERR_clear_error();  // failures are values here: nothing is left in OpenSSL's error queue
    return problem;
}

std::string_view EnvelopeOpener::open(std::string_view bytes, std::string& problem) {
    problem.clear();
    std::string_view current = bytes;
    // Layer 0 is `bytes` itself; each later layer is the content decoded from the one before.
    for (int layer = 0;; ++layer) {
        std::string_view body;
        Content content = classify(current, body);
        if (content == Content::Xml) return current;
        if (content == Content::Empty) {
            problem = layer == 0 ? "il file è vuoto" : "la busta è vuota";
            return {};
        }
        if (content == Content::Zip) {
            problem = layer == 0 ? "la voce è un archivio zip: non viene aperta" : "la busta contiene un archivio zip";
            return {};
        }
        if (content == Content::Utf16) {
            problem = "codifica UTF-16 non gestita (sono lette UTF-8, ISO-8859-1 e windows-1252)";
            return {};
        }
        if (content == Content::Unknown) {
            problem = kUnknownContent;
            return {};
        }
        // The limit is checked only when one more layer must be opened, so XML reached after
        // exactly kMaxLayers openings is still returned.
        if (layer == kMaxLayers) {
            problem = "oltre " + std::to_string(kMaxLayers) + " buste una dentro l'altra";
            return {};
        }
        // Layers alternate between the two buffers: a body read from buffers_[0] is decoded into
        // buffers_[1], and the reverse. The returned view lasts until the next call to open.
        std::string& next = buffers_[layer % 2];
        if (content == Content::Base64) {
            if (!decodeBase64(body, next)) {
                problem = "testo base64 non valido (lunghezza o caratteri di riempimento \"=\" errati)";
                return {};
            }
        } else if (std::string why = openSignedData(body, next); !why.empty()) {
            problem = std::string(kSignedEnvelopeProblem) + ": " + why;
            return {};
        }
        current = next;
    }
}

}  // namespace quadrigo::fatturapa
