/*
 * Asks the processor once, during static initialization, whether it has AVX2, and keeps an atomic
 * switch that can only be on where the answer was yes.
 */
#include "Quillfen/SynthStudio/SynthWideVectors.h"

#include <atomic>

namespace quillfen {

namespace {

bool processorHasWideVectors()
{
#if SYNTH_WIDE_VECTORS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const bool available = processorHasWideVectors();
std::atomic<bool> enabled{available};

} // namespace

bool synthWideVectors()
{
    return enabled.load(std::memory_order_relaxed);
}

void setSynthWideVectors(bool on)
{
    enabled.store(on && available, std::memory_order_relaxed);
}

} // namespace quillfen
