#pragma once

#include "Quillfen/Visualizer/AudioVisualizerPreset.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"

#include <string>

namespace quillfen {

// What the assistant reads of the visualizer: the preset and colour mode with every choice of each,
// whether the visualizer is detached, and the capture's state by its case name ("failed" with its
// message quoted in parentheses). One line, ending with a full stop.
std::string audioVisualizerScopeText(AudioVisualizerPreset preset, AudioVisualizerColorMode colorMode, bool detached,
    const SystemAudioVisualizerState& captureState);

} // namespace quillfen
