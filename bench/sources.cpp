#include "bench/generators.hpp"

namespace quadrigo::bench {

const std::vector<BenchSource>& benchSources() {
    static const std::vector<BenchSource> all = {
        {"alyante", generateAlyante},
        {"evoluzione", generateEvoluzione},
        {"concerto", generateConcerto},
        {"effeq", generateEffeq},
        {"bollicine", generateBollicine},
    };
    return all;
}

}  // namespace quadrigo::bench
