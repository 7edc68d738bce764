// What the media editor's floating panel leaves running once it has played and closed: its work runs on
// threads that end soon after it, and the sound server's connection goes with its last stream, so the
// program's threads come back to about what they were before the panel opened.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/IdlePoolThreads.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorPanelController.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace quillfen::panel_threads_test {

using namespace std::chrono_literals;

namespace {

// The process's threads by name, and how many.
std::map<std::string, int> threadNames()
{
    std::map<std::string, int> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    return names;
}

int threadCount()
{
    int count = 0;
    for (const auto& [name, n] : threadNames())
        count += n;
    return count;
}

std::string describe(const std::map<std::string, int>& names)
{
    std::ostringstream out;
    for (const auto& [name, n] : names)
        out << name << " ×" << n << "; ";
    return out.str();
}

bool runEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

} // namespace

TEST(VideoEditorPanelThreads, ThreadsEndSoonAfterThePanelPlayedAndClosed)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    // As the program sets the application's pool at its start.
    shortenGlobalPoolIdleTime();
    testing::TemporaryDirectory folder;
    const std::string movie = folder.file("tone.mp4");
    const auto [made, output] = testing::run("ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720:rate=30:duration=6 "
                                             "-f lavfi -i sine=frequency=440:duration=6 -c:v libx264 -preset ultrafast "
                                             "-pix_fmt yuv420p -c:a aac -shortest '"
        + movie + "'");
    ASSERT_TRUE(made) << output;

    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    testing::ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();

    AppModelServices services = testing::isolatedModelServices(std::make_shared<SystemClock>(), folder.file("support"));
    services.audioSystem = audio;
    AppModel model(std::move(services));
    VideoEditorModel& editor = model.videoEditor();
    editor.importMedia({movie}, std::nullopt);
    ASSERT_TRUE(runEventsUntil(
        [&] { return editor.clips.peek().size() == 1 && editor.composition() && !editor.isRebuilding.peek(); }, 30s))
        << editor.feedback.peek().value_or("the movie was not imported");
    // What the import started has ended (its pool's threads wait two seconds for more work).
    testing::runEventsFor(3000ms);
    const std::map<std::string, int> fresh = threadNames();
    const int before = threadCount();

    FakeScreenProvider screens({FakeScreenProvider::screen("Virtual-1", ScreenRect{0, 0, 1920, 1080})});
    DesktopVideoEditorPanelController controller(screens);
    controller.install(model);
    model.showsVideoEditorModule = true;
    controller.setDashboardIsVisible(true);
    model.expandModule(DesktopModule::videoEditor);
    testing::runEventsFor(1500ms);
    editor.play();
    ASSERT_TRUE(editor.isPlaying.peek());
    testing::runEventsFor(2500ms);
    const std::map<std::string, int> playing = threadNames();
    model.collapseModule(DesktopModule::videoEditor);
    controller.updateVisibility();
    EXPECT_FALSE(editor.isPlaying.peek()) << "the panel's hiding pauses";

    // Bounded: the threads end within seconds of the close, not after the pools' usual half minute.
    const bool settled = runEventsUntil([&] { return threadCount() <= before + 1; }, 15s);
    EXPECT_TRUE(settled) << "before: " << describe(fresh) << "\nplaying: " << describe(playing)
                         << "\nclosed: " << describe(threadNames());
}

} // namespace quillfen::panel_threads_test
