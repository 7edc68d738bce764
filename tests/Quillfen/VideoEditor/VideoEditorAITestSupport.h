#pragma once

// The assistant's video editor commands run against an open project on the manual clock: a command is
// sent through the registry as the router hands it over, and the clock runs while it waits (for a beat
// analysis or a rebuild of the preview).

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIControl.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VideoEditorProjectBuilder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::testing {

// Sends one command through the registry as the router hands it over and runs the event loop, `clock`
// moving 10 ms a turn, until the command answers (at most 30 s): the reply, or "error: " and the
// refusal's text. Progress lines go to `progress` ("status: " before those of the voice status). The
// clock stands still while `clockMayRun` says no (real work the command waits for on the clock).
inline std::string runVideoEditorAICommand(const AIAppControlRegistry& registry, ManualClock& clock,
    const std::string& command, const std::string& json, AIAppControlContext::Route route,
    std::vector<std::string>& progress, const std::function<bool()>& clockMayRun = {})
{
    AIModuleCommand call;
    call.commandKey = command;
    call.arguments = *AIJSONValue::fromJson(nlohmann::json::parse(json)).asObject();
    call.context.route = route;
    call.context.reportActivity = [&progress](const std::string& line) { progress.push_back(line); };
    call.context.reportStatus = [&progress](const std::string& line) { progress.push_back("status: " + line); };
    const AIModuleCommandHandler* handler = registry.moduleCommands(DesktopModule::videoEditor, route);
    EXPECT_NE(handler, nullptr);
    if (handler == nullptr)
        return "no handler";
    std::optional<AIModuleCommandResult> result;
    const auto body = [&]() -> QCoro::Task<> { result.emplace(co_await (*handler)(call)); };
    auto task = body();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!result && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!clockMayRun || clockMayRun())
            clock.advance(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(result.has_value()) << command << " never finished";
    if (!result)
        return "unfinished";
    return *result ? result->value() : "error: " + result->error().errorDescription();
}

// A command under way, started as the router hands it over: the test runs the event loop and the clock.
struct RunningVideoEditorAICommand {
    std::optional<AIModuleCommandResult> result;
    std::vector<std::string> progress;
    std::optional<QCoro::Task<>> task;
    bool done() const { return result.has_value(); }
    // The reply, "error: " and the refusal's text, or "unfinished".
    std::string outcome() const
    {
        if (!result)
            return "unfinished";
        return *result ? result->value() : "error: " + result->error().errorDescription();
    }
};

// Starts `perform` with a progress reporter that records the lines.
inline std::shared_ptr<RunningVideoEditorAICommand> startVideoEditorAICommand(
    std::function<QCoro::Task<AIModuleCommandResult>(std::function<void(const std::string&)>)> perform)
{
    auto running = std::make_shared<RunningVideoEditorAICommand>();
    // The command may outlive the test's handle on it (a test that ends while it waits): it writes only
    // into a handle that is still there.
    const auto body = [](decltype(perform) work, std::weak_ptr<RunningVideoEditorAICommand> into) -> QCoro::Task<> {
        auto task = work([into](const std::string& line) {
            if (const auto handle = into.lock())
                handle->progress.push_back(line);
        });
        AIModuleCommandResult result = co_await std::move(task);
        if (const auto handle = into.lock())
            handle->result.emplace(std::move(result));
    };
    running->task.emplace(body(std::move(perform), running));
    return running;
}

// Starts `command` with the `json` arguments through the registry's chat handler, in a chat turn whose
// stop is `cancellation`.
inline std::shared_ptr<RunningVideoEditorAICommand> startVideoEditorAICommand(const AIAppControlRegistry& registry,
    const std::string& command, const std::string& json, CancellationToken cancellation = {})
{
    const AIModuleCommandHandler* handler
        = registry.moduleCommands(DesktopModule::videoEditor, AIAppControlContext::Route::chat);
    EXPECT_NE(handler, nullptr);
    if (handler == nullptr)
        return std::make_shared<RunningVideoEditorAICommand>();
    AIModuleCommand call;
    call.commandKey = command;
    call.arguments = *AIJSONValue::fromJson(nlohmann::json::parse(json)).asObject();
    call.context.cancellation = std::move(cancellation);
    return startVideoEditorAICommand(
        [perform = *handler, call](std::function<void(const std::string&)> report) mutable {
            call.context.reportActivity = std::move(report);
            return perform(call);
        });
}

// Runs the event loop, `clock` moving 10 ms a turn, until `running` answers (at most 30 s): its outcome.
inline std::string finishVideoEditorAICommand(const RunningVideoEditorAICommand& running, ManualClock& clock)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!running.done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clock.advance(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(running.done()) << "the command never finished";
    return running.outcome();
}

class VideoEditorAICommandFixture : public ::testing::Test {
protected:
    VideoEditorAICommandFixture()
    {
        ensureWidgetApplication("videoeditor_tests", "offscreen");
        registerVideoEditorAIControl(registry, editing.model,
            [] {
                return std::vector<std::string>{"System", "Georgia"};
            },
            {nullptr, nullptr, workspace.path()});
    }

    // `json` with every "$name" of `ids` replaced by that id's text.
    std::string substituted(std::string json) const
    {
        for (const auto& [name, id] : ids) {
            for (auto at = json.find(name); at != std::string::npos; at = json.find(name, at))
                json.replace(at, name.size(), id.toString());
        }
        return json;
    }

    // The reply, or "error: " and the refusal's text.
    std::string run(const std::string& command, const std::string& json = "{}",
        AIAppControlContext::Route route = AIAppControlContext::Route::chat)
    {
        return runVideoEditorAICommand(registry, *editing.clock, command, substituted(json), route, progress);
    }

    const VideoEditorModel& model() const { return editing.model; }

    VideoEditorEditing editing;
    TemporaryDirectory workspace;
    AIAppControlRegistry registry;
    std::map<std::string, Uuid> ids;
    std::vector<std::string> progress;
};

} // namespace quillfen::testing
