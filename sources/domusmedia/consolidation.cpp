#include <unordered_map>
#include <vector>

#include "core/errors.hpp"
#include "sources/domusmedia/staging.hpp"

namespace quadrigo::domusmedia {
namespace {

using tables::Pconti;
using tables::Pnr;
using tables::Pnr1;
using tables::Pnt;
using tables::WorkTables;

// A row of an entry on its way to `pnr_1`.
struct Line {
    std::string account;
    std::string date;
    std::string description;
    Amount amount;
};

// The entries of `pnt` with the rows of `pnr` that belong to each, in `pnr` order. A row whose
// progressive number has no entry stops the run.
std::vector<std::vector<std::size_t>> rowsByEntry(WorkTables& t, const Staging& staging, const std::string& path) {
    auto& pnt = t.pnt();
    auto& pnr = t.pnr();
    std::unordered_map<std::int64_t, std::size_t> entryOf;
    entryOf.reserve(pnt.size());
    for (std::size_t e = 0; e < pnt.size(); ++e) entryOf.emplace(pnt.integerAt(e, Pnt::PROGRESSIV), e);
    std::vector<std::vector<std::size_t>> rows(pnt.size());
    for (std::size_t r = 0; r < staging.pnrLine.size(); ++r) {
        std::int64_t progressive = pnr.integerAt(r, Pnr::PROGRESSIV);
        auto found = entryOf.find(progressive);
        if (found == entryOf.end())
            failAt({path, staging.pnrLine[r], std::string(kRowTag)},
                   "il numero progressivo " + std::to_string(progressive) + " della riga non ha una testata.");
        rows[found->second].push_back(r);
    }
    return rows;
}

// One entry into `pnr_1`: the customer row first, then the document's revenue rows merged by
// account (or the payment's cash rows, one each). The customer row takes the entry's total on the
// side that balances the other rows; each other row is written as a magnitude on its own side:
// revenue "A" (a negative amount "D"), cash "D" (a negative amount "A").
void consolidateEntry(WorkTables& t, std::size_t e, const std::vector<std::size_t>& rows,
                      std::vector<Line>& lines, std::unordered_map<std::string, std::size_t>& slotOf) {
    auto& pnt = t.pnt();
    auto& pnr = t.pnr();
    auto& pnr1 = t.pnr_1();
    const std::int64_t progressive = pnt.integerAt(e, Pnt::PROGRESSIV);
    const bool payment = pnt.textAt(e, Pnt::REGISTRO).empty();
    const std::string date = pnt.textAt(e, Pnt::DATA);
    lines.clear();
    slotOf.clear();
    Amount total;
    for (std::size_t r : rows) {
        Amount amount = pnr.amountAt(r, Pnr::IMPORTO);
        total += amount;
        std::string account = pnr.textAt(r, Pnr::CONTO);
        if (!payment) {
            auto [slot, added] = slotOf.try_emplace(tables::foldCase(account), lines.size());
            if (!added) {
                lines[slot->second].amount += amount;
                continue;
            }
        }
        lines.push_back({std::move(account), payment ? date : pnr.textAt(r, Pnr::DATA_FATTU), pnr.textAt(r, Pnr::DESAGG),
                         amount});
    }
    const char natural = payment ? 'D' : 'A';
    const char opposite = payment ? 'A' : 'D';
    auto append = [&](const std::string& account, const std::string& rowDate, const std::string& description, Amount amount,
                      char side) {
        pnr1.append();
        pnr1.setInteger(Pnr1::PROGRESSIV, progressive);
        pnr1.setText(Pnr1::DATA_FATTU, rowDate);
        pnr1.setText(Pnr1::CONTO, account);
        pnr1.setAmount(Pnr1::IMPORTO, amount.magnitude());
        pnr1.setText(Pnr1::SEGNO, std::string_view(&side, 1));
        pnr1.setText(Pnr1::DESAGG, description);
        pnr1.setText(Pnr1::CHIAVE, std::to_string(progressive) + account);
        pnr1.post();
    };
    append(pnt.textAt(e, Pnt::CLIENTE), date, pnt.textAt(e, Pnt::DESCAU), total,
           total.isNegative() ? natural : opposite);
    for (const Line& l : lines) append(l.account, l.date, l.description, l.amount, l.amount.isNegative() ? opposite : natural);
}

}  // namespace

void addAccounts(WorkTables& t) {
    auto& pnr = t.pnr();
    auto& pconti = t.pconti();
    for (std::size_t r = 0; r < pnr.size(); ++r) {
        std::string account = pnr.textAt(r, Pnr::CONTO);
        if (pconti.locate(Pconti::CODICE, account)) continue;
        pconti.append();
        pconti.setText(Pconti::CODICE, account);
        pconti.setText(Pconti::DESCRIZION, pnr.textAt(r, Pnr::DESAGG));
        pconti.setText(Pconti::TIPO, "P");
        pconti.post();
    }
}

void consolidate(WorkTables& t, const Staging& staging, const std::string& path) {
    std::vector<std::vector<std::size_t>> rows = rowsByEntry(t, staging, path);
    std::vector<Line> lines;
    std::unordered_map<std::string, std::size_t> slotOf;
    auto& pnt = t.pnt();
    for (std::size_t e = 0; e < pnt.size(); ++e) {
        try {
            consolidateEntry(t, e, rows[e], lines, slotOf);
        } catch (const tables::TableError& error) {
            fail("La registrazione n. " + std::to_string(pnt.integerAt(e, Pnt::PROTOCOLLO)) + " del " +
                 pnt.textAt(e, Pnt::DATA) + " (" + pnt.textAt(e, Pnt::DESCAU) + ") non si può riepilogare: " +
                 error.what());
        }
    }
}


}  // namespace quadrigo::domusmedia
