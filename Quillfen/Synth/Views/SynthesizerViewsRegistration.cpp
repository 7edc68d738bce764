/*
 * Connects the synthesizer to the dashboard through two registrations under the same module key,
 * one for the card with its heading and one for the full desktop page. The widgets are built
 * inside the lambdas, with the parent each one is given.
 */
#include "Quillfen/Synth/Views/SynthesizerViewsRegistration.h"

#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/Synth/Views/DesktopSynthesizerModule.h"
#include "Quillfen/Synth/Views/SynthLargeViews.h"

namespace quillfen {

void registerSynthesizerCards()
{
    registerDesktopModuleContent(
        DesktopModule::synthesizer,
        [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            // Model, palette and font scale come from the context when the lambda runs, so nothing
            // is captured.
            return new DesktopSynthesizerModule(context.model, context.palette, context.fontScale, parent);
        },
        DesktopModuleCardHeading{QStringLiteral("SYNTH"), false, QStringLiteral("pianokeys")});
    FullDesktopModuleContent fullDesktop;
    fullDesktop.makePage
        = [](AppModel& model, QWidget* parent) -> QWidget* { return new FullDesktopSynthesizerView(model, parent); };
    registerFullDesktopModuleContent(DesktopModule::synthesizer, std::move(fullDesktop));
}

} // namespace quillfen
