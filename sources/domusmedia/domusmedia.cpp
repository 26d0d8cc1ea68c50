/*
 * Converts a Domusmedia export through work tables: all five tables are emptied, the export is
 * read into them, missing accounts are added, entries are consolidated and then written.
 */
#include "sources/domusmedia/domusmedia.hpp"

#include "sources/domusmedia/staging.hpp"

namespace quadrigo::domusmedia {

// Text between the first '>' and the next '<', e.g. "<a>12</a>" gives "12"; without '>' it starts
// at the beginning, without '<' it runs to the end.
std::string_view tagValue(std::string_view line) {
    if (std::size_t gt = line.find('>'); gt != std::string_view::npos) line.remove_prefix(gt + 1);
    if (std::size_t lt = line.find('<'); lt != std::string_view::npos) line = line.substr(0, lt);
    return line;
}

void convert(Conversion& run) {
    tables::WorkTables& t = run.workTables();
    for (tables::WorkTableBase* table : {static_cast<tables::WorkTableBase*>(&t.pconti()),
                                         static_cast<tables::WorkTableBase*>(&t.pnt()),
                                         static_cast<tables::WorkTableBase*>(&t.pnr()),
                                         static_cast<tables::WorkTableBase*>(&t.pni()),
                                         static_cast<tables::WorkTableBase*>(&t.pnr_1())})
        table->empty();
    Staging staging;
    {
        // The reader's lifetime ends with this block, before the tables are consolidated.
        LineReader in(run.job().input);
        readExport(run, t, staging, in);
    }
    addAccounts(t);
    consolidate(t, staging, run.job().input);
    writeEntries(run, t, staging);
}

}  // namespace quadrigo::domusmedia
