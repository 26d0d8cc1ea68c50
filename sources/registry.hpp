#pragma once
// The procedures this build knows, one descriptor per source program, by procedure code.
#include <span>
#include <string_view>

#include "core/procedures.hpp"
#include "core/run.hpp"

namespace quadrigo {

// Every procedure, in the order of their codes.
std::span<const Procedure> procedures();

// The procedure of a code, or none for a code outside the list.
const Procedure* procedureByCode(int code);

// The procedure of a command-line name or of a code written in digits ("0", "1"...), or none.
const Procedure* procedureByName(std::string_view name);

// run() with every procedure of this build.
RunResult runConversion(const ConversionJob& job, Host& host);

}  // namespace quadrigo
