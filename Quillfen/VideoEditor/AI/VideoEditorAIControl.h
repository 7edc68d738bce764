#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillfen {

class AIAppControlRegistry;
class VideoEditorModel;

// The `video_editor` scope text: the open project, its tracks, media clips with their keyframes, and
// text clips, each by its id.
std::string videoEditorScopeText(VideoEditorModel& editor);

// The video editor's share of the assistant's app control: its commands (chat and voice) and its
// scope text. Each edit the assistant makes is one undo step of the editor. `workspaceRoot` is the AI
// workspace whose "Exports" folder receives the assistant's exports; `fontChoices` gives the fonts a
// text clip may use (the installed ones when empty).
void registerVideoEditorAIControl(AIAppControlRegistry& registry, VideoEditorModel& editor,
    std::filesystem::path workspaceRoot, std::function<std::vector<std::string>()> fontChoices = {});

} // namespace quillfen
