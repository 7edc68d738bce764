#include "platform/SpeechRecognition/FakeSpeechRecognizer.h"

#include <utility>

namespace quillfen {

namespace {

class FakeTask final : public SpeechRecognitionTask {
public:
    explicit FakeTask(std::shared_ptr<FakeSpeechRecognizer::Capture> capture)
        : m_capture(std::move(capture))
    {
    }
    void endAudio() override { ++m_capture->endAudioCount; }
    void cancel() override { ++m_capture->cancelCount; }

private:
    std::shared_ptr<FakeSpeechRecognizer::Capture> m_capture;
};

} // namespace

void FakeSpeechRecognizer::requestAuthorization(std::function<void(SpeechRecognitionAuthorizationStatus)> done)
{
    ++m_authorizationRequests;
    m_authorizationPrompts.push_back(std::move(done));
}

void FakeSpeechRecognizer::requestMicrophoneAccess(std::function<void(MicrophoneAccess)> done)
{
    m_microphonePrompts.push_back(std::move(done));
}

SpeechRecognizer::StartOutcome FakeSpeechRecognizer::startRecognition(ResultHandler onResult)
{
    if (startError)
        return {nullptr, startError};
    auto capture = std::make_shared<Capture>();
    capture->onResult = std::move(onResult);
    m_captures.push_back(capture);
    return {std::make_unique<FakeTask>(capture), std::nullopt};
}

void FakeSpeechRecognizer::answerAuthorization(SpeechRecognitionAuthorizationStatus answer)
{
    if (m_authorizationPrompts.empty())
        return;
    auto prompt = std::move(m_authorizationPrompts.front());
    m_authorizationPrompts.erase(m_authorizationPrompts.begin());
    status = answer;
    prompt(answer);
}

void FakeSpeechRecognizer::answerMicrophone(MicrophoneAccess answer)
{
    if (m_microphonePrompts.empty())
        return;
    auto prompt = std::move(m_microphonePrompts.front());
    m_microphonePrompts.erase(m_microphonePrompts.begin());
    prompt(answer);
}

void FakeSpeechRecognizer::deliver(
    std::optional<SpeechRecognitionResult> result, std::optional<std::string> error, int captureIndex)
{
    if (m_captures.empty())
        return;
    const auto index = captureIndex < 0 ? m_captures.size() - 1 : static_cast<std::size_t>(captureIndex);
    auto handler = m_captures.at(index)->onResult;
    handler(result, error);
}

} // namespace quillfen
