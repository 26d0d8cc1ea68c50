#include "core/procedures.hpp"

#include <charconv>

namespace quadrigo {

const Procedure* procedureByName(std::span<const Procedure> procedures, std::string_view name) {
    int code = -1;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
    if (ec == std::errc() && end == name.data() + name.size()) return procedureByCode(procedures, code);
    for (const Procedure& p : procedures)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace quadrigo
