// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// window manager and a session bus of its own. The profile holds a media project with one clip of a
// grainy movie as a camera gives one: ten seconds at 1920 x 1080, 40 Mbit/s of noise over a moving
// picture, one key frame and the encoder's predicted frames between. The user opens the media editor's full-screen
// page: the clip's filmstrip on the timeline shows pictures along the whole clip, its far half too.

#include "ProgramTestSupport.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "ShellTestSupport.h"
#include "core/Iso8601.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <string>
#include <vector>

namespace quillfen {
namespace grainymoviefilmstripjourney {

using namespace std::chrono_literals;
using testing::findProgram;
using testing::readFile;
using testing::serveUntil;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-grainy-filmstrip-5c1d";
constexpr double movieSeconds = 10;
// The stretches of the clip's filmstrip that are looked at, from its start to its end.
constexpr int stretches = 10;

// The project as the program's store keeps it: one clip of the whole movie.
void keepProject(const std::string& data, const std::string& movie)
{
    VideoEditorSavedProject project = VideoEditorSavedProject::empty("Grain", *parseIso8601("2026-11-02T10:00:00Z"));
    VideoEditorSavedClip clip;
    clip.id = Uuid::random();
    clip.sourcePath = movie;
    clip.title = "grain";
    clip.sourceDuration = movieSeconds;
    clip.trackID = project.tracks->front().id;
    project.clips.push_back(clip);
    const VideoEditorProjectStore store(*VideoEditorModel::defaultProjectDirectory(data));
    EXPECT_TRUE(store.save(VideoEditorProjectArchive{1, project.id, {project}}));
}

// How much the grey of the picture varies in each of `stretches` stretches across `place` (its middle
// third of height): a filmstrip's picture varies, an empty clip or lane hardly (0 on its plain ground).
std::vector<double> variationAcross(const QImage& picture, const QRect& place)
{
    std::vector<double> found;
    const int top = place.top() + place.height() / 3;
    const int bottom = place.bottom() - place.height() / 3;
    for (int stretch = 0; stretch < stretches; ++stretch) {
        const int left = place.left() + place.width() * stretch / stretches + 2;
        const int right = place.left() + place.width() * (stretch + 1) / stretches - 2;
        double sum = 0;
        double squares = 0;
        int count = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                const double grey = qGray(picture.pixel(x, y));
                sum += grey;
                squares += grey * grey;
                ++count;
            }
        }
        const double mean = count > 0 ? sum / count : 0;
        found.push_back(count > 0 ? std::sqrt(std::max(squares / count - mean * mean, 0.0)) : 0);
    }
    return found;
}

using GrainyMovieFilmstripJourneyTest = testing::ProgramDesktopJourney;

TEST_F(GrainyMovieFilmstripJourneyTest, TheFilmstripShowsPicturesAlongTheWholeClip)
{
    TemporaryDirectory home;
    const auto [config, data] = testing::makeProfileFolders(home);
    const std::string movie = home.file("grain.mp4");
    Subprocess ffmpeg({findProgram("ffmpeg"), "-v", "error", "-f", "lavfi", "-i",
        "testsrc2=size=1920x1080:rate=30,noise=alls=40:allf=t+u,format=yuv420p", "-t", "10", "-c:v", "libx264",
        "-preset", "superfast", "-b:v", "40M", "-maxrate", "40M", "-bufsize", "80M", "-g", "300", movie});
    ASSERT_EQ(ffmpeg.waitForExit(180s), 0) << "ffmpeg made no movie";
    keepProject(data, movie);
    ASSERT_TRUE(testing::keepAssistantUser(home, config, providerKey,
        [](SettingsStore& store) { store.setValue(std::string(showsModuleKey(DesktopModule::videoEditor)), true); }));
    const std::string log = home.file("program.log");
    auto program = testing::startProgram(home, *desktop, log);
    ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << "the main window did not show\n" << readFile(log);
    const auto open = desktop->waitForWidget("push button", "Open media editor in Dera Dovodov", 30s);
    ASSERT_TRUE(open) << desktop->widgetList();
    desktop->click(*open);
    const auto clip = desktop->waitForWidget("push button", "grain", 60s);
    ASSERT_TRUE(clip) << "the clip does not show on the timeline\n" << desktop->widgetList();

    std::vector<double> variation;
    const auto whole = [&] {
        variation = variationAcross(
            QImage(QString::fromStdString(desktop->keepPicture("grainy-movie-filmstrip.png"))), *clip);
        return std::all_of(variation.begin(), variation.end(), [](double spread) { return spread > 6; });
    };
    EXPECT_TRUE(serveUntil(whole, 90s)) << "the filmstrip's grey spreads, from the clip's start to its end: "
                                        << ::testing::PrintToString(variation);
    program->kill(SIGTERM);
    EXPECT_TRUE(program->waitForExit(90s).has_value());
}

} // namespace grainymoviefilmstripjourney
} // namespace quillfen
