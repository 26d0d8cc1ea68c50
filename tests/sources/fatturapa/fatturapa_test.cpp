// Electronic invoices converted: a whole folder byte for byte, the worked example column by
// column, and the rules of direction, causale classes, VAT records, account lines, parties,
// duplicates, skips and the closing message.
#include <gtest/gtest.h>

#include <filesystem>

#include "bench/generators.hpp"
#include "core/import_check.hpp"
#include "sources/fatturapa/fatturapa.hpp"
#include "tests/sources/fatturapa/fatturapa_test_support.hpp"

namespace quadrigo {
namespace {

namespace fs = std::filesystem;
using test::column;
using test::edited;
using test::fixedLine;
using test::withoutLine;

// Runs the FatturaPA converter end to end through the InvoiceFolder fixture. Each test writes
// invoice XML, mostly edits of saleXml or purchaseXml, into the job's input folder with put, runs
// convert or documents, and reads the fixed-width records back by 1-based inclusive column ranges.
// The helpers below name those ranges and rebuild expected account lines with fixedLine, so a
// change of layout touches them first. Loops over cases call clear before writing their files.
// kFixtures roots the hand-made invoices and the unsigned sources used to build the golden folder.
const fs::path kFixtures = QUADRIGO_TEST_DATA "/fixtures";

using FatturaPA = test::InvoiceFolder;  // the suite's one fixture, in this file and its sibling

// The columns of the records.
std::string causaleOf(const std::string& t) { return column(t, 22, 24); }
// Forty columns: the invoice Numero, a space and the TipoDocumento, cut at 40 bytes, as
// TheNumberAndTheProtocol shows.
std::string descriptionOf(const std::string& t) { return column(t, 99, 138); }
// Thirty-two columns: a 0, then CC for a customer or FF for a supplier, then the party code from
// column 251.
std::string partyOf(const std::string& t) { return column(t, 248, 279); }  // T20, T21, T22
// Sixteen columns: twelve digits, a comma, two decimals and a sign. For example, 1220.00 becomes
// 000000001220,00+, and a negative total ends in a - instead.
std::string totalOf(const std::string& t) { return column(t, 356, 371); }
// The whole VAT record from its leading I: taxable amount (16), code (30), description (40) and
// VAT (16), 103 columns in all.
std::string vatRecordOf(const std::string& i) { return column(i, 1, 103); }
// An account line: kind, account (M3 and M4), side, amount and sign.
std::string lineOf(const std::string& m) { return column(m, 2, 62) + "|" + column(m, 113, 129); }
// Expected lineOf for a general ledger line: kind G, the account at the start of the 60-column
// field, then the side letter and the signed amount, as in ledger("IVA", "A000000000220,00+").
std::string ledger(const std::string& account, const std::string& sideAndAmount) {
    return "G" + fixedLine(60, {{1, account}}) + "|" + sideAndAmount;
}
// The same shape for a customer or supplier line, with kind C or F, but the account starts at
// position 31 of the 60-column field.
std::string partyLine(const std::string& kind, const std::string& account, const std::string& sideAndAmount) {
    return kind + fixedLine(60, {{31, account}}) + "|" + sideAndAmount;
}

// The folder of the golden files: the hand-made invoices of fixtures/cartella, with signed copies,
// a zip archive and duplicates made here.
void makeGoldenFolder(const std::string& input) {
    // Everything written below adds to this copy, so the golden output depends on both the
    // checked-in fixtures and these generated files.
    fs::copy(kFixtures / "cartella", input, fs::copy_options::recursive);
    // The unsigned sources live apart in da-firmare and reach the folder only inside an envelope
    // or an archive.
    auto source = [](const std::string& name) { return test::readFile(kFixtures / "da-firmare" / name); };
    // Creates any missing parent folders before writing, since the signed copies go into firmate/.
    auto write = [&](const std::string& name, const std::string& bytes) {
        fs::create_directories((fs::path(input) / name).parent_path());
        test::writeFile(fs::path(input) / name, bytes);
    };
    // DER here, Base64 next and BER inside the archive, with an upper-case .P7M on the second
    // name, so each envelope form and both cases of the suffix are read.
    write("firmate/IT01234567897_00007.xml.p7m", bench::signedEnvelope(source("IT01234567897_00007.xml"), bench::EnvelopeForm::Der));
    write("firmate/IT09876543217_0A1B4.xml.P7M", bench::signedEnvelope(source("IT09876543217_0A1B4.xml"), bench::EnvelopeForm::Base64));
    // The signed copy of an invoice already read: the same file of the exchange system.
    write("emesse/IT01234567897_00001.xml.p7m",
          bench::signedEnvelope(test::readFile(fs::path(input) / "emesse/IT01234567897_00001.xml"), bench::EnvelopeForm::Der));
    // The nested archive is built on disk only to become an entry of archivio.zip and is removed
    // at the end, so the folder itself holds a single archive.
    std::string nested = (fs::path(input) / "nested.zip").string();
    bench::writeZip(nested, {{"x.xml", "<a/>"}});
    // Entries: a text file that is not read, a bare directory entry, a BER-signed invoice, the
    // nested archive that must be named and skipped, and an invoice with an upper-case .XML
    // extension.
    bench::writeZip((fs::path(input) / "archivio.zip").string(),
                    {{"note.txt", "non letto"},
                     {"lotto/", ""},
                     {"lotto/IT09876543217_0A1B5.xml.p7m", bench::signedEnvelope(source("IT09876543217_0A1B5.xml"), bench::EnvelopeForm::Ber)},
                     {"lotto/annidato.zip", test::readFile(nested)},
                     {"IT01234567897_00008.XML", source("IT01234567897_00008.xml")}});
    fs::remove(nested);
}

TEST_F(FatturaPA, ConvertsAFolderByteForByte) {
    makeGoldenFolder(job.input);
    test::RunOutput out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    test::expectBalanced(out.documents);
    // Any change to cartella, to da-firmare or to the generated files above changes this
    // comparison.
    test::expectGoldenConversion(out, QUADRIGO_TEST_DATA "/golden");
    // Each fault found by the import checker fails the test with its text without stopping it, so
    // every fault is listed.
    ImportCheck check = checkImportFiles(job.destination);
    for (const ImportFault& f : check.faults) ADD_FAILURE() << faultText(f);

    // 19 files and entries read (the archive and the text files are not), 12 documents, 9 left
    // out; the nested archive is named, not counted.
    const std::string& closing = out.result.closingMessage;
    // Nine skipped matches the nine entries of skips: the file of another company counts once,
    // though it holds 2 documents.
    EXPECT_NE(closing.find("\r\rfatture elettroniche: 19 file letti, 12 documenti convertiti, 9 saltati\r\r"),
              std::string::npos)
        << closing;
    // In the closing message the skips form one block after "Non convertiti:". Each sits on its
    // own \r line, in exactly this order, which is the order of the paths.
    const std::vector<std::string> skips = {
        "file \"altro/IT01234567897_00001_MT_001.xml\": non è una fattura elettronica",
        "file \"altro/IT01234567897_00099.xml\": cedente e cessionario sono entrambi l'azienda",
        "file \"altro/IT11111111115_00001.xml\": né il cedente né il cessionario sono l'azienda 01234567897 "
        "(2 documenti non convertiti)",
        "file \"altro/semplificata.xml\": fattura semplificata: non convertita",
        "file \"archivio.zip\", voce \"lotto/annidato.zip\": archivio dentro un archivio: non letto",
        "file \"emesse/IT01234567897_00001.xml.p7m\": già letto come file \"emesse/IT01234567897_00001.xml\" "
        "(stesso nome SDI): non letto",
        "file \"emesse/IT01234567897_00006.xml\": in valuta USD: non convertito",
        "file \"ricevute/IT01234567897_0A1B3.xml\": TD17: non convertito, da registrare a mano",
        "file \"zz-copie/fattura FV-2024-1.xml\": già convertito da file \"emesse/IT01234567897_00001.xml\" "
        "(stessi cedente, numero e data): non convertito",
    };
    // A notice leaves its file converted. Notices are checked in the summary notes below, not in
    // the closing block.
    const std::vector<std::string> notices = {
        "file \"emesse/IT01234567897_00003.xml\": totale negativo -244,00: convertito con i segni del file",
        "file \"ricevute/IT05555555556_00009.xml\", corpo 1: ImportoTotaleDocumento 1078,80 diverso da imponibile + "
        "imposta + arrotondamento (1278,80): convertito con 1278,80",
        "file \"ricevute/IT05555555556_00009.xml\", corpo 2: data 2023-12-28 fuori dall'anno 2024: convertito",
    };
    std::string listedSkips = "Non convertiti:";
    for (const std::string& s : skips) listedSkips += "\r" + s;
    // A single find on the whole block fails if any skip is missing, if another line sits between
    // two skips, or if they are out of order.
    EXPECT_NE(closing.find(listedSkips), std::string::npos) << closing;
    // The notes are compared exactly: the headline, then every skip prefixed "Non convertito: ",
    // then every notice prefixed "Da controllare: ". Both their order and their count matter.
    std::vector<std::string> expectedNotes = {"fatture elettroniche: 19 file letti, 12 documenti convertiti, 9 saltati"};
    for (const std::string& s : skips) expectedNotes.push_back("Non convertito: " + s);
    for (const std::string& n : notices) expectedNotes.push_back("Da controllare: " + n);
    EXPECT_EQ(out.result.summary.notes, expectedNotes);
}

// The worked example: a sale under split payment with a rounding.
TEST_F(FatturaPA, TheWorkedExampleColumnByColumn) {
    // The company becomes 12345678903 and the seller's number in the XML moves with it, so the
    // invoice stays a sale; the buyer becomes 80012345678.
    job.vatNumber = "12345678903";
    std::string xml = edited(test::saleXml(), ">01234567897<", ">12345678903<");
    xml = edited(xml, ">09876543217<", ">80012345678<");
    xml = edited(xml, "<Numero>FV/2024/42</Numero>", "<Numero>FT/2024/17</Numero>");
    xml = edited(xml, "<Data>2024-02-15</Data>", "<Data>2024-03-05</Data>");
    // Total 1219.60 = 1000.00 taxable + 220.00 VAT - 0.40 rounding, so the file's total agrees
    // with its parts.
    xml = edited(xml, "<ImportoTotaleDocumento>1220.00</ImportoTotaleDocumento>",
                 "<ImportoTotaleDocumento>1219.60</ImportoTotaleDocumento><Arrotondamento>-0.40</Arrotondamento>");
    // EsigibilitaIVA S marks the 220.00 VAT as split payment, which adds the last account line.
    xml = edited(xml, "<EsigibilitaIVA>I</EsigibilitaIVA>", "<EsigibilitaIVA>S</EsigibilitaIVA>");
    put("IT12345678903_00017.xml", xml);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 1u);
    const std::vector<std::string>& d = docs[0];
    ASSERT_EQ(d.size(), 8u);  // T, I, party line and its filler, goods, VAT, rounding, split payment
    const std::string& t = d[0];
    EXPECT_EQ(causaleOf(t), "001");
    // Columns 25-28 hold the year, 33-43 the company's VAT number, and 69-98 a 30-column field
    // starting with 001.
    EXPECT_EQ(column(t, 25, 28), "2024");
    EXPECT_EQ(column(t, 33, 43), "12345678903");
    EXPECT_EQ(column(t, 69, 98), fixedLine(30, {{1, "001"}}));
    EXPECT_EQ(descriptionOf(t), fixedLine(40, {{1, "FT/2024/17 TD01"}}));
    EXPECT_EQ(column(t, 139, 158), fixedLine(20, {{1, "FT/2024/17 TD01"}}));
    // Columns 159-192 hold the date 05032024, eight zeros, the date again, then the protocol 17 in
    // ten digits.
    EXPECT_EQ(column(t, 159, 192), "0503202400000000050320240000000017");
    // The same protocol again, in five digits.
    EXPECT_EQ(column(t, 243, 247), "00017");
    EXPECT_EQ(partyOf(t), "0CC" + fixedLine(29, {{1, "80012345678"}}));
    EXPECT_EQ(column(t, 280, 319), fixedLine(40, {{1, "BIANCHI COSTRUZIONI SPA"}}));
    EXPECT_EQ(column(t, 320, 355), fixedLine(36, {{1, "80012345678"}}));
    // Columns 356-388 hold the total 1219,60 twice, each 16 columns wide, then a 3.
    EXPECT_EQ(column(t, 356, 388), "000000001219,60+000000001219,60+3");
    EXPECT_EQ(vatRecordOf(d[1]), "I000000001000,00+" + fixedLine(30, {{1, "22"}}) + fixedLine(40, {{1, "IVA 22%"}}) +
                                     "000000000220,00+");
    // The customer owes taxable + VAT + rounding - split VAT: 1000.00 + 220.00 - 0.40 - 220.00 =
    // 999.60, on the D side.
    EXPECT_EQ(lineOf(d[2]), partyLine("C", "C80012345678", "D000000000999,60+"));
    EXPECT_EQ(column(d[2], 63, 112), fixedLine(50, {{1, "BIANCHI COSTRUZIONI SPA"}}));
    // The party line's filler is a whole line of 3979 spaces, counted among the eight lines.
    EXPECT_EQ(d[3], std::string(3979, ' '));
    EXPECT_EQ(lineOf(d[4]), ledger("MERCI", "A000000001000,00+"));
    EXPECT_EQ(column(d[4], 63, 112), fixedLine(50, {{1, "CONTABILE"}}));
    EXPECT_EQ(lineOf(d[5]), ledger("IVA", "A000000000220,00+"));
    // The -0.40 rounding stays on the goods' side A and shows its sign: magnitude 0,40 with a - at
    // the end.
    EXPECT_EQ(lineOf(d[6]), ledger("ARROTONDAMENTI", "A000000000000,40-"));
    // The split VAT goes on the customer's side D, balancing the 220.00 left out of the customer's
    // amount.
    EXPECT_EQ(lineOf(d[7]), ledger("IVA SPLIT PAYMENT", "D000000000220,00+"));
}

// Sales when the company sells, purchases when it buys, named by VAT number or tax code.
TEST_F(FatturaPA, TheDirectionComesFromTheParties) {
    // One party setup. An empty causale means the file must appear in the closing message with
    // skip instead of giving a document.
    struct Case {
        const char* what;
        std::string xml;
        std::string causale;  // empty: skipped with `skip`
        std::string party;    // T20 T21 T22 of the document
        std::string skip;
    };
    // The company as buyer in purchaseXml. The tax-code-only case replaces it with a bare
    // CodiceFiscale.
    const std::string buyer = "<IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>01234567897</IdCodice></IdFiscaleIVA>";
    // A seller with another VAT id but the company's number as CodiceFiscale is still a sale. The
    // country is compared without regard to case, but the same digits under another country are
    // not the company.
    const Case cases[] = {
        {"the seller's VAT number", test::saleXml(), "001", "0CC09876543217", ""},
        {"the buyer's VAT number", test::purchaseXml(), "003", "0FF09876543217", ""},
        {"the buyer's tax code only", edited(test::purchaseXml(), buyer, "<CodiceFiscale>01234567897</CodiceFiscale>"),
         "003", "0FF09876543217", ""},
        {"the seller's tax code, another VAT id",
         edited(edited(test::saleXml(), ">01234567897<", ">99999999990<"),
                "</IdFiscaleIVA>\n<Anagrafica>", "</IdFiscaleIVA>\n<CodiceFiscale>01234567897</CodiceFiscale>\n<Anagrafica>"),
         "001", "0CC09876543217", ""},
        {"the country in small letters", edited(test::saleXml(), "<IdPaese>IT</IdPaese>", "<IdPaese>it</IdPaese>"),
         "001", "0CC09876543217", ""},
        {"the same number in another country", edited(test::saleXml(), "<IdPaese>IT</IdPaese>", "<IdPaese>SM</IdPaese>"),
         "", "", "né il cedente né il cessionario sono l'azienda 01234567897"},
        {"both", edited(test::saleXml(), ">09876543217<", ">01234567897<"), "", "",
         "cedente e cessionario sono entrambi l'azienda"},
        {"neither", edited(test::saleXml(), ">01234567897<", ">11111111115<"), "", "",
         "né il cedente né il cessionario sono l'azienda 01234567897"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        put("f.xml", c.xml);
        // With another number, g.xml is never a duplicate of f.xml, whatever f.xml holds.
        put("g.xml", edited(test::saleXml(), "FV/2024/42", "FV/2024/43"));  // a run never converts nothing
        test::RunOutput out = convert();
        ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
        auto docs = test::documentsOf(out.documents);
        // Only g.xml converts. The reason for f.xml follows a \r in the closing message.
        if (c.causale.empty()) {
            ASSERT_EQ(docs.size(), 1u);
            EXPECT_NE(out.result.closingMessage.find("\rfile \"f.xml\": " + c.skip), std::string::npos)
                << out.result.closingMessage;
            continue;
        }
        // docs[0] is taken as f.xml, read before g.xml.
        ASSERT_EQ(docs.size(), 2u);
        EXPECT_EQ(causaleOf(docs[0][0]), c.causale);
        EXPECT_EQ(partyOf(docs[0][0]), fixedLine(32, {{1, c.party}}));
    }
}

// Each TipoDocumento gives its class: causale, party kind and sides; self-invoices and the like
// are left to the accountant; anything else is an error.
TEST_F(FatturaPA, EveryTipoDocumentoHasItsClass) {
    // Each expectation has five letters: the causale, the side of the party line, then the side of
    // the goods and VAT lines, for example 001DA. Otherwise it is the word skip or error.
    struct Case {
        std::string type;
        std::string sale;      // causale, party side, goods side; "skip"; "error"
        std::string purchase;
    };
    std::vector<Case> cases;
    // These types take the ordinary classes. A sale is causale 001 with party D and goods A; a
    // purchase is 003 with the sides reversed.
    for (const char* t : {"TD01", "TD02", "TD03", "TD05", "TD06", "TD24", "TD25", "TD26"})
        cases.push_back({t, "001DA", "003AD"});
    // TD04 swaps the sides in each direction: a sale is 002 with party A, a purchase 004 with
    // party D.
    cases.push_back({"TD04", "002AD", "004DA"});
    // Types left to the accountant: the file is skipped with a note and the run still completes.
    for (const char* t : {"TD16", "TD17", "TD18", "TD19", "TD20", "TD21", "TD22", "TD23", "TD27", "TD28", "TD29"})
        cases.push_back({t, "skip", "skip"});
    // Unknown codes, a lower-case code, a missing digit or a missing TD prefix stop the run with
    // an error naming the element and its text.
    for (const char* t : {"TD07", "TD30", "td01", "TD1", "01"}) cases.push_back({t, "error", "error"});
    for (const Case& c : cases) {
        for (bool sale : {true, false}) {
            SCOPED_TRACE(c.type + (sale ? " sale" : " purchase"));
            clear();
            std::string xml = sale ? test::saleXml() : test::purchaseXml();
            put("f.xml", edited(xml, "<TipoDocumento>TD01</TipoDocumento>", "<TipoDocumento>" + c.type + "</TipoDocumento>"));
            put("g.xml", edited(test::saleXml(), "FV/2024/42", "FV/2024/43"));
            test::RunOutput out = convert();
            const std::string& expected = sale ? c.sale : c.purchase;
            // An error is checked in the first message only, and the run is not expected to
            // complete.
            if (expected == "error") {
                EXPECT_NE(test::firstMessage(out).find(
                              "\rfile \"f.xml\", elemento FatturaElettronicaBody/DatiGenerali/DatiGeneraliDocumento/"
                              "TipoDocumento, testo \"" + c.type + "\": TipoDocumento non previsto"),
                          std::string::npos)
                    << test::firstMessage(out);
                continue;
            }
            ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
            auto docs = test::documentsOf(out.documents);
            if (expected == "skip") {
                EXPECT_EQ(docs.size(), 1u);
                EXPECT_NE(out.result.closingMessage.find("\rfile \"f.xml\": " + c.type +
                                                         ": non convertito, da registrare a mano"),
                          std::string::npos);
                continue;
            }
            ASSERT_EQ(docs.size(), 2u);
            const std::vector<std::string>& d = docs[0];
            EXPECT_EQ(causaleOf(d[0]), expected.substr(0, 3));
            EXPECT_EQ(descriptionOf(d[0]), fixedLine(40, {{1, "FV/2024/42 " + c.type}}));
            // Columns 248-250 give the party kind, 0CC for a customer and 0FF for a supplier. The
            // party line's kind at column 2 agrees with it.
            EXPECT_EQ(column(d[0], 248, 250), sale ? "0CC" : "0FF");
            EXPECT_EQ(column(d[2], 2, 2), sale ? "C" : "F");
            // Index 112 is column 113, the side letter of an account line: d[2] is the party, d[4]
            // the goods and d[5] the VAT.
            EXPECT_EQ(d[2][112], expected[3]);
            EXPECT_EQ(d[4][112], expected[4]);  // goods
            EXPECT_EQ(d[5][112], expected[4]);  // VAT
        }
    }
}

// One VAT record per summary, in file order, never merged; none for a summary of zeros; the
// code is the rate or the Natura code.
TEST_F(FatturaPA, VatRecordsFollowTheSummaries) {
    struct Summary {
        std::string rate, natura, taxable, vat;
        std::string code, description;  // empty code: no record
    };
    // Equal rates stay as two records. Rates lose trailing and leading zeros and take a decimal
    // comma: 7.50 gives 7,5, 05.00 gives 5, 022 gives 22.
    std::vector<Summary> summaries = {
        {"22.00", "", "100.00", "22.00", "22", "IVA 22%"},
        {"22.00", "", "50.00", "11.00", "22", "IVA 22%"},
        {"10", "", "10.00", "1.00", "10", "IVA 10%"},
        {"4.0", "", "10.00", "0.40", "4", "IVA 4%"},
        {"05.00", "", "10.00", "0.50", "5", "IVA 5%"},
        {"7.50", "", "10.00", "0.75", "7,5", "IVA 7,5%"},
        {"15.55", "", "10.00", "1.56", "15,55", "IVA 15,55%"},
        {"022", "", "1.00", "0.22", "22", "IVA 22%"},
        {"0.50", "", "10.00", "0.05", "0,5", "IVA 0,5%"},
        {"0.05", "", "100.00", "0.05", "0,05", "IVA 0,05%"},
        {"100.00", "", "1.00", "1.00", "100", "IVA 100%"},
        {"0.00", "N2.2", "0.00", "0.00", "", ""},
        {"22.00", "", "0.00", "-0.00", "", ""},
        {"22.00", "", "0.00", "0.01", "22", "IVA 22%"},
    };
    // Every Natura code with its expected description. Each is added as a 1.00 taxable summary
    // with no VAT, so each makes a record whose code is the Natura itself.
    const std::pair<const char*, const char*> nature[] = {
        {"N1", "ESCLUSE EX ART.15"},
        {"N2", "NON SOGGETTE"},
        {"N2.1", "NON SOGGETTE ARTT.7-7SEPTIES"},
        {"N2.2", "NON SOGGETTE ALTRI CASI"},
        {"N3", "NON IMPONIBILI"},
        {"N3.1", "NON IMPONIBILI ESPORTAZIONI"},
        {"N3.2", "NON IMPONIBILI CESSIONI INTRAUE"},
        {"N3.3", "NON IMPONIBILI CESSIONI SAN MARINO"},
        {"N3.4", "NON IMPONIBILI ASSIMILATE ESPORTAZIONI"},
        {"N3.5", "NON IMPONIBILI DICHIARAZIONE INTENTO"},
        {"N3.6", "NON IMPONIBILI ALTRE OPERAZIONI"},
        {"N4", "ESENTI"},
        {"N5", "REGIME DEL MARGINE"},
        {"N6", "INVERSIONE CONTABILE"},
        {"N6.1", "INV.CONTABILE ROTTAMI"},
        {"N6.2", "INV.CONTABILE ORO E ARGENTO"},
        {"N6.3", "INV.CONTABILE SUBAPPALTO EDILE"},
        {"N6.4", "INV.CONTABILE FABBRICATI"},
        {"N6.5", "INV.CONTABILE TELEFONI CELLULARI"},
        {"N6.6", "INV.CONTABILE PRODOTTI ELETTRONICI"},
        {"N6.7", "INV.CONTABILE COMPARTO EDILE"},
        {"N6.8", "INV.CONTABILE SETTORE ENERGETICO"},
        {"N6.9", "INV.CONTABILE ALTRI CASI"},
        {"N7", "IVA ASSOLTA IN ALTRO STATO UE"},
    };
    for (const auto& [code, description] : nature) summaries.push_back({"0", code, "1.00", "0.00", code, description});
    std::string xml;
    for (const Summary& s : summaries) {
        // The rate is always written and the Natura only when set, in the order AliquotaIVA,
        // Natura, ImponibileImporto, Imposta.
        xml += "<DatiRiepilogo><AliquotaIVA>" + s.rate + "</AliquotaIVA>";
        if (!s.natura.empty()) xml += "<Natura>" + s.natura + "</Natura>";
        xml += "<ImponibileImporto>" + s.taxable + "</ImponibileImporto><Imposta>" + s.vat + "</Imposta></DatiRiepilogo>\n";
    }
    std::string whole = test::saleXml();
    // Everything from the first DatiRiepilogo up to the end of DatiBeniServizi is replaced, so the
    // sample's own summary is dropped.
    std::size_t from = whole.find("<DatiRiepilogo>"), to = whole.find("</DatiBeniServizi>");
    whole.replace(from, to - from, xml);
    put("f.xml", whole);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 1u);
    std::vector<std::string> records;
    for (const std::string& line : docs[0])
        if (line.starts_with("I")) records.push_back(column(line, 18, 87));
    std::vector<std::string> expected;
    for (const Summary& s : summaries)
        if (!s.code.empty()) expected.push_back(fixedLine(30, {{1, s.code}}) + fixedLine(40, {{1, s.description}}));
    // Summaries with both amounts zero, including -0.00 VAT, give no record. A 0.00 taxable with
    // 0.01 VAT still gives one.
    EXPECT_EQ(records, expected);
    // The goods line carries every taxable amount, the VAT line every VAT amount.
    EXPECT_EQ(lineOf(docs[0][records.size() + 3]), ledger("MERCI", "A000000000336,00+"));
    // VAT: 22 + 11 + 1 + 0.40 + 0.50 + 0.75 + 1.56 + 0.22 + 0.05 + 0.05 + 1.00 + 0.01 = 38.54.
    EXPECT_EQ(lineOf(docs[0][records.size() + 4]), ledger("IVA", "A000000000038,54+"));
}

// Credit notes with negative amounts are written as the file has them: magnitudes, "-" signs.
TEST_F(FatturaPA, ANegativeCreditNoteKeepsItsSigns) {
    // A purchase credit note (TD04), so causale 004, with each amount below made negative in the
    // XML.
    std::string xml = edited(test::purchaseXml(), "TD01", "TD04");
    xml = edited(xml, "<ImponibileImporto>1000.00", "<ImponibileImporto>-1000.00");
    xml = edited(xml, "<Imposta>220.00", "<Imposta>-220.00");
    xml = edited(xml, "<ImportoTotaleDocumento>1220.00", "<ImportoTotaleDocumento>-1220.00");
    put("f.xml", xml);
    test::RunOutput out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    const std::vector<std::string> d = test::documentsOf(out.documents)[0];
    EXPECT_EQ(causaleOf(d[0]), "004");
    // The total keeps its magnitude and puts the - in the sign column.
    EXPECT_EQ(totalOf(d[0]), "000000001220,00-");
    EXPECT_EQ(vatRecordOf(d[1]), "I000000001000,00-" + fixedLine(30, {{1, "22"}}) + fixedLine(40, {{1, "IVA 22%"}}) +
                                     "000000000220,00-");
    // The supplier stays on D, the side of a purchase credit note, with a - sign rather than a
    // swap of sides.
    EXPECT_EQ(lineOf(d[2]), partyLine("F", "F09876543217", "D000000001220,00-"));
    EXPECT_EQ(lineOf(d[4]), ledger("MERCI", "A000000001000,00-"));
    EXPECT_EQ(lineOf(d[5]), ledger("IVA", "A000000000220,00-"));
    // The negative total is also reported, with the file's value written with a decimal comma.
    EXPECT_NE(out.result.closingMessage.find("file \"f.xml\": totale negativo -1220,00: convertito con i segni del file"),
              std::string::npos);
}

// The counterparty's record and codes: VAT id, foreign VAT id, tax code only, person's name,
// address parts, cuts at the width of the fields.
TEST_F(FatturaPA, ThePartyRecordAndCodes) {
    // from is searched for after CessionarioCommittente, so only the buyer's text changes. An
    // empty from leaves the sale as it is.
    struct Case {
        const char* what;
        std::string from, to;  // a change of the sale's buyer
        std::string code;      // T22
        std::string record;    // C2 to C10 of the party record
    };
    // The sample's street and number, which the address cases replace.
    const std::string sede = "<Sede><Indirizzo>VIA VERDI</Indirizzo><NumeroCivico>3</NumeroCivico>";
    // Expected C2 to C10: account 30, name 30, address 30, town 25, the seven characters MI20121,
    // tax code 16, VAT 20 and a one-character kind. That is 159 columns, 21 to 179.
    auto record = [](const std::string& account, const std::string& name, const std::string& address,
                     const std::string& taxCode, const std::string& vat, const std::string& kind) {
        return fixedLine(30, {{1, account}}) + fixedLine(30, {{1, name}}) + fixedLine(30, {{1, address}}) +
               fixedLine(25, {{1, "MILANO"}}) + "MI20121" + fixedLine(16, {{1, taxCode}}) + fixedLine(20, {{1, vat}}) + kind;
    };
    // An Italian VAT id appears without its country, a foreign one with it. The Swiss id has 21
    // characters, so the VAT field cuts it to 20 while the account keeps it whole. A person's name
    // is Cognome then Nome. A tax code alone gives an empty VAT and kind 4.
    const Case cases[] = {
        {"an Italian VAT id", "", "", "09876543217",
         record("C09876543217", "BIANCHI COSTRUZIONI SPA", "VIA VERDI 3", "BNCMRA70A01F205X", "09876543217", "1")},
        {"a foreign VAT id", "<IdPaese>IT</IdPaese><IdCodice>09876543217", "<IdPaese>DE</IdPaese><IdCodice>811569869",
         "DE811569869",
         record("CDE811569869", "BIANCHI COSTRUZIONI SPA", "VIA VERDI 3", "BNCMRA70A01F205X", "DE811569869", "1")},
        {"a Swiss VAT id", "<IdPaese>IT</IdPaese><IdCodice>09876543217",
         "<IdPaese>CH</IdPaese><IdCodice>CHE-114.993.395 IVA", "CHCHE-114.993.395 IVA",
         record("CCHCHE-114.993.395 IVA", "BIANCHI COSTRUZIONI SPA", "VIA VERDI 3", "BNCMRA70A01F205X",
                "CHCHE-114.993.395 IV", "1")},
        {"a tax code only", "<IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>09876543217</IdCodice></IdFiscaleIVA>", "",
         "BNCMRA70A01F205X",
         record("CBNCMRA70A01F205X", "BIANCHI COSTRUZIONI SPA", "VIA VERDI 3", "BNCMRA70A01F205X", "", "4")},
        {"a person", "<Denominazione>BIANCHI COSTRUZIONI SPA</Denominazione>", "<Nome>MARIO</Nome><Cognome>BIANCHI</Cognome>",
         "09876543217", record("C09876543217", "BIANCHI MARIO", "VIA VERDI 3", "BNCMRA70A01F205X", "09876543217", "1")},
        {"a name cut at 30 bytes before a character", "BIANCHI COSTRUZIONI SPA", "BIANCHI COSTRUZIONI GENERALISÀ SPA",
         "09876543217",
         record("C09876543217", "BIANCHI COSTRUZIONI GENERALIS", "VIA VERDI 3", "BNCMRA70A01F205X", "09876543217", "1")},
        {"a street without number", sede, "<Sede><Indirizzo>VIA VERDI</Indirizzo>", "09876543217",
         record("C09876543217", "BIANCHI COSTRUZIONI SPA", "VIA VERDI", "BNCMRA70A01F205X", "09876543217", "1")},
        {"a number without street", sede, "<Sede><NumeroCivico>3</NumeroCivico>", "09876543217",
         record("C09876543217", "BIANCHI COSTRUZIONI SPA", "3", "BNCMRA70A01F205X", "09876543217", "1")},
        {"white space and line breaks in values", "BIANCHI COSTRUZIONI SPA", "\n  BIANCHI\tCOSTRUZIONI\r\n\tSPA  ",
         "09876543217",
         record("C09876543217", "BIANCHI COSTRUZIONI  SPA", "VIA VERDI 3", "BNCMRA70A01F205X", "09876543217", "1")},
    };
    // À takes two bytes in UTF-8 and would end at byte 31, so the name stops at 29 bytes rather
    // than split it. Each tab or break becomes a space and the ends are trimmed; CR LF counts
    // once, as XML reads it, hence the two spaces before SPA.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string xml = test::saleXml();
        if (!c.from.empty()) {
            std::size_t buyer = xml.find("<CessionarioCommittente>");
            std::size_t at = xml.find(c.from, buyer);
            // Stops the case if the sample no longer holds the text to change.
            ASSERT_NE(at, std::string::npos);
            xml.replace(at, c.from.size(), c.to);
        }
        put("f.xml", xml);
        test::RunOutput out = convert();
        ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
        auto docs = test::documentsOf(out.documents);
        // T22 starts at column 251 and holds 29 columns, so a longer code is cut there.
        EXPECT_EQ(column(docs[0][0], 251, 279), fixedLine(29, {{1, c.code.substr(0, 29)}}));
        std::vector<std::string> parties = test::crlfLines(out.parties);
        // One invoice gives one party record, read from the parties output split into CR LF lines.
        ASSERT_EQ(parties.size(), 1u);
        EXPECT_EQ(column(parties[0], 21, 179), c.record);
    }
}

// Numero: the description is Numero and TipoDocumento; the protocol its last run of digits,
// at most five.
TEST_F(FatturaPA, TheNumberAndTheProtocol) {
    // Each case pairs a Numero with its protocol: the last run of digits, read only as its last
    // five digits. So 20240001234 gives 01234 = 1234, FV-100000 gives 00000 = 0, and A852S1 gives
    // 1.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"FT/2015/0006", 6},     {"2024/123/A", 123}, {"A852S1", 1},       {"20240001234", 1234},
        {"1", 1},                {"FV-99999", 99999}, {"FV-100000", 0},    {"FT 2024 / 7 bis", 7},
    };
    for (const auto& [number, protocol] : cases) {
        SCOPED_TRACE(number);
        // protocolOf is checked directly, then through a whole conversion of the same number.
        EXPECT_EQ(fatturapa::protocolOf(number), protocol);
        put("f.xml", edited(test::saleXml(), "FV/2024/42", number));
        auto docs = documents();
        ASSERT_EQ(docs.size(), 1u);
        std::string digits = std::to_string(protocol);
        // Columns 183-192 hold the protocol in ten digits and 243-247 in five; a protocol of 0
        // gives all zeros.
        EXPECT_EQ(column(docs[0][0], 183, 192), std::string(10 - digits.size(), '0') + digits);
        EXPECT_EQ(column(docs[0][0], 243, 247), std::string(5 - digits.size(), '0') + digits);
        EXPECT_EQ(descriptionOf(docs[0][0]), fixedLine(40, {{1, std::string(number) + " TD01"}}));
    }
    // A Numero with no digit gives no protocol.
    EXPECT_EQ(fatturapa::protocolOf("FT/A"), std::nullopt);
    // A long number: the description cut to 40 bytes, the short one to 20.
    put("f.xml", edited(test::saleXml(), "FV/2024/42", "FATTURA-DI-VENDITA/2024/SEZIONALE-B/000042"));
    auto docs = documents();
    // The 42-character Numero fills the 40 columns of the description, leaving no room for the
    // type; the short description at 139-158 keeps 20 characters.
    EXPECT_EQ(descriptionOf(docs[0][0]), "FATTURA-DI-VENDITA/2024/SEZIONALE-B/0000");
    EXPECT_EQ(column(docs[0][0], 139, 158), "FATTURA-DI-VENDITA/2");
    // The last run, 000042, has six digits; its last five, 00042, give 42.
    EXPECT_EQ(column(docs[0][0], 243, 247), "00042");
}

// Text read as the file holds it: CDATA and comments in a number, references resolved.
TEST_F(FatturaPA, TextJoinsCharacterDataAndResolvesReferences) {
    // The comment inside Numero is dropped and the CDATA text joins the rest, giving FT/17.
    std::string xml = edited(test::saleXml(), "<Numero>FV/2024/42</Numero>", "<Numero>FT<!--x-->/<![CDATA[17]]></Numero>");
    // Entity and character references are resolved, the CDATA keeps &amp; as written, and the
    // processing instruction adds nothing.
    xml = edited(xml, "BIANCHI COSTRUZIONI SPA", "B&amp;C &#233;&#xE8; <![CDATA[&amp;]]><?pi x?> SRL");
    put("f.xml", xml);
    auto docs = documents();
    EXPECT_EQ(descriptionOf(docs[0][0]), fixedLine(40, {{1, "FT/17 TD01"}}));
    EXPECT_EQ(column(docs[0][0], 280, 319), fixedLine(40, {{1, "B&C éè &amp; SRL"}}));
}

// Two bodies, two documents in file order; the second body's problem names it.
TEST_F(FatturaPA, EveryBodyIsADocument) {
    std::string xml = test::saleXml();
    // The copied body runs from its start tag up to the root's end tag, so it is inserted again
    // just before that tag.
    std::size_t from = xml.find("<FatturaElettronicaBody>"), to = xml.find("</p:FatturaElettronica>");
    std::string body = xml.substr(from, to - from);
    // The copy gets another number, so the two documents are not duplicates, and TD04, so its
    // causale tells it apart.
    xml.insert(to, edited(edited(body, "FV/2024/42", "FV/2024/43"), "TD01", "TD04"));
    put("f.xml", xml);
    auto docs = documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(causaleOf(docs[0][0]), "001");
    EXPECT_EQ(causaleOf(docs[1][0]), "002");

    // The edit matches only the date followed by the second body's number, so only body 2 gets the
    // impossible 31 February.
    put("f.xml", edited(xml, "<Data>2024-02-15</Data>\n<Numero>FV/2024/43", "<Data>2024-02-31</Data>\n<Numero>FV/2024/43"));
    // The error names the body as corpo 2, then the element path and the text.
    EXPECT_NE(stopMessage().find("\rfile \"f.xml\", corpo 2, elemento FatturaElettronicaBody/DatiGenerali/"
                                 "DatiGeneraliDocumento/Data, testo \"2024-02-31\": data non valida (attesa aaaa-mm-gg)"),
              std::string::npos);
}

// Dates with a time zone, dates that are no date.
TEST(FatturaPADates, CalendarDatesWithAnOptionalZone) {
    // Results are ddmmyyyy, and an empty expectation means no date. A zone Z or ±hh:mm is accepted
    // and dropped, checked for its form only, so -99:99 passes and +1:00 does not. Leap years
    // follow the century rule: 1900-02-29 fails, 2000-02-29 passes. Year 0000 fails.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-05", "05032024"},       {"2024-02-29", "29022024"},      {"2024-03-05Z", "05032024"},
        {"2024-03-05+01:00", "05032024"}, {"2024-03-05-99:99", "05032024"}, {"2023-02-29", ""},
        {"2024-13-01", ""},               {"2024-00-10", ""},              {"2024-04-31", ""},
        {"2024-3-5", ""},                 {"05/03/2024", ""},              {"2024-03-05T10:00:00", ""},
        {"2024-03-05+1:00", ""},          {"2024-03-05 ", ""},             {"0000-01-01", ""},
        {"1900-02-29", ""},               {"2000-02-29", "29022000"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        std::optional<std::string> date = fatturapa::parseDate(text);
        EXPECT_EQ(date.value_or(""), expected);
    }
}

TEST(FatturaPAAmounts, TwoDecimalsAtMostWithAPoint) {
    // Values are in cents. A text may have an optional sign, digits, and an optional point with
    // one or two decimals. A point with nothing on one side, a comma, a third decimal, an exponent
    // or any space fails. -0.00 gives zero, and leading zeros are ignored.
    const std::pair<const char*, std::optional<long long>> cases[] = {
        {"1234.56", 123456}, {"-0.40", -40},  {"+5", 500},     {"0.5", 50},      {"-0.00", 0},
        {"007.10", 710},     {"1,00", {}},    {"1.234.56", {}}, {"1.", {}},       {".5", {}},
        {"1.005", {}},       {"1e3", {}},     {"", {}},         {"- 1", {}},      {"12 ", {}},
    };
    for (const auto& [text, cents] : cases) {
        SCOPED_TRACE(text);
        std::optional<Amount> a = fatturapa::parseAmount(text);
        ASSERT_EQ(a.has_value(), cents.has_value());
        if (a) {
            EXPECT_EQ(*a, Amount::fromCents(*cents));
        }
    }
    // rateCode takes the rate in hundredths of a percent: 2200 gives 22, 5 gives 0,05.
    EXPECT_EQ(fatturapa::rateCode(2200), "22");
    EXPECT_EQ(fatturapa::rateCode(5), "0,05");
}

// Split payment: the party owes T+V+R-S; the VAT under split payment goes to its own account,
// on the party's side; the VAT records keep the whole VAT. For a purchase, the other way round.
TEST_F(FatturaPA, SplitPaymentAndRoundingInBothDirections) {
    // A 22% summary under split payment (S) and a 10% one with EsigibilitaIVA D, which is not
    // split payment.
    std::string summaries =
        "<DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA><ImponibileImporto>100.00</ImponibileImporto>"
        "<Imposta>22.00</Imposta><EsigibilitaIVA>S</EsigibilitaIVA></DatiRiepilogo>\n"
        "<DatiRiepilogo><AliquotaIVA>10.00</AliquotaIVA><ImponibileImporto>50.00</ImponibileImporto>"
        "<Imposta>5.00</Imposta><EsigibilitaIVA>D</EsigibilitaIVA></DatiRiepilogo>\n";
    for (bool sale : {true, false}) {
        SCOPED_TRACE(sale ? "sale" : "purchase");
        std::string xml = sale ? test::saleXml() : test::purchaseXml();
        std::size_t from = xml.find("<DatiRiepilogo>"), to = xml.find("</DatiBeniServizi>");
        xml.replace(from, to - from, summaries);
        // A +0.03 rounding is added after the total. The file's ImportoTotaleDocumento stays
        // 1220.00, while the record carries the sum.
        xml = edited(xml, "</ImportoTotaleDocumento>", "</ImportoTotaleDocumento><Arrotondamento>0.03</Arrotondamento>");
        put("f.xml", xml);
        auto docs = documents();
        const std::vector<std::string>& d = docs[0];
        // Nine lines: T, two VAT records, the party line, its filler, goods, VAT, rounding and
        // split VAT.
        ASSERT_EQ(d.size(), 9u);
        // A sale puts the customer on D and the other lines on A; a purchase swaps both.
        char party = sale ? 'D' : 'A', other = sale ? 'A' : 'D';
        // Total 150.00 + 27.00 + 0.03 = 177.03, built from the summaries rather than from the
        // file's own total.
        EXPECT_EQ(totalOf(d[0]), "000000000177,03+");
        // The party owes 177.03 - 22.00 of split VAT = 155.03.
        EXPECT_EQ(column(d[3], 113, 129), party + std::string("000000000155,03+"));
        EXPECT_EQ(lineOf(d[5]), ledger("MERCI", other + std::string("000000000150,00+")));
        EXPECT_EQ(lineOf(d[6]), ledger("IVA", other + std::string("000000000027,00+")));
        EXPECT_EQ(lineOf(d[7]), ledger("ARROTONDAMENTI", other + std::string("000000000000,03+")));
        // The split VAT is only the 22.00 of the S summary, on the party's side, while the VAT
        // line still carries both, 27.00.
        EXPECT_EQ(lineOf(d[8]), ledger("IVA SPLIT PAYMENT", party + std::string("000000000022,00+")));
    }
}

// A document of no VAT: the goods line is always written, the VAT line only with VAT.
TEST_F(FatturaPA, NoVatLineWithoutVat) {
    // Rate 0 with Natura N4 and no VAT. A VAT record remains for the 1000.00 taxable.
    std::string xml = edited(test::saleXml(), "<AliquotaIVA>22.00</AliquotaIVA>", "<AliquotaIVA>0.00</AliquotaIVA><Natura>N4</Natura>");
    xml = edited(xml, "<Imposta>220.00</Imposta>", "<Imposta>0.00</Imposta>");
    put("f.xml", xml);
    auto docs = documents();
    // Five lines: T, the record, the party line, its filler and goods, with no VAT line.
    ASSERT_EQ(docs[0].size(), 5u);
    EXPECT_EQ(lineOf(docs[0][4]), ledger("MERCI", "A000000001000,00+"));
}

// The same file of the exchange system, the same document: the first is kept.
TEST_F(FatturaPA, DuplicatesAreSkippedAndNamed) {
    // a/ is read first and kept; the other files are compared against it.
    put("a/IT01234567897_00042.xml", test::saleXml());
    // Lower case, an upper-case .XML and a DER envelope still give the same exchange-system name,
    // and the XML inside is identical, so this file is not read.
    put("b/it01234567897_00042.XML.p7m", bench::signedEnvelope(test::saleXml(), bench::EnvelopeForm::Der));
    // Not an exchange system's name: only the document is the same.
    put("c/copia.xml", test::saleXml());
    // A copy with an error is an error, not a duplicate.
    put("d/IT01234567897_00043.xml", edited(test::saleXml(), "<Imposta>220.00", "<Imposta>220,00"));
    // One invalid file stops the whole run and nothing is written, even for the valid files.
    std::string message = stopMessage();
    EXPECT_NE(message.find("\rfile \"d/IT01234567897_00043.xml\", elemento FatturaElettronicaBody/DatiBeniServizi/"
                           "DatiRiepilogo/Imposta, testo \"220,00\": importo non valido (atteso come 1234.56)"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Fatture elettroniche: 1 errore, nessun documento è stato scritto."), std::string::npos);

    // With the faulty file gone, the run completes.
    fs::remove_all(fs::path(job.input) / "d");
    // A name that only looks like one of the exchange system's.
    put("e/IT01234567897_000042.xml", edited(test::saleXml(), "FV/2024/42", "FV/2024/44"));
    // Four files are read: a, b, c and e. Two documents result, a and e, since e's Numero differs.
    test::RunOutput out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 2);
    const std::string& closing = out.result.closingMessage;
    EXPECT_NE(closing.find("fatture elettroniche: 4 file letti, 2 documenti convertiti, 2 saltati"), std::string::npos);
    EXPECT_NE(closing.find("\rfile \"b/it01234567897_00042.XML.p7m\": già letto come file "
                           "\"a/IT01234567897_00042.xml\" (stesso nome SDI): non letto"),
              std::string::npos)
        << closing;
    EXPECT_NE(closing.find("\rfile \"c/copia.xml\": già convertito da file \"a/IT01234567897_00042.xml\" "
                           "(stessi cedente, numero e data): non convertito"),
              std::string::npos)
        << closing;

    // A name recorded by a file that converted nothing still finds its copy.
    clear();
    // Another company's invoice converts nothing, yet its name is recorded, so an identical copy
    // under b/ is still recognized.
    const std::string otherCompany = edited(test::saleXml(), ">01234567897<", ">11111111115<");
    put("a/IT11111111115_00001.xml", otherCompany);
    put("b/IT11111111115_00001.xml", otherCompany);
    put("c/IT01234567897_00001.xml", edited(test::saleXml(), "FV/2024/42", "FV/2024/45"));
    out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 1);
    EXPECT_NE(out.result.closingMessage.find("\rfile \"b/IT11111111115_00001.xml\": già letto come file "
                                             "\"a/IT11111111115_00001.xml\""),
              std::string::npos);
    // The key is the name in lower case, without .p7m.
    EXPECT_EQ(fatturapa::sdiFileKey("IT01234567897_A1b2C.xml.P7M"), "it01234567897_a1b2c.xml");
    // Each of these breaks the name's form: two envelope suffixes, a one-letter or digit-led
    // country, no id, a hyphen, a suffix after the progressive, another extension or an overlong
    // id.
    for (const char* other : {"IT01234567897_00001.xml.p7m.p7m", "I01234567897_00001.xml", "IT_00001.xml",
                              "IT01234567897-00001.xml", "IT01234567897_00001_MT_001.xml", "1T0123_00001.xml",
                              "IT01234567897_00001.zip", "ITabcdefghijklmnopqrstuvwxyz0123_1.xml"})
        EXPECT_EQ(fatturapa::sdiFileKey(other), std::nullopt) << other;
}

// Two files of one exchange system name are one file only when the XML inside their envelopes is
// the same: another file that shares the name is read, and a true copy of a document under any
// name is still caught by its seller, number and date.
TEST_F(FatturaPA, AFileThatOnlySharesItsSdiNameIsRead) {
    // An exchange-system name whose id is not the company's; only the name is shared between
    // files.
    const std::string name = "IT01234567890_00009.xml";
    const std::string sale = test::saleXml();
    const std::string otherSale = edited(edited(sale, ">09876543217<", ">05555555556<"), "FV/2024/42", "FV/2024/9");
    const std::string purchase = test::purchaseXml();
    // The same document, written with other white space: a different file of the same name.
    const std::string sameDocument = edited(sale, "<Numero>", "  <Numero>");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        long documents;
        std::vector<std::string> skips;
    };
    // Only the signed copy holds the same XML, so it is the only case skipped by name. Every other
    // file sharing the name is read, and true copies are caught as the same document.
    const std::vector<Case> cases = {
        {"two different invoices", {{"a/" + name, sale}, {"b/" + name, otherSale}}, 2, {}},
        {"a sale and a purchase", {{"a/" + name, sale}, {"b/" + name, purchase}}, 2, {}},
        {"another company's invoice first",
         {{"a/" + name, edited(sale, ">01234567897<", ">11111111115<")}, {"b/" + name, sale}},
         1,
         {"file \"a/" + name + "\": né il cedente né il cessionario sono l'azienda 01234567897"}},
        {"the signed copy of the same file",
         {{"a/" + name, sale}, {"b/" + name + ".p7m", bench::signedEnvelope(sale, bench::EnvelopeForm::Der)}},
         1,
         {"file \"b/" + name + ".p7m\": già letto come file \"a/" + name + "\" (stesso nome SDI): non letto"}},
        {"the same document in another file of the same name",
         {{"a/" + name, sale}, {"b/" + name, sameDocument}},
         1,
         {"file \"b/" + name + "\": già convertito da file \"a/" + name +
          "\" (stessi cedente, numero e data): non convertito"}},
        {"the same document under other names",
         {{"a/" + name, sale}, {"b/IT01234567890_00010.xml", sale}, {"c/copia.xml", sale}},
         1,
         {"file \"b/IT01234567890_00010.xml\": già convertito da file \"a/" + name +
              "\" (stessi cedente, numero e data): non convertito",
          "file \"c/copia.xml\": già convertito da file \"a/" + name +
              "\" (stessi cedente, numero e data): non convertito"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        for (const auto& [path, bytes] : c.files) put(path, bytes);
        test::RunOutput out = convert();
        ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
        EXPECT_EQ(out.result.summary.documents, c.documents);
        std::vector<std::string> skips;
        for (const std::string& n : out.result.summary.notes)
            if (n.starts_with("Non convertito: ")) skips.push_back(n.substr(std::string_view("Non convertito: ").size()));
        EXPECT_EQ(skips, c.skips);
        // Every file put counts as read, even one skipped as already read by name. The skips come
        // only from the "Non convertito: " notes, in their order.
        EXPECT_NE(out.result.closingMessage.find("fatture elettroniche: " + std::to_string(c.files.size()) +
                                                 " file letti, " + std::to_string(c.documents) +
                                                 " documenti convertiti, " + std::to_string(c.skips.size()) +
                                                 " saltati"),
                  std::string::npos)
            << out.result.closingMessage;
    }
}

}  // namespace
}  // namespace quadrigo
