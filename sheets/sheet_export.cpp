#include "sheets/sheet_export.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/errors.hpp"
#include "core/import_files.hpp"
#include "core/system_text.hpp"
#include "sheets/package.hpp"
#include "sheets/sheet_builder.hpp"

namespace quadrigo::sheets {
namespace {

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

[[noreturn]] void stopAtError(const std::string& workbook, const std::string& sheet, const Cell& error) {
    failIn(workbook, sheet, error.reference(),
           "la cella contiene l'errore " + error.text + ": correggere il foglio e riprovare");
}

// Writes each row as soon as the next one starts: memory holds one line, whatever the size of
// the sheet. A line has as many fields as the used range has columns so far; when a later
// row reaches farther, the lines before it get their missing fields at the end
// (widenWrittenLines()).
// A cell out of order (a row before the last, or a column again) leaves the rest to the
// export of the whole sheet, which sorts.
class SheetWriter final : public CellSink {
public:
    SheetWriter(const SheetExport& job, const ExportProgress& progress, LineFile& out, const std::string& workbook)
        : CellSink(workbook, job.limits),
          job_(job),
          progress_(progress),
          out_(out),
          first_(std::max<std::uint32_t>(job.firstRow, 1)) {}

    void read(double fraction) override { readFraction_ = fraction; }

    // Writes what is left once the reader is done. Returns the lines written, or nothing when
    // the cells came out of order.
    std::optional<long> finish() {
        if (outOfOrder_) return std::nullopt;
        rowFraction_ = 1;  // the whole sheet is read
        if (!error_) {
            endRow();
            writeEmptyRowsBefore(rows() + 1);
        }
        widenWrittenLines();
        if (error_) stopAtError(workbook(), sheetName(), *error_);
        return lines_;
    }

private:
    void put(Cell&& cell, std::string_view source) override {
        if (outOfOrder_) return;
        if (cell.row < row_ || (cell.row == row_ && cell.column <= column_)) {
            outOfOrder_ = true;
            return;
        }
        if (cell.row != row_) {
            if (!error_) endRow();
            rowFraction_ = readFraction_;  // read up to this row
            if (!error_) writeEmptyRowsBefore(cell.row);
            row_ = cell.row;
            column_ = 0;
        }
        const std::uint32_t previous = column_;
        column_ = cell.column;
        if (error_ || row_ < first_) return;
        if (cell.type == CellType::Error) {
            error_ = std::move(cell);  // no line from here on; the range still counts
            return;
        }
        if (cell.column - previous > 1) line_.append(cell.column - previous - 1, ';');  // the empty cells before it
        appendCellText(line_, cell, job_.mode, source);
        line_ += ';';
        if (progress_ && job_.mode != CellMode::Formatted && shown_.size() < 64) {
            shown_.append(cell.column - shownColumn_ - 1, ';');
            appendCellText(shown_, cell, CellMode::Formatted, source);
            shown_ += ';';
            shownColumn_ = cell.column;
        }
    }

    // The line of the row being read.
    void endRow() {
        if (row_ >= first_ && row_ > 0) writeLine(row_, column_);
    }

    // The lines of the rows before `r` that have no cell.
    void writeEmptyRowsBefore(std::uint32_t r) {
        for (std::uint32_t k = std::max(written_ + 1, first_); k < r; ++k) writeLine(k, 0);
    }

    // Writes row `r`, whose cells up to column `last` are in line_.
    void writeLine(std::uint32_t r, std::uint32_t last) {
        const std::uint32_t width = columns();
        if (last < width) line_.append(width - last, ';');
        if (job_.flatten) flattenLineBreaks(line_, 0);
        if (progress_) {
            std::string_view text = line_;
            if (job_.mode != CellMode::Formatted) {
                if (shownColumn_ < width) shown_.append(width - shownColumn_, ';');
                if (job_.flatten) flattenLineBreaks(shown_, 0);
                text = shown_;
            }
            double fraction = lastRow() >= first_ ? static_cast<double>(r - first_ + 1) / (lastRow() - first_ + 1)
                                                  : rowFraction_;
            progress_(charactersFourToThirteen(text), std::min(fraction, 1.0));
        }
        out_.writeLine(line_);
        // Its length, 7 bits a byte from the lowest, the last byte without the high bit: a
        // byte or two a line, however many rows the sheet has.
        for (std::uint64_t n = line_.size(); ; n >>= 7) {
            if (n < 0x80) {
                lineLengths_ += static_cast<char>(n);
                break;
            }
            lineLengths_ += static_cast<char>((n & 0x7F) | 0x80);
        }
        if (widths_.empty() || widths_.back().second != width) widths_.emplace_back(lines_, width);
        ++lines_;
        written_ = r;
        line_.clear();
        shown_.clear();
        shownColumn_ = 0;
    }

    // Lines written before the used range reached its last column get their missing fields.
    void widenWrittenLines() {
        const std::uint32_t width = columns();
        if (widths_.empty() || widths_.front().second == width) return;
        out_.close();
        const std::string path = out_.path();
        const std::string narrow = path + ".corte";
        std::error_code error;
        std::filesystem::rename(path, narrow, error);
        std::ifstream in(narrow, std::ios::binary);
        if (error || !in)
            quadrigo::fail("Impossibile completare il file " + path + ": " +
                           (error ? systemErrorText(error.value()) : std::string("non è leggibile")));
        out_.create(path);
        std::string line;
        std::size_t segment = 0;
        std::size_t next = 0;  // in lineLengths_
        for (long i = 0; i < lines_; ++i) {
            while (segment + 1 < widths_.size() && widths_[segment + 1].first <= static_cast<std::size_t>(i)) ++segment;
            std::uint64_t length = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(lineLengths_[next++]);
                length |= std::uint64_t{byte & 0x7Fu} << shift;
                if (byte < 0x80) break;
            }
            line.resize(static_cast<std::size_t>(length));
            in.read(line.data(), static_cast<std::streamsize>(line.size()));
            in.ignore(2);  // CR LF
            if (!in) quadrigo::fail("Impossibile completare il file " + path + ": lettura non riuscita");
            line.append(width - widths_[segment].second, ';');
            out_.writeLine(line);
        }
        in.close();
        std::filesystem::remove(narrow, error);
    }

    const SheetExport& job_;
    const ExportProgress& progress_;
    LineFile& out_;
    const std::uint32_t first_;
    std::uint32_t row_ = 0;      // of the cells being read
    std::uint32_t column_ = 0;   // of the last cell of that row
    std::uint32_t written_ = 0;  // the last row whose line is written (or passed over)
    std::string line_;           // the row being read, so far
    std::string shown_;          // its formatted text, for the progress of a raw export
    std::uint32_t shownColumn_ = 0;
    double readFraction_ = 0;  // of the file read so far
    double rowFraction_ = 0;   // of the file read up to the row being read
    std::optional<Cell> error_;
    bool outOfOrder_ = false;
    long lines_ = 0;
    std::string lineLengths_;                                // of each line written, without CR LF
    std::vector<std::pair<std::size_t, std::uint32_t>> widths_;  // from which line, how many fields
};

// ---- The export of a whole sheet, read first: for cells that came out of order ----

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

long exportWholeSheet(const SheetExport& job, const ExportProgress& progress, LineFile& out, Workbook& book) {
    Sheet sheet = book.sheet(job.sheet);
    std::string line;
    std::string shown;  // the formatted line of a raw export, for the progress
    long lines = 0;
    const std::uint32_t first = std::max<std::uint32_t>(job.firstRow, 1);
    const double total = sheet.rows() >= first ? sheet.rows() - first + 1 : 1;
    for (std::uint32_t r = first; r <= sheet.rows(); ++r) {
        line.clear();
        if (const Cell* error = appendRow(line, sheet, r, job.mode)) stopAtError(book.path(), sheet.name(), *error);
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
    return lines;
}

}  // namespace

long exportSheet(const SheetExport& job, const ExportProgress& progress) {
    LineFile out;  // whole lines, in blocks
    out.create(job.output);
    try {
        Workbook book(job.workbook, job.limits);
        SheetWriter writer(job, progress, out, book.path());
        book.read(job.sheet, writer);
        std::optional<long> lines = writer.finish();
        if (!lines) {
            out.closeQuietly();
            out.create(job.output);
            lines = exportWholeSheet(job, progress, out, book);
        }
        out.close();
        return *lines;
    } catch (...) {
        out.closeQuietly();  // every whole line before the stop stays in the file
        throw;
    }
}

}  // namespace quadrigo::sheets
