// The run's summary as a record of the conversion: what each causale's documents are, amounts
// people read, the VAT totals and the details of the run, in the text and in the CSV.
#include "core/summary.hpp"

#include <gtest/gtest.h>

#include "core/reference_writer.hpp"
#include "sources/registry.hpp"

namespace quadrigo {
namespace {

Amount A(const char* text) { return *Amount::parse(text); }

TEST(SummaryAmounts, ThousandsAreSeparatedForPeopleNotForSpreadsheets) {
    struct Case {
        const char* amount;
        const char* grouped;
        const char* plain;
    };
    const Case cases[] = {
        {"0", "0,00", "0,00"},
        {"999,99", "999,99", "999,99"},
        {"1000", "1.000,00", "1000,00"},
        {"-1234,5", "-1.234,50", "-1234,50"},
        {"123456", "123.456,00", "123456,00"},
        {"1234567,891", "1.234.567,89", "1234567,89"},
        {"-999999999999,99", "-999.999.999.999,99", "-999999999999,99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(groupedMoneyText(A(c.amount)), c.grouped);
        EXPECT_EQ(moneyText(A(c.amount)), c.plain);
    }
}

// A document of `kind` whose party line (of the party kind "C" or "F", or none) is on `side`,
// with or without VAT, the description `description` and the date `date`.
DocumentRecords documentOf(const char* causale, DocumentKind kind, const char* party, char side, bool vat,
                           const char* description, const char* date = "01022024") {
    DocumentRecords d;
    d.kind = kind;
    d.header = Record(headerLayout());
    d.header.set(T3_causale, causale).set(T11_description, description).set(T13_date, date).amount(T27_total, A("122"));
    if (vat) d.vat.push_back(Record(vatLayout()).set(I4_vatCode, "22").amount(I2_taxable, A("100")).amount(I6_vat, A("22")));
    if (*party) d.lines.push_back(partyAccountLine(party, std::string(party) + "0001", "ROSSI", side, A("122")));
    d.lines.push_back(ledgerLine("MERCI", "", side == 'D' ? 'A' : 'D', A("122")));
    return d;
}

// A causale is named by what its writer says its documents are, never guessed back from their
// lines: a purchase whose party line says "C" is still a purchase.
TEST(SummaryCausali, AreNamedAfterWhatTheirDocumentsAre) {
    using K = DocumentKind;
    struct Case {
        std::vector<DocumentRecords> documents;  // all of causale "X"
        const char* name;
    };
    const Case cases[] = {
        {{documentOf("X", K::SalesInvoice, "C", 'D', true, "Fattura Vend.ROSSI"),
          documentOf("X", K::SalesInvoice, "C", 'D', false, "Fattura Vend.BIANCHI")},
         "Fattura di vendita"},
        {{documentOf("X", K::SalesCreditNote, "C", 'A', true, "")}, "Nota di credito a cliente"},
        {{documentOf("X", K::PurchaseInvoice, "C", 'A', true, "")}, "Fattura di acquisto"},
        {{documentOf("X", K::PurchaseCreditNote, "F", 'D', true, "")}, "Nota di credito da fornitore"},
        {{documentOf("X", K::CustomerReceipt, "C", 'A', false, "")}, "Incasso da cliente"},
        {{documentOf("X", K::CustomerRefund, "C", 'D', false, "")}, "Rimborso a cliente"},
        {{documentOf("X", K::SupplierPayment, "F", 'D', false, "")}, "Pagamento a fornitore"},
        {{documentOf("X", K::SupplierRefund, "F", 'A', false, "")}, "Rimborso da fornitore"},
        {{documentOf("X", K::CustomerReceipt, "C", 'A', false, "INCASSO FATTURA"),
          documentOf("X", K::CustomerRefund, "C", 'D', false, "RIMBORSO NOTA CREDITO"),
          documentOf("X", K::CustomerReceipt, "C", 'A', false, "INCASSO FATTURA")},
         "Incasso da cliente / Rimborso a cliente"},
        // Journal entries: by their descriptions, the first few of them.
        {{documentOf("X", K::Entry, "", 'D', false, "GIROCONTO"), documentOf("X", K::Entry, "", 'D', false, "GIROCONTO")},
         "GIROCONTO"},
        {{documentOf("X", K::Entry, "", 'D', false, "GIROCONTO"), documentOf("X", K::Entry, "C", 'D', true, "RETTIFICA")},
         "GIROCONTO / RETTIFICA"},
        {{documentOf("X", K::Entry, "", 'D', false, "A"), documentOf("X", K::Entry, "", 'D', false, "B"),
          documentOf("X", K::Entry, "", 'D', false, "C"), documentOf("X", K::Entry, "", 'D', false, "D")},
         "A / B / C / ..."},
        // Entries beside documents of a kind: the kind names the causale.
        {{documentOf("X", K::Entry, "", 'D', false, "GIROCONTO"), documentOf("X", K::SalesInvoice, "C", 'D', true, "")},
         "Fattura di vendita"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SummaryBuilder builder;
        for (const DocumentRecords& d : c.documents) builder.document(d);
        ASSERT_EQ(builder.summary().causali.size(), 1u);
        EXPECT_EQ(builder.summary().causali[0].name, c.name);
        EXPECT_EQ(builder.summary().causali[0].documents, static_cast<long>(c.documents.size()));
    }
}

// Documents dated in another year than the job's are counted and the first few named, for the
// user to read first; none are counted without a year.
TEST(SummaryYear, DocumentsOutsideTheYearAreCountedAndNamed) {
    using K = DocumentKind;
    SummaryBuilder builder("2024");
    const char* dates[] = {"31122023", "15062024", "02012025", "01012024", "31122024", "01011999",
                           "05052023", "06062023", "07072023"};
    for (const char* date : dates) {
        DocumentRecords d = documentOf("001", K::SalesInvoice, "C", 'D', true, "", date);
        d.header.number(T16_protocol, 7).number(T19_shortProtocol, 7);
        builder.document(d);
    }
    const RunSummary& s = builder.summary();
    EXPECT_EQ(s.outOfYear, 6);
    EXPECT_EQ(outOfYearText(s),
              "6 documenti hanno la data fuori dall'anno 2024: n. 7 del 31/12/2023, n. 7 del 02/01/2025, n. 7 del "
              "01/01/1999, n. 7 del 05/05/2023, n. 7 del 06/06/2023 e un altro. Controllare l'anno della conversione.");
    EXPECT_NE(summaryText(s).find("\nATTENZIONE: 6 documenti hanno la data fuori dall'anno 2024: "), std::string::npos);
    EXPECT_NE(summaryCsv(s).find("\r\nDocumenti fuori dall'anno 2024;Data;Numero\r\n6\r\n;31/12/2023;7\r\n"),
              std::string::npos);

    SummaryBuilder noYear;
    noYear.document(documentOf("001", K::SalesInvoice, "C", 'D', true, "", "31122023"));
    EXPECT_EQ(noYear.summary().outOfYear, 0);
    EXPECT_EQ(outOfYearText(noYear.summary()), "");
}

TEST(SummaryRecord, TextAndCsvCarryTheDetailsNamesAndVatTotals) {
    SummaryBuilder builder;
    for (int i = 0; i < 10; ++i) builder.document(documentOf("001", DocumentKind::SalesInvoice, "C", 'D', true, ""));
    builder.document(documentOf("002", DocumentKind::SalesCreditNote, "C", 'A', true, ""));
    RunSummary s = builder.summary();
    ConversionJob job;
    job.procedure = kConcerto;
    job.vatNumber = "01234567897";
    job.year = "2024";
    job.input = "/dati/verdi_A_tes.csv";
    job.input2 = "/dati/verdi_det.csv";
    job.destination = "/dati/velmo";
    s.details = runDetails(job, procedures());
    s.details.client = "Enoteca Verdi";
    s.details.started = "31/01/2025 10:00:00";
    s.details.ended = "31/01/2025 10:00:02";

    std::string text = summaryText(s);
    EXPECT_EQ(text.rfind("Conversione\n"
                         "  Cliente: Enoteca Verdi\n"
                         "  Partita IVA: 01234567897\n"
                         "  Procedura: Concerto (Doc. attivi e/o passivi)\n"
                         "  File da elaborare: /dati/verdi_A_tes.csv\n"
                         "  File da elaborare (dettaglio): /dati/verdi_det.csv\n"
                         "  Cartella destinazione: /dati/velmo\n"
                         "  Anno: 2024\n"
                         "  Inizio: 31/01/2025 10:00:00\n"
                         "  Fine: 31/01/2025 10:00:02\n"
                         "Riepilogo: 11 documenti, 0 anagrafiche.\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("  001 Fattura di vendita: 10 documenti, totale 1.220,00\n"
                        "  002 Nota di credito a cliente: 1 documenti, totale 122,00\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  22: imponibile 1.100,00, imposta 242,00\n  Totale: imponibile 1.100,00, imposta 242,00\n"),
              std::string::npos)
        << text;

    std::string csv = summaryCsv(s);
    EXPECT_EQ(csv.rfind("Conversione\r\nCliente;Enoteca Verdi\r\nPartita IVA;01234567897\r\n", 0), 0u) << csv;
    EXPECT_NE(csv.find("\r\nFine;31/01/2025 10:00:02\r\n\r\nDocumenti;Anagrafiche\r\n11;0\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("Causale;Descrizione;Documenti;Totale\r\n001;Fattura di vendita;10;1220,00\r\n"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find("Codice IVA;Imponibile;Imposta\r\n22;1100,00;242,00\r\nTotale;1100,00;242,00\r\n"), std::string::npos)
        << csv;

    // A job of a source that reads one file has no detail line.
    job.procedure = kAlyante;
    EXPECT_EQ(runDetails(job, procedures()).input2, "");
}

}  // namespace
}  // namespace quadrigo
