#include "bench/generators.hpp"

namespace quadrigo::bench {

const std::vector<BenchSource>& benchSources() {
    static const std::vector<BenchSource> all = {
        {"alyante", generateAlyante},
        {"evoluzione", generateEvoluzione},
        {"concerto", generateConcerto},
        {"vendite-excel", generateSales},
        {"effeq", generateEffeq},
    };
    return all;
}

}  // namespace quadrigo::bench
