// A chat turn against a loopback relay whose scripted model plays a score on the synthesizer and
// saves it: the tool results the model is sent back, the synthesizer's state and the saved work.

#include "Quillfen/AIChatWindow/AIChatComposer.h"
#include "Quillfen/AIControl/AIAppControlRouter.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Synth/AISynthesizerControl.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"

#include "AIChatModuleTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace quillfen::synthesizerchattesting {

using quillfen::aichatmoduletesting::ChatModuleFixture;

// A tool result's text as it stands inside a request's JSON body.
std::string inBody(const std::string& text)
{
    // Dumping the text gives it quoted and escaped, and substr drops the two outer quotes. A
    // leading newline thus becomes a backslash and an n, just as it stands in the raw request
    // body; searching for the unescaped text would miss it. Empty text gives an empty string,
    // which find matches anywhere.
    const std::string quoted = nlohmann::json(text).dump();
    return quoted.substr(1, quoted.size() - 2);
}

class SynthesizerChatTest : public ChatModuleFixture {
protected:
    SynthesizerChatTest()
    {
        // Set in the constructor so that the hook is in place before SetUp runs. It captures this
        // and reads the fakes when it is called, by which time the members below have been built.
        adjustServices = [this](AppModelServices& services) {
            services.audioSystem = audio;
            services.mediaAccessPrompter = prompter;
        };
    }
    void SetUp() override
    {
        ChatModuleFixture::SetUp();
        // Needs the model, so it comes after the base SetUp. The predicate answering false stands
        // for a synthesizer card that is not shown, which is the state the first test's isActive
        // check expects.
        registerSynthesizerAIControl(
            model->aiControl().registry(), model->synthesizer(), [] { return false; }, &model->aiFileAccessBroker());
    }

    // Sends `text` as a chat turn and renders the synthesizer's sound until the turn has ended.
    void sendAndPlay(const std::string& text)
    {
        // sendDraft is given no text, so the draft has to be filled first. The action handler gets
        // two functions rather than pointers and looks up the router and the file access broker
        // when it needs them.
        chat().draft = text;
        chat().sendDraft(AIProvider::openAI, "m", AIReasoningLevel::low, std::nullopt, {}, AIAppDataSnapshot{},
            makeComposerAppActionHandler(
                [this] { return &model->aiControl().router(); }, [this] { return &model->aiFileAccessBroker(); }));
        // The relay answers over loopback; the performance advances only as sound is pulled, and the
        // synthesizer looks for its end on the model's clock.
        auto* clock = dynamic_cast<ManualClock*>(model->synthesizer().clock().get());
        // The cast gives null if the synthesizer runs on another kind of clock, and the loop below
        // could then not move time. A failed ASSERT leaves this helper only; the calling test
        // carries on.
        ASSERT_NE(clock, nullptr);
        QElapsedTimer waited;
        waited.start();
        // The limit is 120 seconds of real time, measured apart from the manual clock, which moves
        // 100 ms in each round however long the round took. The loop ends for either reason, and
        // the check after it tells them apart.
        while (chat().isSending.peek() && waited.elapsed() < 120'000) {
            audio->pull(4800, 480);
            clock->advance(std::chrono::milliseconds(100));
            // The relay's replies reach the chat through the event loop, so it has to run in each
            // round, for at most 5 ms, before more sound is pulled.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(500);
        }
        ASSERT_FALSE(chat().isSending.peek()) << "the turn did not end";
        settle();
    }

    // The saved-music library is kept in the assistant's workspace under the data folder.
    quillfen::testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", support.path()};
    // Shared, because the services play into the same object that sendAndPlay pulls sound from.
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<quillfen::testing::FakeAIMediaAccessPrompter> prompter
        = std::make_shared<quillfen::testing::FakeAIMediaAccessPrompter>();
};

TEST_F(SynthesizerChatTest, TheModelPlaysAScoreAndSavesIt)
{
    // One answer for each request: play, save, then plain text, which ends the turn. The score has
    // two notes together on beat 0 and one on beat 1, so two beats, or one second at 120 bpm.
    const std::vector<std::string> answers{
        R"({"halvane_tool":{"action":"control_app","module":"synthesizer","command":"play_sequence","arguments":)"
        R"({"title":"Evening","bpm":120,"instrument":"vibraphone","notes":[{"beat":0,"duration":1,"note":"C4"},)"
        R"({"beat":0,"duration":1,"note":"E4"},{"beat":1,"duration":1,"note":"G4","velocity":100}]}}})",
        R"({"halvane_tool":{"action":"control_app","module":"synthesizer","command":"play_sequence","arguments":)"
        R"({"mode":"save","feedback":"calm"}}})",
        "I played Evening and saved it to your music library.",
    };
    // The handler keeps its own copies of the answers and of the pointer to the counter, so it
    // does not depend on this function's locals.
    auto calls = std::make_shared<std::atomic<std::size_t>>(0);
    relay.setHandler([answers, calls](const quillfen::testing::RecordedHttpRequest&) {
        // fetch_add returns the count before adding, so the calls get 0, 1 and 2. A fourth request
        // would get the last text again instead of reading past the end, and the request count
        // below would show it.
        const std::size_t call = std::min(calls->fetch_add(1), answers.size() - 1);
        return quillfen::testing::PeerResponse{200, {}, quillfen::aichatwindowtesting::relayAnswer(answers[call])};
    });

    sendAndPlay("Play a short calm phrase on the vibraphone and save it");

    // The user's message, the play result and the save result make three requests. It is an ASSERT
    // because the second and third are indexed below.
    ASSERT_EQ(relay.requests().size(), 3u);
    SynthesizerService& synthesizer = model->synthesizer();
    ASSERT_TRUE(synthesizer.lastPerformedScore);
    EXPECT_EQ(synthesizer.lastPerformedScore->title, "Evening");
    EXPECT_EQ(synthesizer.lastPerformedScore->notes.size(), 3u);
    ASSERT_TRUE(synthesizer.lastPerformedScore->sound);
    EXPECT_EQ(synthesizer.lastPerformedScore->sound->instrument, SynthInstrument::vibraphone);
    EXPECT_EQ(synthesizer.instrument.peek(), SynthInstrument::vibraphone) << "the played sound is kept";
    EXPECT_FALSE(synthesizer.isActive.peek()) << "the card is not shown: off again after playing";

    const std::string afterPlay = relay.requests()[1].body;
    EXPECT_NE(afterPlay.find(inBody("playback_status=completed. The music has already finished playing. Your next "
                                    "response is AFTER playback")),
        std::string::npos)
        << afterPlay;
    // The text starts with a newline, so the summary must begin a line of its own. The chord
    // counts as two of the three note events.
    EXPECT_NE(
        afterPlay.find(inBody("\nCompleted Evening: 3 note events at the score's tempo map. ")), std::string::npos);

    const auto catalog = synthesizer.scoreLibrary().loadCatalog();
    ASSERT_TRUE(catalog.ok());
    // A single entry shows that only the save command stored the score and that playing it added
    // none.
    ASSERT_EQ(catalog.value().size(), 1u);
    const auto& entry = catalog.value()[0];
    // The save call named just a mode and a feedback; the title, note count and instrument come
    // from the score played before it.
    EXPECT_EQ(entry.title, "Evening");
    EXPECT_EQ(entry.feedback, "calm");
    EXPECT_EQ(entry.noteCount, 3);
    EXPECT_EQ(entry.instrument, "vibraphone");
    // The id is not known beforehand, so the expected text is built from the catalog entry.
    EXPECT_NE(
        relay.requests()[2].body.find(inBody("Saved music locally across restarts: saved_id=" + entry.id.toString()
            + ", title=Evening, 3 notes. Immutable version; use list/load then "
              "inspect/play or revise.")),
        std::string::npos)
        << relay.requests()[2].body;
    EXPECT_EQ(chat().messages.peek().back().text, "I played Evening and saved it to your music library.");
}

TEST_F(SynthesizerChatTest, TheModelsScoreImportIsAnsweredByTheSynthesizer)
{
    const std::filesystem::path score = std::filesystem::path(support.path()) / "Nocturne.mid";
    // MThd is the tag that opens a standard MIDI file. Nothing follows it, as this turn stops at
    // the permission token and imports no notes.
    std::ofstream(score) << "MThd";
    // The choice and the file are queued before the turn, since the prompter is asked while
    // sendAndPlay is running.
    prompter->choices.push_back(AIMediaAccessChoice::allowOnce);
    prompter->files.push_back(score);
    const std::vector<std::string> answers{
        R"({"halvane_tool":{"action":"control_app","module":"synthesizer","command":"authorize_import",)"
        R"("arguments":{}}})",
        "Pick a score to play.",
    };
    auto calls = std::make_shared<std::atomic<std::size_t>>(0);
    relay.setHandler([answers, calls](const quillfen::testing::RecordedHttpRequest&) {
        const std::size_t call = std::min(calls->fetch_add(1), answers.size() - 1);
        return quillfen::testing::PeerResponse{200, {}, quillfen::aichatwindowtesting::relayAnswer(answers[call])};
    });

    sendAndPlay("Play the nocturne exactly as written");

    ASSERT_EQ(relay.requests().size(), 2u);
    // Comparing the whole list also shows that the user was asked exactly once.
    EXPECT_EQ(
        prompter->reasons, std::vector<std::string>{"Choose a complete MIDI score for accurate synth performance."});
    const std::string afterImport = relay.requests()[1].body;
    // The token's value is not known here, so the result is checked in two pieces, before and
    // after it.
    EXPECT_NE(afterImport.find(inBody("MIDI score permission token: ")), std::string::npos);
    EXPECT_NE(afterImport.find(
                  inBody(". File: Nocturne.mid. Call synthesizer import_authorized {token}; no path is needed.")),
        std::string::npos)
        << afterImport;
}

} // namespace quillfen::synthesizerchattesting
