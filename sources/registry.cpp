/*
 * Gathers the descriptor of every source into one fixed list, then answers lookups by code or name
 * and runs conversions by passing that list to the core functions that take one.
 */
#include "sources/registry.hpp"

#include "sources/alyante/alyante.hpp"
#include "sources/bollicine/bollicine.hpp"
#include "sources/comexi/comexi.hpp"
#include "sources/concerto/concerto.hpp"
#include "sources/domusmedia/domusmedia.hpp"
#include "sources/effeq/effeq.hpp"
#include "sources/evoluzione/evoluzione.hpp"
#include "sources/fatturapa/fatturapa.hpp"
#include "sources/fattureincloud/fattureincloud.hpp"
#include "sources/handshake/handshake.hpp"
#include "sources/passpartout/passpartout.hpp"
#include "sources/sales/sales.hpp"

namespace quadrigo {

std::span<const Procedure> procedures() {
    // Initialized on the first call, so the descriptors of the other files are copied then rather
    // than during static initialization.
    static const Procedure list[] = {
        alyante::procedure,
        passpartout::procedure,
        domusmedia::procedure,
        evoluzione::procedure,
        concerto::procedure,
        sales::procedure,
        comexi::procedure,
        effeq::procedure,
        fattureincloud::procedure,
        bollicine::procedure,
        handshake::procedure,
        fatturapa::procedure,
    };
    // The static array outlives the call, so the returned span over its twelve entries stays
    // valid.
    return list;
}

const Procedure* procedureByCode(int code) { return procedureByCode(procedures(), code); }

const Procedure* procedureByName(std::string_view name) { return procedureByName(procedures(), name); }

RunResult runConversion(const ConversionJob& job, Host& host) { return run(job, host, procedures()); }

}  // namespace quadrigo
