// Folders of electronic invoices: the order files are read in, links, one file or one archive
// given, runs that convert nothing, bad values naming their element, every error listed, many
// skips, and generated folders of a thousand files.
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
using test::withoutLine;

using FatturaPA = test::InvoiceFolder;  // the suite's one fixture, in this file and its sibling

// Folder order: byte order of the paths relative to the folder, "/" between folders; only the
// invoice files are read; a zip's entries come at its place, in byte order of their names.
TEST_F(FatturaPA, FilesAreReadInByteOrderOfTheirPaths) {
    auto numbered = [](const std::string& n) { return edited(test::saleXml(), "FV/2024/42", "FV/2024/" + n); };
    put("a0.xml", numbered("4"));
    put("a/b.xml", numbered("3"));
    put("a-1.xml", numbered("2"));
    put("Z.xml", numbered("1"));
    put("a/c.XML", numbered("31"));
    put("a/note.txt", "non letto");
    put("a/d.pdf", "non letto");
    bench::writeZip((fs::path(job.input) / "a/b0.zip").string(),
                    {{"z.xml", numbered("33")}, {"Y/y.xml", numbered("32")}, {"y.xml.txt", "non letto"}});
    auto docs = documents();
    std::vector<std::string> order;
    for (const auto& d : docs) order.push_back(column(d[0], 99, 110));
    EXPECT_EQ(order, (std::vector<std::string>{"FV/2024/1 TD", "FV/2024/2 TD", "FV/2024/3 TD", "FV/2024/32 T",
                                               "FV/2024/33 T", "FV/2024/31 T", "FV/2024/4 TD"}));
}

// Links to folders are not followed; links to files are read.
TEST_F(FatturaPA, LinksToFoldersAreNotFollowed) {
    put("dentro/IT01234567897_00001.xml", test::saleXml());
    fs::create_directories(dir.file("fuori"));
    test::writeFile(dir.file("fuori/IT01234567897_00002.xml"), edited(test::saleXml(), "FV/2024/42", "FV/2024/43"));
    fs::create_directory_symlink(dir.file("fuori"), fs::path(job.input) / "collegamento");
    fs::create_directory_symlink(job.input, fs::path(job.input) / "dentro/ciclo");
    fs::create_directory_symlink(dir.file("fuori"), fs::path(job.input) / "cartella.xml");
    fs::create_symlink(dir.file("fuori/IT01234567897_00002.xml"), fs::path(job.input) / "file.xml");
    test::RunOutput out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 2);
}

// One file given: read whatever its name; a zip given: its entries.
TEST_F(FatturaPA, OneFileOrOneArchiveAsInput) {
    job.input = dir.file("fattura.txt");
    test::writeFile(job.input, bench::signedEnvelope(test::purchaseXml(), bench::EnvelopeForm::Base64));
    test::RunOutput out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 1);
    EXPECT_NE(out.result.closingMessage.find("fatture elettroniche: 1 file letti, 1 documenti convertiti, 0 saltati"),
              std::string::npos);

    job.input = dir.file("lotto.bin");
    bench::writeZip(job.input, {{"IT01234567897_00001.xml", test::saleXml()},
                                {"IT09876543217_00001.xml", test::purchaseXml()}});
    out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_EQ(out.result.summary.documents, 2);
    EXPECT_NE(out.result.closingMessage.find("fatture elettroniche: 2 file letti, 2 documenti convertiti, 0 saltati"),
              std::string::npos);

    // A file of errors named by the path given.
    job.input = dir.file("vuoto.xml");
    test::writeFile(job.input, "");
    EXPECT_NE(stopMessage().find("\rfile \"" + job.input + "\": il file è vuoto"), std::string::npos);
}

// A run that converts nothing stops, naming what it read and skipped.
TEST_F(FatturaPA, NothingToConvertStops) {
    EXPECT_EQ(stopMessage(), "Nessun documento da convertire.\r\rfatture elettroniche: 0 file letti, 0 documenti "
                             "convertiti, 0 saltati");
    put("f.xml", edited(test::saleXml(), "TD01", "TD18"));
    put("g.xml", "<?xml version=\"1.0\"?><RicevutaConsegna/>");
    EXPECT_EQ(stopMessage(), "Nessun documento da convertire.\r\rfatture elettroniche: 2 file letti, 0 documenti "
                             "convertiti, 2 saltati\r\rNon convertiti:\rfile \"f.xml\": TD18: non convertito, da "
                             "registrare a mano\rfile \"g.xml\": non è una fattura elettronica");
}

// The bad inputs of one invoice: each stops the run naming the file, the body when there are
// several, the element, the text and the reason.
TEST_F(FatturaPA, BadValuesNameTheirElement) {
    const std::string g = "FatturaElettronicaBody/DatiGenerali/DatiGeneraliDocumento/";
    const std::string r = "FatturaElettronicaBody/DatiBeniServizi/DatiRiepilogo";
    const std::string seller = "FatturaElettronicaHeader/CedentePrestatore/DatiAnagrafici/";
    const std::string buyer = "FatturaElettronicaHeader/CessionarioCommittente/DatiAnagrafici/";
    const std::string missing = ": elemento obbligatorio mancante o vuoto";
    const std::string notAmount = ": importo non valido (atteso come 1234.56)";
    struct Case {
        std::string from, to;  // a change of the sale (of its first two when `from` is an opening tag);
                               // `to` "-": the line goes
        std::string line;      // the message's line, after `file "f.xml", `
    };
    const Case cases[] = {
        {"<TipoDocumento>", "-", "elemento " + g + "TipoDocumento" + missing},
        {"<TipoDocumento>TD01<", "<TipoDocumento> <", "elemento " + g + "TipoDocumento" + missing},
        {"<Divisa>", "-", "elemento " + g + "Divisa" + missing},
        {"<Data>", "-", "elemento " + g + "Data" + missing},
        {"<Data>2024-02-15<", "<Data>2024-02-30<", "elemento " + g + "Data, testo \"2024-02-30\": data non valida (attesa aaaa-mm-gg)"},
        {"<Data>2024-02-15<", "<Data>15/02/2024<", "elemento " + g + "Data, testo \"15/02/2024\": data non valida (attesa aaaa-mm-gg)"},
        {"<Numero>", "-", "elemento " + g + "Numero" + missing},
        {"<Numero>FV/2024/42<", "<Numero>FV/A<", "elemento " + g + "Numero, testo \"FV/A\": il numero non contiene cifre"},
        {"<ImportoTotaleDocumento>1220.00", "<ImportoTotaleDocumento>1.220,00",
         "elemento " + g + "ImportoTotaleDocumento, testo \"1.220,00\"" + notAmount},
        {"<ImportoTotaleDocumento>1220.00</ImportoTotaleDocumento>",
         "<ImportoTotaleDocumento>1220.00</ImportoTotaleDocumento><Arrotondamento>0,01</Arrotondamento>",
         "elemento " + g + "Arrotondamento, testo \"0,01\"" + notAmount},
        {"<DatiRiepilogo>", "<Altro>", "elemento " + r + missing},
        {"<AliquotaIVA>", "-", "elemento " + r + "/AliquotaIVA" + missing},
        {"<AliquotaIVA>22.00<", "<AliquotaIVA>22,00<", "elemento " + r + "/AliquotaIVA, testo \"22,00\": aliquota non valida (attesa come 22.00)"},
        {"<AliquotaIVA>22.00<", "<AliquotaIVA>-22<", "elemento " + r + "/AliquotaIVA, testo \"-22\": aliquota non valida (attesa come 22.00)"},
        {"<AliquotaIVA>22.00<", "<AliquotaIVA>100.01<", "elemento " + r + "/AliquotaIVA, testo \"100.01\": aliquota oltre 100"},
        {"<AliquotaIVA>22.00<", "<AliquotaIVA>0.00<", "elemento " + r + "/Natura: aliquota 0 senza Natura"},
        {"<AliquotaIVA>22.00</AliquotaIVA>", "<AliquotaIVA>0.00</AliquotaIVA><Natura>N3.7</Natura>",
         "elemento " + r + "/Natura, testo \"N3.7\": Natura non prevista"},
        {"<AliquotaIVA>22.00</AliquotaIVA>", "<AliquotaIVA>0.00</AliquotaIVA><Natura>n4</Natura>",
         "elemento " + r + "/Natura, testo \"n4\": Natura non prevista"},
        {"<AliquotaIVA>22.00</AliquotaIVA>", "<AliquotaIVA>22.00</AliquotaIVA><Natura>N2.1</Natura>",
         "elemento " + r + "/Natura, testo \"N2.1\": Natura indicata con un'aliquota diversa da 0"},
        {"<ImponibileImporto>", "-", "elemento " + r + "/ImponibileImporto" + missing},
        {"<ImponibileImporto>1000.00<", "<ImponibileImporto>1000.001<", "elemento " + r + "/ImponibileImporto, testo \"1000.001\"" + notAmount},
        {"<ImponibileImporto>1000.00<", "<ImponibileImporto>1E3<", "elemento " + r + "/ImponibileImporto, testo \"1E3\"" + notAmount},
        {"<ImponibileImporto>1000.00<", "<ImponibileImporto>1000000000000.00<",
         "elemento " + r + "/ImponibileImporto, testo \"1000000000000.00\": importo troppo grande: il massimo è 999999999999.99"},
        {"<ImponibileImporto>1000.00<", "<ImponibileImporto>999999999999.99<",
         "elemento FatturaElettronicaBody/DatiBeniServizi, testo \"1000000000219,99\": il totale del documento è troppo "
         "grande: il massimo è 999999999999,99"},
        {"<Imposta>", "-", "elemento " + r + "/Imposta" + missing},
        {"<EsigibilitaIVA>I<", "<EsigibilitaIVA>s<", "elemento " + r + "/EsigibilitaIVA, testo \"s\": EsigibilitaIVA non prevista (ammesse I, D, S)"},
        {"<FatturaElettronicaBody>", "<AltroCorpo>", "elemento FatturaElettronicaBody: nessun FatturaElettronicaBody nel file"},
        {"<IdPaese>IT</IdPaese><IdCodice>01234567897", "<IdCodice>01234567897",
         "elemento " + seller + "IdFiscaleIVA/IdPaese" + missing},
        {"<IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>01234567897</IdCodice></IdFiscaleIVA>", "",
         "elemento " + seller + "IdFiscaleIVA/IdPaese" + missing},
        {"<Denominazione>ROSSI FORNITURE SRL</Denominazione>", "",
         "elemento " + seller + "Anagrafica/Denominazione: manca Denominazione (o Cognome e Nome)"},
        {"<Denominazione>BIANCHI COSTRUZIONI SPA</Denominazione>", "<Cognome>BIANCHI</Cognome>",
         "elemento " + buyer + "Anagrafica/Nome: elemento obbligatorio mancante o vuoto (c'è Cognome)"},
        {"<CodiceFiscale>BNCMRA70A01F205X</CodiceFiscale>\n", "", ""},  // the buyer keeps its VAT id: fine
        {"<IdPaese>IT</IdPaese><IdCodice>09876543217</IdCodice>", "", "elemento " + buyer + "IdFiscaleIVA/IdPaese" + missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        clear();
        std::string xml = c.to == "-" ? withoutLine(test::saleXml(), c.from) : edited(test::saleXml(), c.from, c.to);
        // A renamed element is renamed where it closes too.
        if (c.from.starts_with("<") && c.from.ends_with(">") && c.to.starts_with("<") && c.to.ends_with(">") &&
            c.from.find('/') == std::string::npos && c.from.find('<', 1) == std::string::npos)
            xml = edited(xml, "</" + c.from.substr(1), "</" + c.to.substr(1));
        put("f.xml", xml);
        if (c.line.empty()) {
            EXPECT_EQ(convert().result.summary.documents, 1);
            continue;
        }
        std::string message = stopMessage();
        EXPECT_NE(message.find("\rfile \"f.xml\", " + c.line), std::string::npos) << message;
    }

    // Every problem of the header at once; and of a party without an id at all.
    std::string xml = edited(test::saleXml(), "<Denominazione>ROSSI FORNITURE SRL</Denominazione>", "");
    xml = edited(xml, "<IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>09876543217</IdCodice></IdFiscaleIVA>", "");
    xml = edited(xml, "<CodiceFiscale>BNCMRA70A01F205X</CodiceFiscale>", "");
    put("f.xml", xml);
    EXPECT_EQ(stopMessage(), "Fatture elettroniche: 2 errori, nessun documento è stato scritto. Correggere i file (o "
                             "toglierli dalla cartella) e ripetere la conversione.\r"
                             "\rfile \"f.xml\", elemento " + seller + "Anagrafica/Denominazione: manca Denominazione (o Cognome e Nome)"
                             "\rfile \"f.xml\", elemento " + buyer + "IdFiscaleIVA: manca sia IdFiscaleIVA sia CodiceFiscale");
}

// Errors of every file are listed, however many: the message shows the first ones, the whole list
// is shown to the user before it (never left in the firm's folder); nothing is written.
TEST_F(FatturaPA, EveryErrorIsListedAndNothingIsWritten) {
    put("a.xml", test::saleXml());
    for (int i = 0; i < 32; ++i) put("e" + std::to_string(100 + i) + ".xml", "rotto!");
    test::writeFile(dir.file("IMPVLM.TXT"), "");
    test::RunOutput out = convert();
    ASSERT_FALSE(out.result.completed);
    std::string message = test::firstMessage(out);
    EXPECT_TRUE(message.starts_with("Fatture elettroniche: 32 errori, nessun documento è stato scritto."));
    EXPECT_NE(message.find("\rfile \"e100.xml\": contenuto non riconosciuto\r"), std::string::npos);
    EXPECT_NE(message.find("\rfile \"e129.xml\": contenuto non riconosciuto\r... e altri 2 errori (l'elenco "
                           "completo è stato mostrato prima di questo messaggio)"),
              std::string::npos)
        << message;
    ASSERT_EQ(out.host.logTexts.size(), 1u);
    std::vector<std::string> list = test::crlfLines(out.host.logTexts[0]);
    ASSERT_EQ(list.size(), 32u);
    EXPECT_EQ(list.back(), "file \"e131.xml\": contenuto non riconosciuto");
    EXPECT_FALSE(std::filesystem::exists(out.host.logs[0])) << "the list is the run's own";
    EXPECT_FALSE(std::filesystem::exists(dir.file("fatture_elettroniche_errori.txt")));
    EXPECT_EQ(test::readFile(dir.file("IMPVLM.TXT")), "");
}

// The closing message lists the first of many skips; the summary lists them all.
TEST_F(FatturaPA, ManySkipsAreAllInTheSummary) {
    put("a.xml", test::saleXml());
    for (int i = 0; i < 20; ++i) put("s" + std::to_string(100 + i) + ".xml", edited(test::saleXml(), "TD01", "TD16"));
    test::RunOutput out = convert();
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    const std::string& closing = out.result.closingMessage;
    EXPECT_NE(closing.find("fatture elettroniche: 21 file letti, 1 documenti convertiti, 20 saltati"), std::string::npos);
    EXPECT_NE(closing.find("\rfile \"s114.xml\": TD16: non convertito, da registrare a mano\r... e altri 5 (elencati "
                           "nel riepilogo)"),
              std::string::npos)
        << closing;
    EXPECT_EQ(closing.find("s115.xml"), std::string::npos);
    ASSERT_EQ(out.result.summary.notes.size(), 21u);
    EXPECT_EQ(out.result.summary.notes.back(), "Non convertito: file \"s119.xml\": TD16: non convertito, da registrare a mano");
}

// Generated folders of a thousand files convert whole: every entry balances, the check passes.
TEST(FatturaPAGenerated, AThousandFilesBalanceAndPassTheCheck) {
    test::TempDir dir;
    bench::Rng rng(11);
    ConversionJob job = bench::generateFatturaPA(dir.str(), 1000, rng);
    job.destination = dir.file("out");
    job.workdir = dir.str();
    fs::create_directories(job.destination);
    test::RunOutput out = test::runJob(job);
    ASSERT_TRUE(out.result.completed) << test::firstMessage(out);
    EXPECT_GT(out.result.summary.documents, 1000);
    EXPECT_TRUE(out.result.summary.balanced()) << summaryText(out.result.summary);
    test::expectBalanced(out.documents);
    ImportCheck check = checkImportFiles(job.destination);
    for (const ImportFault& f : check.faults) ADD_FAILURE() << faultText(f);
}

}  // namespace
}  // namespace quadrigo
