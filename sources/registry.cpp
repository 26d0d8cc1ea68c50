#include "sources/registry.hpp"

#include "sources/alyante/alyante.hpp"
#include "sources/concerto/concerto.hpp"
#include "sources/domusmedia/domusmedia.hpp"
#include "sources/effeq/effeq.hpp"
#include "sources/evoluzione/evoluzione.hpp"

namespace quadrigo {

// One row per source program: its procedure code, its converter and, when it has them, its own
// checks before the run starts. What else the program knows of a procedure is in
// core/procedures.hpp.
std::span<const ConverterEntry> converters() {
    static const ConverterEntry table[] = {
        {kAlyante, alyante::QUADRIGO_ALYANTE},
        {kDomusmedia, domusmedia::QUADRIGO_DOMUSMEDIA},
        {kEvoluzione, evoluzione::EVOLUZIONE},
        {kConcerto, concerto::CONCERTO, concerto::check},
        {kEffeQ, effeq::EFFEQ},
    };
    return table;
}

RunResult runConversion(const ConversionJob& job, Host& host) {
    return run(job, host, converters());
}

}  // namespace quadrigo
