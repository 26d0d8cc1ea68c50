/*
 * Defines the fixed record layouts of the two import files, and fills and renders records of them.
 * Each derived Layout is a changed copy, so the layouts built once as function statics never
 * change. A Record keeps one string per field number up to fieldCount(). It renders by walking its
 * layout's fields in order, so a value set on a field the layout no longer lists is kept but never
 * written.
 */
#include "core/records.hpp"

#include <algorithm>
#include <numeric>

#include "core/errors.hpp"
#include "core/fields.hpp"

namespace quadrigo {

Layout::Layout(std::string name, std::vector<int> widths) : name_(std::move(name)) {
    int number = 0;
    // Fields are numbered from 1 in the order of `widths`: the 12 widths of partyLayout give C1 to
    // C12.
    for (int w : widths) fields_.push_back({++number, w});
    maxNumber_ = number;
}

// The joined field, with the summed width, takes the place of `last`; maxNumber_ is kept, so a
// Record still has a slot for M4, whose value is never written.
Layout Layout::joined(int first, int last) const {
    Layout out = *this;
    out.fields_.clear();
    int joinedWidth = 0;
    for (const Field& f : fields_) {
        if (f.number < first || f.number > last) {
            out.fields_.push_back(f);
        } else {
            joinedWidth += f.width;
            if (f.number == last) out.fields_.push_back({first, joinedWidth});
        }
    }
    return out;
}

Layout Layout::endingAfter(int last) const {
    Layout out = *this;
    std::erase_if(out.fields_, [last](const Field& f) { return f.number > last; });
    return out;
}

Layout Layout::inserted(int before, int number, int width) const {
    Layout out = *this;
    // When `before` is not a field, `at` is the end and the new field goes last; raising
    // maxNumber_ gives Records a slot for it.
    auto at = std::find_if(out.fields_.begin(), out.fields_.end(), [before](const Field& f) { return f.number == before; });
    out.fields_.insert(at, {number, width});
    out.maxNumber_ = std::max(maxNumber_, number);
    return out;
}

Layout Layout::resized(int number, int width) const {
    Layout out = *this;
    for (Field& f : out.fields_)
        if (f.number == number) f.width = width;
    return out;
}

Layout Layout::withFillerLineAfter(bool after) const {
    Layout out = *this;
    out.fillerLineAfter_ = after;
    return out;
}

// A kAsLong field counts as 0; partyLayout sums to 652 and headerLayout to 5000.
int Layout::width() const {
    return std::accumulate(fields_.begin(), fields_.end(), 0,
                           [](int sum, const Field& f) { return sum + std::max(f.width, 0); });
}

int Layout::widthOf(int number) const {
    for (const Field& f : fields_)
        if (f.number == number) return f.width;
    return 0;
}

const Layout& partyLayout() {
    static const Layout l("C", {20, 30, 30, 30, 25, 2, 5, 16, 20, 1, 468, 5});
    return l;
}

const Layout& headerLayout() {
    static const Layout l("T", {1, 20, 3, 4, 4, 11, 5, 11, 9, 30, 40, 20, 8, 8, 8,
                                10, 20, 30, 5, 2, 1, 29, 40, 36, 15, 1, 15, 1, 1, 4612});
    return l;
}

const Layout& vatLayout() {
    static const Layout l("I", {1, 15, 1, 30, 40, 15, 1, 4897});
    return l;
}

const Layout& partyLineLayout() {
    static const Layout l = Layout("M", {1, 1, 30, 30, 50, 1, 15, 1, 896}).withFillerLineAfter(true);
    return l;
}

const Layout& ledgerLineLayout() {
    static const Layout l("M", {1, 1, 30, 30, 50, 1, 15, 1, 4871});
    return l;
}

const Layout& vatCodeLayout() {
    // One 70-column field numbered I4 (30 + 40); a value set on I5 is not written.
    static const Layout l = vatLayout().joined(I4_vatCode, I5_vatDescription);
    return l;
}

const Layout& ledgerAccountLayout() {
    static const Layout l = ledgerLineLayout().joined(M3_ledgerAccount, M4_partyAccount);
    return l;
}

namespace {
std::string fieldName(const Layout& layout, int field) {
    return layout.name() + std::to_string(field);
}
}  // namespace

Record::Record(const Layout& layout)
    : layout_(&layout), values_(static_cast<std::size_t>(layout.fieldCount()) + 1) {}

Record& Record::set(int field, std::string_view text) {
    // at() throws std::out_of_range for a field number above the layout's fieldCount().
    std::string& value = values_.at(static_cast<std::size_t>(field));
    value.assign(text);
    // A line break inside a value would end the record's line early.
    if (value.find_first_of("\r\n") != std::string::npos)
        std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return *this;
}

Record& Record::amount(int field, Amount value) {
    std::optional<std::string> text = value.importText();
    if (!text)
        failRecord("L'importo " + value.plainText() + " non entra nel campo " + fieldName(*layout_, field) +
             ": il massimo è 999999999999,99.");
    set(field, *text);
    set(field + 1, value.roundedToCents().isNegative() ? "-" : "+");
    return *this;
}

Record& Record::number(int field, std::int64_t value) {
    int width = layout_->widthOf(field);
    std::string digits = std::to_string(value);
    // A width of 0, from a field the layout lacks, stops every number; 27 in a 4-digit field
    // becomes "0027", and 12345 stops the run.
    if (value < 0 || static_cast<int>(digits.size()) > width)
        failRecord("Il numero " + digits + " non entra nel campo " + fieldName(*layout_, field) + " (" +
             std::to_string(width) + " cifre).");
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return set(field, digits);
}

const std::string& Record::get(int field) const {
    return values_.at(static_cast<std::size_t>(field));
}

void Record::renderTo(std::string& out) const {
    for (const Layout::Field& f : layout_->fields()) {
        // Every field number is at most fieldCount(), so indexing without a check stays in range.
        const std::string& value = values_[static_cast<std::size_t>(f.number)];
        if (f.width == Layout::kAsLong) out += value;
        else fitField(out, value, f.width);
    }
}

std::string Record::render() const {
    std::string out;
    out.reserve(static_cast<std::size_t>(layout_->width()));
    renderTo(out);
    return out;
}

}  // namespace quadrigo
