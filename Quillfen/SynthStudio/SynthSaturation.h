#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace quillfen {

// Two doubles in one vector register (the compilers' vector extension; SSE2 on x86-64): a stereo
// frame's left and right values, worked on at once.
using SynthDoublePair = double __attribute__((vector_size(2 * sizeof(double))));

namespace saturation_detail {

using DoublePair = SynthDoublePair;
// Four doubles: one register in the render loops' wide build (SynthWideVectors.h), two in the plain
// one.
using DoubleQuad = double __attribute__((vector_size(4 * sizeof(double))));
// The bits of a pair, of four.
using BitsPair = std::uint64_t __attribute__((vector_size(2 * sizeof(std::uint64_t))));
using BitsQuad = std::uint64_t __attribute__((vector_size(4 * sizeof(std::uint64_t))));

template <typename Value> struct BitsOf {
    using Type = std::uint64_t;
};
template <> struct BitsOf<DoublePair> {
    using Type = BitsPair;
};
template <> struct BitsOf<DoubleQuad> {
    using Type = BitsQuad;
};

// tanh(x) = 1 - 2 / (e^(2|x|) + 1) with the sign of x, for one value or a pair, with the same operations
// in each lane: e^y from y = k ln 2 + r with the integer k and |r| <= ln 2 / 2, e^r from its Taylor
// series to r^13 and 2^k from the bits of the exponent. Without branches or calls, so that a pair
// costs about what one value costs. In place: four values in one register are passed and returned
// differently with and without the wide instructions (and so the bits are taken with the built-in,
// not a function).
template <typename Value> [[gnu::always_inline]] inline void saturate(Value& x)
{
    using Bits = typename BitsOf<Value>::Type;
    constexpr std::uint64_t signBit = std::uint64_t{1} << 63;
    constexpr double log2e = 1.4426950408889634074;
    // ln 2 in two parts; the first has its low bits zero, so that k x ln2High is exact.
    constexpr double ln2High = 6.93147180369123816490e-01;
    constexpr double ln2Low = 1.90821492927058770002e-10;
    constexpr double rounding = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to an integer

    const Bits bits = __builtin_bit_cast(Bits, x);
    // |x|, at most 20 (a NaN stays a NaN), where the result is 1 to the last place.
    const Value absolute = __builtin_bit_cast(Value, bits & ~signBit);
    const Value magnitude = 20 < absolute ? Value{} + 20 : absolute;
    const Value y = 2 * magnitude;
    const Value shifted = y * log2e + rounding;
    const Value k = shifted - rounding;
    const Value r = (y - k * ln2High) - k * ln2Low;
    // Estrin's scheme on 1, 1/1!, 1/2!, ..., 1/13!: pairs, then pairs of pairs, so that few steps wait
    // on each other.
    const Value r2 = r * r;
    const Value r4 = r2 * r2;
    const Value r8 = r4 * r4;
    const Value p01 = 1 + r;
    const Value p23 = 1.0 / 2 + r * (1.0 / 6);
    const Value p45 = 1.0 / 24 + r * (1.0 / 120);
    const Value p67 = 1.0 / 720 + r * (1.0 / 5040);
    const Value p89 = 1.0 / 40320 + r * (1.0 / 362880);
    const Value p1011 = 1.0 / 3628800 + r * (1.0 / 39916800);
    const Value p1213 = 1.0 / 479001600 + r * (1.0 / 6227020800);
    const Value p03 = p01 + r2 * p23;
    const Value p47 = p45 + r2 * p67;
    const Value p811 = p89 + r2 * p1011;
    const Value p07 = p03 + r4 * p47;
    const Value p813 = p811 + r4 * p1213;
    const Value p = p07 + r8 * p813;
    // The low bits of `shifted` hold k.
    const Bits exponent = __builtin_bit_cast(Bits, shifted) - __builtin_bit_cast(std::uint64_t, rounding);
    const Value e = p * __builtin_bit_cast(Value, (exponent + 1023) << 52);
    const Value saturated = 1 - 2 / (e + 1);
    x = __builtin_bit_cast(Value, __builtin_bit_cast(Bits, saturated) | (bits & signBit));
}

} // namespace saturation_detail

// tanh(x) as the synthesizer's saturation stages take it, within 1e-15 of std::tanh: far below what a
// 32-bit float sample holds. A NaN stays a NaN.
inline double synthSaturate(double x)
{
    saturation_detail::saturate(x);
    return x;
}

// synthSaturate of each of `count` values, into `out` (which may be `in`), `Lanes` (2 or 4) at a time:
// exactly what synthSaturate gives for each. Four suit the render loops' wide build only
// (synthVectorLanes).
template <std::size_t Lanes = 2> inline void synthSaturateBlock(const double* in, double* out, std::size_t count)
{
    static_assert(Lanes == 2 || Lanes == 4);
    using saturation_detail::DoublePair;
    using saturation_detail::DoubleQuad;
    std::size_t i = 0;
    for (; Lanes == 4 && i + 4 <= count; i += 4) {
        DoubleQuad quad;
        __builtin_memcpy(&quad, in + i, sizeof quad);
        saturation_detail::saturate(quad);
        __builtin_memcpy(out + i, &quad, sizeof quad);
    }
    for (; i + 2 <= count; i += 2) {
        DoublePair pair;
        __builtin_memcpy(&pair, in + i, sizeof pair);
        saturation_detail::saturate(pair);
        __builtin_memcpy(out + i, &pair, sizeof pair);
    }
    for (; i < count; ++i)
        out[i] = synthSaturate(in[i]);
}

} // namespace quillfen
