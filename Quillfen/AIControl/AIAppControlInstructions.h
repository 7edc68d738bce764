#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The fixed instruction texts that tell a language model what it may do with the application. Each
// is built once, on first use, and kept for the life of the process; all may be read from any thread.

// The chat app-control text (the end of the chat instruction block).
const std::string& aiAppControlInstructions();
// The voice module-control text and the voice music guidance of a realtime voice session.
const std::string& aiVoiceModuleControlInstructions();
const std::string& aiVoiceMusicGuidance();

// The two long module guides and the video command block they share with the app-control texts.
const std::string& aiSynthesizerInstructionSection();
const std::string& aiVideoEditorInstructionSection();
const std::string& aiVideoCommandBlock();

// The animated-wallpaper design rules of the wallpaper scope (five lines, no final line feed).
const std::string& aiAnimatedWallpaperScopeInstructions();

// The dashboard modules' identifiers in canonical order, joined by ", ".
std::string aiModuleIdList();

// The text the module guides are chosen by: the message itself, or, for a short follow-up ("play it
// again, slower"), the ends of the last three earlier user messages followed by the message.
std::string aiModuleRoutingText(std::string_view message, const std::vector<std::string>& recentMessages);
// The guides whose keywords the routing text contains, under their header; empty when none is.
std::string aiModuleInstructionSections(std::string_view routingText);

// One factory sound of the synthesizer as the synthesizer guide lists it.
struct AISynthFactoryPresetLine {
    std::string id;
    std::string name;
    std::string instrument;
    double brightness = 0;
    double texture = 0;
    double motion = 0;
    double space = 0;
    double masterGain = 0;
};

// The synthesizer hands its factory table here once, before the guide is first built; the guide
// lists the presets "velvet", "sub", "punch", "grit", "aurora", "tines", "lead" and "glass" in the
// table's order. Until then the guide's table of starting points is empty.
void provideAISynthFactoryPresets(std::vector<AISynthFactoryPresetLine> presets);
// The guide's lines for a table: "Velvet Current: velvetCurrent, 0.34, 0.24, 0.22, 0.24, 0.82".
std::string aiSynthFactoryPresetLines(const std::vector<AISynthFactoryPresetLine>& presets);

} // namespace quillfen
