/*
 * Builds a read-only information window about the Concerto export files. lines() supplies the
 * text, one entry per line, with a separator character between each code and its meaning. The
 * constructor joins the lines with newlines into an unwrapped plain-text memo, then colours every
 * separator transparent, so the character stays in the document but draws nothing.
 */
#include "app/concerto_info_window.hpp"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/activation.hpp"

namespace quadrigo::app {
namespace {

// The separator character stays in the text but is drawn in no colour: fonts have no glyph
// for it and would show an empty box.
void hideControlCharacters(QPlainTextEdit* memo) {
    QTextCharFormat invisible;
    invisible.setForeground(Qt::transparent);
    QTextDocument* document = memo->document();
    // Each search starts from the previous match's cursor, so every separator is visited once; a
    // null cursor means none is left, and text without separators ends the loop at once.
    for (QTextCursor at = document->find(QString(QChar(1))); !at.isNull(); at = document->find(QString(QChar(1)), at))
        at.mergeCharFormat(invisible);
}

}  // namespace

QStringList ConcertoInfoWindow::lines() {
    // A QChar with code 1; the same character is searched for in hideControlCharacters, so the two
    // must stay equal.
    const QChar mark(1);  // the separator the source program writes between code and meaning
    return {
        QStringLiteral("QUADRIGO permette di generare files idonei alla importazione in Velmo "),
        QStringLiteral("di documenti contabili attivi e/o passivi"),
        QString(),
        QStringLiteral("Sono possibili due tipi di contabilizzazione:"),
        QStringLiteral("- A ") + mark + QStringLiteral(" Attivo"),
        QStringLiteral("- P ") + mark + QStringLiteral(" Passivo"),
        QString(),
        QString(),
        QStringLiteral("ll nome del file da elaborare sarà così composto:"),
        QStringLiteral("[codice società]_CNT_[tipo estrapolazione (A;P)]_TES_yyyyMMdd.CSV"),
        QString(),
        QStringLiteral("Esempio testata documenti attivi"),
        QStringLiteral("DEMO_CNT_A_TES_20160131.CSV"),
        QString(),
        QStringLiteral("Esempio testata documenti passivi"),
        QStringLiteral("DEMO_CNT_P_TES_20160131.CSV"),
        QString(),
        QStringLiteral("La cartella di destinazione conterrà i files da importare successivamente  in Velmo"),
        QString(),
    };
}

ConcertoInfoWindow::ConcertoInfoWindow() : QWidget(nullptr) {
    setObjectName(QStringLiteral("concertoInfoWindow"));
    setWindowTitle(QString());
    registerForm(this);

    auto* layout = new QVBoxLayout(this);
    infoText = new QPlainTextEdit(this);
    infoText->setObjectName(QStringLiteral("infoText"));
    infoText->setReadOnly(true);
    infoText->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The font is set before the text is laid out, at a fixed 13 pixels, so the unwrapped lines
    // keep the same width on any screen.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    infoText->setFont(font);
    // The text must be in the document before hideControlCharacters runs: the transparent format
    // is merged onto characters already there, and a later setPlainText would replace them without
    // it.
    infoText->setPlainText(lines().join(QLatin1Char('\n')));
    hideControlCharacters(infoText);
    layout->addWidget(infoText);
    resize(600, 380);
}

}  // namespace quadrigo::app
