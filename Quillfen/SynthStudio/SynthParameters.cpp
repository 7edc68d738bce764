/*
 * Turns a sound into JSON text and back, and supplies the built-in presets. Encoder and decoder
 * walk the same key list and reach the fields through one lookup, so a level is written and read
 * under the same name. The instrument travels as its identifier, not as its enum number, so its
 * position in the enum does not matter to saved text. Decoding reports the first problem as a
 * message and returns a sound only when every key was found. The presets are built once, on first
 * use, and are not changed afterwards.
 */
#include "Quillfen/SynthStudio/SynthParameters.h"

#include <nlohmann/json.hpp>

namespace quillfen {

namespace {

// The order here is the order of the keys in the encoded text, after "instrument".
constexpr const char* levelKeys[] = {"tuningCents", "brightness", "texture", "motion", "space", "masterGain"};

// masterGain is the fall-through and not a tested case, so any other key added to levelKeys needs
// its own branch; without one it would read and overwrite the gain.
double* level(SynthParameters& sound, std::string_view key)
{
    if (key == "tuningCents")
        return &sound.tuningCents;
    if (key == "brightness")
        return &sound.brightness;
    if (key == "texture")
        return &sound.texture;
    if (key == "motion")
        return &sound.motion;
    if (key == "space")
        return &sound.space;
    return &sound.masterGain;
}

} // namespace

std::string encodeSynthParameters(const SynthParameters& sound)
{
    nlohmann::ordered_json object;
    object["instrument"] = std::string(rawValue(sound.instrument));
    // level() hands out a pointer for writing and so cannot take the const sound.
    SynthParameters copy = sound;
    for (const char* key : levelKeys)
        object[key] = *level(copy, key);
    // JSON has no NaN or infinity: the library writes such a level as null, which
    // decodeSynthParameters then refuses as not being a number.
    return object.dump();
}

Result<SynthParameters, std::string> decodeSynthParameters(std::string_view json)
{
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and is reported like any other failure.
    const auto object = nlohmann::json::parse(json, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return Failure(std::string("The sound is not a JSON object."));
    SynthParameters sound;
    const auto instrument = object.find("instrument");
    if (instrument == object.end() || !instrument->is_string())
        return Failure(std::string("The sound has no instrument."));
    // Matching is exact, so a different case or a display name such as "Rain Alloy" is refused.
    const auto parsed = synthInstrumentFromRawValue(instrument->get<std::string>());
    if (!parsed)
        return Failure("Unknown instrument \"" + instrument->get<std::string>() + "\".");
    sound.instrument = *parsed;
    for (const char* key : levelKeys) {
        const auto it = object.find(key);
        // Integers count as numbers too, so a level written as 0 is accepted and converted to
        // double. Keys that are not asked for are ignored.
        if (it == object.end() || !it->is_number())
            return Failure(std::string("The sound has no number for \"") + key + "\".");
        *level(sound, key) = it->get<double>();
    }
    return sound;
}

const std::vector<SynthFactoryPreset>& synthFactoryPresets()
{
    static const std::vector<SynthFactoryPreset> table = [] {
        using I = SynthInstrument;
        // Holds five of the six levels; tuningCents is left out because it is 0 in every preset.
        struct Row {
            const char* id;
            const char* name;
            const char* category;
            I instrument;
            double brightness, texture, motion, space, masterGain;
        };
        // The id belongs to the preset and not to the instrument: "sub", "punch" and "grit" all
        // play deepOrbit with different levels. Ids must stay unique, as a lookup stops at the
        // first match. Rows of one category stand together, and the table keeps this order.
        const Row rows[] = {
            {"velvet", "Velvet Current", "Pads", I::velvetCurrent, 0.34, 0.24, 0.22, 0.24, 0.82},
            {"solar", "Solar Silk", "Pads", I::solarStrings, 0.42, 0.32, 0.26, 0.28, 0.88},
            {"choir", "Lunar Choir", "Pads", I::lunarChoir, 0.38, 0.28, 0.32, 0.32, 0.66},
            {"dusk", "Dusk Fold", "Pads", I::velvetCurrent, 0.2, 0.12, 0.36, 0.32, 0.86},
            {"sub", "Deep Orbit", "Bass", I::deepOrbit, 0.2, 0.04, 0.02, 0, 0.76},
            {"punch", "Copper Bass", "Bass", I::deepOrbit, 0.48, 0.54, 0.06, 0, 0.72},
            {"grit", "Iron Core", "Bass", I::deepOrbit, 0.64, 0.94, 0.04, 0.03, 0.62},
            {"upright", "Upright Bass", "Bass", I::uprightBass, 0.42, 0.22, 0.08, 0.05, 0.78},
            {"aurora", "Aurora Pluck", "Plucks", I::auroraPluck, 0.42, 0.22, 0.12, 0.16, 0.86},
            {"prism", "Prism Steps", "Plucks", I::porcelainKeys, 0.68, 0.54, 0.08, 0.2, 0.8},
            {"rain", "Rain Alloy", "Plucks", I::rainAlloy, 0.44, 0.26, 0.12, 0.2, 0.86},
            {"nylon", "Nylon Guitar", "Plucks", I::nylonGuitar, 0.48, 0.18, 0.08, 0.12, 0.8},
            {"harp", "Concert Harp", "Plucks", I::concertHarp, 0.52, 0.2, 0.1, 0.22, 0.72},
            {"porcelain", "Porcelain Keys", "Keys", I::porcelainKeys, 0.42, 0.22, 0.14, 0.16, 0.78},
            {"tines", "Amber Tines", "Keys", I::electricPiano, 0.48, 0.28, 0.2, 0.16, 0.82},
            {"grand", "Concert Grand", "Keys", I::concertPiano, 0.56, 0.3, 0.08, 0.14, 0.78},
            {"vibes", "Vibraphone", "Keys", I::vibraphone, 0.52, 0.22, 0.24, 0.22, 0.86},
            {"marimba", "Marimba", "Keys", I::marimba, 0.52, 0.18, 0.08, 0.12, 0.86},
            {"organ", "Tidal Organ", "Poly & Leads", I::tidalOrgan, 0.46, 0.24, 0.12, 0.12, 0.66},
            {"brass", "Burnished Brass", "Poly & Leads", I::brassEnsemble, 0.44, 0.24, 0.18, 0.12, 0.82},
            {"poly", "Polysun", "Poly & Leads", I::brassEnsemble, 0.64, 0.44, 0.12, 0.18, 0.78},
            {"reed", "Nebula Reed", "Poly & Leads", I::nebulaReed, 0.42, 0.2, 0.22, 0.14, 0.76},
            {"lead", "Signal Gold", "Poly & Leads", I::nebulaReed, 0.68, 0.42, 0.16, 0.2, 0.72},
            {"cello", "Warm Cello", "Acoustic", I::warmCello, 0.38, 0.22, 0.22, 0.16, 0.86},
            {"flute", "Breath Flute", "Acoustic", I::breathFlute, 0.5, 0.18, 0.28, 0.18, 0.66},
            {"clarinet", "Chamber Clarinet", "Acoustic", I::chamberClarinet, 0.44, 0.2, 0.2, 0.14, 0.72},
            {"glass", "Aether Glass", "Atmospheres", I::aetherGlass, 0.48, 0.28, 0.2, 0.28, 0.82},
            {"comet", "Comet Dust", "Atmospheres", I::cometDust, 0.38, 0.24, 0.28, 0.32, 0.86},
            {"beacon", "Lost Beacon", "Atmospheres", I::aetherGlass, 0.38, 0.62, 0.12, 0.34, 0.82},
            {"moonrise", "Moonrise", "Atmospheres", I::lunarChoir, 0.24, 0.12, 0.44, 0.38, 0.7},
        };
        std::vector<SynthFactoryPreset> presets;
        for (const Row& row : rows) {
            // Values are passed by position, with the 0 filling the tuning between instrument and
            // brightness. "sub" becomes deepOrbit, 0, 0.2, 0.04, 0.02, 0, 0.76, where the second 0
            // is its space.
            presets.push_back({row.id, row.name, row.category,
                SynthParameters{
                    row.instrument, 0, row.brightness, row.texture, row.motion, row.space, row.masterGain}});
        }
        return presets;
    }();
    return table;
}

// The pointer leads into the static table, so it stays valid for later use and the caller must not
// free it. An unknown id gives null, which callers have to check for.
const SynthFactoryPreset* synthFactoryPreset(std::string_view id)
{
    for (const auto& preset : synthFactoryPresets()) {
        if (preset.id == id)
            return &preset;
    }
    return nullptr;
}

} // namespace quillfen
