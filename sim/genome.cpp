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

    // Each rule is drawn where it stays, over what was there: a rule drawn
    // apart and copied in would be read whole right after its fields were
    // stored, which the processor cannot forward.
    genome.resize(GENOME_SIZE);
    detail::AheadDraws draws(random);
    std::size_t position = 0;
    for (const Batch& batch : batches) {
        conditionsPerRule = batch.conditions;
        for (int i = 0; i < batch.rules; ++i) drawRule(draws, conditionsPerRule, genome[position++]);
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
