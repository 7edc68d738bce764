/*
 * Runs one dictation at a time as a chain of callbacks: speech permission, microphone permission,
 * recognition, results, completion. Each capture gets a fresh id, and every asynchronous answer is
 * compared with the current id before it may change anything. Ending a capture in any way goes
 * through stopCapture, which clears the id, the callbacks and the recognition task; its caller
 * then sets the phase. After finishListening, either the recognizer's final result or a timer
 * completes the capture, whichever comes first.
 */
#include "Quillfen/AIChatWindow/AIChatDictationModel.h"

#include "Quillfen/Foundation/Clock.h"

#include <QPointer>
#include <QString>

#include <utility>

namespace quillfen {

namespace {

// The refusals name the desktop's privacy settings, where Linux desktops keep such permissions (there is
// no system page per permission to name).
constexpr const char* speechDeniedText
    = "Speech Recognition access is required. Allow it in the desktop's privacy settings (Speech Recognition).";
constexpr const char* speechRestrictedText
    = "Speech Recognition is restricted on this computer. Check the desktop's privacy or device-management settings.";
// Shown when the recognizer was asked for permission and still answers that nothing is determined.
constexpr const char* speechNotDeterminedText = "Speech Recognition is unavailable.";
constexpr const char* microphoneDeniedText
    = "Microphone access is required. Allow it in the desktop's privacy settings (Microphone).";
constexpr const char* microphoneRestrictedText
    = "Microphone access is restricted on this computer. Check the desktop's privacy or device-management settings.";
constexpr const char* noSpeechText = "No speech was detected. Try again and speak after the microphone turns red.";

} // namespace

std::string aiChatDictationErrorDescription(AIChatDictationError error)
{
    switch (error) {
    case AIChatDictationError::recognizerUnavailable:
        return "Speech Recognition is not currently available for this computer's language.";
    case AIChatDictationError::microphoneUnavailable:
        return "Zentrova could not start the microphone.";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

AIChatDictationModel::AIChatDictationModel(std::shared_ptr<SpeechRecognizer> recognizer, std::shared_ptr<Clock> clock)
    : m_recognizer(std::move(recognizer))
    , m_clock(std::move(clock))
{
}

AIChatDictationModel::~AIChatDictationModel()
{
    // Only the capture is stopped, without setting the observables as cancel() would. Callbacks
    // still pending hold a QPointer, which is null once this object is gone.
    stopCapture();
}

bool AIChatDictationModel::isActive() const
{
    const Phase current = phase.get();
    return current == Phase::requestingPermission || current == Phase::listening || current == Phase::finishing;
}

std::string AIChatDictationModel::statusText() const
{
    switch (phase.get()) {
    case Phase::idle:
        return "Dictate Message";
    case Phase::requestingPermission:
        return "Preparing dictation…";
    case Phase::listening:
        // On the desktop the microphone is clicked, not tapped.
        return "Listening… Click the microphone when finished.";
    case Phase::finishing:
        return "Finishing transcription…";
    case Phase::failed:
        // fail() stores the message before it sets the failed phase, so whoever reacts to the
        // phase finds the text in place.
        return errorMessage.get().value_or("Dictation unavailable");
    }
    return {};
}

void AIChatDictationModel::start(
    std::function<void(const std::string&)> onTranscript, std::function<void(const std::string&)> onComplete)
{
    // This has to come before the new id and callbacks are stored, since it clears those members.
    cancel();
    const QUuid captureID = QUuid::createUuid();
    m_captureID = captureID;
    m_onTranscript = std::move(onTranscript);
    m_onComplete = std::move(onComplete);
    transcript.set({});
    errorMessage.set(std::nullopt);
    permissionNeedsSettings.set(false);
    phase.set(Phase::requestingPermission);

    // The permission sequence. Every answer carries the capture it was asked for and is dropped
    // when that capture has ended (or the model is gone).
    const auto status = m_recognizer->authorizationStatus();
    // A status already known is handled within this call, so start() can return with the phase
    // already failed, for instance when speech recognition is denied.
    if (status != SpeechRecognitionAuthorizationStatus::notDetermined) {
        continueWithSpeechStatus(captureID, status);
        return;
    }
    m_recognizer->requestAuthorization([self = QPointer(this), captureID](SpeechRecognitionAuthorizationStatus answer) {
        if (self)
            self->continueWithSpeechStatus(captureID, answer);
    });
}

void AIChatDictationModel::continueWithSpeechStatus(QUuid captureID, SpeechRecognitionAuthorizationStatus status)
{
    // An empty optional differs from every id, so this also drops answers that arrive after the
    // capture was stopped and no other was begun.
    if (m_captureID != captureID)
        return;
    switch (status) {
    case SpeechRecognitionAuthorizationStatus::authorized:
        break;
    case SpeechRecognitionAuthorizationStatus::denied:
        fail(speechDeniedText, true);
        return;
    case SpeechRecognitionAuthorizationStatus::restricted:
        fail(speechRestrictedText, true);
        return;
    case SpeechRecognitionAuthorizationStatus::notDetermined:
        fail(speechNotDeterminedText, true);
        return;
    }
    // The microphone is asked for only once speech recognition is authorized, so a refusal there
    // spares the user the second prompt.
    m_recognizer->requestMicrophoneAccess([self = QPointer(this), captureID](MicrophoneAccess access) {
        if (self)
            self->continueWithMicrophone(captureID, access);
    });
}

void AIChatDictationModel::continueWithMicrophone(QUuid captureID, MicrophoneAccess access)
{
    if (m_captureID != captureID)
        return;
    switch (access) {
    case MicrophoneAccess::authorized:
        startRecognition(captureID);
        return;
    case MicrophoneAccess::denied:
        fail(microphoneDeniedText, true);
        return;
    case MicrophoneAccess::restricted:
        fail(microphoneRestrictedText, false);
        return;
    }
}

void AIChatDictationModel::startRecognition(QUuid captureID)
{
    auto outcome = m_recognizer->startRecognition(
        [self = QPointer(this), captureID](
            const std::optional<SpeechRecognitionResult>& result, const std::optional<std::string>& error) {
            if (self)
                self->handleResult(captureID, result, error);
        });
    // The recognizer may call back before it returns. The task it returns then belongs to an ended
    // capture and must be cancelled here, because stopCapture had no task to cancel yet.
    if (m_captureID != captureID) {
        // A result delivered during the start ended this capture already.
        if (outcome.task)
            outcome.task->cancel();
        return;
    }
    if (outcome.error || !outcome.task) {
        // An outcome with neither task nor error is treated as a default-constructed start error.
        const auto failure = outcome.error.value_or(SpeechRecognitionStartError{});
        switch (failure.failure) {
        case SpeechRecognitionStartFailure::recognizerUnavailable:
            fail(aiChatDictationErrorDescription(AIChatDictationError::recognizerUnavailable), false);
            return;
        case SpeechRecognitionStartFailure::microphoneUnavailable:
            fail(aiChatDictationErrorDescription(AIChatDictationError::microphoneUnavailable), false);
            return;
        case SpeechRecognitionStartFailure::engineFailed:
            // The engine's own description is preferred; the microphone text stands in when it is
            // empty.
            fail(failure.description.empty()
                    ? aiChatDictationErrorDescription(AIChatDictationError::microphoneUnavailable)
                    : failure.description,
                false);
            return;
        }
        return;
    }
    // The task is stored before the phase changes, so that a finishListening() triggered by the
    // listening phase finds a task whose audio it can end.
    m_recognitionTask = std::move(outcome.task);
    phase.set(Phase::listening);
}

void AIChatDictationModel::handleResult(
    QUuid captureID, const std::optional<SpeechRecognitionResult>& result, const std::optional<std::string>& error)
{
    if (m_captureID != captureID)
        return;
    if (result) {
        // Each result carries the whole text so far and replaces the previous one: "buy" is
        // followed by "buy milk", not by "milk".
        transcript.set(result->bestTranscription);
        if (m_onTranscript) {
            // A copy: the callback may start or cancel dictation, which replaces the stored one.
            const auto onTranscript = m_onTranscript;
            onTranscript(transcript.peek());
            // The callback may have cancelled this capture or begun another; going on would
            // complete or fail the wrong one.
            if (m_captureID != captureID)
                return;
        }
        // A final result ends the capture even if an error came with it, as the error is then not
        // looked at.
        if (result->isFinal) {
            completeCapture();
            return;
        }
    }
    if (error) {
        // Once the user has finished speaking, recognized text is worth more than a late error, so
        // it is delivered. While still listening, or with no text, the error fails the capture.
        if (phase.peek() == Phase::finishing && !transcript.peek().empty())
            completeCapture();
        else
            fail(*error, false);
    }
}

void AIChatDictationModel::finishListening()
{
    if (phase.peek() != Phase::listening)
        return;
    // Set before the audio ends, so that handleResult judges an error that follows as one during
    // finishing and keeps the text.
    phase.set(Phase::finishing);
    if (m_recognitionTask)
        m_recognitionTask->endAudio();

    m_finishFallbackTask.cancel();
    // Completes the capture if no final result comes. A final result after 400 ms completes it
    // through stopCapture, which cancels this timer; without one, the last partial transcript is
    // used after 1,500 ms.
    m_finishFallbackTask = TaskHandle::start(
        [self = QPointer(this), clock = m_clock, captureID = *m_captureID](CancellationToken token) -> QCoro::Task<> {
            const bool elapsed = co_await clock->sleep(finishFallbackDelay, token);
            // The model may be gone or on another capture when the sleep ends, so the pointer is
            // tested before the id is read through it.
            if (!elapsed || token.isCancelled() || !self || self->m_captureID != captureID)
                co_return;
            self->completeCapture();
        });
}

void AIChatDictationModel::completeCapture()
{
    if (!isActive())
        return;
    // Text and callback are taken before stopCapture, which clears the stored callback. Trimming
    // applies to the copy only; the observable transcript keeps its spaces.
    const std::string text = QString::fromStdString(transcript.peek()).trimmed().toStdString();
    const auto onComplete = m_onComplete;
    stopCapture();
    phase.set(Phase::idle);
    // A transcript of nothing but whitespace counts as no speech. The phase passes through idle to
    // failed, and onComplete is not called.
    if (text.empty()) {
        fail(noSpeechText, false);
        return;
    }
    // Called last, with the phase idle and the old capture cleared, so the callback can start a
    // new dictation without later steps here undoing it.
    if (onComplete)
        onComplete(text);
}

void AIChatDictationModel::fail(std::string message, bool needsSettings)
{
    // Neither stored callback is called on failure, and the transcript keeps what was recognized
    // so far.
    stopCapture();
    errorMessage.set(std::move(message));
    permissionNeedsSettings.set(needsSettings);
    phase.set(Phase::failed);
}

// Releases the capture but leaves the phase and the other observables as they are, so a caller
// that lives on must set the phase afterwards. Calling it again is harmless: moving the task out
// leaves a null member, and the id and callbacks are simply cleared once more.
void AIChatDictationModel::stopCapture()
{
    m_finishFallbackTask.cancel();
    m_finishFallbackTask = TaskHandle();
    if (auto task = std::move(m_recognitionTask))
        task->cancel();
    m_captureID.reset();
    m_onTranscript = nullptr;
    m_onComplete = nullptr;
}

void AIChatDictationModel::cancel()
{
    stopCapture();
    transcript.set({});
    errorMessage.set(std::nullopt);
    permissionNeedsSettings.set(false);
    phase.set(Phase::idle);
}

void AIChatDictationModel::clearFailure()
{
    // The guard keeps a running capture from being put to idle while its task still records.
    // Unlike cancel(), this leaves the transcript alone.
    if (phase.peek() != Phase::failed)
        return;
    errorMessage.set(std::nullopt);
    permissionNeedsSettings.set(false);
    phase.set(Phase::idle);
}

void AIChatDictationModel::openPrivacySettings()
{
    // The page follows the current speech status, not the last failure: if speech recognition has
    // been allowed since, the microphone page opens.
    m_recognizer->openPrivacySettings(
        m_recognizer->authorizationStatus() == SpeechRecognitionAuthorizationStatus::denied
            ? PrivacySettingsPage::speechRecognition
            : PrivacySettingsPage::microphone);
}

// As the transcript is the whole text so far, `base` must stay the same during a capture. Passing
// the last joined text instead would turn "Buy milk" and "milk and eggs" into "Buy milk milk and
// eggs".
std::string AIChatDictationModel::joinedDraft(const std::string& base, const std::string& transcript)
{
    if (base.empty())
        return transcript;
    if (transcript.empty())
        return base;
    const QString text = QString::fromStdString(base);
    // Any whitespace counts, line breaks included: "Buy" and "milk" give "Buy milk", while "Buy"
    // with a line break after it gets no extra space.
    const bool endsInSpace = !text.isEmpty() && text.back().isSpace();
    return endsInSpace ? base + transcript : base + " " + transcript;
}

} // namespace quillfen
