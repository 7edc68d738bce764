#include "Quillfen/AIChatWindow/AIChatDictationModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/SpeechRecognition/PocketSphinxSpeechRecognizer.h"
#include "tests/support/TestSupport.h"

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

// Recorded human speech ("go forward ten meters"), 16 kHz mono signed 16-bit little-endian.
constexpr const char* speechFile = "/usr/share/pocketsphinx/test/data/goforward.raw";
constexpr const char* modelDirectory = "/usr/share/pocketsphinx/model/en-us";

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = rest.find(':', start);
        const std::string candidate
            = rest.substr(start, end == std::string::npos ? std::string::npos : end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

// Runs the event loop until `condition` holds or `timeout` passes.
bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// A private sound server whose only recording source is a pipe: what the test writes into it is
// what the "microphone" hears. Its socket, runtime and state folders are the test's own.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(const std::string& program)
    {
        m_fifo = m_folder.file("microphone");
        m_socket = m_folder.file("native");
        const std::map<std::string, std::string> environment{{"XDG_RUNTIME_DIR", m_folder.path()},
            {"HOME", m_folder.path()}, {"PULSE_RUNTIME_PATH", m_folder.path()}, {"PULSE_STATE_PATH", m_folder.path()}};
        m_server = std::make_unique<testing::Subprocess>(
            std::vector<std::string>{program, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
                "-Lmodule-native-protocol-unix auth-anonymous=1 socket=" + m_socket,
                "-Lmodule-pipe-source source_name=microphone file=" + m_fifo + " format=s16le rate=16000 channels=1"},
            environment);
        // The server makes the pipe when it loads the source.
        m_ready = testing::waitUntil(
            [&] { return std::filesystem::exists(m_socket) && std::filesystem::exists(m_fifo); }, 20s);
    }
    ~PrivateSoundServer()
    {
        stopFeeding();
        if (m_server && m_server->started()) {
            m_server->kill(SIGTERM);
            if (!m_server->waitForExit(10s))
                m_server->kill(SIGKILL);
        }
    }

    bool ready() const { return m_ready; }
    // Whether all of the audio given to `feed` has gone into the source.
    bool played() const { return m_played.load(); }
    std::string address() const { return "unix:" + m_socket; }

    // Plays `audio` into the source, then silence (as a quiet room) until stopped, at the pace of a
    // microphone: 1,024 frames every 64 ms.
    void feed(std::string audio)
    {
        m_feeder = std::thread([this, audio = std::move(audio)] {
            const int fd = ::open(m_fifo.c_str(), O_WRONLY);
            if (fd < 0)
                return;
            constexpr std::size_t chunk = 2048;
            const std::string silence(chunk, '\0');
            std::size_t offset = 0;
            while (!m_stop.load()) {
                const bool speaking = offset < audio.size();
                const char* data = speaking ? audio.data() + offset : silence.data();
                const std::size_t size = speaking ? std::min(chunk, audio.size() - offset) : chunk;
                if (::write(fd, data, size) < 0)
                    break;
                offset += speaking ? size : 0;
                if (offset >= audio.size())
                    m_played.store(true);
                std::this_thread::sleep_for(64ms);
            }
            ::close(fd);
        });
    }
    void stopFeeding()
    {
        m_stop.store(true);
        if (m_feeder.joinable())
            m_feeder.join();
    }

private:
    testing::TemporaryDirectory m_folder;
    std::string m_fifo;
    std::string m_socket;
    std::unique_ptr<testing::Subprocess> m_server;
    bool m_ready = false;
    std::thread m_feeder;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_played{false};
};

TEST(AIChatDictationEndToEndTest, RecordedSpeechArrivesAsPartialsThenFinalText)
{
    const std::string pulseaudio = findProgram("pulseaudio");
    if (pulseaudio.empty())
        GTEST_SKIP() << "pulseaudio is not installed: the private sound server cannot be started";
    if (!std::filesystem::exists(speechFile))
        GTEST_SKIP() << speechFile << " is missing (package pocketsphinx-testdata)";
    if (!std::filesystem::is_directory(std::string(modelDirectory) + "/en-us"))
        GTEST_SKIP() << "the English model is missing (package pocketsphinx-en-us)";

    int argc = 1;
    char name[] = "dictation";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    PrivateSoundServer server(pulseaudio);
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
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        },
        modelDirectory);
    auto clock = std::make_shared<ManualClock>();
    AIChatDictationModel model(recognizer, clock);
    std::vector<std::string> partials;
    std::vector<std::string> completions;
    const auto mainThread = std::this_thread::get_id();
    bool offMainThread = false;
    model.start(
        [&](const std::string& text) {
            offMainThread = offMainThread || std::this_thread::get_id() != mainThread;
            partials.push_back(text);
        },
        [&](const std::string& text) { completions.push_back(text); });
    ASSERT_EQ(model.phase.peek(), AIChatDictationModel::Phase::listening) << model.statusText();

    server.feed(speech);
    // The recording lasts about three seconds; decoding under the sanitizers may lag behind it.
    EXPECT_TRUE(processEventsUntil(
        [&] { return server.played() && !partials.empty() && partials.back().find("meters") != std::string::npos; },
        90s))
        << "partials: " << partials.size() << ", last: " << (partials.empty() ? "" : partials.back());
    EXPECT_TRUE(completions.empty()) << "nothing is final before the user finishes";
    EXPECT_EQ(model.phase.peek(), AIChatDictationModel::Phase::listening);
    model.finishListening();
    EXPECT_TRUE(processEventsUntil([&] { return model.phase.peek() != AIChatDictationModel::Phase::finishing; }, 60s));
    server.stopFeeding();

    EXPECT_FALSE(offMainThread);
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
    EXPECT_TRUE(PocketSphinxSpeechRecognizer::supportsLocale("en_GB.UTF-8"));
    EXPECT_TRUE(PocketSphinxSpeechRecognizer::supportsLocale("C.UTF-8"));
    EXPECT_FALSE(PocketSphinxSpeechRecognizer::supportsLocale("de_DE.UTF-8"));
    EXPECT_FALSE(PocketSphinxSpeechRecognizer::supportsLocale("eo"));

    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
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
    testing::TemporaryDirectory folder;
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("PULSE_SERVER", ("unix:" + folder.file("none")).c_str(), 1);
    const auto post = [](std::function<void()> work) { work(); };

    AIChatDictationModel noServer(
        std::make_shared<PocketSphinxSpeechRecognizer>(post), std::make_shared<ManualClock>());
    noServer.start({}, {});
    EXPECT_EQ(noServer.phase.peek(), AIChatDictationModel::Phase::failed);
    EXPECT_TRUE(noServer.errorMessage.peek() && !noServer.errorMessage.peek()->empty());
    EXPECT_FALSE(noServer.permissionNeedsSettings.peek());

    AIChatDictationModel noModel(
        std::make_shared<PocketSphinxSpeechRecognizer>(post, folder.path()), std::make_shared<ManualClock>());
    noModel.start({}, {});
    EXPECT_EQ(
        noModel.errorMessage.peek(), "Speech Recognition is not currently available for this computer's language.");
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("LC_ALL");
}

} // namespace quillfen::dictation_end_to_end_test
