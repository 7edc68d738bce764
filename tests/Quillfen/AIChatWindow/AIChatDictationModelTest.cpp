/*
 * Drives a dictation model through a fake recognizer and a manual clock, so that prompt answers,
 * recognition results and the passing of time arrive exactly when a test sends them. A run goes
 * from the speech prompt to the microphone prompt and then to a listening capture. It ends idle
 * with one completed text, failed with a message, or cancelled with neither. Tests read the
 * outcome from three places: the model's observable values, the callbacks recorded by the fixture,
 * and the counters on the recognizer's captures. The prompts have to be answered in order, speech
 * before microphone, and a stale answer or result must leave the model unchanged.
 */
#include "Quillfen/AIChatWindow/AIChatDictationModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/SpeechRecognition/FakeSpeechRecognizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillfen::dictation_model_test {

using Phase = AIChatDictationModel::Phase;
using Auth = SpeechRecognitionAuthorizationStatus;

// A model on a fake recognizer, recording every callback.
struct Dictation {
    // Shared with the model, so a test can still deliver results and read the captures after it
    // has destroyed the model.
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AIChatDictationModel> model = std::make_unique<AIChatDictationModel>(recognizer, clock);
    // Gets an entry for each result delivered to a live run, repeats included, whereas the model's
    // own transcript value notifies only on a change.
    std::vector<std::string> transcripts;
    // Holds finished, trimmed text only. Staying empty is the proof that a failed or cancelled run
    // reported nothing.
    std::vector<std::string> completions;

    // Lets a cancelled fallback wait end, so that its task does not outlive the test.
    ~Dictation() { clock->advance(std::chrono::seconds(0)); }

    // Both callbacks keep this object's address. The object cannot change places under them: the
    // unique_ptr rules out copying, and the declared destructor keeps the compiler from adding a
    // move.
    void start()
    {
        model->start([this](const std::string& text) { transcripts.push_back(text); },
            [this](const std::string& text) { completions.push_back(text); });
    }
    // Starts and answers both prompts, so that the capture listens.
    void startListening()
    {
        // The microphone prompt appears only once speech is authorized, so the two answers cannot
        // change places. A test that presets an authorized status has no speech prompt to answer
        // and calls start() itself.
        start();
        recognizer->answerAuthorization(Auth::authorized);
        recognizer->answerMicrophone(MicrophoneAccess::authorized);
    }
    // The flag tells the model whether more is to come: false leaves the run open, true ends it
    // with this text.
    static SpeechRecognitionResult partial(std::string text) { return {std::move(text), false}; }
    static SpeechRecognitionResult final(std::string text) { return {std::move(text), true}; }
};

// The answers given to the two prompts, and the state the model must be in afterwards.
struct PermissionCase {
    const char* name;
    Auth speech;
    std::optional<MicrophoneAccess> microphone; // asked only when speech is authorized
    Phase phase;
    std::optional<std::string> message;
    bool needsSettings;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const PermissionCase& value, std::ostream* out)
{
    *out << value.name;
}

class AIChatDictationPermissionTest : public ::testing::TestWithParam<PermissionCase> { };

TEST_P(AIChatDictationPermissionTest, AnswersLeadToListeningOrTheirFailure)
{
    const auto& c = GetParam();
    Dictation d;
    d.start();
    // start() returns while the speech prompt is still open, so the requesting phase can be seen
    // before any answer is given.
    EXPECT_EQ(d.model->phase.peek(), Phase::requestingPermission);
    EXPECT_EQ(d.model->statusText(), "Preparing dictation…");
    EXPECT_TRUE(d.model->isActive());
    d.recognizer->answerAuthorization(c.speech);
    if (c.microphone)
        d.recognizer->answerMicrophone(*c.microphone);
    else
        EXPECT_EQ(d.recognizer->pendingMicrophoneCount(), 0) << "the microphone is not asked after a refusal";

    EXPECT_EQ(d.model->phase.peek(), c.phase);
    // Both sides are optionals, so the authorized row also proves that no message was set.
    EXPECT_EQ(d.model->errorMessage.peek(), c.message);
    EXPECT_EQ(d.model->permissionNeedsSettings.peek(), c.needsSettings);
    // A capture may exist only after both permissions are granted; a refusal at either prompt must
    // leave the recognizer without one.
    EXPECT_EQ(d.recognizer->captures().size(), c.phase == Phase::listening ? 1U : 0U);
    // A failed model shows its error message as the status text, word for word.
    if (c.message) {
        EXPECT_EQ(d.model->statusText(), *c.message);
    }
    EXPECT_TRUE(d.completions.empty());
}

// Every refusal of speech asks for the settings page, even a prompt that comes back undetermined.
// The microphone differs: denied asks for settings, restricted does not, which makes it the one
// failing row with false.
INSTANTIATE_TEST_SUITE_P(Answers, AIChatDictationPermissionTest,
    ::testing::Values(PermissionCase{"authorized", Auth::authorized, MicrophoneAccess::authorized, Phase::listening,
                          std::nullopt, false},
        PermissionCase{"speechDenied", Auth::denied, std::nullopt, Phase::failed,
            "Speech Recognition access is required. Allow it in the desktop's privacy settings (Speech "
            "Recognition).",
            true},
        PermissionCase{"speechRestricted", Auth::restricted, std::nullopt, Phase::failed,
            "Speech Recognition is restricted on this computer. Check the desktop's privacy or device-management "
            "settings.",
            true},
        PermissionCase{"speechUndetermined", Auth::notDetermined, std::nullopt, Phase::failed,
            "Speech Recognition is unavailable.", true},
        PermissionCase{"microphoneDenied", Auth::authorized, MicrophoneAccess::denied, Phase::failed,
            "Microphone access is required. Allow it in the desktop's privacy settings (Microphone).", true},
        PermissionCase{"microphoneRestricted", Auth::authorized, MicrophoneAccess::restricted, Phase::failed,
            "Microphone access is restricted on this computer. Check the desktop's privacy or device-management "
            "settings.",
            false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A status known before the start skips the speech prompt. Authorized goes straight to the
// microphone prompt, and denied fails within start() itself, with no answer needed.
TEST(AIChatDictationModelTest, DecidedSpeechStatusIsNotAskedAgain)
{
    Dictation d;
    d.recognizer->status = Auth::authorized;
    d.start();
    EXPECT_EQ(d.recognizer->authorizationRequestCount(), 0);
    EXPECT_EQ(d.recognizer->pendingMicrophoneCount(), 1);

    Dictation denied;
    denied.recognizer->status = Auth::denied;
    denied.start();
    EXPECT_EQ(denied.recognizer->authorizationRequestCount(), 0);
    EXPECT_EQ(denied.model->phase.peek(), Phase::failed);
    EXPECT_TRUE(denied.model->permissionNeedsSettings.peek());
}

// A capture that cannot start although both permissions were granted. The error pairs a failure
// kind with a detail text.
struct StartFailureCase {
    const char* name;
    SpeechRecognitionStartError error;
    std::string message;
};
void PrintTo(const StartFailureCase& value, std::ostream* out)
{
    *out << value.name;
}

class AIChatDictationStartFailureTest : public ::testing::TestWithParam<StartFailureCase> { };

TEST_P(AIChatDictationStartFailureTest, FailsWithoutSettings)
{
    Dictation d;
    // Set before the prompts are answered, because the capture is started by the microphone
    // answer.
    d.recognizer->startError = GetParam().error;
    d.startListening();
    EXPECT_EQ(d.model->phase.peek(), Phase::failed);
    EXPECT_EQ(d.model->errorMessage.peek(), GetParam().message);
    // Permission was granted, so sending the user to the privacy settings would not help.
    EXPECT_FALSE(d.model->permissionNeedsSettings.peek());
}

// The first two kinds carry no detail and map to a fixed sentence. An engine failure brings its
// own text, and "Connection refused" reaches the user unchanged.
INSTANTIATE_TEST_SUITE_P(Failures, AIChatDictationStartFailureTest,
    ::testing::Values(
        StartFailureCase{"unavailableLanguage", {SpeechRecognitionStartFailure::recognizerUnavailable, {}},
            "Speech Recognition is not currently available for this computer's language."},
        StartFailureCase{"noInputFormat", {SpeechRecognitionStartFailure::microphoneUnavailable, {}},
            "Zentrova could not start the microphone."},
        StartFailureCase{
            "engineFailed", {SpeechRecognitionStartFailure::engineFailed, "Connection refused"}, "Connection refused"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AIChatDictationModelTest, PartialResultsThenFinalCompleteOnceWithTrimmedText)
{
    Dictation d;
    d.startListening();
    EXPECT_EQ(d.model->statusText(), "Listening… Click the microphone when finished.");
    d.recognizer->deliver(Dictation::partial("go"));
    d.recognizer->deliver(Dictation::partial("go forward"));
    EXPECT_EQ(d.model->transcript.peek(), "go forward");
    // The white space is deliberate: the transcript callback and the transcript value keep " go
    // forward ten meters\n", while the completion gets "go forward ten meters".
    d.recognizer->deliver(Dictation::final(" go forward ten meters\n"));

    EXPECT_EQ(d.transcripts, (std::vector<std::string>{"go", "go forward", " go forward ten meters\n"}))
        << "each call carries the whole transcript so far";
    EXPECT_EQ(d.completions, std::vector<std::string>{"go forward ten meters"});
    EXPECT_EQ(d.model->phase.peek(), Phase::idle);
    EXPECT_EQ(d.model->transcript.peek(), " go forward ten meters\n") << "kept until the next start";
    EXPECT_EQ(d.recognizer->captures().back()->cancelCount, 1) << "the capture is stopped";

    // The run is over, so neither a second final result nor a late error may complete it again or
    // turn idle into failed.
    d.recognizer->deliver(Dictation::final("again"));
    d.recognizer->deliver(std::nullopt, "late error");
    EXPECT_EQ(d.completions.size(), 1U);
    EXPECT_EQ(d.model->phase.peek(), Phase::idle);
}

TEST(AIChatDictationModelTest, FinishEndsAudioAndCompletesOnFinalResult)
{
    Dictation d;
    d.startListening();
    d.recognizer->deliver(Dictation::partial("hello"));
    // Finishing ends the audio but keeps the capture, since the recognizer may still send its
    // final result. It also starts the fallback wait that covers a recognizer that never does.
    d.model->finishListening();
    EXPECT_EQ(d.model->phase.peek(), Phase::finishing);
    EXPECT_EQ(d.model->statusText(), "Finishing transcription…");
    EXPECT_EQ(d.recognizer->captures().back()->endAudioCount, 1);
    d.model->finishListening();
    EXPECT_EQ(d.recognizer->captures().back()->endAudioCount, 1) << "ignored outside listening";

    d.recognizer->deliver(Dictation::final("hello world"));
    EXPECT_EQ(d.completions, std::vector<std::string>{"hello world"});
    // Two seconds is past the fallback's one and a half. Had the final result not cancelled the
    // wait, the text would be completed a second time here.
    d.clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(d.completions.size(), 1U) << "the fallback was cancelled";
    EXPECT_EQ(d.model->phase.peek(), Phase::idle);
}

TEST(AIChatDictationModelTest, FallbackCompletesWithLastPartialAfterOneAndAHalfSeconds)
{
    Dictation d;
    d.startListening();
    d.recognizer->deliver(Dictation::partial("hello wor"));
    d.model->finishListening();
    // Checks both sides of the limit: at 1499 ms the model still waits, and one more millisecond
    // makes 1500 and completes with "hello wor".
    d.clock->advance(std::chrono::milliseconds(1499));
    EXPECT_EQ(d.model->phase.peek(), Phase::finishing);
    d.clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(d.completions, std::vector<std::string>{"hello wor"});
    EXPECT_EQ(d.model->phase.peek(), Phase::idle);
}

// What was heard and whether the user had already finished when the error arrives, with the
// outcome expected for that combination.
struct ErrorCase {
    const char* name;
    std::optional<std::string> partial;
    bool finishFirst;
    Phase phase;
    std::vector<std::string> completions;
    std::optional<std::string> message;
};
void PrintTo(const ErrorCase& value, std::ostream* out)
{
    *out << value.name;
}

class AIChatDictationRecognizerErrorTest : public ::testing::TestWithParam<ErrorCase> { };

// The same error means different things by phase. While listening it fails the run even though
// "hi" was heard. After finishing, the text "hi there" is good enough, so the error only ends the
// wait. With no text to fall back on, finishing fails too.
TEST_P(AIChatDictationRecognizerErrorTest, ErrorFailsUnlessFinishingWithText)
{
    const auto& c = GetParam();
    Dictation d;
    d.startListening();
    if (c.partial)
        d.recognizer->deliver(Dictation::partial(*c.partial));
    if (c.finishFirst)
        d.model->finishListening();
    d.recognizer->deliver(std::nullopt, "The recognizer stopped.");
    EXPECT_EQ(d.model->phase.peek(), c.phase);
    EXPECT_EQ(d.completions, c.completions);
    EXPECT_EQ(d.model->errorMessage.peek(), c.message);
    EXPECT_FALSE(d.model->permissionNeedsSettings.peek());
}

INSTANTIATE_TEST_SUITE_P(Errors, AIChatDictationRecognizerErrorTest,
    ::testing::Values(ErrorCase{"whileListening", "hi", false, Phase::failed, {}, "The recognizer stopped."},
        ErrorCase{"finishingWithText", "hi there", true, Phase::idle, {"hi there"}, std::nullopt},
        ErrorCase{"finishingWithNothing", std::nullopt, true, Phase::failed, {}, "The recognizer stopped."}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AIChatDictationModelTest, OnlyWhiteSpaceRecognizedIsNoSpeech)
{
    Dictation d;
    d.startListening();
    // Trimming leaves nothing of this result, and the model treats that as a failure, not as a
    // completion with an empty string.
    d.recognizer->deliver(Dictation::final(" \n\t"));
    EXPECT_TRUE(d.completions.empty());
    EXPECT_EQ(d.model->phase.peek(), Phase::failed);
    EXPECT_EQ(
        d.model->errorMessage.peek(), "No speech was detected. Try again and speak after the microphone turns red.");
    EXPECT_FALSE(d.model->permissionNeedsSettings.peek());

    // Clearing drops the message along with the phase, so the status text returns to its resting
    // label.
    d.model->clearFailure();
    EXPECT_EQ(d.model->phase.peek(), Phase::idle);
    EXPECT_FALSE(d.model->errorMessage.peek());
    EXPECT_EQ(d.model->statusText(), "Dictate Message");
}

TEST(AIChatDictationModelTest, CancelDuringPromptsDropsLateAnswers)
{
    Dictation d;
    d.start();
    d.model->cancel();
    EXPECT_EQ(d.model->phase.peek(), Phase::idle);
    // Cancelling does not take the prompt back, so its answer still arrives. A denial must not
    // turn a cancelled run into a failed one.
    d.recognizer->answerAuthorization(Auth::denied);
    EXPECT_EQ(d.model->phase.peek(), Phase::idle);
    EXPECT_FALSE(d.model->errorMessage.peek());

    // Either answer could do harm after a cancel, each in its own way: authorized could start a
    // capture nobody wants, and denied could raise an error.
    for (const auto answer : {MicrophoneAccess::authorized, MicrophoneAccess::denied}) {
        Dictation m;
        m.start();
        m.recognizer->answerAuthorization(Auth::authorized);
        m.model->cancel();
        m.recognizer->answerMicrophone(answer);
        EXPECT_EQ(m.model->phase.peek(), Phase::idle);
        EXPECT_TRUE(m.recognizer->captures().empty());
        EXPECT_FALSE(m.model->errorMessage.peek());
    }
}

TEST(AIChatDictationModelTest, CancelStopsCaptureClearsStateAndCallsNothing)
{
    Dictation d;
    d.startListening();
    d.recognizer->deliver(Dictation::partial("some words"));
    // Finishing first means that both a capture and a fallback wait are pending when cancel() is
    // called, and it has to stop both.
    d.model->finishListening();
    d.model->cancel();
    EXPECT_EQ(d.model->phase.peek(), Phase::idle);
    EXPECT_EQ(d.model->transcript.peek(), "");
    EXPECT_EQ(d.recognizer->captures().back()->cancelCount, 1);
    // Runs past the one and a half seconds of the fallback and then delivers a final result, so
    // each of the two ways to complete gets its chance.
    d.clock->advance(std::chrono::seconds(2));
    d.recognizer->deliver(Dictation::final("some words"));
    EXPECT_TRUE(d.completions.empty());
    // The one entry is the partial from before. Cancelling empties the transcript value without
    // calling the transcript callback.
    EXPECT_EQ(d.transcripts.size(), 1U);
}

TEST(AIChatDictationModelTest, NewStartStopsOldCaptureAndIgnoresItsResults)
{
    Dictation d;
    d.startListening();
    d.recognizer->deliver(Dictation::partial("old"));
    // Starts again without cancelling; the new start itself has to stop the first capture and
    // empty the transcript.
    d.startListening();
    ASSERT_EQ(d.recognizer->captures().size(), 2U);
    EXPECT_EQ(d.recognizer->captures()[0]->cancelCount, 1);
    EXPECT_EQ(d.model->transcript.peek(), "");

    // The last argument picks the capture by its index: 0 is the stopped one, 1 the current one. A
    // final result from the old capture must not end the new run.
    d.recognizer->deliver(Dictation::final("old final"), std::nullopt, 0);
    EXPECT_EQ(d.model->phase.peek(), Phase::listening);
    EXPECT_TRUE(d.completions.empty());
    d.recognizer->deliver(Dictation::final("new"), std::nullopt, 1);
    EXPECT_EQ(d.completions, std::vector<std::string>{"new"});
}

TEST(AIChatDictationModelTest, StartAfterFailureBeginsClean)
{
    Dictation d;
    d.recognizer->status = Auth::denied;
    d.start();
    ASSERT_EQ(d.model->phase.peek(), Phase::failed);
    // With speech now authorized, the second start stops at the microphone prompt. The old message
    // and settings flag must be gone by then, not only once listening begins.
    d.recognizer->status = Auth::authorized;
    d.start();
    EXPECT_EQ(d.model->phase.peek(), Phase::requestingPermission);
    EXPECT_FALSE(d.model->errorMessage.peek());
    EXPECT_FALSE(d.model->permissionNeedsSettings.peek());
}

TEST(AIChatDictationModelTest, ObservedValuesNotifyOnlyOnChange)
{
    Dictation d;
    int phaseChanges = 0;
    int transcriptChanges = 0;
    auto phaseObserver = d.model->phase.observe([&] { ++phaseChanges; });
    auto transcriptObserver = d.model->transcript.observe([&] { ++transcriptChanges; });
    // The model is already idle with nothing to clear, so neither call may notify the observers.
    d.model->cancel();
    d.model->clearFailure();
    EXPECT_EQ(phaseChanges, 0);
    d.startListening();
    EXPECT_EQ(phaseChanges, 2); // requesting permission, listening
    d.recognizer->deliver(Dictation::partial("same"));
    // The repeated text leaves the value as it was, so the observer counts one change while the
    // callback records two results.
    d.recognizer->deliver(Dictation::partial("same"));
    EXPECT_EQ(transcriptChanges, 1);
    EXPECT_EQ(d.transcripts.size(), 2U) << "the callback hears every result";
}

TEST(AIChatDictationModelTest, TranscriptCallbackMayCancel)
{
    Dictation d;
    d.recognizer->status = Auth::authorized;
    // Cancels from inside the model's own callback. A final result calls the transcript callback
    // before completing, so the model has to notice afterwards that the run has ended; otherwise
    // "done" would still be completed.
    d.model->start([&](const std::string&) { d.model->cancel(); },
        [&](const std::string& text) { d.completions.push_back(text); });
    d.recognizer->answerMicrophone(MicrophoneAccess::authorized);
    d.recognizer->deliver(Dictation::final("done"));
    EXPECT_TRUE(d.completions.empty());
    EXPECT_EQ(d.model->phase.peek(), Phase::idle);
}

// Only a denied speech status leads to the speech page. Every other status opens the microphone
// page, restricted speech included.
TEST(AIChatDictationModelTest, PrivacySettingsPageFollowsSpeechStatus)
{
    const std::vector<std::pair<Auth, PrivacySettingsPage>> cases{
        {Auth::denied, PrivacySettingsPage::speechRecognition},
        {Auth::restricted, PrivacySettingsPage::microphone},
        {Auth::notDetermined, PrivacySettingsPage::microphone},
        {Auth::authorized, PrivacySettingsPage::microphone},
    };
    for (const auto& [status, page] : cases) {
        Dictation d;
        d.recognizer->status = status;
        d.model->openPrivacySettings();
        EXPECT_EQ(d.recognizer->openedPages, std::vector<PrivacySettingsPage>{page});
    }
}

TEST(AIChatDictationModelTest, FailedWithoutMessageSaysDictationUnavailable)
{
    Dictation d;
    // Sets the phase directly to get a failure without a message, which leaves the status text
    // nothing to quote.
    d.model->phase.set(Phase::failed);
    EXPECT_EQ(d.model->statusText(), "Dictation unavailable");
}

// One space is added only when both parts have text and the base does not already end in white
// space. The ideographic space U+3000 counts as white space although it takes several bytes in
// UTF-8. With an empty base the transcript keeps its own leading space.
TEST(AIChatDictationModelTest, JoinedDraft)
{
    struct Case {
        std::string base, transcript, joined;
    };
    const std::vector<Case> cases{
        {"Hello", "world", "Hello world"},
        {"Hello ", "world", "Hello world"},
        {"Hello\n", "world", "Hello\nworld"},
        {"Hello\u3000", "world", "Hello\u3000world"},
        {"", " world", " world"},
        {"Hello", "", "Hello"},
        {"Grüße", "wor", "Grüße wor"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIChatDictationModel::joinedDraft(c.base, c.transcript), c.joined) << c.base << "|" << c.transcript;
}

TEST(AIChatDictationModelTest, DestroyedModelIgnoresLateAnswersAndResults)
{
    Dictation d;
    d.startListening();
    d.model->finishListening();
    // Destroys the model while a capture and a fallback wait are both pending. The destructor has
    // to cancel the capture, and neither the late result nor the elapsed wait may reach the model
    // or its callbacks.
    d.model.reset();
    d.recognizer->deliver(Dictation::final("late"));
    d.clock->advance(std::chrono::seconds(2));
    EXPECT_TRUE(d.completions.empty());
    EXPECT_EQ(d.recognizer->captures().back()->cancelCount, 1);
}

} // namespace quillfen::dictation_model_test
