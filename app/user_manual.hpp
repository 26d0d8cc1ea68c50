#pragma once
// The program's own short user manual, written as a PDF where the help button looks for
// "quadrigo.pdf" when the firm has not put a manual of its own there.
#include <QString>

class QTextDocument;

namespace quadrigo::app {

// The manual as HTML (Italian).
QString userManualHtml();

// The manual laid out on the pages it is printed on: A4, margins of 20 mm.
void layoutUserManual(QTextDocument& document);

// The lines of the laid-out manual that fall on its last page.
int linesOnLastPage(const QTextDocument& document);

// Writes the manual as a PDF at `path`; false when the file cannot be written.
bool writeUserManual(const QString& path);

}  // namespace quadrigo::app
