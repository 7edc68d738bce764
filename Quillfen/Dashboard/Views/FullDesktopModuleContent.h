#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace quillfen {

class AppModel;

// What a module shows and takes in Dera Dovodov: its page over the whole screen, and whether and how
// files dropped on that page reach its editor (local paths in drag order; the answer says whether the
// drop was taken). A module that registers nothing gets the generic page and takes no drops.
struct FullDesktopModuleContent {
    std::function<QWidget*(AppModel& model, QWidget* parent)> makePage;
    std::function<bool(AppModel& model)> acceptsFileDrop;
    std::function<bool(AppModel& model, const std::vector<std::string>& paths)> onFileDrop;
    // The editor's own file chooser and save panel, run from its Dera Dovodov menu's add and export
    // items (`parent`: the Dera Dovodov panel). Without them those items stay disabled.
    std::function<void(AppModel& model, QWidget* parent)> chooseFiles;
    std::function<void(AppModel& model, QWidget* parent)> exportWithSavePanel;
    // The video editor's export items (`represented`: the item's resolution, or "audio"). Without it
    // those items stay disabled.
    std::function<void(AppModel& model, QWidget* parent, const QString& represented)> exportVideo;
};

// Each module with a Dera Dovodov page of its own registers it once, before the panel is built (its
// views target offers a registration function the program calls). Main thread only.
void registerFullDesktopModuleContent(DesktopModule module, FullDesktopModuleContent content);
// The module's registration, or nothing.
const FullDesktopModuleContent* fullDesktopModuleContent(DesktopModule module);

} // namespace quillfen
