/*
 * Finds a kProcedures entry by its code or by a command-line name; no match gives null.
 */
#include "core/job.hpp"

#include <charconv>

namespace quadrigo {

const ProcedureInfo* procedureByCode(int code) {
    for (const ProcedureInfo& p : kProcedures)
        if (p.code == code) return &p;
    return nullptr;
}

const ProcedureInfo* procedureByName(std::string_view name) {
    int code = -1;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
    // Text read whole as an int, e.g. "3", is taken as a code; "3a" is matched as a name.
    if (ec == std::errc() && end == name.data() + name.size()) return procedureByCode(code);
    for (const ProcedureInfo& p : kProcedures)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace quadrigo
