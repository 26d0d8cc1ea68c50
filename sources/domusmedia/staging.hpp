#pragma once
// The three steps of a Domusmedia conversion and what they share. Reading stages the file in the
// work tables `pnt`, `pconti`, `pnr` and `pni`; consolidation gives every account a `pconti` row
// and merges the rows of each entry into `pnr_1`; writing walks `pnr_1`, one entry at a time.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion.hpp"
#include "core/tables/work_tables.hpp"
#include "core/text_input.hpp"

namespace quadrigo::domusmedia {

inline constexpr std::string_view kRowTag = "<movimento>";
inline constexpr std::size_t kNameWidth = 30;
// A document's VAT codes, each with its taxable amount and VAT, in the slots of its `pni` row.
inline constexpr int kVatSlots = 4;
inline constexpr tables::Pni kTaxableSlots[kVatSlots] = {tables::Pni::IMPON1, tables::Pni::IMPON2,
                                                         tables::Pni::IMPON3, tables::Pni::IMPON4};
inline constexpr tables::Pni kVatSlotFields[kVatSlots] = {tables::Pni::IMPOS1, tables::Pni::IMPOS2,
                                                          tables::Pni::IMPOS3, tables::Pni::IMPOS4};
inline constexpr tables::Pni kCodeSlots[kVatSlots] = {tables::Pni::CODIVA1, tables::Pni::CODIVA2,
                                                      tables::Pni::CODIVA3, tables::Pni::CODIVA4};

// What reading leaves beside the tables, for the steps after it.
struct Staging {
    std::vector<long> pnrLine;             // by `pnr` row: the line of its "<movimento>" or "<pagamento>"
    std::vector<std::size_t> customerOf;   // by `pnt` row: the `pconti` row of the entry's customer
};

// Reads the whole file into the work tables (emptied before). A line that does not convert, a
// value out of place, a tag given twice where the export writes one, a tag the export always
// writes that is missing and a file cut short stop the run, naming the line and the tag.
void readExport(Conversion& run, tables::WorkTables& t, Staging& staging, LineReader& in);

// Every account a row names gets a `pconti` row of type "P", described by the row.
void addAccounts(tables::WorkTables& t);

// Every entry of `pnt` into `pnr_1`, in `pnt` order; `path` names the file in messages.
void consolidate(tables::WorkTables& t, const Staging& staging, const std::string& path);

// Every entry of `pnr_1` to the import files.
void writeEntries(Conversion& run, tables::WorkTables& t, const Staging& staging);

}  // namespace quadrigo::domusmedia
