/*
 * Builds the Italian user manual as HTML, lays it out on A4 pages and prints it to a PDF file.
 * userManualHtml fills a fixed page with one table row per procedure and the release.
 * layoutUserManual loads that HTML into a QTextDocument and sizes its pages. writeUserManual runs
 * both into a QPdfWriter over an opened file. linesOnLastPage reads positions from a document that
 * layoutUserManual has already prepared, so that call must come first.
 */
#include "app/user_manual.hpp"

#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "app/text.hpp"
#include "core/procedures.hpp"
#include "sources/registry.hpp"

namespace quadrigo::app {

QString userManualHtml() {
    QString procedures;
    // One row for each procedure the registry returns: its code, description and manual text. The
    // two texts are decoded from bytes and HTML-escaped, so a "<" or "&" in them cannot break the
    // table markup.
    for (const Procedure& p : quadrigo::procedures()) {
        // The first arg fills %1. The two-string arg then fills the lowest markers still left, %2
        // with the description and %3 with the manual text.
        procedures += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                          .arg(p.code)
                          .arg(fromBytes(p.description).toHtmlEscaped(), fromBytes(p.manual).toHtmlEscaped());
    }

    // %1 takes the procedure rows and %2 the release, even though %2 comes first in the text. The
    // multi-argument arg replaces both in a single pass, so a "%" sequence inside a procedure's
    // text is not substituted again. The "page-break-before" on section 5 starts the procedures
    // table on a new page.
    return QStringLiteral(R"(<html><body style="font-family: sans-serif; font-size: 10pt">
<h1>QUADRIGO</h1>
<p><b>Manuale d'uso</b> &mdash; rel %2</p>
<p>QUADRIGO converte i documenti contabili esportati dal programma di fatturazione di un cliente
dello studio nei due file che Velmo importa:</p>
<ul>
<li><b>IMPVLM.TXT</b>: i documenti (testata, righe IVA e righe contabili);</li>
<li><b>IMPCFVLM.TXT</b>: i clienti e i fornitori citati dai documenti.</li>
</ul>
<p>Le tabelle del programma (<i>attiva.dbf</i>, <i>clientistudio.dbf</i>, <i>procedure.dbf</i>) e i file
di lavoro stanno nella cartella di lavoro, indicata dal pulsante &laquo;Informazioni&raquo; del desktop;
con &laquo;Cartella...&raquo; se ne sceglie un'altra (anche condivisa da più postazioni dello studio),
usata dall'avvio successivo.</p>

<h2>1. Primo avvio</h2>
<p>Al primo avvio il programma crea le tabelle, avvisa con il messaggio
&laquo;TABELLE CREATE CORRETTAMENTE&raquo; e si chiude. Al riavvio, finché la ragione sociale
dello studio è vuota, compare l'avviso &laquo;VALORIZZARE DATI STUDIO&raquo;.</p>

<h2>2. Dati studio</h2>
<p>Dal desktop, il primo pulsante apre la finestra <b>DATI STUDIO</b>: ragione sociale, indirizzo,
cap, città, provincia, partita IVA e codice fiscale dello studio. Con i pulsanti della barra si
modifica (&#9650;), si salva (&#10004;), si annulla (&#10006;) e si rilegge (&#8635;) la scheda.
La partita IVA viene controllata quando si esce dal campo e dopo ogni pulsante della barra.</p>

<h2>3. Clienti studio</h2>
<p>Il secondo pulsante del desktop apre <b>CLIENTI STUDIO</b>: a destra la scheda del cliente selezionato,
a sinistra la tabella dei clienti (ragione sociale, procedura, partita IVA) con la casella di ricerca, che
restringe la tabella mentre si scrive; sotto la tabella, &laquo;n di N&raquo; dice quale cliente è selezionato.
Un clic su una riga seleziona il cliente, un doppio clic apre la sua conversione; la scheda mostra sempre
il cliente selezionato nella tabella. Dalla casella di ricerca, Invio o Freccia giù passano alla tabella.
La barra in alto scorre i clienti elencati (primo, precedente, successivo, ultimo), ne inserisce uno nuovo
(+, anche Ctrl+N o Ins), lo elimina (&minus;, dopo una domanda che nomina il cliente), lo modifica, salva o
annulla le modifiche e rilegge la tabella.
Per ogni cliente si indicano:</p>
<ul>
<li>la ragione sociale, i dati anagrafici e la partita IVA (controllata come per lo studio);</li>
<li>la <b>procedura</b>, cioè il programma da cui il cliente esporta i documenti;</li>
<li><b>multinumerazione</b>: da spuntare se il cliente numera i documenti per serie;</li>
<li><b>File da elaborare</b>: il file (o la cartella) proposto per la conversione, scelto anche con &laquo;...&raquo;;</li>
<li><b>Cartella destinazione</b>: dove scrivere i due file per Velmo, scelta anche con &laquo;...&raquo;.</li>
</ul>
<p>Un cliente si salva solo con ragione sociale, procedura e partita IVA valida; una partita IVA già di un
altro cliente si salva dopo una domanda che lo nomina. Ciò che si scrive resta in sospeso finché non lo si
salva (&#10004; o Ctrl+S) o lo si annulla (&#10006; o Esc), anche passando ad altre finestre; chiudendo la
finestra o passando a un altro cliente con modifiche in sospeso il programma chiede
&laquo;Salvare le modifiche?&raquo;. PagSu e PagGiù passano al cliente precedente e al successivo.</p>

<h2>4. Conversione</h2>
<p>Scelto il cliente, il pulsante <b>Quadrigo</b> apre la finestra di generazione dei file per Velmo,
che nomina il cliente e la procedura ed è già compilata con i dati del cliente; l'anno proposto è
l'ultimo convertito per quel cliente. Si possono cambiare anno, file da elaborare, cartella
destinazione, serie (solo con multinumerazione) e, per Passpartout, il codice azienda. I pulsanti
&laquo;...&raquo; accanto ai campi aprono la scelta del file o della cartella.</p>
<p><b>Converti</b> (anche Invio) controlla la partita IVA, l'anno e la cartella destinazione e scrive i due
file con nomi provvisori; durante l'elaborazione la barra di avanzamento e il titolo della finestra mostrano
il documento in lavorazione. Solo a fine elaborazione i due file prendono il posto di IMPVLM.TXT e
IMPCFVLM.TXT. <b>Interrompi</b> ferma l'elaborazione prima del documento successivo: come per ogni
conversione che si ferma (un errore nei dati, un file senza documenti), nella cartella destinazione
restano i file della conversione precedente, e il messaggio lo dice; quanto scritto resta solo da
consultare in IMPVLM.TXT.incompleto e IMPCFVLM.TXT.incompleto. Più postazioni possono convertire
clienti diversi nello stesso momento.
Alla fine un messaggio riporta data e ora di inizio e di fine e quanti documenti e clienti o fornitori
sono stati scritti; il pulsante <b>Apri cartella</b> mostra la cartella destinazione. Se il file o la
cartella usati non sono quelli della scheda del cliente, il programma propone di salvarli nella scheda.
Poi la finestra si chiude e compare il riepilogo della conversione: cliente, partita IVA, procedura, file,
cartella, anno, inizio e fine, documenti e totali per causale, IVA per codice con il totale; si salva in
CSV o PDF e apre l'anteprima dei documenti scritti. Se un dato non va bene il programma lo segnala e porta il cursore sul campo
da correggere. <b>Esci</b> (anche Esc) chiude la finestra senza elaborare.</p>

<h2 style="page-break-before: always">5. Procedure</h2>
<table border="1" cellspacing="0" cellpadding="3">
<tr><th>Codice</th><th>Procedura</th><th>Cosa indicare in &laquo;File da elaborare&raquo;</th></tr>
%1
</table>

<p><b>Fatture elettroniche (XML).</b> Si indica un file (.xml, .xml.p7m o .zip) o una cartella: il
pulsante &laquo;...&raquo; chiede quale dei due. Della cartella si leggono tutti i file .xml, .p7m e
.zip, anche nelle sottocartelle. Ogni fattura è una vendita se l'azienda è il cedente, un acquisto se è
il cessionario (causali 001 e 002 per le vendite, 003 e 004 per gli acquisti). Tutti i file vengono letti
e controllati prima di scrivere: se c'è un errore nessun documento viene scritto e il messaggio li
elenca tutti. I file e i documenti non convertiti (non dell'azienda, autofatture da registrare a mano,
altre valute, fatture semplificate, doppioni) sono elencati nel messaggio finale e nel riepilogo.</p>

<h2>6. Messaggi</h2>
<ul>
<li>&laquo;Valorizzare anno correttamente&raquo;: l'anno deve essere di quattro cifre.</li>
<li>&laquo;Cartella destinazione non valida&raquo;: la cartella indicata non esiste.</li>
<li>&laquo;Valorizzare codice azienda&raquo;: per Passpartout serve il codice azienda.</li>
<li>I messaggi sulla partita IVA indicano se la lunghezza, i caratteri o il codice di controllo non
sono corretti.</li>
<li>Un errore nei dati di partenza indica il file, la riga e il campo da correggere; i file per Velmo
contengono le righe scritte fino a quel punto e vanno rigenerati.</li>
</ul>
<p>Questo manuale è scritto dal programma come <i>quadrigo.pdf</i> nella cartella di lavoro; lo studio
può sostituirlo con un proprio documento dello stesso nome.</p>
</body></html>)")
        .arg(procedures, QStringLiteral(QUADRIGO_RELEASE));
}

void layoutUserManual(QTextDocument& document) {
    document.setHtml(userManualHtml());
    // Portrait A4 with 20 mm on every side, the same page that writeUserManual gives the PDF
    // writer, so the laid-out lines are the printed lines.
    QPageLayout page(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // The document lays out at the screen's 96 dots an inch; the printer scales it to the page.
    QSizeF points = page.paintRect(QPageLayout::Point).size();
    // A4 less the margins is 170 × 257 mm. That is about 482 × 729 points, which become about 643
    // × 971 units at 96 per inch.
    document.setPageSize(points * 96.0 / 72.0);
}

// Gives meaningful numbers only after layoutUserManual has set the page size. Without it, pageSize
// is not the printed page.
int linesOnLastPage(const QTextDocument& document) {
    qreal pageHeight = document.pageSize().height();
    // The y where the last page begins. With a single page this is 0, so every non-blank line
    // counts.
    qreal lastPageTop = (document.pageCount() - 1) * pageHeight;
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        // Line positions inside a layout are relative to their block. Adding the block's top gives
        // a position in the whole document, which is compared with the last page's top.
        qreal top = document.documentLayout()->blockBoundingRect(block).top();
        // Lines of blocks holding only whitespace are skipped. A block that starts on an earlier
        // page and runs onto the last one counts only the lines that fall there.
        for (int i = 0; layout && i < layout->lineCount(); ++i)
            if (top + layout->lineAt(i).y() >= lastPageTop && !block.text().trimmed().isEmpty()) ++lines;
    }
    return lines;
}

// Writes to the file at path only when it can be opened. Truncate makes a shorter manual replace
// an older, longer one entirely.
bool writeUserManual(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    {
        // The writer and the document live in an inner scope. Both end before the file is closed
        // and its size is read, so the writer has finished with the file it borrows.
        QPdfWriter pdf(&file);
        pdf.setTitle(QStringLiteral("QUADRIGO - Manuale d'uso"));
        pdf.setCreator(QStringLiteral("QUADRIGO"));
        // The same A4 size and 20 mm margins as layoutUserManual, so the pages the document was
        // laid out on match the pages printed.
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        QTextDocument document;
        layoutUserManual(document);
        document.print(&pdf);
    }
    file.close();
    // Success needs both no device error and at least one byte. An opened file that ends up empty
    // is reported as a failure.
    return file.error() == QFileDevice::NoError && file.size() > 0;
}

}  // namespace quadrigo::app
