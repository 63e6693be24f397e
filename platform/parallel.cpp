#include "platform/parallel.h"

#include <sched.h>

#include <cerrno>

namespace fennowort {

unsigned usableCpus()
{
    // The mask may be larger than the default cpu_set_t on machines with many
    // CPUs: grow it until the call fits.
    for (size_t cpus = 1024; cpus <= (size_t{1} << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        if (sched_getaffinity(0, size, set) == 0) {
            const int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return static_cast<unsigned>(std::max(1, count));
        }
        CPU_FREE(set);
        if (errno != EINVAL) break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace fennowort
