/*
 * Declares the functions that ModuleDocumentation::documentation chooses from; each takes no
 * arguments and returns a whole page by value, so the caller owns its copy.
 */
#pragma once

#include "Quillfen/Dashboard/ModuleDocumentation.h"

// The pages themselves, one function per module (ModuleDocumentationPages*.cpp).
namespace quillfen::documentationpages {

// The declarations follow the order of the switch that calls them. This order has no effect on the
// list from ModuleDocumentation::all, which follows allDesktopModules.
ModuleDocumentation clock();
ModuleDocumentation temperature();
ModuleDocumentation systemMetrics();
ModuleDocumentation calculator();
ModuleDocumentation audioVisualizer();
ModuleDocumentation audioRecorder();
ModuleDocumentation synthesizer();
ModuleDocumentation djDeck();
ModuleDocumentation audioClipEditor();
ModuleDocumentation videoEditor();
ModuleDocumentation imageEditor();
ModuleDocumentation weather();
ModuleDocumentation moon();
ModuleDocumentation tides();
ModuleDocumentation earthquakes();
ModuleDocumentation flightTracker();
ModuleDocumentation xFeed();
ModuleDocumentation podcasts();
ModuleDocumentation calendar();
ModuleDocumentation notepad();
ModuleDocumentation todoList();
ModuleDocumentation aiChat();
ModuleDocumentation vocabularyStudy();
ModuleDocumentation documents();

} // namespace quillfen::documentationpages
