/*
 * Holds the logic behind a dashboard arrangement: repairing it, moving one module within it, and
 * turning it to and from JSON. The three containers of a preset can disagree, so normalizing fills
 * the gaps, and move repairs the order itself before editing. Reading takes a different path:
 * fromJson checks shapes and names but leaves missing sides and an incomplete order as they are,
 * so a caller that needs a full preset calls normalized() on the result. The list functions at the
 * end wrap the single-preset ones, and one bad preset fails the whole list.
 */
#include "Quillfen/Dashboard/DesktopLayoutPreset.h"

#include "core/JsonCoding.h"

#include <algorithm>

namespace quillfen {

DesktopLayoutPreset DesktopLayoutPreset::normalizing(std::set<DesktopModule> visibleModules,
    std::map<DesktopModule, DesktopSide> moduleSides, std::vector<DesktopModule> moduleOrder)
{
    DesktopLayoutPreset preset;
    for (const DesktopModule module : visibleModules) {
        // An enum value cast from a number can lie outside the declared modules. Position 24 or
        // above is dropped here, because such a value has no row in the name table.
        if (canonicalPosition(module) < desktopModuleCount) {
            preset.visibleModules.insert(module);
        }
    }
    preset.moduleSides = std::move(moduleSides);
    // try_emplace leaves an existing entry alone, so a side that was passed in survives and only
    // the gaps become right.
    for (const DesktopModule module : allDesktopModules()) {
        preset.moduleSides.try_emplace(module, DesktopSide::right);
    }
    preset.moduleOrder = normalizedModuleOrder(moduleOrder);
    return preset;
}

DesktopLayoutPreset DesktopLayoutPreset::normalized() const
{
    return normalizing(visibleModules, moduleSides, moduleOrder);
}

DesktopSide DesktopLayoutPreset::side(DesktopModule module) const
{
    const auto it = moduleSides.find(module);
    return it == moduleSides.end() ? DesktopSide::right : it->second;
}

void DesktopLayoutPreset::move(DesktopModule module, std::optional<DesktopModule> target, DesktopSide toSide)
{
    // The repair comes first so that the module occurs exactly once. The erase then takes out that
    // single entry and the insert at the end puts it back once.
    std::vector<DesktopModule> order = normalizedModuleOrder(moduleOrder);
    std::erase(order, module);
    moduleSides[module] = toSide;

    auto insertAt = order.end();
    // A target equal to the module itself was erased just above, so it is not found and the move
    // continues as if no target had been given.
    const auto targetAt = target ? std::find(order.begin(), order.end(), *target) : order.end();
    if (targetAt != order.end()) {
        insertAt = targetAt;
    } else {
        // The search runs backwards and ignores visibility, so a hidden module can be the one the
        // moved module lands behind.
        const auto last
            = std::find_if(order.rbegin(), order.rend(), [&](DesktopModule m) { return side(m) == toSide; });
        if (last != order.rend()) {
            // The base of a reverse iterator points one element further on: if the last match is
            // at index 2, base() is index 3, and inserting there puts the module between the two.
            insertAt = last.base(); // directly after the last module of that side
        }
    }
    order.insert(insertAt, module);
    moduleOrder = std::move(order);
}

nlohmann::json DesktopLayoutPreset::toJson() const
{
    nlohmann::json visible = nlohmann::json::array();
    for (const DesktopModule module : visibleModules) {
        // The namespace must be written out, because inside this class the member toJson hides the
        // free functions of the same name.
        visible.push_back(quillfen::toJson(module));
    }
    // The pairs are flattened, so two map entries give four elements. The map iterates in
    // canonical order, which keeps the output the same for equal presets.
    nlohmann::json sides = nlohmann::json::array();
    for (const auto& [module, moduleSide] : moduleSides) {
        sides.push_back(quillfen::toJson(module));
        sides.push_back(quillfen::toJson(moduleSide));
    }
    nlohmann::json order = nlohmann::json::array();
    for (const DesktopModule module : moduleOrder) {
        order.push_back(quillfen::toJson(module));
    }
    return nlohmann::json{{"visibleModules", visible}, {"moduleSides", sides}, {"moduleOrder", order}};
}

namespace {

// The message of a failure inside an array member, naming where it happened.
std::string atIndex(const char* key, std::size_t index, const std::string& message)
{
    return std::string("Invalid element ") + std::to_string(index) + " of \"" + key + "\": " + message;
}

} // namespace

Result<DesktopLayoutPreset, std::string> DesktopLayoutPreset::fromJson(const nlohmann::json& json)
{
    JsonDecoder decoder(json);
    const nlohmann::json* visible = decoder.requiredArray("visibleModules");
    const nlohmann::json* sides = decoder.requiredArray("moduleSides");
    const nlohmann::json* order = decoder.requiredArray("moduleOrder");
    // One check covers all three lookups, and the pointers are dereferenced only after it has
    // passed.
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }

    DesktopLayoutPreset preset;
    for (std::size_t i = 0; i < visible->size(); ++i) {
        auto module = desktopModuleFromJson((*visible)[i]);
        if (!module) {
            return Failure(atIndex("visibleModules", i, module.error()));
        }
        preset.visibleModules.insert(module.value());
    }
    // This has to precede the loop, which reads i + 1: with 5 elements, the step at i = 4 would
    // reach for index 5.
    if (sides->size() % 2 != 0) {
        return Failure(std::string("Invalid \"moduleSides\": expected pairs of a module and a side but found ")
            + std::to_string(sides->size()) + " elements.");
    }
    for (std::size_t i = 0; i < sides->size(); i += 2) {
        auto module = desktopModuleFromJson((*sides)[i]);
        if (!module) {
            return Failure(atIndex("moduleSides", i, module.error()));
        }
        // Errors count positions in the flat array, so a bad side in the third pair is reported as
        // element 5.
        auto moduleSide = desktopSideFromJson((*sides)[i + 1]);
        if (!moduleSide) {
            return Failure(atIndex("moduleSides", i + 1, moduleSide.error()));
        }
        preset.moduleSides[module.value()] = moduleSide.value();
    }
    for (std::size_t i = 0; i < order->size(); ++i) {
        auto module = desktopModuleFromJson((*order)[i]);
        if (!module) {
            return Failure(atIndex("moduleOrder", i, module.error()));
        }
        preset.moduleOrder.push_back(module.value());
    }
    return preset;
}

std::string encodeDesktopLayoutPresets(const std::vector<DesktopLayoutPreset>& presets)
{
    nlohmann::json list = nlohmann::json::array();
    for (const DesktopLayoutPreset& preset : presets) {
        list.push_back(preset.toJson());
    }
    return list.dump();
}

Result<std::vector<DesktopLayoutPreset>, std::string> decodeDesktopLayoutPresets(const std::string& data)
{
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value that is tested next.
    nlohmann::json json = nlohmann::json::parse(data, nullptr, false);
    if (json.is_discarded()) {
        return Failure(std::string("The data couldn't be read because it isn't in the correct format."));
    }
    if (!json.is_array()) {
        return Failure(jsonTypeMismatchMessage("Array<Any>", json));
    }
    std::vector<DesktopLayoutPreset> presets;
    presets.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        auto preset = DesktopLayoutPreset::fromJson(json[i]);
        if (!preset) {
            // The messages nest from the outside in, for example: Invalid preset 1: Invalid
            // element 0 of "visibleModules": and then the cause.
            return Failure("Invalid preset " + std::to_string(i) + ": " + preset.error());
        }
        presets.push_back(std::move(preset).value());
    }
    return presets;
}

} // namespace quillfen
