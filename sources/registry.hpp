#pragma once
// The converters of the source programs, by procedure code.
#include <span>

#include "core/run.hpp"

namespace quadrigo {

std::span<const ConverterEntry> converters();

// run() with every converter this build has.
RunResult runConversion(const ConversionJob& job, Host& host);

}  // namespace quadrigo
