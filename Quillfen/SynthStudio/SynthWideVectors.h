#pragma once

// The synthesizer's render loops have a second build for processors with 256-bit vector instructions
// (AVX2), chosen at run time: the loops that run over arrays of samples then work on four doubles at
// a time instead of two. That build leaves out fused multiply-adds, which round differently, so that
// both builds give the same samples bit for bit.
//
// SYNTH_WIDE_BUILD marks a function as that build: compiled for AVX2, with everything it calls that
// can be inlined inlined into it (so that the loops of the helpers it calls are widened too).
//
// SYNTH_WIDE_INLINED marks a member function that a wide build takes in: hidden from other libraries,
// since in position-independent code the compiler inlines no function that another library could
// replace.
#if defined(__x86_64__) && defined(__GNUC__)
#define SYNTH_WIDE_VECTORS 1
#define SYNTH_WIDE_BUILD [[gnu::target("avx2"), gnu::flatten]]
#define SYNTH_WIDE_INLINED [[gnu::visibility("hidden")]]
#else
#define SYNTH_WIDE_VECTORS 0
#define SYNTH_WIDE_BUILD
#define SYNTH_WIDE_INLINED
#endif

#include <cstddef>

namespace quillfen {

// How many doubles the loops of a build work on at once in the compilers' vector types: four in the
// wide build (one register), two in the plain one (where four would be split up slowly).
constexpr std::size_t synthVectorLanes(bool wide)
{
    return wide ? 4 : 2;
}

// Whether the render loops take their wide build: on from the start where the processor has AVX2.
bool synthWideVectors();
// Turns the wide build off, or on again where the processor has it (so that the two can be compared).
void setSynthWideVectors(bool on);

} // namespace quillfen
