/*
 * Drives a SynthesizerService with scripted panels, fake audio, fake sound files and a manual
 * clock, and checks how it saves, opens, exports and keeps the studio as files in a temporary
 * folder. File work is asynchronous, so a test starts it and then pumps the Qt event loop in
 * finish() or settle() before it reads the result. Published values are read with peek(); direct
 * access to the studio's tracks happens under the renderer's lock. The second fixture derives from
 * the first and replaces the service on one kept package, so that successive services stand for
 * successive runs.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "platform/Audio/FakeSoundFiles.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quillfen::synth_session_files_service_test {

using namespace std::chrono_literals;

// Panels that answer with a scripted path (none: cancelled) and keep what they were asked to show.
class ScriptedPanels final : public SynthFilePanels {
public:
    // The request is recorded before the answer is returned, so a cancelled panel still counts as
    // shown. The same answer serves later calls until a test sets another.
    std::optional<std::filesystem::path> run(const SynthFilePanel& panel) override
    {
        shown.push_back(panel);
        return answer;
    }
    std::optional<std::filesystem::path> answer;
    std::vector<SynthFilePanel> shown;
};

class SessionFilesServiceTest : public ::testing::Test {
protected:
    SessionFilesServiceTest()
    {
        // Qt allows one application object per process, so the first test creates it and later
        // ones reuse it. The locale is set afterwards because on Unix the QCoreApplication
        // constructor applies the user's locale, which could bring back a decimal comma.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
        service = std::make_unique<SynthesizerService>(
            defaults.get(), SynthesizerService::Services{audio, nullptr, std::make_shared<ManualClock>()});
        service->setFilePanels(panels);
        service->setSoundFiles(soundFiles);
        // The flag is sticky: work that starts and ends inside one call leaves studioBusy false
        // again, and only this observer still knows that it was true.
        m_busyObserver = service->studioBusy.observe([this] { m_sawBusy = m_sawBusy || service->studioBusy.peek(); });
    }
    ~SessionFilesServiceTest() override
    {
        // The observer's callback uses both this fixture and the service, so it is disconnected
        // before the service goes.
        m_busyObserver = {};
        service.reset();
        // Background tasks get up to five seconds to end while the fakes, the settings and the
        // temporary folder still exist; these members are destroyed only after this body.
        TaskHandle::drain(5s);
    }

    SynthTrackStudio& studio() { return service->renderer().studio(); }
    // Waits for the running file work; true when the last action ran as busy work (it may have ended
    // inside the call that started it, when its result was ready at once).
    bool finish()
    {
        // Read before the wait, while work still under way shows in studioBusy; work that has
        // already ended shows in the flag. Clearing the flag makes the next finish() answer only
        // for what happens after this one.
        const bool wasBusy = m_sawBusy || service->studioBusy.peek();
        m_sawBusy = false;
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        // The lambda captures nothing and takes pointers as parameters, because parameters are
        // kept in the coroutine's frame while captures would be lost with the temporary lambda.
        auto wait = [](SynthesizerService* s, bool* flag) -> QCoro::Task<> {
            co_await s->sessionFileWorkFinished();
            *flag = true;
        }(service.get(), &done);
        // The awaited work needs this thread's event loop to complete, so the loop is pumped here.
        // The 60 second limit turns stuck work into a failed expectation instead of a hanging
        // test.
        while (!done && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(done);
        EXPECT_FALSE(service->studioBusy.peek());
        return wasBusy;
    }
    // A studio with something in it: tempo, song mode, notes and an effect with automation on track
    // 2, a loop on track 0, and an imprint.
    void fillStudio()
    {
        {
            // The inner scope holds the renderer's lock for the direct changes to the studio and
            // releases it before the status is refreshed below.
            std::lock_guard guard(service->renderer().lock());
            auto& s = studio();
            s.setTempo(96, 2);
            s.songMode = true;
            auto& t = s.track(2);
            t.notes = std::make_shared<SynthNoteStorage>(
                std::vector<SynthTrackNote>{{0, 1, 1, 5, 60, 100, 0, 0}, {3, 2, 2, 6, 62, 80, 1, 0}});
            t.contentEndBeat = 5;
            t.gain = 0.7;
            t.instrumentID = "nylonGuitar";
            t.sound.instrument = SynthInstrument::nylonGuitar;
            auto settings = SynthPedalSettings::newEffect(SynthPedalKind::tremolo);
            t.pedals.push_back(std::make_unique<SynthPedalDSP>(settings));
            // Changed only after the pedal was built, so that the automation point at 1.5 carries
            // an amount of 0.9 whatever newEffect() chose.
            settings.amount = 0.9;
            t.automation.push_back({1.5, settings});
            // The loop's length is computed from the same 96 and 2 that setTempo() was given
            // above; change them together. One sample is made non-zero so that the loop is not
            // pure silence.
            s.track(0).audio = std::make_shared<SynthLoopAudio>(SynthStudioSnapshot::loopFrames(96, 2));
            s.track(0).audio->samples()[100] = 0.5f;
        }
        service->capturedImprint = SynthImprint{std::vector<double>(32, 0.5)};
        service->imprintBlend = 0.4;
        service->imprintFormant = 7;
        service->imprintEnabled = true;
        service->refreshStudioStatus();
    }

    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives. It
    // outlives the single fixture, so these are static.
    static inline int argc = 1;
    static inline char name[] = "session_files_tests";
    static inline char* argv[] = {name, nullptr};
    testing::TemporaryDirectory folder;
    // The service receives this as a raw pointer, so the store has to outlive it; the destructor
    // resets the service first.
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<ScriptedPanels> panels = std::make_shared<ScriptedPanels>();
    std::shared_ptr<FakeSoundFiles> soundFiles = std::make_shared<FakeSoundFiles>();
    std::unique_ptr<SynthesizerService> service;
    ObserverConnection m_busyObserver;
    bool m_sawBusy = false;
};

TEST_F(SessionFilesServiceTest, ASavedSessionOpensAgainWithItsTracksEffectsAndImprint)
{
    // Goes through the panels in both directions: save, replace the live studio and imprint, then
    // open the package and compare with what fillStudio() put in.
    auto& s = *service;
    fillStudio();
    const std::string package = folder.file("Synth Session.quilloop");
    panels->answer = package;
    s.presentSavePanel(false);
    ASSERT_EQ(panels->shown.size(), 1u);
    EXPECT_EQ(panels->shown[0],
        (SynthFilePanel{SynthFilePanel::Kind::save, "Save synth session", "Synth Session.quilloop", {}}));
    EXPECT_TRUE(finish()) << "busy while writing";
    EXPECT_EQ(s.studioMessage.peek(), "Session saved.");
    EXPECT_EQ(nlohmann::json::parse(testing::readFile(package + "/session.json"))["version"], 3);

    // Another session replaces this one; then the saved one is opened again.
    {
        // Adopting an empty studio makes sure that the values checked later come from the package
        // and not from what was still in memory.
        std::lock_guard guard(s.renderer().lock());
        SynthTrackStudio other;
        studio().adopt(other);
    }
    s.capturedImprint = std::nullopt;
    s.imprintEnabled = false;
    // Track 2 holds the nylon guitar, so selecting it before the session is opened lets the check
    // on the instrument below show that the selected track's sound is taken over.
    s.selectedTrack = 2;
    s.presentOpenSessionPanel();
    EXPECT_EQ(panels->shown.back(), (SynthFilePanel{SynthFilePanel::Kind::openFolder, "Open synth session", "", {}}));
    EXPECT_TRUE(finish());
    EXPECT_EQ(s.studioMessage.peek(), "Session opened. Press Play to hear it.");
    const auto& status = s.studioStatus.peek();
    EXPECT_FALSE(status.playing);
    EXPECT_EQ(status.bpm, 96);
    EXPECT_EQ(status.bars, 2);
    EXPECT_TRUE(status.songMode);
    EXPECT_TRUE(status.tracks[0].hasAudio);
    EXPECT_EQ(status.tracks[2].noteCount, 2);
    EXPECT_EQ(status.tracks[2].gain, 0.7);
    ASSERT_EQ(status.tracks[2].pedals.size(), 1u);
    EXPECT_EQ(status.tracks[2].pedals[0].kind, SynthPedalKind::tremolo);
    EXPECT_EQ(status.tracks[2].automationCount, 1);
    EXPECT_EQ(s.selectedTrack.peek(), 2);
    EXPECT_EQ(s.instrument.peek(), SynthInstrument::nylonGuitar) << "the selected track's sound is restored";
    ASSERT_TRUE(s.capturedImprint.peek());
    EXPECT_EQ(s.capturedImprint.peek()->bands, std::vector<double>(32, 0.5));
    EXPECT_TRUE(s.imprintEnabled.peek());
    EXPECT_EQ(s.imprintBlend.peek(), 0.4);
    EXPECT_EQ(s.imprintFormant.peek(), 7);
}

TEST_F(SessionFilesServiceTest, FailuresShowTheErrorsTextAndLeaveTheStudioAsItWas)
{
    // Four failures in turn: a folder without session.json, a document that does not decode, a
    // target whose parent folder does not exist, and sound files that are unavailable. In the
    // first two, openSession() is called directly, without a panel.
    auto& s = *service;
    fillStudio();
    std::filesystem::create_directories(folder.file("not a session"));
    std::filesystem::create_directories(folder.file("broken.quilloop"));
    testing::writeFile(folder.file("not a session/readme.txt"), "hello");
    s.openSession(folder.file("not a session"));
    EXPECT_TRUE(finish());
    EXPECT_EQ(s.studioMessage.peek(), std::string(std::strerror(ENOENT)));
    EXPECT_EQ(s.studioStatus.peek().bpm, 96) << "the live studio is untouched";
    EXPECT_EQ(s.studioStatus.peek().tracks[2].noteCount, 2);
    EXPECT_TRUE(s.capturedImprint.peek() && s.imprintEnabled.peek());

    testing::writeFile(folder.file("broken.quilloop/session.json"), "{\"version\":3,\"bpm\":400}");
    s.openSession(folder.file("broken.quilloop"));
    EXPECT_TRUE(finish());
    EXPECT_EQ(s.studioMessage.peek(), std::string(synthDocumentDecodingMessage));

    // The folder "missing" is not created on the way: the system's own error text reaches the
    // message.
    s.saveStudio(folder.file("missing/Synth Session.quilloop"), false);
    EXPECT_TRUE(finish());
    EXPECT_EQ(s.studioMessage.peek(), std::string(std::strerror(ENOENT)));

    soundFiles->setUnavailable(true);
    s.saveStudio(folder.file("Mix.wav"), true);
    EXPECT_TRUE(finish());
    ASSERT_TRUE(s.studioMessage.peek());
    EXPECT_NE(s.studioMessage.peek()->find("Audio files are not available"), std::string::npos);
}

TEST_F(SessionFilesServiceTest, TheMixIsExportedWithTheLongSongsPanelOfferingCAFOnly)
{
    auto& s = *service;
    fillStudio();
    panels->answer = folder.file("Synth Mix.wav");
    s.presentSavePanel(true);
    ASSERT_EQ(panels->shown.size(), 1u);
    EXPECT_EQ(panels->shown[0],
        (SynthFilePanel{SynthFilePanel::Kind::save, "Export track mix", "Synth Mix.wav", {"wav", "caf"}}));
    EXPECT_TRUE(finish());
    EXPECT_EQ(s.studioMessage.peek(), "Track mix exported.");
    EXPECT_TRUE(testing::fileExists(folder.file("Synth Mix.wav")));

    // At 60 bpm a beat lasts one second, so 10001 beats are 10001 seconds and 9999 beats are 9999
    // seconds. The first offers only CAF, the second WAV by default, so the limit lies between
    // them.
    auto status = SynthStudioStatus::initial();
    status.bpm = 60;
    status.lengthBeats = 10001;
    EXPECT_EQ(SynthesizerService::exportPanel(status).defaultName, "Synth Mix.caf");
    EXPECT_EQ(SynthesizerService::exportPanel(status).allowedExtensions, std::vector<std::string>{"caf"});
    status.lengthBeats = 9999;
    EXPECT_EQ(SynthesizerService::exportPanel(status).defaultName, "Synth Mix.wav");
    // Same length as in the CAF case, with only the song mode switched off: the length in beats
    // does not count for a loop.
    status.lengthBeats = 10001;
    status.songMode = false;
    EXPECT_EQ(SynthesizerService::exportPanel(status).defaultName, "Synth Mix.wav") << "loop mode";
}

TEST_F(SessionFilesServiceTest, NoPanelOpensWhileBusyOrRecordingAndACancelledPanelDoesNothing)
{
    auto& s = *service;
    s.setActive(true);
    s.recordSelectedTrack();
    ASSERT_TRUE(s.studioStatus.peek().tracks[0].isRecording);
    s.presentOpenSessionPanel();
    s.presentSavePanel(false);
    s.presentSavePanel(true);
    EXPECT_TRUE(panels->shown.empty());
    // Ends the recording, so that the next block tests the busy flag alone.
    s.togglePlayback();
    ASSERT_FALSE(s.studioStatus.peek().tracks[0].isRecording);

    // Set by hand to stand for running work. saveStudio() is also called directly, since it has to
    // refuse by itself and not rely on the panel being held back.
    s.studioBusy = true;
    s.presentSavePanel(false);
    s.saveStudio(folder.file("a.quilloop"), false);
    EXPECT_TRUE(panels->shown.empty());
    EXPECT_FALSE(testing::fileExists(folder.file("a.quilloop")));
    s.studioBusy = false;

    // Cleared so that a message left by the steps above cannot be mistaken for one from a
    // cancelled panel. The scripted answer is still empty here, which means cancelled.
    s.studioMessage = std::nullopt;
    s.presentSavePanel(false);
    s.presentOpenSessionPanel();
    EXPECT_EQ(panels->shown.size(), 2u);
    EXPECT_FALSE(s.studioBusy.peek());
    EXPECT_FALSE(s.studioMessage.peek());
}

// The studio kept between runs: a take recorded in one run is in the next without a save, and so is a
// cleared track; a kept package that cannot be read leaves an empty studio and is set aside.
class KeptStudioTest : public SessionFilesServiceTest {
protected:
    // Ends the running service, if any, and starts the next run on the same kept package.
    SynthesizerService& restart()
    {
        // The old service must be gone and its tasks drained before the next one reads the same
        // package. The observer is not connected again, so these tests wait with settle().
        m_busyObserver = {};
        service.reset();
        TaskHandle::drain(5s);
        SynthesizerService::Services services{audio, nullptr, std::make_shared<ManualClock>()};
        services.keptStudioPackage = kept;
        service = std::make_unique<SynthesizerService>(defaults.get(), std::move(services));
        settle();
        // The reference is valid until the next restart(), which destroys this service.
        return *service;
    }
    void settle()
    {
        // Waits three times, so that work which the event loop starts after one wait has ended is
        // still covered by a later one.
        for (int round = 0; round < 3; ++round) {
            bool done = false;
            auto wait = [](SynthesizerService* s, bool* flag) -> QCoro::Task<> {
                co_await s->keptStudioWorkFinished();
                *flag = true;
            }(service.get(), &done);
            QElapsedTimer timer;
            timer.start();
            while (!done && timer.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // A failed ASSERT returns from the function, which needs a void return type; restart()
            // therefore continues even when this fails.
            ASSERT_TRUE(done);
        }
    }
    std::vector<int> pitches(int track)
    {
        std::lock_guard guard(service->renderer().lock());
        std::vector<int> found;
        // A track without note storage has a null pointer here and gives an empty list.
        if (const auto& notes = studio().track(track).notes) {
            for (std::int64_t i = 0; i < notes->count; ++i)
                found.push_back(notes->at(i).pitch);
        }
        return found;
    }

    const std::string kept = folder.file("Synth Studio.quilloop");
};

TEST_F(KeptStudioTest, TakesAndClearedTracksOutliveARestartWithoutASave)
{
    // The service made by the fixture has no kept package, so the test begins with a restart to
    // get one.
    auto& first = restart();
    first.setActive(true);
    first.setStudioTempo(96, 2);
    first.selectedTrack = 1;
    first.recordSelectedTrack();
    ASSERT_TRUE(first.studioStatus.peek().tracks[1].isRecording);
    for (const int pitch : {60, 64, 67}) {
        first.pressNote(pitch, 100);
        // Pulling audio between press and release, and again after it, lets the stream move on so
        // that the three notes follow one another.
        audio->pull(2400);
        first.releaseNote(pitch);
        audio->pull(2400);
    }
    first.togglePlayback();
    ASSERT_EQ(first.studioStatus.peek().tracks[1].noteCount, 3);
    // The take has to reach the package before the service is replaced.
    settle();

    auto& second = restart();
    EXPECT_EQ(second.studioStatus.peek().tracks[1].noteCount, 3) << "the take is back after the restart";
    EXPECT_EQ(pitches(1), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(second.studioStatus.peek().bpm, 96);
    EXPECT_EQ(second.studioStatus.peek().bars, 2);
    EXPECT_FALSE(second.studioMessage.peek()) << "a quiet start, not an opened session";

    second.clearTrack(1);
    settle();
    auto& third = restart();
    EXPECT_EQ(third.studioStatus.peek().tracks[1].noteCount, 0) << "the cleared track stays cleared";

    // Written only after the third run has settled, since a keep still under way could replace the
    // broken text before the fourth run reads it.
    testing::writeFile(kept + "/session.json", "{");
    auto& fourth = restart();
    EXPECT_EQ(fourth.studioStatus.peek().tracks[1].noteCount, 0);
    EXPECT_EQ(fourth.studioStatus.peek().bpm, 120) << "an unreadable package gives the empty studio";
    // ... which is set aside as it was, before anything is kept in its place, and the studio says where.
    const std::string unreadable = folder.file("Unreadable");
    std::vector<std::filesystem::path> setAside;
    for (const auto& item : std::filesystem::directory_iterator(unreadable))
        setAside.push_back(item.path());
    // Asserted, because the lines below index the first entry. Exactly one also means that the
    // package was not set aside twice.
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(setAside[0].extension(), ".quilloop");
    EXPECT_EQ(testing::readFile(setAside[0] / "session.json"), "{");
    EXPECT_EQ(fourth.studioMessage.peek(),
        "The studio's tracks of the last run could not be read. They were set aside, as they were, in “"
            + setAside[0].string() + "”.");
    EXPECT_EQ(fourth.keptStudioNotice.peek(),
        "The studio's tracks of the last run could not be read. They were set aside, as they were: Tracks and "
        "effects says where.")
        << "the card says it too";
    // A tempo change is a new state to keep, so it makes the service write to the usual place
    // again while the folder set aside must stay the same.
    fourth.setStudioTempo(100, 2);
    settle();
    EXPECT_EQ(testing::readFile(setAside[0] / "session.json"), "{") << "the next keep leaves it alone";
}

} // namespace quillfen::synth_session_files_service_test
