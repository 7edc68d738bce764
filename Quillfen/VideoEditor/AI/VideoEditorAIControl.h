#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillfen {

class AIAppControlRegistry;
class VideoEditorModel;
class AIFileAccessBroker;
class AIVideoInspectionPermissionBroker;
class AudioRecorderService;

// The assistant's way to files: the media-file broker for imports, the video-inspection consent, the
// AI workspace whose "Inspections" folder receives the contact sheets and the recorder whose newest
// recording can be imported without a prompt. A missing broker or recorder refuses what needs it.
struct VideoEditorAIAccess {
    AIFileAccessBroker* files = nullptr;
    AIVideoInspectionPermissionBroker* inspection = nullptr;
    std::filesystem::path workspaceRoot;
    const AudioRecorderService* recorder = nullptr;
};

// The `video_editor` scope text: the open project, its tracks, media clips with their keyframes, and
// text clips, each by its id.
std::string videoEditorScopeText(VideoEditorModel& editor);

// The video editor's share of the assistant's app control: its commands (chat and voice) and its
// scope text. Each edit the assistant makes is one undo step of the editor. `fontChoices` gives the
// fonts a text clip may use (the installed ones when empty); `access` the brokers through which the
// assistant imports the user's files and looks at the edited video.
void registerVideoEditorAIControl(AIAppControlRegistry& registry, VideoEditorModel& editor,
    std::function<std::vector<std::string>()> fontChoices = {}, VideoEditorAIAccess access = {});

} // namespace quillfen
