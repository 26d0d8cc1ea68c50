#pragma once
// The program's own short user manual, written as a PDF where the help button looks for
// "quadrigo.pdf" when the firm has not put a manual of its own there.
#include <QString>

namespace quadrigo::app {

// The manual as HTML (Italian).
QString userManualHtml();

// Writes the manual as a PDF at `path`; false when the file cannot be written.
bool writeUserManual(const QString& path);

}  // namespace quadrigo::app
