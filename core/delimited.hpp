#pragma once
// Lines of ";"-separated fields: a field is every byte up to the next ";" (no quoting, no
// trimming), and the text after the last ";" is one more field.
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/text_input.hpp"

namespace quadrigo {

class SemicolonFields {
public:
    SemicolonFields() = default;
    explicit SemicolonFields(std::string_view line) { split(line); }

    // Cuts `line` into its fields; the views point into `line`.
    void split(std::string_view line);

    std::size_t count() const { return fields_.size(); }
    // Field `n`, counted from 1.
    std::string_view operator[](std::size_t n) const { return fields_[n - 1]; }

    // Stops the run, naming the file and line of `in` and the first missing field, when the
    // line has fewer than `needed` fields.
    void require(std::size_t needed, const LineReader& in) const;

private:
    std::vector<std::string_view> fields_;
};

}  // namespace quadrigo
