#pragma once
// Handshake: a workbook of purchase and sales documents, one document per row of its first
// worksheet after the heading row. Each row carries its counterparty, its total, a causale
// and up to six VAT blocks of 15 columns (from column BH).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/conversion.hpp"
#include "core/procedures.hpp"
#include "core/document.hpp"
#include "core/errors.hpp"
#include "core/reference_writer.hpp"
#include "sheets/workbook.hpp"

namespace quadrigo::handshake {

inline constexpr int kVatBlocks = 6;
inline constexpr std::uint32_t kFirstBlockColumn = 60;  // BH
inline constexpr std::uint32_t kBlockColumns = 15;
inline constexpr std::uint32_t kColumnsRead = kFirstBlockColumn + kVatBlocks * kBlockColumns - 1;  // ES

// The four classes of causale: purchase and sales invoices and credit notes.
struct CausaleClass {
    std::string_view code;   // "001" to "004", as the header carries it
    std::string_view partyKind;  // "F" supplier, "C" customer
    std::string_view genericAccount;  // of a document that names no party
    Sides sides;             // the counterparty line on one side, the accounts and VAT on the other
};

// The class of a causale as the workbook gives it: "001" or "1" to "004" or "4", compared as
// text. nullptr for any other text.
const CausaleClass* causaleClassOf(std::string_view causale);

// One row of the worksheet: the text of each cell as the formatted sheet export writes it
// (numbers with at most two decimals and the decimal comma, dates day first), by column from
// 1 (A). Columns past ES are not kept. An error cell anywhere in the row stops the run,
// naming the workbook, the sheet and the cell.
class Row {
public:
    Row(const std::string& workbook, const sheets::Sheet& sheet, std::uint32_t row);

    std::uint32_t number() const { return row_; }
    std::string_view text(std::uint32_t column) const { return texts_[column - 1]; }
    const sheets::Cell* cell(std::uint32_t column) const { return cells_[column - 1]; }
    // Whether any cell after column A has text.
    bool hasTextAfterA() const;

    // Where the value of `column` comes from, for messages: the workbook, the row and the
    // field named with its cell ("totale documento (cella R5)").
    Location at(std::uint32_t column, std::string_view field) const;

private:
    const std::string& workbook_;
    std::uint32_t row_;
    std::array<std::string, kColumnsRead> texts_{};
    std::array<const sheets::Cell*, kColumnsRead> cells_{};
};

// Columns A to BG of a row: number (from the 8th character of A), party, date (P, month
// first), total (R) and causale (Z). The party's code is its VAT number (D), or without one its
// tax code (C); with neither it has none.
void readDocument(const Row& row, Document& doc);

// The six VAT blocks: taxable amount, VAT amount, counter-entry account, rate and VAT code.
// `vat` is the sum of the six VAT amounts.
void readVatBlocks(const Row& row, Document& doc);

// The document's records: the party record (when the document names a party), the header, a
// VAT record per block with a taxable amount, the counterparty line (on the generic account
// "CCLIENTE" or "FFORNITORE" when it names none), a counter-entry line per block with an account and
// the VAT line, always.
DocumentRecords documentRecords(const Document& doc, const ConversionJob& job);

// The converter: every row of the first worksheet after the heading, but those whose first
// cell is empty.
void convert(Conversion& run);

// What the program knows about this source: its row of the procedure list.
extern const Procedure procedure;

}  // namespace quadrigo::handshake
