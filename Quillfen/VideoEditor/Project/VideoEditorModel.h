#pragma once

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/VideoEditor/Project/VideoEditorRestartState.h"
#include "core/Result.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The video editor. Projects and playback are not available on this build yet: the editor holds no
// project and never plays, and importing media says so in `error`. Main thread only.
class VideoEditorModel {
public:
    static constexpr const char* importUnavailableMessage = "Importing media is not available on this build yet.";

    // `projectFolder`: where the projects file lives; none under a test harness.
    explicit VideoEditorModel(std::optional<std::string> projectFolder)
        : m_projectFolder(std::move(projectFolder))
    {
    }

    const std::optional<std::string>& projectFolder() const { return m_projectFolder; }
    bool isPlaying() const { return false; }
    bool isExporting() const { return false; }
    bool isImporting() const { return false; }
    bool isRebuilding() const { return false; }
    bool isRestoringProject = false;

    void pause() { ++m_pauseCount; }
    // Editing, undo and project files: with no project there is nothing to commit, reset or write.
    void commitCropGesture() { }
    void resetWorkingState() { }
    void clearUndoHistory() { }
    void saveProjects() { }
    Result<void, std::string> saveProjectsNow() { return {}; }
    // The restart snapshot: the state last restored (time 0, nothing selected, until then).
    VideoEditorRestartState restartState() const { return m_restartState; }
    QCoro::Task<> restore(VideoEditorRestartState state)
    {
        m_restartState = state;
        co_return;
    }
    int pauseCount() const { return m_pauseCount; }

    // The latest failure message for the user; views clear it when it is dismissed.
    Observable<std::optional<std::string>> error;
    // Adds the media files at `paths` (in this order) to the project, on lane `track` or a new one.
    // Not available on this build: says so in `error`, a line for each file after its name.
    void importMedia(const std::vector<std::string>& paths, std::optional<int> track);

private:
    std::optional<std::string> m_projectFolder;
    int m_pauseCount = 0;
    VideoEditorRestartState m_restartState;
};

} // namespace quillfen
