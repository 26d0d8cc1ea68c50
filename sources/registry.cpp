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

// One row per source program: its procedure code, its converter and, when it has them, its own
// checks before the run starts. What else the program knows of a procedure is in
// core/procedures.hpp.
std::span<const ConverterEntry> converters() {
    static const ConverterEntry table[] = {
        {kAlyante, alyante::QUADRIGO_ALYANTE},
        {kPasspartout, passpartout::QUADRIGO_PASSPARTOUT, passpartout::check},
        {kDomusmedia, domusmedia::QUADRIGO_DOMUSMEDIA},
        {kEvoluzione, evoluzione::EVOLUZIONE},
        {kConcerto, concerto::CONCERTO, concerto::check},
        {kSalesWorkbook, sales::FILE_EXCEL},
        {kComexi, comexi::COMEXI},
        {kEffeQ, effeq::EFFEQ},
        {kFattureInCloud, fattureincloud::CLIENTI_FATTUREINCLOUD},
        {kBollicine, bollicine::TRAVASA_CLIENTI_BOLLICINE, bollicine::check},
        {kHandshake, handshake::LEGGICSV_HANDSHAKE},
        {kFatturaPA, fatturapa::convert},
    };
    return table;
}

RunResult runConversion(const ConversionJob& job, Host& host) {
    return run(job, host, converters());
}

}  // namespace quadrigo
