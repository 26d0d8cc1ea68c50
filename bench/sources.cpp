#include "bench/generators.hpp"

namespace quadrigo::bench {

const std::vector<BenchSource>& benchSources() {
    static const std::vector<BenchSource> all = {
        {"alyante", generateAlyante},
        {"domusmedia", generateDomusmedia},
        {"evoluzione", generateEvoluzione},
        {"concerto", generateConcerto},
        {"effeq", generateEffeq},
    };
    return all;
}

}  // namespace quadrigo::bench
