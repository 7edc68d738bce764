// A whole voice conversation on a private PulseAudio server against a loopback realtime service: the
// voice model with the machine's audio end (WebRTC echo cancellation), speech from espeak-ng spoken
// into the pipe microphone arriving at the service, the service's audio reaching the speakers, a
// function call run through the application's router and its result returned, and the microphone
// handed back when the conversation ends, also when it has gone quiet or never delivered anything.

#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AIControl/AIAppControlRouter.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/RealtimeVoice/RealtimeVoiceDeviceAudioIO.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceError.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "platform/Audio/EchoCancellation.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/Quillfen/RealtimeVoice/SoundServerMeasures.h"
#include "tests/Quillfen/RealtimeVoice/VoiceTestApplication.h"
#include "tests/peers/LoopbackRealtimePeer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ShownAppModules.h"
#include "tests/support/TestSkips.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace quillfen::voice_end_to_end_test {

using json = nlohmann::json;
using namespace std::chrono_literals;
using Phase = XAIRealtimeVoiceModel::Phase;
using quillfen::testing::LoopbackRealtimePeer;
using quillfen::testing::runEventsFor;
using quillfen::testing::runEventsWhile;
using quillfen::testing::ShownModules;
using voice_test::sourceOutputs;

// The audio of the service's input_audio_buffer.append messages, in order.
std::vector<double> decodedAudio(const std::vector<std::string>& appends)
{
    std::vector<double> samples;
    for (const std::string& text : appends) {
        const std::string audio = json::parse(text).at("audio").get<std::string>();
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(audio));
        for (std::int16_t s : voice_test::samplesOf(bytes.toStdString())) {
            samples.push_back(s / 32768.0);
        }
    }
    return samples;
}

// One second of a 440 Hz tone at 24 kHz in 100 ms base64 chunks, as the service sends its voice.
std::vector<std::string> toneChunks()
{
    std::vector<std::string> chunks;
    for (int chunk = 0; chunk < 10; ++chunk) {
        std::vector<std::int16_t> samples(2400);
        for (int i = 0; i < 2400; ++i) {
            samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
                std::lround(12000 * std::sin(2 * M_PI * 440 * (chunk * 2400 + i) / 24000.0)));
        }
        const std::string pcm = voice_test::chunkOf(samples);
        chunks.push_back(QByteArray::fromStdString(pcm).toBase64().toStdString());
    }
    return chunks;
}

// The sound server with its pipe microphone and null speakers, the loopback service that confirms
// every session, and the application's router with a calculator that records its commands. The
// model's clock is a manual one, so the microphone watchdog acts only when a test moves it.
class RealtimeVoiceEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pulseaudio = quillfen::testing::findProgram("pulseaudio");
        espeak = quillfen::testing::findProgram("espeak-ng");
        if (pulseaudio.empty() || espeak.empty() || quillfen::testing::findProgram("pactl").empty()) {
            SKIP_WITHOUT_PEER()
                << "pulseaudio, pactl and espeak-ng are needed for the private sound server and the speech";
        }
        voice_test::application();
        server = std::make_unique<quillfen::testing::PrivateSoundServer>(
            pulseaudio, quillfen::testing::PrivateSoundServer::Options{true, true});
        ASSERT_TRUE(server->ready());
        address = std::make_unique<quillfen::testing::ServerAddress>(server->address());
        audio = std::make_shared<PulseAudioSystem>();
        ASSERT_TRUE(quillfen::testing::waitUntil(
            [&] {
                return !audio->defaultDevice(AudioDeviceDirection::input).empty()
                    && !audio->defaultDevice(AudioDeviceDirection::output).empty();
            },
            10s));

        ASSERT_TRUE(peer.listening());
        ASSERT_TRUE(AIProviderEndpoints::setBaseURL(AIProvider::openAI, peer.baseUrl()).ok());
        peer.setHandler([](LoopbackRealtimePeer& p, const std::string& text) {
            if (json::parse(text).value("type", "") == "session.update") {
                p.sendText(R"({"type":"session.updated"})");
            }
        });
        registry.registerModuleCommands(
            DesktopModule::calculator, [this](const AIModuleCommand& command) -> QCoro::Task<AIModuleCommandResult> {
                calculatorCommands.push_back(command.commandKey);
                co_return std::string("Display: 5");
            });

        XAIRealtimeVoiceModel::Services services;
        services.audioIO = std::make_unique<RealtimeVoiceDeviceAudioIO>(audio, EchoCancellation::system());
        services.connection = {std::make_shared<FakeHttpTransport>(), makeNetworkWebSocketTransport(), clock};
        model = std::make_unique<XAIRealtimeVoiceModel>(std::move(services));
    }

    void TearDown() override
    {
        model.reset();
        AIProviderEndpoints::resetToDefaults();
        // Ends the private server and removes its folder.
        server.reset();
    }

    // Starts a session whose tool calls run through the router, and waits for the start to finish.
    void start()
    {
        XAIRealtimeVoiceModel::StartRequest request;
        request.credential = XAIRealtimeVoiceModel::ConnectionCredential::apiKey("sk-test");
        request.selection = AIRealtimeVoiceSelection::openAI;
        request.instructions = "Be brief.";
        request.appDataProvider = [] { return AIAppDataSnapshot{}; };
        request.appToolHandler
            = [this](AIWorkspaceToolCall call,
                  std::function<void(const std::string&)>) -> QCoro::Task<Result<std::string, std::string>> {
            AIAppControlRouter* target = &router;
            const AIAppControlRouter::Reply reply = co_await target->performVoiceAppToolCall(std::move(call));
            if (!reply.ok()) {
                co_return Failure(errorDescription(reply.error()));
            }
            co_return reply.value();
        };
        model->start(std::move(request));
        runEventsWhile([&] { return model->isStarting(); });
    }

    bool microphoneHandedBack() const
    {
        return quillfen::testing::waitUntil([&] { return sourceOutputs(server->address()) == 0; }, 5s);
    }

    std::string pulseaudio;
    std::string espeak;
    std::unique_ptr<quillfen::testing::PrivateSoundServer> server;
    std::unique_ptr<quillfen::testing::ServerAddress> address;
    std::shared_ptr<PulseAudioSystem> audio;
    LoopbackRealtimePeer peer;
    ShownModules appModel;
    AIAppControlRegistry registry;
    AIAppControlRouter router{appModel, registry};
    std::vector<std::string> calculatorCommands;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<XAIRealtimeVoiceModel> model;
};

TEST_F(RealtimeVoiceEndToEndTest, SpeechAudioAndAToolCallMakeTheRoundTrip)
{
    quillfen::testing::TemporaryDirectory scratch;
    const voice_test::SpokenText spoken
        = voice_test::speakAt16kHz(espeak, scratch.file("speech.wav"), "Please add two and three on the calculator.");
    ASSERT_FALSE(spoken.fed.empty());
    const double spokenSpan = voice_test::activeSpan(spoken.speech, spoken.rate);

    // The microphone opens once the session is configured; until the room makes a sound it stays
    // starting. Then the spoken words reach the service.
    start();
    ASSERT_EQ(model->phase.peek(), Phase::startingMicrophone) << model->errorMessage.peek().value_or("");
    EXPECT_EQ(sourceOutputs(server->address()), 1);
    server->feed(spoken.fed);
    runEventsWhile([&] { return model->phase.peek() != Phase::listening; });
    ASSERT_EQ(model->phase.peek(), Phase::listening) << model->errorMessage.peek().value_or("");
    EXPECT_TRUE(model->echoCancellationIsActive.peek());
    runEventsWhile([&] { return !server->played(); });
    ASSERT_TRUE(server->played());
    // The speech is in the pipe; what the service hears lags behind it by the capture and the processing
    // (longer on a busy machine): wait for half a second of the quiet room after it.
    std::vector<double> heardByService;
    std::size_t appendsRead = 0;
    const auto receivedSamples = [&] {
        const std::vector<std::string> appends = peer.receivedContaining("\"input_audio_buffer.append\"");
        const std::vector<double> more
            = decodedAudio({appends.begin() + static_cast<std::ptrdiff_t>(appendsRead), appends.end()});
        heardByService.insert(heardByService.end(), more.begin(), more.end());
        appendsRead = appends.size();
        return heardByService.size();
    };
    const std::size_t roomAfter = receivedSamples() + 12000;
    runEventsWhile([&] { return receivedSamples() < roomAfter; });
    ASSERT_GE(heardByService.size(), roomAfter);
    EXPECT_NEAR(voice_test::activeSpan(heardByService, 24000), spokenSpan, 0.3);

    // The service answers with a second of voice, recorded from the speakers' monitor.
    std::string error;
    voice_test::MonitorRecorder recorder(*audio, "speakers.monitor", error);
    ASSERT_TRUE(recorder.isRecording()) << error;
    peer.sendText(R"({"type":"response.created","response":{"id":"r1"}})");
    for (const std::string& chunk : toneChunks()) {
        peer.sendText(json{{"type", "response.output_audio.delta"}, {"delta", chunk}}.dump());
    }
    runEventsWhile([&] { return model->phase.peek() != Phase::assistantSpeaking; });
    EXPECT_EQ(model->phase.peek(), Phase::assistantSpeaking);
    // Recorded until the speakers have been quiet for 300 ms after the voice; a busy machine's underruns
    // only pause it.
    runEventsWhile([&] { return !recorder.quietAfterSound(); });
    const std::vector<double> heard = recorder.stop();
    EXPECT_NEAR(voice_test::soundingSeconds(heard, 48000), 1.0, 0.15);
    EXPECT_NEAR(quillfen::testing::strongestFrequency(heard, 48000, 300, 1000), 440, 2);

    // A function call of the finished response runs through the router; its result goes back, and
    // the service is asked to go on.
    peer.sendText(R"({"type":"response.done","response":{"id":"r1","status":"completed","output":[
        {"type":"function_call","name":"control_halvane_module","call_id":"call_1",
         "arguments":"{\"module\":\"calculator\",\"command\":\"add\"}"}]}})");
    runEventsWhile([&] { return peer.receivedContaining("\"response.create\"").empty(); });
    const auto outputs = peer.receivedContaining("\"conversation.item.create\"");
    ASSERT_EQ(outputs.size(), 1U);
    const json item = json::parse(outputs[0]).at("item");
    EXPECT_EQ(item.at("type"), "function_call_output");
    EXPECT_EQ(item.at("call_id"), "call_1");
    EXPECT_EQ(item.at("output"), "Display: 5");
    EXPECT_EQ(calculatorCommands, std::vector<std::string>{"add"});
    EXPECT_EQ(peer.receivedContaining("\"response.create\"").size(), 1U);

    // The room goes quiet (the pipe has no writer, so the microphone delivers nothing at all), and
    // ending the conversation still returns and hands the microphone back.
    server->stopFeeding();
    runEventsFor(300ms);
    model->stop();
    EXPECT_EQ(model->phase.peek(), Phase::idle);
    EXPECT_TRUE(microphoneHandedBack()) << "the microphone is still held after stop";
}

TEST_F(RealtimeVoiceEndToEndTest, AMicrophoneThatNeverSoundsIsRestartedOnceThenFailsAndIsHandedBack)
{
    start();
    ASSERT_EQ(model->phase.peek(), Phase::startingMicrophone) << model->errorMessage.peek().value_or("");
    EXPECT_EQ(sourceOutputs(server->address()), 1);

    // After two silent seconds the watchdog restarts the microphone, which holds one recording stream.
    clock->advance(XAIRealtimeVoiceModel::microphoneStartupTimeout);
    runEventsFor(100ms);
    EXPECT_EQ(model->phase.peek(), Phase::startingMicrophone) << model->errorMessage.peek().value_or("");
    EXPECT_EQ(sourceOutputs(server->address()), 1);

    // Two more, and the session fails with the microphone's text and lets the microphone go.
    clock->advance(XAIRealtimeVoiceModel::microphoneStartupTimeout);
    runEventsWhile([&] { return model->phase.peek() != Phase::failed; });
    ASSERT_EQ(model->phase.peek(), Phase::failed);
    EXPECT_EQ(model->errorMessage.peek(),
        XAIRealtimeVoiceError(XAIRealtimeVoiceError::Case::microphoneTimedOut).errorDescription());
    EXPECT_TRUE(microphoneHandedBack()) << "the microphone is still held after the failure";
}

} // namespace quillfen::voice_end_to_end_test
