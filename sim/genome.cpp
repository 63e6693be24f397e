#include "fennowort/genome.h"

#include "detail/float_mode.h"

namespace fennowort {

Genome buildGenome(Random& random, int32_t& conditionsPerRule)
{
    const detail::IeeeDefaultMode mode;
    struct Batch {
        int32_t conditions;
        int rules;
    };
    static constexpr Batch batches[] = {{3, 10}, {2, 30}, {1, 50}};

    Genome genome;
    genome.reserve(GENOME_SIZE);
    for (const Batch& batch : batches) {
        conditionsPerRule = batch.conditions;
        for (int i = 0; i < batch.rules; ++i) genome.push_back(randomRule(random, conditionsPerRule));
    }
    return genome;
}

}  // namespace fennowort
