#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The closed list of the synthesizer's engine instruments, in their declaration order. The
// identifier (rawValue) is what is persisted: in the settings, session files, scores and tool
// arguments.
enum class SynthInstrument {
    aetherGlass,
    velvetCurrent,
    lunarChoir,
    rainAlloy,
    deepOrbit,
    auroraPluck,
    porcelainKeys,
    solarStrings,
    nebulaReed,
    tidalOrgan,
    cometDust,
    concertPiano,
    electricPiano,
    nylonGuitar,
    vibraphone,
    warmCello,
    brassEnsemble,
    concertHarp,
    breathFlute,
    chamberClarinet,
    uprightBass,
    marimba,
};

inline constexpr std::size_t synthInstrumentCount = 22;

// Every instrument, in declaration order.
const std::array<SynthInstrument, synthInstrumentCount>& allSynthInstruments();
constexpr std::size_t index(SynthInstrument instrument)
{
    return static_cast<std::size_t>(instrument);
}

std::string_view rawValue(SynthInstrument instrument);
// Exactly the 22 identifiers, case-sensitive; anything else gives nothing.
std::optional<SynthInstrument> synthInstrumentFromRawValue(std::string_view identifier);
// The English display name and one-line description (the keys of the translation table).
std::string_view displayName(SynthInstrument instrument);
std::string_view soundDescription(SynthInstrument instrument);

// The two instrument identifiers that exist only on studio tracks.
inline constexpr std::string_view drumKitIdentifier = "drumKit";
inline constexpr std::string_view micSampleIdentifier = "micSample";

} // namespace quillfen
