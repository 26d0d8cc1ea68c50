#include "bench/generators.hpp"

namespace quadrigo::bench {

const std::vector<BenchSource>& benchSources() {
    static const std::vector<BenchSource> all = {
        {"alyante", generateAlyante},
        {"evoluzione", generateEvoluzione},
        {"concerto", generateConcerto},
        {"sales", generateSales},
        {"effeq", generateEffeq},
    };
    return all;
}

}  // namespace quadrigo::bench
