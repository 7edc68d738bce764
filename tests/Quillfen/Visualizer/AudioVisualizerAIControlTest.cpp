#include "VisualizerTestSupport.h"

#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerAIControl.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <nlohmann/json.hpp>

namespace quillfen::audio_visualizer_ai_control_test {

using visualizer_testing::application;

struct ModelFixture {
    ModelFixture()
    {
        application();
        audio->pacesSilentCapture = true;
        AppModelServices services = testing::isolatedModelServices(std::make_shared<ManualClock>(), folder.path());
        services.audioSystem = audio;
        model = std::make_unique<AppModel>(std::move(services));
        model->desktopMonitorConfigurationHandler = [this] { ++reconfigurations; };
    }
    ~ModelFixture()
    {
        QCoro::waitFor(model->systemAudioVisualizer().stop());
        model.reset();
        TaskHandle::drain(std::chrono::seconds(5)); // the model's cancelled tasks end before the test does
    }

    AIModuleCommandResult run(const std::string& command, const std::string& arguments = "{}")
    {
        const AIJSONValue parsed = AIJSONValue::fromJson(nlohmann::json::parse(arguments));
        std::optional<AIModuleCommandResult> result;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            result.emplace(co_await runAudioVisualizerCommand(*model, command, *parsed.asObject()));
        }());
        return std::move(*result);
    }

    testing::TemporaryDirectory folder;
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<AppModel> model;
    int reconfigurations = 0;
};

TEST(AudioVisualizerAIControlTest, ConfigureAppliesEachSettingInTurnAndAnswersTheStatusLine)
{
    ModelFixture f;
    EXPECT_EQ(f.run("status").value(), "Audio Visualizer: columns, grayscale, in dashboard.");
    EXPECT_EQ(f.run("configure").value(), "Audio Visualizer: columns, grayscale, in dashboard.");
    EXPECT_EQ(f.run("configure", R"({"preset": "  halo\n", "color_mode": "colors"})").value(),
        "Audio Visualizer: halo, colors, in dashboard.");
    EXPECT_EQ(f.model->defaults().stringValue("audioVisualizerPreset"), "halo");

    struct Refusal {
        const char* arguments;
        const char* message;
    };
    const Refusal refusals[] = {
        {R"({"preset": "Columns"})", "unknown visualizer preset"},
        {R"({"preset": "wave", "color_mode": "gray"})", "color_mode must be grayscale, colors, or monochrome"},
        {R"({"preset": 3})", nullptr},
        {R"({"detached": "yes"})", nullptr},
    };
    for (const Refusal& r : refusals) {
        const auto result = f.run("configure", r.arguments);
        ASSERT_FALSE(result.ok()) << r.arguments;
        EXPECT_EQ(result.error().kind, AIAppControlError::Case::invalid) << r.arguments;
        if (r.message) {
            EXPECT_EQ(result.error().payload, r.message);
        }
    }
    // The preset given beside the refused colour mode stays.
    EXPECT_EQ(f.model->audioVisualizerPreset.peek(), AudioVisualizerPreset::wave);

    const int before = f.reconfigurations;
    EXPECT_EQ(f.run("configure", R"({"detached": true})").value(), "Audio Visualizer: wave, colors, detached.");
    EXPECT_EQ(f.run("configure", R"({"detached": true})").value(), "Audio Visualizer: wave, colors, detached.");
    EXPECT_EQ(f.reconfigurations, before + 2) << "also the unchanged value reconfigures the panels";

    const auto unknown = f.run("dance");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().payload, "unsupported audio visualizer command 'dance'");
}

TEST(AudioVisualizerAIControlTest, RequestingAccessStartsCaptureAndKeepsItOnlyWhenNeeded)
{
    ModelFixture f;
    f.model->showsAudioVisualizerModule = false;
    EXPECT_EQ(f.run("request_audio_access").value(), "Audio Visualizer: columns, grayscale, in dashboard.");
    auto& service = f.model->systemAudioVisualizer();
    EXPECT_TRUE(service.activationGate.wasUserInitiated);
    EXPECT_EQ(service.state.peek(), SystemAudioVisualizerState::idle()) << "started, then stopped for nobody";
    EXPECT_EQ(f.audio->capturesOpened.size(), 1U);

    f.model->showsDesktopTemperaturePanel = true;
    f.model->showsAudioVisualizerModule = true;
    f.run("request_audio_access");
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return service.state.peek() == SystemAudioVisualizerState::capturing();
        },
        std::chrono::seconds(10)));

    // A failure is the service's state, not the reply's.
    QCoro::waitFor(service.stop());
    f.audio->captureFailure = "Connection refused";
    EXPECT_TRUE(f.run("request_audio_access").ok());
    EXPECT_EQ(service.state.peek().kind, SystemAudioVisualizerState::Kind::failed);
}

// What read_app_data answers for the visualizer, through the model's own router.
TEST(AudioVisualizerAIControlTest, ReadAppDataDescribesTheVisualizerThroughTheRouter)
{
    ModelFixture f;
    registerAudioVisualizerAIControl(f.model->aiControl().registry(), *f.model);
    const auto read = [&f](const std::string& scope) {
        AIWorkspaceToolCall call;
        call.action = AIWorkspaceToolCall::Action::readAppData;
        call.scope = scope;
        std::optional<AIAppControlRouter::Reply> reply;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            reply.emplace(co_await f.model->aiControl().router().performAppToolCall(std::move(call)));
        }());
        return *reply ? reply->value() : "error: " + errorDescription(reply->error());
    };
    const std::string presets = "available presets: columns, equalizer, mirror, wave, oscilloscope, spectrumCurve, "
                                "dots, pulse, twinMeter, vuMeters, levelMeter, radialSpectrum, halo, julia, "
                                "wireframe, sphere, cube, crystal, wormhole, starfield, fractalTerrain";
    const std::string modes = "available color modes: grayscale, colors, monochrome";
    const auto body = [](const std::string& reply) {
        const auto at = reply.find("\nScope: audio_visualizer\n");
        return at == std::string::npos ? "(no audio_visualizer section) " + reply
                                       : reply.substr(at + std::string("\nScope: audio_visualizer\n").size());
    };

    EXPECT_EQ(body(read("audio_visualizer")),
        "Preset: columns; " + presets + "; color mode: grayscale; " + modes + "; detached: no; capture state: idle.");

    f.run("configure", R"({"preset": "fractalTerrain", "color_mode": "monochrome", "detached": true})");
    auto& service = f.model->systemAudioVisualizer();
    service.state.set(SystemAudioVisualizerState::failed("Device \"Monitor\" gone\nretry"));
    EXPECT_EQ(body(read("visualizer")),
        "Preset: fractalTerrain; " + presets + "; color mode: monochrome; " + modes
            + "; detached: yes; capture state: failed(\"Device \\\"Monitor\\\" gone\\nretry\").")
        << "an alias reads the same scope; the failure's message stays one quoted token";

    service.state.set(SystemAudioVisualizerState::permissionDenied());
    EXPECT_NE(body(read("audio_visualizer")).find("; capture state: permissionDenied."), std::string::npos);
}

} // namespace quillfen::audio_visualizer_ai_control_test
