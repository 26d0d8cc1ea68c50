/*
 * Opens a workbook and answers through the reader that suits its file, which is chosen once in the
 * constructor. A compound file goes to the .xls reader, and any other file is opened as a zip
 * package and read as .ods or .xlsx. sheet() gathers the reader's cells into a whole Sheet, while
 * read() passes them straight to the caller's sink.
 */
#include "sheets/workbook.hpp"

#include <algorithm>

#include "sheets/book.hpp"
#include "sheets/package.hpp"
#include "sheets/sheet_builder.hpp"

namespace quadrigo::sheets {

std::string columnName(std::uint32_t column) {
    std::string name;
    while (column > 0) {
        // Column names have no zero digit, so one is taken off before each division. For example,
        // 28 becomes 27, giving 'B' and 1, then 0, giving 'A', so the result is "AB". A column of
        // 0 gives "".
        --column;
        name.insert(name.begin(), static_cast<char>('A' + column % 26));
        column /= 26;
    }
    return name;
}

std::string Cell::reference() const { return columnName(column) + std::to_string(row); }

std::span<const Cell> Sheet::row(std::uint32_t r) const {
    // rowStart_ holds one boundary more than there are rows, so a row outside 1 to rows() gives an
    // empty span.
    if (r < 1 || r >= rowStart_.size()) return {};
    return std::span<const Cell>(cells_).subspan(rowStart_[r - 1], rowStart_[r] - rowStart_[r - 1]);
}

const Cell* Sheet::find(std::uint32_t r, std::uint32_t column) const {
    std::span<const Cell> cells = row(r);
    // The binary search works only because each row's cells are kept in column order.
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell& c, std::uint32_t col) { return c.column < col; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

void noSuchSheet(const std::string& path, std::size_t number, std::size_t count) {
    failIn(path, {}, {},
           "il foglio " + std::to_string(number) + " non esiste (la cartella di lavoro ha " +
               (count == 1 ? std::string("1 foglio") : std::to_string(count) + " fogli") + ")");
}

namespace {

// The format is told by the file's first bytes, never by its name.
std::unique_ptr<Book> openBook(const std::string& path, const Limits& limits) {
    if (containerOf(path) == Container::Compound) return openXls(path, limits);
    auto package = std::make_unique<Package>(path, limits);
    if (package->isOpenDocument()) return openOds(std::move(package));
    return openXlsx(std::move(package));
}

}  // namespace

Workbook::Workbook(std::string path, Limits limits)
    : path_(std::move(path)), limits_(limits), book_(openBook(path_, limits_)) {}

Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

std::size_t Workbook::sheetCount() const { return book_->sheetCount(); }

const std::string& Workbook::sheetName(std::size_t number) const {
    // An out-of-range number stops here with a message before the reader is asked for the name.
    if (number < 1 || number > book_->sheetCount()) noSuchSheet(path_, number, book_->sheetCount());
    return book_->sheetName(number);
}

bool Workbook::uses1904Calendar() const { return book_->uses1904Calendar(); }

Sheet Workbook::sheet(std::size_t number) {
    // The builder keeps every cell it is handed, and finish() turns them into the Sheet.
    SheetBuilder out(path_, limits_);
    book_->read(number, out);
    return out.finish();
}

void Workbook::read(std::size_t number, CellSink& out) { book_->read(number, out); }

}  // namespace quadrigo::sheets
