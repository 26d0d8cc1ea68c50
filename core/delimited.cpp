/*
 * Cuts lines at every ';' into views of the line, and stops the run through failAt when a line has
 * fewer fields than the reader uses, naming the first missing field that has a name. FieldPlaces
 * builds the Location of each named field once per file; a later use only sets its line number.
 */
#include "core/delimited.hpp"

#include <string>

#include "core/errors.hpp"

namespace quadrigo {
namespace {

// "partita IVA (campo 10)": the first field from `first` on that has a name, else "campo <first>".
std::string missingField(std::size_t first, FieldNames names) {
    // Looks from the first missing field onwards: with 3 fields read and names {"", "", "", "",
    // "importo"}, the message names "importo (campo 5)".
    for (std::size_t n = first; n <= names.size(); ++n)
        if (!names[n - 1].empty()) return std::string(names[n - 1]) + " (campo " + std::to_string(n) + ")";
    return "campo " + std::to_string(first);
}

[[noreturn]] void failShort(const LineReader& in, std::size_t have, std::size_t needed, std::string_view how,
                            FieldNames names) {
    failAt(in.at(missingField(have + 1, names)), "la riga ha " + std::to_string(have) + " campi " + std::string(how) +
                                                     ", ne servono almeno " + std::to_string(needed) +
                                                     " (riga troncata?).");
}

}  // namespace

void SemicolonFields::split(std::string_view line) {
    fields_.clear();
    for (;;) {
        std::size_t end = line.find(';');
        // Each ';' closes a field and the rest is one more field: "a;b;" gives "a", "b" and an
        // empty third field, and an empty line gives one empty field.
        fields_.push_back(line.substr(0, end));
        if (end == std::string_view::npos) return;
        line.remove_prefix(end + 1);
    }
}

void SemicolonFields::require(std::size_t needed, const LineReader& in, FieldNames names) const {
    if (count() < needed) failShort(in, count(), needed, "separati da \";\"", names);
}

void SemicolonFields::requireEnded(std::size_t needed, const LineReader& in, FieldNames names) const {
    // "a;b;" has 3 fields of which 2 are ended; "a;b" has 2 fields of which only 1 is ended.
    const std::size_t ended = count() == 0 ? 0 : count() - 1;  // the text after the last ";" is not ended
    if (ended < needed) failShort(in, ended, needed, "terminati da \";\"", names);
}

FieldPlaces::FieldPlaces(const LineReader& in, FieldNames names) : in_(in) {
    places_.reserve(names.size());
    for (std::size_t n = 1; n <= names.size(); ++n)
        places_.push_back({in.path(), 0, std::string(names[n - 1]) + " (campo " + std::to_string(n) + ")"});
}

}  // namespace quadrigo
