#pragma once

#include <string>

namespace quillfen {

class AIAppControlRegistry;
class AudioRecorderService;

// The `audio_recorder` scope text: state, sources, inputs and the available inputs.
std::string audioRecorderScopeText(const AudioRecorderService& recorder);

// The recorder's share of the assistant's app control: its scope text.
void registerAudioRecorderAIControl(AIAppControlRegistry& registry, AudioRecorderService& recorder);

} // namespace quillfen
