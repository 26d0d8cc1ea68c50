/*
 * Pairs each benchmark name with its generator function in one fixed list. The list is built once
 * and shared by every caller.
 */
#include "bench/generators.hpp"

namespace quadrigo::bench {

const std::vector<BenchSource>& benchSources() {
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid.
    static const std::vector<BenchSource> all = {
        {"alyante", generateAlyante},
        {"passpartout", generatePasspartout},
        {"domusmedia", generateDomusmedia},
        {"evoluzione", generateEvoluzione},
        {"concerto", generateConcerto},
        {"vendite-excel", generateSales},
        {"comexi", generateComexi},
        {"effeq", generateEffeq},
        {"fattureincloud", generateFattureInCloud},
        {"bollicine", generateBollicine},
        {"handshake", generateHandshake},
        {"fatturapa", generateFatturaPA},
    };
    return all;
}

}  // namespace quadrigo::bench
