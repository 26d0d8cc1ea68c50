/*
 * Builds the invoice XML that the fatturapa tests start from, and implements the fixture's two
 * kinds of run. A fixed template holds placeholder party ids and names, and `invoice` swaps in
 * real ones, so a sale and a purchase differ only in which party carries the company's id.
 * `edited` and `withoutLine` change text at its first match. When the text is missing they record
 * a test failure and return the input unchanged, so the test keeps going. `documents` and
 * `stopMessage` both run the job through `convert`, then check opposite outcomes.
 */
#include "tests/sources/fatturapa/fatturapa_test_support.hpp"

namespace quadrigo::test {
namespace {

// The placeholders SELLER, SELLERNAME, BUYER and BUYERNAME are the only text `invoice` replaces.
// Any other element can be edited by tests through its literal text.
constexpr std::string_view kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<p:FatturaElettronica versione="FPR12" xmlns:p="http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2">
<FatturaElettronicaHeader>
<CedentePrestatore><DatiAnagrafici>
<IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>SELLER</IdCodice></IdFiscaleIVA>
<Anagrafica><Denominazione>SELLERNAME</Denominazione></Anagrafica>
</DatiAnagrafici>
<Sede><Indirizzo>VIA EMILIA</Indirizzo><NumeroCivico>12</NumeroCivico><CAP>40121</CAP><Comune>BOLOGNA</Comune><Provincia>BO</Provincia><Nazione>IT</Nazione></Sede>
</CedentePrestatore>
<CessionarioCommittente><DatiAnagrafici>
<IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>BUYER</IdCodice></IdFiscaleIVA>
<CodiceFiscale>BNCMRA70A01F205X</CodiceFiscale>
<Anagrafica><Denominazione>BUYERNAME</Denominazione></Anagrafica>
</DatiAnagrafici>
<Sede><Indirizzo>VIA VERDI</Indirizzo><NumeroCivico>3</NumeroCivico><CAP>20121</CAP><Comune>MILANO</Comune><Provincia>MI</Provincia><Nazione>IT</Nazione></Sede>
</CessionarioCommittente>
</FatturaElettronicaHeader>
<FatturaElettronicaBody>
<DatiGenerali><DatiGeneraliDocumento>
<TipoDocumento>TD01</TipoDocumento>
<Divisa>EUR</Divisa>
<Data>2024-02-15</Data>
<Numero>FV/2024/42</Numero>
<ImportoTotaleDocumento>1220.00</ImportoTotaleDocumento>
</DatiGeneraliDocumento></DatiGenerali>
<DatiBeniServizi>
<DatiRiepilogo>
<AliquotaIVA>22.00</AliquotaIVA>
<ImponibileImporto>1000.00</ImponibileImporto>
<Imposta>220.00</Imposta>
<EsigibilitaIVA>I</EsigibilitaIVA>
</DatiRiepilogo>
</DatiBeniServizi>
</FatturaElettronicaBody>
</p:FatturaElettronica>
)";

std::string invoice(std::string_view seller, std::string_view sellerName, std::string_view buyer,
                    std::string_view buyerName) {
    std::string xml(kTemplate);
    // The ids are matched with their surrounding ">" and "<" so that only the element whose whole
    // text is SELLER (or BUYER) is hit, never the start of SELLERNAME (or BUYERNAME).
    xml = edited(xml, ">SELLER<", ">" + std::string(seller) + "<");
    xml = edited(xml, "SELLERNAME", sellerName);
    xml = edited(xml, ">BUYER<", ">" + std::string(buyer) + "<");
    return edited(xml, "BUYERNAME", buyerName);
}

}  // namespace

std::string saleXml() { return invoice(kCompany, "ROSSI FORNITURE SRL", kCustomer, "BIANCHI COSTRUZIONI SPA"); }
// Same parties with roles swapped: the company's id now sits in the buyer slot, so the run sees a
// received invoice.
std::string purchaseXml() { return invoice(kCustomer, "BIANCHI COSTRUZIONI SPA", kCompany, "ROSSI FORNITURE SRL"); }

// `xml` is taken by value, so the caller's string is never changed. Only the first occurrence is
// replaced; on a miss the test fails and the text comes back as it was.
std::string edited(std::string xml, std::string_view from, std::string_view to) {
    std::size_t at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" to change";
    if (at != std::string::npos) xml.replace(at, from.size(), to);
    return xml;
}

std::string withoutLine(std::string xml, std::string_view what) {
    std::size_t at = xml.find(what);
    EXPECT_NE(at, std::string::npos) << "no \"" << what << "\" to remove";
    if (at == std::string::npos) return xml;
    // The line starts just after the newline before the match, or at 0 when the match is on the
    // first line. For "a\nbXc\nd" and "X" (at 3): begin 2, end 5, erase(2, 4) leaves "a\nd".
    std::size_t begin = xml.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::size_t end = xml.find('\n', at);
    // The line's own newline goes too. A last line with no newline is erased to the end of the
    // text.
    xml.erase(begin, end == std::string::npos ? std::string::npos : end - begin + 1);
    return xml;
}

void InvoiceFolder::put(const std::string& name, const std::string& bytes) {
    // `name` may contain folders such as "a/b.xml", so the parent folders are created first.
    std::filesystem::path path = std::filesystem::path(job.input) / name;
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, bytes);
}

// Each check is an EXPECT, so all of them run and the records are still returned when one fails.
std::vector<std::vector<std::string>> InvoiceFolder::documents() {
    RunOutput out = convert();
    EXPECT_TRUE(out.result.completed) << firstMessage(out);
    expectDocumentLayouts(out.documents);
    expectPartyLayouts(out.parties);
    expectBalanced(out.documents);
    return documentsOf(out.documents);
}

std::string InvoiceFolder::stopMessage() {
    RunOutput out = convert();
    EXPECT_FALSE(out.result.completed);
    // A stopped run must also have written no document.
    EXPECT_EQ(out.result.summary.documents, 0);
    return firstMessage(out);
}

}  // namespace quadrigo::test
