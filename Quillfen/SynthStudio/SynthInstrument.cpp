/*
 * Answers every question about an instrument from one constant table whose row number is the enum
 * value. Going from an instrument to its texts is a direct index; going from a stored identifier
 * back to an instrument is a scan of the same rows, so both directions share one spelling. The
 * returned views point into string literals and stay valid for the whole run.
 */
#include "Quillfen/SynthStudio/SynthInstrument.h"

namespace quillfen {

namespace {

struct InstrumentRow {
    std::string_view identifier;
    std::string_view name;
    std::string_view description;
};

// Row i must describe the enumerator with value i. Nothing in a row names its instrument, so two
// swapped rows would still compile and would exchange the meaning of identifiers already saved. A
// name need not follow its identifier: concertPiano is shown as "Concert Grand".
constexpr std::array<InstrumentRow, synthInstrumentCount> rows{{
    {"aetherGlass", "Aether Glass", "Luminous FM bells with a long, weightless tail"},
    {"velvetCurrent", "Velvet Current", "Warm moving analog layers with softened edges"},
    {"lunarChoir", "Lunar Choir", "Breathing formant tones spread across the stereo field"},
    {"rainAlloy", "Rain Alloy", "Inharmonic droplets and brushed metallic texture"},
    {"deepOrbit", "Deep Orbit", "A centered fundamental with a firm attack and adjustable harmonic bite"},
    {"auroraPluck", "Aurora Pluck", "A soft, articulate pluck with a short, clean release"},
    {"porcelainKeys", "Porcelain Keys", "Delicate struck ceramic tones with an electric glow"},
    {"solarStrings", "Solar Strings", "Closely detuned bowed harmonics in a warm ensemble"},
    {"nebulaReed", "Nebula Reed", "An intimate breath-driven reed suspended in soft noise"},
    {"tidalOrgan", "Tidal Organ", "Slow additive currents with deep, singing fundamentals"},
    {"cometDust", "Comet Dust", "Airborne particles and inharmonic sparks with a silver tail"},
    {"concertPiano", "Concert Grand", "Velocity-shaped hammers, triple strings, and a resonant wooden body"},
    {"electricPiano", "Electric Piano", "Warm struck tines with a softly trembling electric bloom"},
    {"nylonGuitar", "Nylon Guitar", "Intimate finger-picked strings with a mellow wooden decay"},
    {"vibraphone", "Vibraphone", "Singing metal bars, motor tremolo, and a lingering mallet glow"},
    {"warmCello", "Warm Cello", "A close, expressive bowed voice with gentle natural vibrato"},
    {"brassEnsemble", "Brass Ensemble", "A burnished section that opens from warm breath to bright power"},
    {"concertHarp", "Concert Harp", "Silken plucked strings with a bright attack and long resonant decay"},
    {"breathFlute", "Breath Flute", "Airy woodwind with a pure core and gently emerging vibrato"},
    {"chamberClarinet", "Chamber Clarinet", "Woody odd harmonics with a rounded reed attack"},
    {"uprightBass", "Upright Bass", "Deep pizzicato strings with a woody finger transient"},
    {"marimba", "Marimba", "Warm wooden bars with softly decaying tuned overtones"},
}};

} // namespace

const std::array<SynthInstrument, synthInstrumentCount>& allSynthInstruments()
{
    static const auto all = [] {
        std::array<SynthInstrument, synthInstrumentCount> list{};
        // The cast relies on the enumerators running from 0 without gaps: 0 gives aetherGlass and
        // 21 gives marimba.
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i] = static_cast<SynthInstrument>(i);
        return list;
    }();
    return all;
}

std::string_view rawValue(SynthInstrument instrument)
{
    // at() throws std::out_of_range for a value cast from outside the enum, where plain indexing
    // would read past the table.
    return rows.at(index(instrument)).identifier;
}

std::optional<SynthInstrument> synthInstrumentFromRawValue(std::string_view identifier)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The position of the match is the enum value: "rainAlloy" is found at i = 3, which casts
        // to SynthInstrument::rainAlloy.
        if (rows[i].identifier == identifier)
            return static_cast<SynthInstrument>(i);
    }
    return std::nullopt;
}

std::string_view displayName(SynthInstrument instrument)
{
    return rows.at(index(instrument)).name;
}

std::string_view soundDescription(SynthInstrument instrument)
{
    return rows.at(index(instrument)).description;
}

} // namespace quillfen
