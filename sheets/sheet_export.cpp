#include "sheets/sheet_export.hpp"

#include <algorithm>

#include "core/import_files.hpp"
#include "sheets/package.hpp"

namespace quadrigo::sheets {
namespace {

constexpr std::size_t kWriteSize = std::size_t{1} << 20;  // lines go to the file in pieces of about this size

// The line of row `r` without its end: each cell's text and ";". Returns the first error cell
// instead, with `line` holding the cells before it.
const Cell* appendRow(std::string& line, const Sheet& sheet, std::uint32_t r, CellMode mode,
                      std::size_t enough = SIZE_MAX) {
    std::uint32_t column = 1;
    for (const Cell& cell : sheet.row(r)) {
        if (line.size() >= enough) return nullptr;
        if (cell.type == CellType::Error) return &cell;
        line.append(cell.column - column, ';');
        appendCellText(line, cell, mode);
        line += ';';
        column = cell.column + 1;
    }
    if (column <= sheet.columns()) line.append(sheet.columns() - column + 1, ';');
    return nullptr;
}

void flattenLineBreaks(std::string& line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i)
        if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
}

// Characters 4 to 13 of a line, never cutting a UTF-8 character.
std::string_view charactersFourToThirteen(std::string_view line) {
    auto skip = [&](std::size_t at, int characters) {
        for (; characters > 0 && at < line.size(); --characters) {
            ++at;
            while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
        }
        return at;
    };
    std::size_t from = skip(0, 3);
    return line.substr(from, skip(from, 10) - from);
}

}  // namespace

long exportSheet(const SheetExport& job, const ExportProgress& progress) {
    LineFile out;
    out.create(job.output);
    Workbook book(job.workbook, job.limits);
    Sheet sheet = book.sheet(job.sheet);

    std::string pending;  // whole lines not yet written
    pending.reserve(kWriteSize + (1 << 16));
    std::string shown;  // the formatted line of a raw export, for the progress
    long lines = 0;
    // A failed write leaves nothing pending: the lines are not written a second time.
    auto flush = [&] {
        std::string bytes;
        bytes.swap(pending);
        out.writeBytes(bytes);
        bytes.clear();
        pending.swap(bytes);
    };
    const std::uint32_t first = std::max<std::uint32_t>(job.firstRow, 1);
    const double total = sheet.rows() >= first ? sheet.rows() - first + 1 : 1;
    try {
        for (std::uint32_t r = first; r <= sheet.rows(); ++r) {
            std::size_t start = pending.size();
            if (const Cell* error = appendRow(pending, sheet, r, job.mode)) {
                pending.resize(start);
                failIn(book.path(), sheet.name(), error->reference(),
                       "la cella contiene l'errore " + error->text + ": correggere il foglio e riprovare");
            }
            if (job.flatten) flattenLineBreaks(pending, start);
            std::size_t end = pending.size();
            pending += "\r\n";
            ++lines;
            if (progress) {
                std::string_view line = std::string_view(pending).substr(start, end - start);
                if (job.mode != CellMode::Formatted) {
                    shown.clear();
                    appendRow(shown, sheet, r, CellMode::Formatted, 64);
                    if (job.flatten) flattenLineBreaks(shown, 0);
                    line = shown;
                }
                progress(charactersFourToThirteen(line), (r - first + 1) / total);
            }
            if (pending.size() >= kWriteSize) flush();
        }
    } catch (...) {
        flush();  // every whole line before the stop stays in the file
        throw;
    }
    flush();
    out.close();
    return lines;
}

}  // namespace quadrigo::sheets
