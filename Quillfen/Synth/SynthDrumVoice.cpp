// The drum kit's voices: one synthesized drum sound for each note of the kit.

#include "Quillfen/Synth/SynthVoice.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen {

namespace {

constexpr double twoPi = 2 * M_PI;

// The position in this table is the kind that `next` switches on, so 36 plays case 0 and 56 case
// 11. Moving an entry gives its note another sound.
constexpr std::array<int, 12> drumNotes{36, 38, 42, 46, 45, 50, 39, 37, 49, 51, 54, 56};

} // namespace

int SynthDrumVoice::kindForNote(int note)
{
    for (std::size_t k = 0; k < drumNotes.size(); ++k) {
        if (drumNotes[k] == note)
            return static_cast<int>(k);
    }
    // Notes outside the table still get a kind. The second modulo keeps negative notes in range:
    // -1 gives 11, and 40 gives 4.
    return ((note % 12) + 12) % 12;
}

SynthDrumVoice::SynthDrumVoice(std::uint8_t note, std::uint32_t seed, double variation)
    : kind(kindForNote(note))
{
    const double v = std::clamp(variation, 0.0, 1.0);
    // The low 16 bits of the seed spread pitch and level over -1 to 1, scaled by the variation.
    // The high 16 bits vary the decay separately, between 0.76 and 1.24.
    const double e = ((seed & 0xFFFFU) / 32767.5 - 1) * v;
    pitchScale = std::pow(2.0, 0.1 * e);
    decayScale = ((seed >> 16) / 32767.5 - 1) * v * 0.24 + 1;
    levelScale = 0.12 * e + 1;
    // A zero state would stay zero through the shifts in `next`, so seed 0 becomes 1. Without
    // variation the fixed start makes every hit identical.
    noise = v == 0 ? 1831565813U : (seed <= 1 ? 1U : seed);
}

double SynthDrumVoice::next(double r)
{
    time += 1 / r;
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    const double n = noise / 4294967295.0 * 2 - 1;
    // Envelopes and pitch sweeps run on this scaled time, so a larger decay scale stretches them
    // together.
    const double u = time / decayScale;
    double f = 0;
    double c = 0;
    switch (kind) {
    case 0:
        f = 130 * std::exp(-45 * u) + 48;
        c = 0.18;
        break;
    case 1:
        f = 185;
        c = 0.13;
        break;
    case 2:
        f = 5400;
        c = 0.035;
        break;
    case 3:
        f = 5100;
        c = 0.25;
        break;
    case 4:
        f = 45 * std::exp(-25 * u) + 105;
        c = 0.22;
        break;
    case 5:
        f = 70 * std::exp(-30 * u) + 190;
        c = 0.16;
        break;
    case 6:
        f = 950;
        c = 0.1;
        break;
    case 7:
        f = 1750;
        c = 0.025;
        break;
    case 8:
        f = 3500;
        c = 0.65;
        break;
    case 9:
        f = 2700;
        c = 0.45;
        break;
    case 10:
        f = 6200;
        c = 0.055;
        break;
    default:
        f = 560;
        c = 0.12;
        break;
    }
    phase += f * pitchScale / r;
    // One subtraction is enough while a step stays below a full cycle. The highest pitch is about
    // 6645 Hz (6200 raised by 2^0.1).
    if (phase >= 1)
        phase -= 1;
    tone += (n - tone) * 0.18;
    const double phi = twoPi * phase;
    const double s1 = std::sin(phi);
    const double h = n - tone;
    double raw = 0;
    switch (kind) {
    case 0:
        raw = 0.18 * std::exp(-300 * u) * n + 0.95 * s1;
        break;
    case 1:
        raw = 0.8 * h + 0.35 * std::exp(-18 * u) * s1;
        break;
    case 4:
    case 5:
        raw = 0.8 * s1 + 0.12 * std::sin(1.57 * phi) + 0.2 * std::exp(-90 * u) * h;
        break;
    case 6:
        // The 95 Hz gate passes about three noise bursts in 0.032 scaled seconds, then a single
        // tail decays.
        if (u < 0.032)
            raw = std::sin(twoPi * 95 * u) > 0 ? h : 0.15 * h;
        else
            raw = h * std::exp(-18 * (u - 0.032));
        break;
    case 7:
        raw = 0.6 * s1 + 0.4 * std::sin(1.49 * phi);
        break;
    case 11:
        raw = 0.55 * s1 + 0.45 * std::sin(1.48 * phi);
        break;
    default:
        raw = 0.62 * h + 0.22 * s1 * std::sin(1.471 * phi);
        break;
    }
    const double a = std::min(1800 * u, 1.0) * std::exp(-u / c);
    // The decay crosses this floor after about 9.9 times `c`, so case 7 ends near 0.25 scaled
    // seconds.
    if (a < 0.00005 && u > 0.02)
        finished = true;
    return a * raw * levelScale;
}

} // namespace quillfen
