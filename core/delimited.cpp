#include "core/delimited.hpp"

#include <string>

#include "core/errors.hpp"

namespace quadrigo {

void SemicolonFields::split(std::string_view line) {
    fields_.clear();
    for (;;) {
        std::size_t end = line.find(';');
        fields_.push_back(line.substr(0, end));
        if (end == std::string_view::npos) return;
        line.remove_prefix(end + 1);
    }
}

void SemicolonFields::require(std::size_t needed, const LineReader& in) const {
    if (count() >= needed) return;
    failAt(in.at("campo " + std::to_string(count() + 1)),
           "la riga ha " + std::to_string(count()) + " campi separati da \";\", ne servono almeno " +
               std::to_string(needed) + ".");
}

}  // namespace quadrigo
