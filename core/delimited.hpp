#pragma once
// Lines of ";"-separated fields: a field is every byte up to the next ";" (no quoting, no
// trimming), and the text after the last ";" is one more field.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/text_input.hpp"

namespace quadrigo {

// The names of a line's fields for messages: names[n - 1] names field n; a field without a
// name (or past the end) is one the reader does not use.
using FieldNames = std::span<const std::string_view>;

class SemicolonFields {
public:
    SemicolonFields() = default;
    explicit SemicolonFields(std::string_view line) { split(line); }

    // Cuts `line` into its fields; the views point into `line`.
    void split(std::string_view line);

    std::size_t count() const { return fields_.size(); }
    // Field `n`, counted from 1.
    std::string_view operator[](std::size_t n) const { return fields_[n - 1]; }

    // A line with fewer fields than the reader uses was cut short: stops the run, naming the
    // file and line of `in` and the first missing field (with `names`, the first missing one
    // that has a name), when the line has fewer than `needed` fields.
    void require(std::size_t needed, const LineReader& in, FieldNames names = {}) const;

    // The same for files whose every field is ended by ";", the last one too: fields 1 to
    // `needed` must each be followed by their ";", so a line cut inside its last field stops.
    void requireEnded(std::size_t needed, const LineReader& in, FieldNames names = {}) const;

private:
    std::vector<std::string_view> fields_;
};

// Where each named field of the lines of `in` is, for messages ("importo (campo 4)"), made
// once per file: a use only sets the line, so naming the field of every value read costs
// nothing.
class FieldPlaces {
public:
    FieldPlaces(const LineReader& in, FieldNames names);

    // Field `n` (from 1, one with a name) of the line last read.
    const Location& at(std::size_t n) {
        Location& place = places_[n - 1];
        place.line = in_.lineNumber();
        return place;
    }

private:
    const LineReader& in_;
    std::vector<Location> places_;
};

}  // namespace quadrigo
