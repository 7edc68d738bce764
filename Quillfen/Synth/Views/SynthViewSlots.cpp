/*
 * Keeps two process-wide maker slots in function-local statics, which are constructed on first use
 * and start empty; a setter replaces the earlier maker, and a getter returns a reference to the
 * slot itself.
 */
#include "Quillfen/Synth/Views/SynthViewSlots.h"

namespace quillfen {

namespace {

SynthTrackWorkspaceMaker& workspaceMaker()
{
    static SynthTrackWorkspaceMaker maker;
    return maker;
}

SynthDrumPadsMaker& drumPadsMaker()
{
    static SynthDrumPadsMaker maker;
    return maker;
}

} // namespace

void setSynthTrackWorkspaceMaker(SynthTrackWorkspaceMaker maker)
{
    workspaceMaker() = std::move(maker);
}

const SynthTrackWorkspaceMaker& synthTrackWorkspaceMaker()
{
    return workspaceMaker();
}

void setSynthDrumPadsMaker(SynthDrumPadsMaker maker)
{
    drumPadsMaker() = std::move(maker);
}

const SynthDrumPadsMaker& synthDrumPadsMaker()
{
    return drumPadsMaker();
}

} // namespace quillfen
