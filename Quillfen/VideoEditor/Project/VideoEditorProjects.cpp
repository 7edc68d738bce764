// Project management: creating, opening, renaming, deleting and clearing projects, and the projects
// list. Creating, opening and deleting write the archive at once, after the pending debounced save is
// dropped; renaming and clearing save like any edit.

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillfen {

namespace {

// The first `limit` user-perceived characters of `text`.
std::string firstCharacters(const std::string& text, std::size_t limit)
{
    // Boundaries are counted on graphemes, so an emoji made of several code units counts as one
    // and is not cut in half.
    const QString whole = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    std::size_t count = 0;
    while (count < limit && finder.toNextBoundary() != -1)
        ++count;
    // The text ended before the limit and is returned as it came: "abc" with a limit of 5 stops at
    // a count of 3.
    if (count < limit || finder.position() < 0)
        return text;
    return whole.left(finder.position()).toStdString();
}

} // namespace

bool VideoEditorModel::newProject()
{
    // The open project is saved before anything changes. If that fails, the list and the editor
    // stay as they were and the caller gets false.
    if (const auto saved = saveProjectsNow(); !saved) {
        setFeedbackForSaveFailure(saved.error());
        return false;
    }
    const VideoEditorSavedProject created = VideoEditorSavedProject::empty(uniqueUntitledProjectName(), m_clock->now());
    // The new project joins the list before it is opened, so that the final save includes it.
    savedProjects.mutate([&](std::vector<VideoEditorSavedProject>& list) { list.push_back(created); });
    m_projectSaveTask.cancel();
    m_projectSaveTask = {};
    restoreProject(created);
    saveProjects();
    return true;
}

void VideoEditorModel::openProject(const Uuid& projectID)
{
    if (projectID == currentProjectID.peek())
        return;
    const auto& projects = savedProjects.peek();
    const auto found = std::find_if(projects.begin(), projects.end(),
        [&](const VideoEditorSavedProject& project) { return project.id == projectID; });
    if (found == projects.end())
        return;
    // Copied because the next call may change the list that `found` points into.
    const VideoEditorSavedProject opened = *found;
    // The open project's state goes into the list before restoreProject replaces it in the editor.
    updateCurrentSavedProject();
    m_projectSaveTask.cancel();
    m_projectSaveTask = {};
    restoreProject(opened);
    saveProjects();
}

void VideoEditorModel::renameProject(const std::string& name)
{
    projectName = firstCharacters(name, maximumProjectNameLength);
    selectedGapBeforeClipID = std::nullopt;
    // While a project is being restored, the change is not counted as an edit.
    if (!isRestoringProject) {
        noteProjectEdited();
    }
}

void VideoEditorModel::deleteProject(const Uuid& projectID)
{
    // Pending edits are flushed before the list is read, because the choice of a successor
    // compares update times.
    flushProjectEdit();
    const auto& projects = savedProjects.peek();
    const auto matches = [&](const VideoEditorSavedProject& project) { return project.id == projectID; };
    if (std::none_of(projects.begin(), projects.end(), matches))
        return;
    const bool deletingOpenProject = projectID == currentProjectID.peek();
    savedProjects.mutate([&](std::vector<VideoEditorSavedProject>& list) {
        std::erase_if(list, matches);
        // The list is never left empty: deleting the last project puts an untitled one in its
        // place. The search for a successor below relies on this when it dereferences its result.
        if (list.empty())
            list.push_back(VideoEditorSavedProject::empty(untitledProjectName, m_clock->now()));
    });
    // Deleting another project leaves the open one in the editor and just saves the list.
    if (!deletingOpenProject) {
        saveProjects();
        return;
    }
    // The most recently updated project follows; among equal dates the first in the list.
    const auto& remaining = savedProjects.peek();
    const auto successor = std::max_element(
        remaining.begin(), remaining.end(), [](const VideoEditorSavedProject& a, const VideoEditorSavedProject& b) {
            return a.updatedAt.sinceReference < b.updatedAt.sinceReference;
        });
    // A copy, so that opening the project does not depend on an element of the list.
    const VideoEditorSavedProject opened = *successor;
    m_projectSaveTask.cancel();
    m_projectSaveTask = {};
    restoreProject(opened);
    saveProjects();
}

// Empties the open project in place: default tracks with the first selected, and no undo history.
// The history is cleared after the reset and the new tracks, so clearing cannot be undone.
void VideoEditorModel::clearProject()
{
    resetEditorState();
    tracks = VideoEditorTrack::defaultPair();
    selectedTrackID = tracks.peek().empty() ? std::nullopt : std::optional(tracks.peek().front().id);
    clearUndoHistory();
    selectedGapBeforeClipID = std::nullopt;
    if (!isRestoringProject) {
        noteProjectEdited();
    }
}

std::vector<VideoEditorProjectSummary> VideoEditorModel::projectSummaries()
{
    flushProjectEdit();
    std::vector<VideoEditorProjectSummary> summaries;
    for (const auto& project : savedProjects.get())
        summaries.emplace_back(project);
    // Newest first. The stable sort keeps list order among equal dates: 5, 9, 5 becomes 9, then
    // the two fives as they stood.
    std::stable_sort(
        summaries.begin(), summaries.end(), [](const VideoEditorProjectSummary& a, const VideoEditorProjectSummary& b) {
            return a.updatedAt.sinceReference > b.updatedAt.sinceReference;
        });
    return summaries;
}

std::optional<std::string> VideoEditorModel::defaultProjectDirectory(const std::string& applicationSupport)
{
    // A program without its data folder (as the tests run it) keeps its projects in memory only.
    if (applicationSupport.empty())
        return std::nullopt;
    return applicationSupport + "/Video Editor";
}

} // namespace quillfen
