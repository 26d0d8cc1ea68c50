/*
 * Builds the Italian text of each stop and throws it: failAt, failNotANumber and fail throw
 * RunStopped, failRecord throws RecordError, and every one is an Error message. Only fail sets a
 * focus field.
 */
#include "core/errors.hpp"

namespace quadrigo {

void failAt(const Location& where, std::string_view problem) {
    std::string text = "Errore nel file \"" + where.file + "\"";
    if (where.line > 0) text += ", riga " + std::to_string(where.line);
    if (!where.field.empty()) text += ", campo \"" + where.field + "\"";
    text += ": ";
    text += problem;
    throw RunStopped({MessageKind::Error, std::move(text), JobField::None});
}

void failNotANumber(const Location& where, std::string_view text) {
    failAt(where, "il valore \"" + std::string(text) + "\" non è un numero valido.");
}

void failRecord(std::string text) {
    throw RecordError({MessageKind::Error, std::move(text), JobField::None});
}

void fail(std::string text, JobField focus) {
    throw RunStopped({MessageKind::Error, std::move(text), focus});
}

}  // namespace quadrigo
