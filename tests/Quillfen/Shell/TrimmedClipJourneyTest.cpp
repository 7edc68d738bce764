// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// window manager and a session bus of its own. The profile holds a media project with one clip of a
// four-second movie. The user opens the media editor's full-screen page and drags the clip's leading
// handle, then its trailing handle, each in 25 moves of 4 points through the X server (XTEST), as a hand
// drags. Each trim follows the pointer to its release and ends there (the clip drawn at its start, as long
// as what is left of it); the project file holds both trims a moment later, and the program is killed
// (SIGKILL). The next start shows the clip as trimmed.

#include "ProgramTestSupport.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "ShellTestSupport.h"
#include "core/Iso8601.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {
namespace trimmedclipjourney {

using namespace std::chrono_literals;
using testing::findProgram;
using testing::readFile;
using testing::serveUntil;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-trimmed-clip-3b7e";
constexpr double clipSeconds = 4;
constexpr int moves = 25;
constexpr int step = 4; // points a move
constexpr double frame = 1.0 / 30; // the project's frame rate

Uuid clipID()
{
    Uuid::Bytes bytes{};
    bytes[0] = 0x7c;
    bytes[15] = 1;
    return Uuid(bytes);
}

// The project as the program's store keeps it in the profile's data folder: one clip of the whole movie.
std::string keepProject(const std::string& data, const std::string& movie)
{
    VideoEditorSavedProject project = VideoEditorSavedProject::empty("Harbour", *parseIso8601("2026-11-02T10:00:00Z"));
    VideoEditorSavedClip clip;
    clip.id = clipID();
    clip.sourcePath = movie;
    clip.title = "harbour";
    clip.sourceDuration = clipSeconds;
    clip.trackID = project.tracks->front().id;
    clip.timelineStart = 0;
    project.clips.push_back(clip);
    const VideoEditorProjectStore store(*VideoEditorModel::defaultProjectDirectory(data));
    EXPECT_TRUE(store.save(VideoEditorProjectArchive{1, project.id, {project}}));
    return store.archivePath();
}

// The clip's trims as the project file holds them; none while it does not read.
std::optional<std::pair<double, double>> keptTrims(const std::string& archive)
{
    const auto decoded = decodeVideoEditorProjectArchive(readFile(archive));
    if (!decoded.ok() || decoded.value().projects.empty())
        return std::nullopt;
    for (const VideoEditorSavedClip& clip : decoded.value().projects.front().clips) {
        if (clip.id == clipID())
            return std::pair{clip.trimStart, clip.trimEnd};
    }
    return std::nullopt;
}

// The pointer goes to `from`, its first button is pressed there, and it moves `moves` times `dx` points
// across, each move waited for at the X server as a hand's come one after another, then is released.
void dragAcross(const testing::ProgramDesktop& desktop, QPoint from, int dx)
{
    const auto xdotool = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), findProgram("xdotool"));
        Subprocess run(arguments, desktop.environment());
        EXPECT_EQ(run.waitForExit(10s), 0) << arguments[1];
    };
    // A synchronous move to where the pointer is would wait forever: a point beside it first.
    xdotool({"mousemove", std::to_string(from.x()), std::to_string(from.y() + 1), "mousemove", "--sync",
        std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1"});
    for (int move = 1; move <= moves; ++move) {
        xdotool({"mousemove", "--sync", std::to_string(from.x() + move * dx), std::to_string(from.y())});
    }
    xdotool({"mouseup", "1"});
}

// The place of the timeline's part named `name` (the clip's button, its handles), once it shows.
std::optional<QRect> shown(const testing::ProgramDesktop& desktop, const std::string& name)
{
    return desktop.waitForWidget(name == "harbour" ? "push button" : "*", name, 60s);
}

// The user opens the media editor's full-screen page from its card; the clip's place there, once it shows.
std::optional<QRect> openTheEditor(const testing::ProgramDesktop& desktop)
{
    const auto open = desktop.waitForWidget("push button", "Open media editor in Dera Dovodov", 30s);
    if (!open) {
        ADD_FAILURE() << "the media editor's card has no full-screen button\n" << desktop.widgetList();
        return std::nullopt;
    }
    desktop.click(*open);
    const auto clip = shown(desktop, "harbour");
    if (!clip)
        ADD_FAILURE() << "the clip does not show on the timeline\n" << desktop.widgetList();
    return clip;
}

using TrimmedClipJourneyTest = testing::ProgramDesktopJourney;

TEST_F(TrimmedClipJourneyTest, TrimsDraggedInSmallMovesFollowThePointerAndOutliveAKill)
{
    TemporaryDirectory home;
    const auto [config, data] = testing::makeProfileFolders(home);
    const std::string movie = home.file("harbour.mp4");
    ASSERT_TRUE(testing::makePatternMovie(movie, 4)) << "ffmpeg made no movie";
    const std::string archive = keepProject(data, movie);
    ASSERT_TRUE(testing::keepAssistantUser(home, config, providerKey,
        [](SettingsStore& store) { store.setValue(std::string(showsModuleKey(DesktopModule::videoEditor)), true); }));

    const std::string log = home.file("program.log");
    double pointsPerSecond = 0;
    {
        auto program = testing::startProgram(home, *desktop, log);
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << "the main window did not show\n"
                                                                    << readFile(log);
        const auto before = openTheEditor(*desktop);
        ASSERT_TRUE(before.has_value());
        // The timeline's scale, from the untrimmed clip's width; the trim 100 points make.
        pointsPerSecond = before->width() / clipSeconds;
        const double dragged = moves * step / pointsPerSecond;
        ASSERT_GT(dragged, 3 * frame) << "100 points are more than a few frames at " << pointsPerSecond;

        // The leading handle, dragged in from its middle (its first points lie under the playhead at 0).
        const auto leading = shown(*desktop, "Adjust clip start");
        ASSERT_TRUE(leading.has_value()) << desktop->widgetList();
        dragAcross(*desktop, leading->center(), step);
        // The trimmed clip is drawn at the lane's start again, 100 points shorter (the edge on the frame grid,
        // half a frame away at most, and a point's rounding of each place): the gesture ended.
        const double slack = frame * pointsPerSecond / 2 + 2;
        QRect after;
        EXPECT_TRUE(serveUntil(
            [&] {
                after = shown(*desktop, "harbour").value_or(QRect());
                return std::abs(after.width() - (before->width() - moves * step)) <= slack;
            },
            30s))
            << "the clip is " << after.width() << " points wide, from " << before->width();
        EXPECT_LE(std::abs(after.left() - before->left()), 1) << "the clip is drawn mid-trim";

        // Then the trailing handle, dragged in from its middle.
        const auto trailing = shown(*desktop, "Adjust clip end");
        ASSERT_TRUE(trailing.has_value()) << desktop->widgetList();
        dragAcross(*desktop, trailing->center(), -step);
        EXPECT_TRUE(serveUntil(
            [&] {
                after = shown(*desktop, "harbour").value_or(QRect());
                return std::abs(after.width() - (before->width() - 2 * moves * step)) <= 2 * slack;
            },
            30s))
            << "the clip is " << after.width() << " points wide after the second trim";
        desktop->keepPicture("trimmed-clip-before-the-kill.png");

        // Both trims are in the project file a moment after each ended; the program is killed then. Each is
        // 100 points at the timeline's scale, on the frame grid (half a frame) from where the clip's edges
        // were drawn (a point's rounding of each place).
        const auto bothKept = [&] {
            const auto trims = keptTrims(archive);
            const double tolerance = frame / 2 + 2 / pointsPerSecond;
            return trims && std::abs(trims->first - dragged) <= tolerance
                && std::abs(trims->second - dragged) <= tolerance;
        };
        EXPECT_TRUE(serveUntil(bothKept, 20s)) << "the project file holds the trims "
                                               << ::testing::PrintToString(keptTrims(archive)) << " for " << dragged;
        program->kill(SIGKILL);
        EXPECT_TRUE(program->waitForExit(30s).has_value());
    }
    const auto kept = keptTrims(archive);
    ASSERT_TRUE(kept.has_value()) << "the kill lost the project";
    EXPECT_GT(kept->first, 3 * frame);
    EXPECT_GT(kept->second, 3 * frame);

    // The next start shows the clip trimmed.
    auto program = testing::startProgram(home, *desktop, log);
    ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << readFile(log);
    const auto again = openTheEditor(*desktop);
    ASSERT_TRUE(again.has_value());
    desktop->keepPicture("trimmed-clip-after-the-kill.png");
    program->kill(SIGTERM);
    EXPECT_TRUE(program->waitForExit(90s).has_value());
    EXPECT_TRUE(keptTrims(archive) == kept) << "the next start changed the trims";
    // The timeline keeps its extent (a trim never shrinks it), so its scale is the first start's.
    const double trimmedSeconds = clipSeconds - kept->first - kept->second;
    EXPECT_LE(std::abs(again->width() - trimmedSeconds * pointsPerSecond), 3)
        << "the clip shows " << again->width() << " points wide for " << trimmedSeconds << " s";
}

} // namespace trimmedclipjourney
} // namespace quillfen
