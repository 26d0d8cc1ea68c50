// Reading invoice files: encodings, what a conforming XML parser rejects, signed envelopes and
// base64, zip archives and the size limit. Each problem is an error of the file that names it.
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/cms.h>

#include <filesystem>

#include "bench/generators.hpp"
#include "sources/fatturapa/envelope.hpp"
#include "sources/fatturapa/input.hpp"
#include "sources/fatturapa/xml.hpp"
#include "tests/sources/fatturapa/fatturapa_test_support.hpp"

namespace quadrigo {
namespace {

namespace fs = std::filesystem;
using test::column;
using test::edited;
using test::fixedLine;

// Adds two shortcuts to the folder fixture: the converted name of one file, and the error line of
// one file.
class Reading : public test::InvoiceFolder {
protected:
    // The name of the one document converted from `bytes` as f.xml (T23).
    std::string convertedName(const std::string& bytes) {
        put("f.xml", bytes);
        test::RunOutput out = convert();
        EXPECT_TRUE(out.result.completed) << test::firstMessage(out);
        auto docs = test::documentsOf(out.documents);
        // First record of the first document, columns 280 to 319: the 40-wide field that the tests
        // compare with fixedLine(40, ...). With no document the result is empty, so the comparison
        // fails instead of indexing an empty vector.
        return docs.empty() ? std::string() : column(docs[0][0], 280, 319);
    }
    // The line of the error of `bytes` as f.xml.
    std::string errorOf(const std::string& bytes, const std::string& name = "f.xml") {
        // Clearing first keeps files of earlier calls from adding their own errors. convertedName
        // does not clear, but it always overwrites the same f.xml.
        clear();
        put(name, bytes);
        std::string message = stopMessage();
        std::size_t line = message.find("\rfile \"");
        // Skips the heading and the leading "\r", returning the message from the first "file" line
        // on. Without such a line it returns the whole message.
        return line == std::string::npos ? message : message.substr(line + 1);
    }
};

// Like every helper built on `edited`, the test fails if the sale no longer contains the buyer's
// name.
std::string withBuyerName(const std::string& xml, const std::string& name) {
    return edited(xml, "BIANCHI COSTRUZIONI SPA", name);
}
std::string declared(const std::string& xml, const std::string& declaration) {
    return edited(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", declaration);
}

TEST_F(Reading, EncodingsGiveUtf8Text) {
    // `sale` is written in UTF-8, while `latin` holds the single Latin-1 bytes for À and Ù.
    // `expected` has no euro because Latin-1 has none.
    const std::string sale = withBuyerName(test::saleXml(), "SOCIETÀ PIÙ €");
    const std::string latin = withBuyerName(test::saleXml(), "SOCIET\xC0 PI\xD9");
    const std::string expected = fixedLine(40, {{1, "SOCIETÀ PIÙ"}});
    EXPECT_EQ(convertedName(sale), fixedLine(40, {{1, "SOCIETÀ PIÙ €"}}));
    // A leading UTF-8 byte order mark is dropped before the name reaches the record.
    EXPECT_EQ(convertedName("\xEF\xBB\xBF" + sale), fixedLine(40, {{1, "SOCIETÀ PIÙ €"}}));
    // A byte order mark means UTF-8 whatever the declaration says.
    EXPECT_EQ(convertedName("\xEF\xBB\xBF" + declared(sale, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")),
              fixedLine(40, {{1, "SOCIETÀ PIÙ €"}}));
    // Encoding labels are matched regardless of case and of the hyphen.
    for (const char* label : {"ISO-8859-1", "iso8859-1", "latin1", "LATIN-1"})
        EXPECT_EQ(convertedName(declared(latin, std::string("<?xml version='1.0' encoding='") + label + "'?>")), expected)
            << label;
    for (const char* label : {"UTF8", "utf-8"})
        EXPECT_EQ(convertedName(declared(sale, std::string("<?xml version=\"1.0\" encoding=\"") + label + "\"?>")),
                  fixedLine(40, {{1, "SOCIETÀ PIÙ €"}}))
            << label;
    // With no encoding attribute, and in the next line with no declaration at all, the text is
    // read as UTF-8.
    EXPECT_EQ(convertedName(declared(sale, "<?xml version=\"1.0\"?>")), fixedLine(40, {{1, "SOCIETÀ PIÙ €"}}));
    EXPECT_EQ(convertedName(declared(sale, "")), fixedLine(40, {{1, "SOCIETÀ PIÙ €"}}));
    // windows-1252: the euro and the typographic quotes; five bytes have no character.
    const std::string windows = withBuyerName(test::saleXml(), "L\x92" "ATELIER \x80 \x93X\x94 \xC8");
    for (const char* label : {"windows-1252", "CP1252"})
        EXPECT_EQ(convertedName(declared(windows, std::string("<?xml version=\"1.0\" encoding=\"") + label + "\"?>")),
                  fixedLine(40, {{1, "L’ATELIER € “X” È"}}))
            << label;
    // Latin-1 puts a control character where windows-1252 has a letter: it becomes a space.
    EXPECT_EQ(convertedName(declared(windows, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")),
              fixedLine(40, {{1, "L ATELIER    X  È"}}));
    // Five windows-1252 bytes map to no character, and 0x81 is one of them. The error gives the
    // byte and its position instead of replacing it.
    EXPECT_EQ(errorOf(declared(withBuyerName(test::saleXml(), "A\x81"), "<?xml version=\"1.0\" encoding=\"windows-1252\"?>")),
              "file \"f.xml\": il byte 0x81 non è un carattere windows-1252 (byte 784)");
}

TEST_F(Reading, EncodingsThatAreNotReadAreErrors) {
    const std::string sale = test::saleXml();
    // Each byte literal with NULs passes its length, since the const char* constructor would stop
    // at the first \0. Byte order marks FF FE and FE FF are recognised as UTF-16 and refused.
    // UTF-16 without a mark is read as UTF-8 and fails at the NUL in column 2.
    const std::pair<std::string, std::string> cases[] = {
        {withBuyerName(sale, "SOCIET\xC0"), "testo non valido in UTF-8 (riga 13, colonna 34, byte 0xC0)"},
        {declared(sale, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"),
         "codifica \"UTF-16\" non gestita (sono lette UTF-8, ISO-8859-1 e windows-1252)"},
        {declared(sale, "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>"),
         "codifica \"ISO-8859-15\" non gestita (sono lette UTF-8, ISO-8859-1 e windows-1252)"},
        {declared(sale, "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>"),
         "codifica \"US-ASCII\" non gestita (sono lette UTF-8, ISO-8859-1 e windows-1252)"},
        {std::string("\xFF\xFE<\0a\0/\0>\0", 10), "codifica UTF-16 non gestita (sono lette UTF-8, ISO-8859-1 e windows-1252)"},
        {std::string("\xFE\xFF\0<\0a\0/\0>", 10), "codifica UTF-16 non gestita (sono lette UTF-8, ISO-8859-1 e windows-1252)"},
        {std::string("<\0a\0/\0>\0", 8), "carattere di controllo 0x00 non ammesso in XML (riga 1, colonna 2)"},
    };
    // errorOf clears the folder for every case, so each message comes from that case's file alone.
    for (const auto& [bytes, reason] : cases) EXPECT_EQ(errorOf(bytes), "file \"f.xml\": " + reason);
}

// What a conforming XML 1.0 parser with namespaces rejects, checked before pugixml's tree is used.
TEST(FatturaPAXml, WhatAConformingParserRejects) {
    // An empty expected problem means `load` accepts the text. Positions are 1-based lines and
    // columns of where the problem starts.
    const std::pair<std::string, std::string> cases[] = {
        {"<a/>", ""},
        {"  \n<?xml version='1.0'?><!-- c --><?pi x?><a/>\n<!-- c --><?pi y?>\n", ""},
        {"<a xmlns:p='u'><p:b p:x='1' xml:lang='it'/></a>", ""},
        {"<a><![CDATA[&nbsp; <x>]]><!-- &bogus; --></a>", ""},
        {"<a x='&lt;&#65;&#x42;'>&amp;&apos;&quot;&gt;</a>", ""},
        {"<!DOCTYPE a [<!ENTITY x 'y'>]><a>&x;</a>", "dichiarazione DOCTYPE non ammessa (riga 1, colonna 1)"},
        {"<a><!-- <!DOCTYPE --></a>", "dichiarazione DOCTYPE non ammessa (riga 1, colonna 9)"},
        {"<a>\n<b></a>", "XML non valido: tag di chiusura diverso da quello di apertura, o elemento non chiuso (riga 2, colonna 6)"},
        {"<a x='1' y></a>", "XML non valido: attributo non valido (riga 1, colonna 12)"},
        {"", "XML non valido: nessun elemento nel documento (riga 1, colonna 1)"},
        {"<p:a/>", "prefisso \"p\" non dichiarato (riga 1, colonna 2)"},
        {"<a><b xmlns:p='u'/><p:c/></a>", "prefisso \"p\" non dichiarato (riga 1, colonna 21)"},
        {"<a q:x='1'/>", "prefisso \"q\" non dichiarato (riga 1, colonna 2)"},
        {"<a:b:c xmlns:a='u'/>", "nome \"a:b:c\" non valido (riga 1, colonna 2)"},
        {"<a>&nbsp;</a>",
         "riferimento \"&nbsp;\" non previsto (sono ammessi &lt; &gt; &amp; &apos; &quot; e i riferimenti numerici) "
         "(riga 1, colonna 4)"},
        {"<a x='&copy;'/>",
         "riferimento \"&copy;\" non previsto (sono ammessi &lt; &gt; &amp; &apos; &quot; e i riferimenti numerici) "
         "(riga 1, colonna 2)"},
        {"<a>AT&T</a>", "carattere \"&\" che non inizia un riferimento (riga 1, colonna 4)"},
        {"<a>&#1;</a>", "riferimento \"&#1;\" a un carattere non ammesso in XML (riga 1, colonna 4)"},
        {"<a>&#xD800;</a>", "riferimento \"&#xD800;\" a un carattere non ammesso in XML (riga 1, colonna 4)"},
        {"<a>&#x110000;</a>", "riferimento \"&#x110000;\" a un carattere non ammesso in XML (riga 1, colonna 4)"},
        {"<a x='&#x1F;'/>", "riferimento \"&#x1F;\" a un carattere non ammesso in XML (riga 1, colonna 2)"},
        {"<a>\x01</a>", "carattere di controllo 0x01 non ammesso in XML (riga 1, colonna 4)"},
        {"<a>\xEF\xBF\xBE</a>", "carattere non ammesso in XML (riga 1, colonna 4)"},
        {"<a>\xC0\xAF</a>", "testo non valido in UTF-8 (riga 1, colonna 4, byte 0xC0)"},
        {"<a>\xED\xA0\x80</a>", "testo non valido in UTF-8 (riga 1, colonna 4, byte 0xED)"},
        {"<a>\xF4\x90\x80\x80</a>", "testo non valido in UTF-8 (riga 1, colonna 4, byte 0xF4)"},
        {"<a>\xE2\x82</a>", "testo non valido in UTF-8 (riga 1, colonna 4, byte 0xE2)"},
        {"<a/>x", "contenuto dopo l'elemento radice (riga 1, colonna 5)"},
        {"<a></a>\n<b/>", "contenuto dopo l'elemento radice (riga 2, colonna 1)"},
        {"<a/><![CDATA[x]]>", "contenuto dopo l'elemento radice (riga 1, colonna 5)"},
        {"x<a/>", "contenuto prima dell'elemento radice (riga 1, colonna 1)"},
        {"<![CDATA[x]]><a/>", "contenuto prima dell'elemento radice (riga 1, colonna 1)"},
        {"<a x='>'><b/></a>  <!-- -->", ""},
    };
    // A single document object is reused for every case.
    fatturapa::XmlDocument document;
    for (const auto& [text, problem] : cases) EXPECT_EQ(document.load(text), problem) << text;
}

TEST(FatturaPAXml, ElementsByLocalNameAndTheirText) {
    fatturapa::XmlDocument document;
    // The root and A are prefixed or default-namespaced, and the first B carries its own prefix,
    // so only local names can find them. C has text around a child, and E holds U+0085 and DEL.
    ASSERT_EQ(document.load("<ns2:R xmlns:ns2='x' xmlns='y'><A><q1:B xmlns:q1='z'>  uno\tdue\n</q1:B><B>no</B></A>"
                            "<C>t<D>dopo</D>u</C><E>\xC2\x85x\x7Fy</E></ns2:R>"),
              "");
    pugi::xml_node root = document.root();
    EXPECT_EQ(fatturapa::localName(root.name()), "R");
    // The path finds the prefixed q1:B, the first B under A. Its text has the outer whitespace
    // trimmed and the inner tab turned into one space.
    EXPECT_EQ(fatturapa::textOf(fatturapa::descendant(root, {"A", "B"})), "uno due");
    // Only the text before the child D is returned, not "dopo" or "u".
    EXPECT_EQ(fatturapa::textOf(fatturapa::child(root, "C")), "t");
    // Both control characters become spaces, and the leading one is kept.
    EXPECT_EQ(fatturapa::textOf(fatturapa::child(root, "E")), " x y");
    // A path that matches nothing gives empty text.
    EXPECT_EQ(fatturapa::textOf(fatturapa::descendant(root, {"A", "Z"})), "");
}

// A CMS data structure: an envelope that is not a signature.
std::string dataEnvelope(const std::string& content) {
    // Wraps `content` in a read-only memory BIO, builds a CMS data ContentInfo from it, and writes
    // it out as DER into a second memory BIO.
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    CMS_ContentInfo* cms = CMS_data_create(in, CMS_BINARY);
    BIO* out = BIO_new(BIO_s_mem());
    i2d_CMS_bio(out, cms);
    char* data = nullptr;
    // The pointer belongs to `out`, so the bytes are copied into a string before `out` is freed.
    long size = BIO_get_mem_data(out, &data);
    std::string bytes(data, static_cast<std::size_t>(size));
    BIO_free(out);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return bytes;
}

// Standard base64 with "=" padding and no line breaks. For "M" (0x4D), v is 0x4D0000, the two
// digits are 19 and 16, and the result is "TQ==".
std::string base64(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        text += kDigits[(v >> 18) & 63];
        text += kDigits[(v >> 12) & 63];
        // A third digit exists only when a second byte does, and a fourth only with a third.
        // Otherwise "=" pads the group to four characters.
        text += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return text;
}

// Envelopes are opened layer by layer, never checked; what does not open is an error.
TEST(FatturaPAEnvelopes, OpenedLayerByLayer) {
    using bench::EnvelopeForm;
    using bench::signedEnvelope;
    // Opened results are compared from the first "<" on, so prefixes such as the byte order mark
    // and whitespace in the second case do not matter.
    const std::string xml = "<?xml version=\"1.0\"?>\n<a>fattura</a>\n";
    const std::string der = signedEnvelope(xml, EnvelopeForm::Der);
    // The "four layers" case is base64 around a DER envelope around a base64 envelope around the
    // XML. One more base64 layer goes past the limit. The remaining cases cover truncated,
    // non-signature, bad padding, unrecognised and empty contents, one by one.
    const std::pair<std::string, std::string> cases[] = {
        {xml, ""},
        {"\xEF\xBB\xBF \r\n\t" + xml, ""},
        {der, ""},
        {"\n\n" + der, ""},
        {signedEnvelope(xml, EnvelopeForm::Ber), ""},
        {signedEnvelope(xml, EnvelopeForm::Base64), ""},
        {signedEnvelope(xml, EnvelopeForm::Pem), ""},
        {"-----BEGIN PKCS7-----\r\n" + base64(der) + "\r\n-----END PKCS7-----\r\n", ""},
        {base64(signedEnvelope(signedEnvelope(xml, EnvelopeForm::Base64), EnvelopeForm::Der)), ""},  // four layers
        {base64(base64(signedEnvelope(signedEnvelope(xml, EnvelopeForm::Base64), EnvelopeForm::Der))),
         "oltre 4 buste una dentro l'altra"},
        {signedEnvelope(xml, EnvelopeForm::Detached),
         "busta firmata (p7m) non leggibile: firma staccata: la busta non contiene la fattura"},
        {der.substr(0, der.size() / 2), "busta firmata (p7m) non leggibile: struttura della busta non valida"},
        {"0", "busta firmata (p7m) non leggibile: struttura della busta non valida"},
        {dataEnvelope(xml), "busta firmata (p7m) non leggibile: la busta non è di firma (signedData)"},
        {base64(der).substr(1), "testo base64 non valido (lunghezza o caratteri di riempimento \"=\" errati)"},
        {"QUJD=", "testo base64 non valido (lunghezza o caratteri di riempimento \"=\" errati)"},
        {"QQ==QQ==", "testo base64 non valido (lunghezza o caratteri di riempimento \"=\" errati)"},
        {"Q===", "testo base64 non valido (lunghezza o caratteri di riempimento \"=\" errati)"},
        {"-----BEGIN CMS-----\n" + base64(der), "contenuto non riconosciuto"},
        {"fattura!", "contenuto non riconosciuto"},
        {"", "il file è vuoto"},
        {" \r\n", "il file è vuoto"},
        {base64(""), "il file è vuoto"},
        {signedEnvelope("", EnvelopeForm::Der), "la busta è vuota"},
        {signedEnvelope("PK\x03\x04zip", EnvelopeForm::Der), "la busta contiene un archivio zip"},
    };
    // One opener serves all cases. The reason is returned through `why`, which is empty on
    // success.
    fatturapa::EnvelopeOpener opener;
    for (const auto& [bytes, problem] : cases) {
        std::string why;
        std::string_view opened = opener.open(bytes, why);
        EXPECT_EQ(why, problem) << bytes.substr(0, 40);
        if (problem.empty()) {
            EXPECT_EQ(opened.substr(opened.find('<')), xml.substr(xml.find('<')));
        }
    }
}

// Signed invoices in a run: the envelope's problem names the file.
TEST_F(Reading, SignedFilesInARun) {
    // Signed invoices with the .p7m suffix are read in both DER and base64 form within one run.
    put("IT01234567897_00001.xml.p7m", bench::signedEnvelope(test::saleXml(), bench::EnvelopeForm::Der));
    put("IT09876543217_00001.xml.p7m", bench::signedEnvelope(test::purchaseXml(), bench::EnvelopeForm::Base64));
    test::RunOutput out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 2);
    // The third file joins the two good ones without clearing, so the whole run now stops on it
    // alone.
    put("IT01234567897_00002.xml.p7m", bench::signedEnvelope(test::saleXml(), bench::EnvelopeForm::Detached));
    EXPECT_NE(stopMessage().find("\rfile \"IT01234567897_00002.xml.p7m\": busta firmata (p7m) non leggibile: firma "
                                 "staccata: la busta non contiene la fattura"),
              std::string::npos);
}

// Zip archives: their entries at their place, folders skipped, an archive inside an archive named
// and not opened, damaged archives and entries named.
TEST_F(Reading, ZipArchives) {
    // The inner archive is built outside the input folder and read back as bytes to be used as
    // entry content.
    const std::string zip = dir.file("x.zip");
    bench::writeZip(zip, {{"dentro.xml", test::saleXml()}});
    const std::string inner = test::readFile(zip);

    clear();
    // "vuota/" is a folder entry and is skipped. b.xml and c.ZIP hold zip bytes whatever their
    // names, and the expected message names only b.xml.
    bench::writeZip((fs::path(job.input) / "a.zip").string(),
                    {{"vuota/", ""}, {"b.xml", inner}, {"c.ZIP", inner}, {"d.xml", test::saleXml()}});
    std::string message = stopMessage();
    EXPECT_NE(message.find("\rfile \"a.zip\", voce \"b.xml\": la voce è a sua volta un archivio zip: non viene aperta"),
              std::string::npos)
        << message;

    // Only the zip signature followed by junk, and next a valid archive cut short by 10 bytes:
    // both count as damaged.
    EXPECT_EQ(errorOf("PK\x03\x04 tagliato", "r.zip"), "file \"r.zip\": archivio zip danneggiato o incompleto");
    EXPECT_EQ(errorOf(inner.substr(0, inner.size() - 10), "r.zip"), "file \"r.zip\": archivio zip danneggiato o incompleto");
    std::string damaged = inner;
    // Offset 16 of a central directory header is the CRC-32 field. Flipping one bit there makes
    // the stored check disagree with the entry's data.
    damaged[damaged.find("PK\x01\x02") + 16] ^= 0x20;  // the entry's check sum in the archive's index
    EXPECT_EQ(errorOf(damaged, "r.zip"), "file \"r.zip\", voce \"dentro.xml\": dati danneggiati (controllo CRC non superato)");

    // An empty archive converts nothing, without error.
    clear();
    // A bare end-of-central-directory record, the 4-byte signature plus 18 zero bytes, is an
    // archive with no entries.
    put("vuoto.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    put("f.xml", test::saleXml());
    EXPECT_EQ(convert().result.summary.documents, 1);
}

// A name is shown on one line of the list, whatever bytes it has.
TEST_F(Reading, NamesWithLineBreaksStayOnOneLine) {
    // The newline and carriage return in the name are each shown as "?".
    EXPECT_EQ(errorOf("x!", "riga\nnuova\r.xml"), "file \"riga?nuova?.xml\": contenuto non riconosciuto");
}

// A file or an entry of more than 20 MiB is an error before it is read whole; an archive itself
// has no limit.
TEST_F(Reading, FilesAndEntriesOfMoreThan20MiB) {
    // One byte over kMaxItemBytes. The message shows the limit as 20971520 bytes, which is 20 ×
    // 1024 × 1024.
    const std::string big(fatturapa::kMaxItemBytes + 1, ' ');
    EXPECT_EQ(errorOf(big), "file \"f.xml\": il file supera i 20 MiB (20971520 byte)");
    clear();
    bench::writeZip((fs::path(job.input) / "a.zip").string(),
                    {{"grande.xml", big}, {"giusta.xml", std::string(fatturapa::kMaxItemBytes - test::saleXml().size(), ' ') + test::saleXml()}});
    std::string message = stopMessage();
    EXPECT_EQ(message.substr(message.find("\rfile")), "\rfile \"a.zip\", voce \"grande.xml\": la voce supera i 20 MiB (20971520 byte)");
}

}  // namespace
}  // namespace quadrigo
