/*
 * Registers two factory functions, one for the track workspace and one for the drum pads, which
 * ask the given callbacks for their settings on each call.
 */
#include "SynthStudioViewMakers.h"

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Synth/Views/SynthViewSlots.h"
#include "SynthDrumPads.h"
#include "SynthTrackWorkspaceView.h"

#include <utility>

namespace quillfen {

void installSynthStudioViewMakers(std::function<bool()> usesDarkAppearance, std::function<double()> fontScale)
{
    // The appearance callback is copied here and moved only into the second maker; moving it here
    // would leave that one without it.
    setSynthTrackWorkspaceMaker([usesDarkAppearance, fontScale = std::move(fontScale)](
                                    SynthesizerService& synthesizer, QWidget* host) -> QWidget* {
        return new SynthTrackWorkspaceView(
            synthesizer, DesktopDashboardPalette::forDarkDesktopAppearance(usesDarkAppearance()), fontScale(), host);
    });
    setSynthDrumPadsMaker([usesDarkAppearance = std::move(usesDarkAppearance)](
                              SynthesizerService& synthesizer, QWidget* host) -> QWidget* {
        // Sets the palette alone, so the pads keep the default font scale of 1.0.
        SynthStudioStyle style;
        style.palette = DesktopDashboardPalette::forDarkDesktopAppearance(usesDarkAppearance());
        return new SynthDrumPads(synthesizer, style, host);
    });
}

} // namespace quillfen
