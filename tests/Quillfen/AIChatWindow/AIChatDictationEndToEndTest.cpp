/*
 * Runs the dictation model on the PocketSphinx recognizer, with a private PulseAudio server
 * playing recorded speech as the microphone. Recognized text goes from the recognizer through the
 * post function it was given into the Qt event loop and from there to the model's callbacks, so
 * the test has to keep processing events while it waits. Environment variables select the sound
 * server and the language and must be set before the model starts. The other tests cover starts
 * that fail: an unsupported language, no sound server and no speech model.
 */
#include "Quillfen/AIChatWindow/AIChatDictationModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/SpeechRecognition/PocketSphinxSpeechRecognizer.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillfen::dictation_end_to_end_test {

using namespace std::chrono_literals;
using testing::findProgram;
using testing::PrivateSoundServer;

// Recorded human speech ("go forward ten meters"), 16 kHz mono signed 16-bit little-endian.
constexpr const char* speechFile = "/usr/share/pocketsphinx/test/data/goforward.raw";
// The parent folder of the model files; the recognizer is given this path, and the test looks for
// the inner "en-us" folder below it.
constexpr const char* modelDirectory = "/usr/share/pocketsphinx/model/en-us";

// Runs the event loop until `condition` holds or `timeout` passes.
bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tested before the time, so one that already holds succeeds without
    // processing any events, and one met in the last pass still counts.
    while (!condition()) {
        if (elapsed.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

TEST(AIChatDictationEndToEndTest, RecordedSpeechArrivesAsPartialsThenFinalText)
{
    // The programs and data come from the system's packages, so a computer without them skips the
    // test instead of failing it.
    const std::string pulseaudio = findProgram("pulseaudio");
    if (pulseaudio.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    if (!std::filesystem::exists(speechFile))
        SKIP_WITHOUT_PEER() << speechFile << " is missing (package pocketsphinx-testdata)";
    if (!std::filesystem::is_directory(std::string(modelDirectory) + "/en-us"))
        SKIP_WITHOUT_PEER() << "the English model is missing (package pocketsphinx-en-us)";

    // QCoreApplication keeps a reference to argc and the pointer to argv, so both are declared
    // before it and outlive it.
    int argc = 1;
    char name[] = "dictation";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // Has to follow the application's constructor, which on Unix sets the C locale from the
    // environment and would undo it.
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop

    PrivateSoundServer server(pulseaudio, {true, false});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    // The server has no default source until one is chosen; a user's would.
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    ::setenv("PULSE_SOURCE", "microphone", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);

    std::ifstream input(speechFile, std::ios::binary);
    std::string speech((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(speech.empty());

    auto recognizer = std::make_shared<PocketSphinxSpeechRecognizer>(
        [](std::function<void()> work) {
            // Queued, so that results from a recognizer thread run on the main thread, inside
            // processEvents. A direct call would run the model's callbacks on the thread that
            // produced the result.
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        },
        modelDirectory);
    // This clock moves only when told to, so the model's fallback wait cannot run out however slow
    // the decoding is, and the final text has to come from the recognizer.
    auto clock = std::make_shared<ManualClock>();
    AIChatDictationModel model(recognizer, clock);
    std::vector<std::string> partials;
    std::vector<std::string> completions;
    const auto mainThread = std::this_thread::get_id();
    bool offMainThread = false;
    model.start(
        [&](const std::string& text) {
            // Once set, the flag stays set, so a single callback on another thread is enough to
            // fail the check at the end.
            offMainThread = offMainThread || std::this_thread::get_id() != mainThread;
            partials.push_back(text);
        },
        [&](const std::string& text) { completions.push_back(text); });
    // Listening must have begun before the recording is fed in, or its first words could be lost.
    ASSERT_EQ(model.phase.peek(), AIChatDictationModel::Phase::listening) << model.statusText();

    server.feed(speech);
    // The recording lasts about three seconds; decoding under the sanitizers may lag behind it.
    EXPECT_TRUE(processEventsUntil(
        [&] { return server.played() && !partials.empty() && partials.back().find("meters") != std::string::npos; },
        90s))
        << "partials: " << partials.size() << ", last: " << (partials.empty() ? "" : partials.back());
    EXPECT_TRUE(completions.empty()) << "nothing is final before the user finishes";
    EXPECT_EQ(model.phase.peek(), AIChatDictationModel::Phase::listening);
    // Only asks for the end of the dictation; the final text arrives later through the event loop,
    // which is why the phase is waited for.
    model.finishListening();
    EXPECT_TRUE(processEventsUntil([&] { return model.phase.peek() != AIChatDictationModel::Phase::finishing; }, 60s));
    server.stopFeeding();

    EXPECT_FALSE(offMainThread);
    // Exactly one final text: the partials must not be reported as completions, nor the end
    // reported twice.
    ASSERT_EQ(completions.size(), 1U) << model.statusText();
    EXPECT_NE(completions.front().find("go forward ten meters"), std::string::npos) << completions.front();
    EXPECT_GE(partials.size(), 2U);
    EXPECT_NE(partials.front(), completions.front()) << "the first partial is not yet the whole text";
    EXPECT_EQ(model.phase.peek(), AIChatDictationModel::Phase::idle);
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("PULSE_SOURCE");
    clock->advance(0s); // lets the cancelled fallback wait end
}

TEST(AIChatDictationEndToEndTest, OtherLanguagesAreUnavailable)
{
    // The language part decides: British English is accepted like any other English, and the "C"
    // locale counts as English. A name without a region, like "eo", is handled as well.
    EXPECT_TRUE(PocketSphinxSpeechRecognizer::supportsLocale("en_GB.UTF-8"));
    EXPECT_TRUE(PocketSphinxSpeechRecognizer::supportsLocale("C.UTF-8"));
    EXPECT_FALSE(PocketSphinxSpeechRecognizer::supportsLocale("de_DE.UTF-8"));
    EXPECT_FALSE(PocketSphinxSpeechRecognizer::supportsLocale("eo"));

    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    // Work is run on the spot here, as the start is expected to fail before it returns and no
    // event loop is needed.
    auto recognizer = std::make_shared<PocketSphinxSpeechRecognizer>([](std::function<void()> work) { work(); });
    AIChatDictationModel model(recognizer, std::make_shared<ManualClock>());
    model.start({}, {});
    ::unsetenv("LC_ALL");
    EXPECT_EQ(model.phase.peek(), AIChatDictationModel::Phase::failed);
    EXPECT_EQ(model.errorMessage.peek(), "Speech Recognition is not currently available for this computer's language.");
    EXPECT_FALSE(model.permissionNeedsSettings.peek());
}

TEST(AIChatDictationEndToEndTest, NoSoundServerOrNoModelFailsTheStart)
{
    // The new folder holds no socket, so connecting fails even on a computer with a sound server
    // of its own.
    testing::TemporaryDirectory folder;
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("PULSE_SERVER", ("unix:" + folder.file("none")).c_str(), 1);
    const auto post = [](std::function<void()> work) { work(); };

    AIChatDictationModel noServer(
        std::make_shared<PocketSphinxSpeechRecognizer>(post), std::make_shared<ManualClock>());
    noServer.start({}, {});
    EXPECT_EQ(noServer.phase.peek(), AIChatDictationModel::Phase::failed);
    // The optional is tested before it is read. The wording is left open; there just has to be a
    // message.
    EXPECT_TRUE(noServer.errorMessage.peek() && !noServer.errorMessage.peek()->empty());
    EXPECT_FALSE(noServer.permissionNeedsSettings.peek());

    // The empty folder serves as the model directory. The sound server is missing here too, and
    // the language is English, yet the message is the one about the language: a missing model is
    // reported in the same way as an unsupported language.
    AIChatDictationModel noModel(
        std::make_shared<PocketSphinxSpeechRecognizer>(post, folder.path()), std::make_shared<ManualClock>());
    noModel.start({}, {});
    EXPECT_EQ(
        noModel.errorMessage.peek(), "Speech Recognition is not currently available for this computer's language.");
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("LC_ALL");
}

} // namespace quillfen::dictation_end_to_end_test
