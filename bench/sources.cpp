#include "bench/generators.hpp"

namespace quadrigo::bench {

const std::vector<BenchSource>& benchSources() {
    static const std::vector<BenchSource> all = {
        {"alyante", generateAlyante},
        {"passpartout", generatePasspartout},
        {"domusmedia", generateDomusmedia},
        {"evoluzione", generateEvoluzione},
        {"concerto", generateConcerto},
        {"comexi", generateComexi},
        {"vendite-excel", generateSales},
        {"effeq", generateEffeq},
        {"handshake", generateHandshake},
        {"fattureincloud", generateFattureInCloud},
        {"bollicine", generateBollicine},
    };
    return all;
}

}  // namespace quadrigo::bench
