/*
 * Looks procedures up by command-line name, and words a client's procedure for the lists and for a
 * refused conversion. procedureLabel and procedureRefusal judge a code alike: a code with a
 * converter gets its description and no refusal, kNoProcedure gets no label and a refusal, and any
 * other code is labelled and refused as not converted.
 */
#include "core/procedures.hpp"

#include <charconv>

#include "core/job.hpp"

namespace quadrigo {

const Procedure* procedureByName(std::span<const Procedure> procedures, std::string_view name) {
    int code = -1;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
    // Digits read whole, e.g. "7", are taken as a code; a code that matches nothing gives null
    // without trying the names.
    if (ec == std::errc() && end == name.data() + name.size()) return procedureByCode(procedures, code);
    for (const Procedure& p : procedures)
        if (p.name == name) return &p;
    return nullptr;
}

std::string procedureLabel(std::span<const Procedure> procedures, int code, std::string_view tableText) {
    if (code == kNoProcedure) return {};
    if (const Procedure* p = procedureByCode(procedures, code)) return std::string(p->description);
    std::string label = "(codice " + std::to_string(code) + ": Quadrigo non la converte)";
    // Code 42 with table text "X" gives "X (codice 42: Quadrigo non la converte)"; empty table
    // text gives only the bracketed part.
    return tableText.empty() ? label : std::string(tableText) + " " + label;
}

std::string procedureRefusal(std::span<const Procedure> procedures, std::string_view client, int code,
                             std::string_view tableText) {
    if (code != kNoProcedure && procedureByCode(procedures, code)) return {};
    std::string who = client.empty() ? std::string("Il cliente") : "Il cliente \"" + std::string(client) + "\"";
    if (code == kNoProcedure) return who + " non ha una procedura: sceglierla in Clienti studio prima di convertire.";
    std::string which = tableText.empty() ? "una procedura di codice " + std::to_string(code)
                                          : "la procedura \"" + std::string(tableText) + "\" (codice " +
                                                std::to_string(code) + ")";
    return who + " ha " + which +
           ", che Quadrigo non converte: scegliere in Clienti studio la procedura del cliente.";
}

}  // namespace quadrigo
