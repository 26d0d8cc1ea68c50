#include "sheets/sheet_export.hpp"

#include <algorithm>

#include "core/import_files.hpp"
#include "sheets/package.hpp"

namespace quadrigo::sheets {
namespace {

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
    LineFile out;  // whole lines, in blocks
    out.create(job.output);
    Workbook book(job.workbook, job.limits);
    Sheet sheet = book.sheet(job.sheet);

    std::string line;
    std::string shown;  // the formatted line of a raw export, for the progress
    long lines = 0;
    const std::uint32_t first = std::max<std::uint32_t>(job.firstRow, 1);
    const double total = sheet.rows() >= first ? sheet.rows() - first + 1 : 1;
    try {
        for (std::uint32_t r = first; r <= sheet.rows(); ++r) {
            line.clear();
            if (const Cell* error = appendRow(line, sheet, r, job.mode))
                failIn(book.path(), sheet.name(), error->reference(),
                       "la cella contiene l'errore " + error->text + ": correggere il foglio e riprovare");
            if (job.flatten) flattenLineBreaks(line, 0);
            if (progress) {
                std::string_view text = line;
                if (job.mode != CellMode::Formatted) {
                    shown.clear();
                    appendRow(shown, sheet, r, CellMode::Formatted, 64);
                    if (job.flatten) flattenLineBreaks(shown, 0);
                    text = shown;
                }
                progress(charactersFourToThirteen(text), (r - first + 1) / total);
            }
            out.writeLine(line);
            ++lines;
        }
    } catch (...) {
        out.closeQuietly();  // every whole line before the stop stays in the file
        throw;
    }
    out.close();
    return lines;
}

}  // namespace quadrigo::sheets
