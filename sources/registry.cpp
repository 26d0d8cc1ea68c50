#include "sources/registry.hpp"

#include "sources/alyante/alyante.hpp"
#include "sources/concerto/concerto.hpp"
#include "sources/effeq/effeq.hpp"
#include "sources/evoluzione/evoluzione.hpp"

namespace quadrigo {

std::span<const ConverterEntry> converters() {
    static const ConverterEntry table[] = {
        {kAlyante, QUADRIGO_ALYANTE},
        {kEvoluzione, EVOLUZIONE},
        {kConcerto, CONCERTO},
        {kEffeQ, EFFEQ},
    };
    return table;
}

RunResult runConversion(const ConversionJob& job, Host& host) {
    return run(job, host, converters());
}

}  // namespace quadrigo
