#include "fennowort/genome.h"

#include "detail/ahead_draws.h"
#include "detail/float_mode.h"

namespace fennowort {

void buildGenomeInto(Random& random, int32_t& conditionsPerRule, Genome& genome)
{
    const detail::IeeeDefaultMode mode;
    struct Batch {
        int32_t conditions;
        int rules;
    };
    static constexpr Batch batches[] = {{3, 10}, {2, 30}, {1, 50}};

    genome.clear();
    genome.reserve(GENOME_SIZE);
    detail::AheadDraws draws(random);
    for (const Batch& batch : batches) {
        conditionsPerRule = batch.conditions;
        for (int i = 0; i < batch.rules; ++i) genome.push_back(randomRule(draws, conditionsPerRule));
    }
    draws.finish();
}

Genome buildGenome(Random& random, int32_t& conditionsPerRule)
{
    Genome genome;
    buildGenomeInto(random, conditionsPerRule, genome);
    return genome;
}

}  // namespace fennowort
