#pragma once

#include <string>

namespace quillfen {

class AIAppControlRegistry;
class AppModel;
class AudioRecorderService;

// The `audio_recorder` scope text: state, sources, inputs and the available inputs.
std::string audioRecorderScopeText(const AudioRecorderService& recorder);

// The recorder's share of the assistant's app control: its scope text and its commands (status,
// configure, start, stop and record_synth_sequence, which records the synthesizer's `play_sequence`
// from system audio), for the chat and the voice session alike; the voice session's progress lines
// also go into its conversation. `record_synth_sequence` plays through the synthesizer's commands as
// registered in `registry` when the command runs.
void registerAudioRecorderAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
