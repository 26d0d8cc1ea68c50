/*
 * Holds a dBase table in memory as raw record strings and keeps it in step with a file other desks
 * also write. Every way in (open, create, openOrCreate, reload) goes through parse, which checks
 * the bytes and builds an Image, and then adopt, which swaps in the header, layout and records at
 * once and keeps a copy of the records in base_. Callers see row numbers that live_ maps to the
 * records not flagged deleted. Writing goes through saveShared: it locks the file, parses it
 * again, rebases onto it, runs an optional change, writes image() whole and takes the written
 * records as the new base.
 */
#include "core/tables/dbf.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/tables/dbf_header.hpp"
#include "core/tables/table_file.hpp"

namespace quadrigo::tables {

// ---------------------------------------------------------------------------------------------------
// Table

Table::Table(Table&& other) noexcept { *this = std::move(other); }

// Moves each member one by one; the move constructor relies on this, starting from default members
// and assigning into them.
Table& Table::operator=(Table&& other) noexcept {
    if (this != &other) {
        path_ = std::move(other.path_);
        level_ = other.level_;
        header_ = std::move(other.header_);
        layout_ = std::move(other.layout_);
        records_ = std::move(other.records_);
        live_ = std::move(other.live_);
        base_ = std::move(other.base_);
        cleared_ = other.cleared_;
        givenCounters_ = std::move(other.givenCounters_);
    }
    return *this;
}

Table::~Table() = default;

Table Table::open(const std::filesystem::path& path) {
    Table table;
    table.path_ = path;
    std::error_code error;
    // The error_code overload of exists reports false when the check itself fails, so such a path
    // also gets the "does not exist" message rather than a filesystem exception.
    if (!std::filesystem::exists(path, error))
        throw TableError("La tabella " + tableNameOf(path) + " non esiste nella cartella " +
                         path.parent_path().string() + ".");
    table.load(readAll(openForReading(path, lockWait()).get(), path));
    return table;
}

Table Table::create(const std::filesystem::path& path, Level level, const std::vector<Column>& columns) {
    std::string image = emptyTableImage(tableNameOf(path), level, columns);
    // A file already there is first locked, so that one held by another program is not replaced.
    TableLock lock;
    std::error_code error;
    if (std::filesystem::exists(path, error))
        lock = lockTable(path, lockWait());
    replaceFile(path, image);
    Table table;
    table.path_ = path;
    table.load(image);
    return table;
}

Table Table::openOrCreate(const std::filesystem::path& path, Level level, const std::vector<Column>& columns,
                          bool& created) {
    std::error_code error;
    created = false;
    // When the file is already there, or createFile does not create it, the table is opened as an
    // existing file instead.
    if (!std::filesystem::exists(path, error)) {
        std::string image = emptyTableImage(tableNameOf(path), level, columns);
        if (createFile(path, image)) {
            created = true;
            Table table;
            table.path_ = path;
            table.load(image);
            return table;
        }
    }
    return open(path);
}

// Builds an Image without touching any table. Records follow the header back to back, so row r
// starts at headerLength + r × recordLength: a header of 130 bytes and records of 15 put row 2 at
// byte 160. Each record must begin with the live or the deleted flag, otherwise the file is
// reported damaged.
Table::Image Table::parse(std::string_view bytes, const std::filesystem::path& path) {
    std::string name = tableNameOf(path);
    ParsedHeader header = parseHeader(bytes, name);
    Image image;
    image.level = header.level;
    image.header = std::string(bytes.substr(0, header.headerLength));
    image.layout = RecordLayout(name, std::move(header.fields));
    const RecordLayout& layout = image.layout;
    image.records.reserve(header.recordCount);
    auto length = static_cast<std::size_t>(layout.recordLength());
    for (std::size_t row = 0; row < header.recordCount; ++row) {
        auto record = bytes.substr(header.headerLength + row * length, length);
        if (record[0] != kLiveFlag && record[0] != kDeletedFlag)
            damaged(name, "riga " + std::to_string(row + 1) + " danneggiata");
        image.records.emplace_back(record);
    }
    // A counter behind the values already handed out (written so by other software) would repeat them.
    for (int i = 0; i < static_cast<int>(layout.fields().size()); ++i) {
        Field& field = image.layout.fields()[i];
        if (field.type != '+') continue;
        for (const auto& record : image.records) {
            if (layout.isNull(record, i)) continue;
            auto used = layout.integer(record, i);
            // Null and negative values are skipped. For example, with nextCounter 5 and a row
            // holding 9, nextCounter becomes 10.
            if (used >= 0 && static_cast<std::uint64_t>(used) >= field.nextCounter)
                field.nextCounter = static_cast<std::uint32_t>(used + 1);
        }
    }
    return image;
}

// Parses the whole file first and only then replaces what the table holds: a damaged file read by
// reload() leaves the table as it was.
void Table::load(std::string_view bytes) { adopt(parse(bytes, path_)); }

// Clears the cleared_ flag and the given counters because they describe records that have just
// been replaced.
void Table::adopt(Image image) {
    level_ = image.level;
    header_ = std::move(image.header);
    layout_ = std::move(image.layout);
    records_ = std::move(image.records);
    base_ = records_;
    cleared_ = false;
    givenCounters_.clear();
    rebuildLive();
}

// Flags [live, deleted, live] give live_ = {0, 2}, so row 1 is record 2.
void Table::rebuildLive() {
    live_.clear();
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i][0] != kDeletedFlag) live_.push_back(i);
}

const std::string& Table::record(std::size_t row) const {
    if (row >= live_.size())
        throw TableError("La tabella " + fileName() + " non ha la riga " + std::to_string(row + 1) + ".");
    return records_[live_[row]];
}

std::string& Table::recordForUpdate(std::size_t row, std::string_view field, int& index) {
    index = layout_.index(field);
    if (layout_.fields()[index].type == '+')
        throw TableError("Il campo " + layout_.fields()[index].name + " della tabella " + fileName() +
                         " è un contatore automatico e non si modifica.");
    // Called only for its range check. An out-of-range row throws here, before live_[row] is
    // indexed below. The counter check above runs first.
    record(row);
    return records_[live_[row]];
}

std::string Table::text(std::size_t row, std::string_view field) const {
    return layout_.text(record(row), layout_.index(field));
}
std::int64_t Table::integer(std::size_t row, std::string_view field) const {
    return layout_.integer(record(row), layout_.index(field));
}
Amount Table::amount(std::size_t row, std::string_view field) const {
    return layout_.amount(record(row), layout_.index(field));
}
bool Table::logical(std::size_t row, std::string_view field) const {
    return layout_.logical(record(row), layout_.index(field));
}
bool Table::isNull(std::size_t row, std::string_view field) const {
    return layout_.isNull(record(row), layout_.index(field));
}

void Table::setText(std::size_t row, std::string_view field, std::string_view value) {
    int index;
    auto& r = recordForUpdate(row, field, index);
    layout_.setText(r, index, value);
}
void Table::setInteger(std::size_t row, std::string_view field, std::int64_t value) {
    int index;
    auto& r = recordForUpdate(row, field, index);
    layout_.setInteger(r, index, value);
}
void Table::setAmount(std::size_t row, std::string_view field, Amount value) {
    int index;
    auto& r = recordForUpdate(row, field, index);
    layout_.setAmount(r, index, value);
}
void Table::setLogical(std::size_t row, std::string_view field, bool value) {
    int index;
    auto& r = recordForUpdate(row, field, index);
    layout_.setLogical(r, index, value);
}
void Table::setNull(std::size_t row, std::string_view field) {
    int index;
    auto& r = recordForUpdate(row, field, index);
    layout_.setNull(r, index);
}

std::size_t Table::append() { return appendRecord(-1, 0); }

// A field that is not a counter gets a plain append and then setInteger, so the value meets that
// field's own checks. A counter accepts 0 up to the largest 32-bit value.
std::size_t Table::appendWithValue(std::string_view field, std::int64_t value) {
    int index = layout_.index(field);
    if (layout_.fields()[index].type != '+') {
        std::size_t row = append();
        setInteger(row, field, value);
        return row;
    }
    if (value < 0 || value > std::numeric_limits<std::int32_t>::max())
        throw TableError("Il contatore " + layout_.fields()[index].name + " della tabella " + fileName() +
                         " non può valere " + std::to_string(value) + ".");
    return appendRecord(index, value);
}

// A givenField of -1 means no field takes a given value. The new record's index is records_.size()
// before the push_back, which is what givenCounters_ stores.
std::size_t Table::appendRecord(int givenField, std::int64_t givenValue) {
    std::string record = layout_.blankRecord();
    for (int i = 0; i < static_cast<int>(layout_.fields().size()); ++i) {
        Field& field = layout_.fields()[i];
        if (field.type != '+') continue;
        if (i == givenField) {
            layout_.setInteger(record, i, givenValue);
            // The next row never repeats a value handed out (other dBase software reads it here too).
            auto given = static_cast<std::uint32_t>(givenValue);
            // With nextCounter 5, a given 12 makes it 13, while a given 3 leaves it at 5.
            if (given >= field.nextCounter) field.nextCounter = given + 1;
            givenCounters_.emplace_back(records_.size(), i);
            continue;
        }
        // Given values skip this check because appendWithValue has already limited them to the
        // 32-bit range.
        if (field.nextCounter > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            throw TableError("Il contatore " + field.name + " della tabella " + fileName() + " è esaurito.");
        layout_.setInteger(record, i, field.nextCounter++);
    }
    records_.push_back(std::move(record));
    live_.push_back(records_.size() - 1);
    return live_.size() - 1;
}

bool Table::givenCounter(std::size_t record, int field) const {
    return std::find(givenCounters_.begin(), givenCounters_.end(), std::pair<std::size_t, int>(record, field)) !=
           givenCounters_.end();
}

// The record stays in records_ with its deleted flag, so it is still written. Rows after it shift
// down by one: removing row 1 of rows 0..3 makes the old row 2 row 1.
void Table::remove(std::size_t row) {
    record(row);
    records_[live_[row]][0] = kDeletedFlag;
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(row));
}

// The counters in the layout are not reset, so rows appended after clear() go on from where the
// counters stood.
void Table::clear() {
    records_.clear();
    live_.clear();
    givenCounters_.clear();
    cleared_ = true;
}

std::uint32_t Table::nextCounter(std::string_view field) const {
    return layout_.fields()[layout_.index(field)].nextCounter;
}

// Starts from the header as read and refreshes the date, the record count at byte 4 and, at level
// 7, each counter's next value inside its field descriptor. The count includes deleted records
// because they are written too. The file ends with the end-of-file byte.
std::string Table::image() const {
    if (records_.size() > std::numeric_limits<std::uint32_t>::max())
        throw TableError("La tabella " + fileName() + " ha troppe righe.");
    std::string image = header_;
    stampToday(image);
    writeU32(image, 4, static_cast<std::uint32_t>(records_.size()));
    image[14] = 0;  // no transaction left open
    image[28] = 0;  // an index file of other software would not follow our changes: tell it to ignore it
    if (level_ == Level::Dbase7) {
        const auto& format = formatOf(level_);
        for (std::size_t i = 0; i < layout_.fields().size(); ++i)
            if (layout_.fields()[i].type == '+')
                writeU32(image, format.descriptorsAt + i * format.descriptorSize + kCounterAt,
                          layout_.fields()[i].nextCounter);
    }
    image.reserve(image.size() + records_.size() * static_cast<std::size_t>(layout_.recordLength()) + 1);
    for (const auto& record : records_) image += record;
    image += static_cast<char>(kEndOfFile);
    return image;
}

void Table::save() { saveShared(nullptr); }

void Table::update(const std::function<void(Table&)>& change) { saveShared(change); }

// The file is parsed under the lock before change runs, so change sees what other desks saved. A
// throw from parsing, rebasing or change comes before replaceFile, so nothing is written. After
// the write the file holds records_, which therefore becomes the new base.
void Table::saveShared(const std::function<void(Table&)>& change) {
    TableLock lock = lockTable(path_, lockWait());
    rebaseOnto(parse(readAll(lock.fd(), path_), path_));
    if (change) change(*this);
    lock.adopt(replaceFile(path_, image()));
    base_ = records_;
    cleared_ = false;
    givenCounters_.clear();
}

// The file is parsed whole before anything is replaced.
void Table::reload() { load(readAll(openForReading(path_, lockWait()).get(), path_)); }

// Forwards the hook to setReplaceHook, which the rewrite in replaceFile calls.
void setRewriteHookForTests(std::function<void()> hook) { setReplaceHook(std::move(hook)); }

}  // namespace quadrigo::tables
