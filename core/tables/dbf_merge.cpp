// Saving a shared table: the changes made here put on top of what other desks saved meanwhile.
#include <algorithm>
#include <limits>

#include "core/tables/dbf.hpp"
#include "core/tables/dbf_header.hpp"

namespace quadrigo::tables {

namespace {

bool sameStructure(const std::vector<Field>& a, const std::vector<Field>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].size != b[i].size ||
            a[i].decimals != b[i].decimals)
            return false;
    return true;
}

// Three-way merge of one record: `theirs` with the spans (the deletion flag, then each field) this
// program changed. Returns the names of the fields both changed differently; a record that ends up
// deleted while either side changed a value is in conflict as a whole ("*" stands for that).
std::vector<std::string> mergeRecord(const RecordLayout& layout, std::string_view base, std::string_view mine,
                                     std::string& theirs) {
    std::vector<std::string> clashes;
    bool valuesChanged = false;
    auto span = [&](std::size_t at, std::size_t size, const std::string& name) {
        auto b = base.substr(at, size), m = mine.substr(at, size), t = std::string_view(theirs).substr(at, size);
        if (at > 0 && (m != b || t != b)) valuesChanged = true;
        if (m == b || m == t) return;
        if (t != b) clashes.push_back(name);
        else theirs.replace(at, size, m);
    };
    span(0, 1, "*");
    for (const Field& field : layout.fields())
        span(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.size), field.name);
    bool deleted = theirs[0] == kDeletedFlag || (!clashes.empty() && clashes.front() == "*");
    if (deleted && valuesChanged) return {"*"};
    return clashes;
}

}  // namespace

// Puts the changes made here since the last read on top of `disk`, the file as it is now.
void Table::rebaseOnto(Image disk) {
    if (disk.level != level_ || !sameStructure(disk.layout.fields(), layout_.fields()))
        throw TableError("La struttura della tabella " + fileName() +
                         " è stata cambiata da un altro programma: chiudere e riaprire Quadrigo.");
    std::vector<std::string> merged;
    struct Clash {
        std::size_t record;
        std::vector<std::string> fields;
    };
    std::vector<Clash> clashes;
    std::size_t ours = 0;  // the first record added here
    if (cleared_) {
        merged = {};
    } else {
        merged = disk.records;
        ours = std::min(base_.size(), records_.size());
        for (std::size_t i = 0; i < ours; ++i) {
            if (records_[i] == base_[i]) continue;
            if (i >= merged.size()) {
                clashes.push_back({i, {"*"}});
                continue;
            }
            std::string candidate = merged[i];
            auto fields = mergeRecord(layout_, base_[i], records_[i], candidate);
            if (fields.empty()) merged[i] = std::move(candidate);
            else clashes.push_back({i, std::move(fields)});  // the file's values stay
        }
    }
    // Rows added here follow the file's rows and take the file's next counter values, except the
    // values they were given; the counter goes on after those.
    std::vector<std::pair<std::size_t, int>> given;
    for (std::size_t i = ours; i < records_.size(); ++i) {
        std::string record = records_[i];
        for (int f = 0; f < static_cast<int>(disk.layout.fields().size()); ++f) {
            Field& field = disk.layout.fields()[f];
            if (field.type != '+') continue;
            if (givenCounter(i, f)) {
                auto value = static_cast<std::uint32_t>(disk.layout.integer(record, f));
                if (value >= field.nextCounter) field.nextCounter = value + 1;
                given.emplace_back(merged.size(), f);
                continue;
            }
            if (field.nextCounter > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
                throw TableError("Il contatore " + field.name + " della tabella " + fileName() + " è esaurito.");
            disk.layout.setInteger(record, f, field.nextCounter++);
        }
        merged.push_back(std::move(record));
    }

    std::vector<std::string> read = std::move(disk.records);
    level_ = disk.level;
    header_ = std::move(disk.header);
    layout_ = std::move(disk.layout);
    records_ = std::move(merged);
    base_ = std::move(read);
    givenCounters_ = std::move(given);
    rebuildLive();
    if (clashes.empty()) return;

    // Nothing is written: the table shows the other desk's values, and says which.
    std::vector<std::size_t> rows;
    for (const Clash& clash : clashes) {
        auto live = std::find(live_.begin(), live_.end(), clash.record);
        if (live != live_.end()) rows.push_back(static_cast<std::size_t>(live - live_.begin()));
    }
    const Clash& first = clashes.front();
    std::string which;
    if (first.record < records_.size()) {
        for (int f = 0; f < static_cast<int>(layout_.fields().size()) && which.empty(); ++f)
            if (layout_.fields()[f].type == 'C') which = layout_.text(records_[first.record], f);
    }
    std::string message = "La riga " + (which.empty() ? std::to_string(first.record + 1) : "\"" + which + "\"") +
                          " della tabella " + fileName();
    bool deleted = first.fields.front() == "*";
    if (deleted && (first.record >= records_.size() || records_[first.record][0] == kDeletedFlag)) {
        message += " è stata cancellata da un'altra postazione mentre la modificavate";
    } else if (deleted) {
        message += " è stata cambiata da un'altra postazione mentre la cancellavate";
    } else {
        message += " è stata cambiata da un'altra postazione mentre la modificavate (";
        for (std::size_t i = 0; i < first.fields.size(); ++i) message += (i ? ", " : "") + first.fields[i];
        message += ")";
    }
    message += ": la vostra modifica non è stata salvata e ora vedete i valori nuovi.";
    if (clashes.size() > 1) message += " Lo stesso vale per altre " + std::to_string(clashes.size() - 1) + " righe.";
    throw RowConflict(message, std::move(rows));
}

}  // namespace quadrigo::tables
