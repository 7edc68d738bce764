#pragma once

#include <functional>

class QWidget;

namespace quillfen {

class SynthesizerService;

// Where the synthesizer's large views and keyboard take the track workspace and the drum pads from. The
// studio's views set these once, before any synthesizer view is built; while a maker is unset the track
// workspace area stays empty and the on-screen keyboard keeps its keys on a drum-kit track.
using SynthTrackWorkspaceMaker = std::function<QWidget*(SynthesizerService& synthesizer, QWidget* parent)>;
using SynthDrumPadsMaker = std::function<QWidget*(SynthesizerService& synthesizer, QWidget* parent)>;

void setSynthTrackWorkspaceMaker(SynthTrackWorkspaceMaker maker);
const SynthTrackWorkspaceMaker& synthTrackWorkspaceMaker();
void setSynthDrumPadsMaker(SynthDrumPadsMaker maker);
const SynthDrumPadsMaker& synthDrumPadsMaker();

} // namespace quillfen
