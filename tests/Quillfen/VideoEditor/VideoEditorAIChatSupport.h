#pragma once

// The pieces of the media editor's chat tests: a scripted model's replies as the OpenAI peer sends
// them, what a request the peer received holds, and generated movies with a beat in their sound.

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChatWindow/AIChatComposer.h"
#include "Quillfen/AIControl/AIAppControlRouter.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QCoreApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillfen::testing::videoeditor_ai_chat {

// A reply of the model as the chat-completions peer sends it.
inline std::string openAIText(const std::string& text)
{
    return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}},
        {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}, {"total_tokens", 15}}}}
        .dump();
}

// The model's call of a media editor command.
inline std::string controlCall(const std::string& command, const nlohmann::json& arguments)
{
    return nlohmann::json{
        {"halvane_tool",
            {{"action", "control_app"}, {"module", "videoEditor"}, {"command", command}, {"arguments", arguments}}}}
        .dump();
}

// Every text of a request body's messages, in order.
inline void collectTexts(const nlohmann::json& value, std::vector<std::string>& texts)
{
    if (value.is_string()) {
        texts.push_back(value.get<std::string>());
    } else if (value.is_structured()) {
        for (const auto& element : value)
            collectTexts(element, texts);
    }
}

inline std::vector<std::string> requestTexts(const RecordedHttpRequest& request)
{
    std::vector<std::string> texts;
    collectTexts(nlohmann::json::parse(request.body)["messages"], texts);
    return texts;
}

inline bool requestHolds(const RecordedHttpRequest& request, const std::string& text)
{
    const std::vector<std::string> texts = requestTexts(request);
    return std::any_of(
        texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
}

// The images a request's messages carry as data URLs, decoded, with their media types.
struct RequestImage {
    std::string mimeType;
    QByteArray data;
};
inline std::vector<RequestImage> requestImages(const RecordedHttpRequest& request)
{
    std::vector<RequestImage> images;
    for (const std::string& text : requestTexts(request)) {
        if (!text.starts_with("data:"))
            continue;
        const auto separator = text.find(";base64,");
        if (separator == std::string::npos)
            continue;
        images.push_back({text.substr(5, separator - 5),
            QByteArray::fromBase64(QByteArray::fromStdString(text.substr(separator + 8)))});
    }
    return images;
}

// Runs the event loop until `condition` holds, at most `limit`.
inline bool processEventsUntil(
    const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

inline QCoro::Task<bool> loaded(AIChatSessionModel& session)
{
    co_await session.waitForHistoryLoad();
    co_return true;
}

inline QCoro::Task<bool> finished(TaskHandle task)
{
    co_await task.finished();
    co_return true;
}

// A chat session over `workspaceRoot` that sends straight to the providers, its history loaded.
inline std::unique_ptr<AIChatSessionModel> openChatSession(const std::string& workspaceRoot)
{
    AIChatSessionServices services;
    services.transport = std::make_shared<NetworkHttpTransport>();
    auto session = std::make_unique<AIChatSessionModel>(workspaceRoot, false, std::move(services));
    waitForTask(loaded(*session));
    return session;
}

// Sends `draft` to the OpenAI model with a key, its app actions going to `router`, and waits for the
// turn to end.
inline void sendChatTurn(AIChatSessionModel& session, const std::string& draft, AIAppControlRouter& router)
{
    session.draft = draft;
    session.sendDraft(AIProvider::openAI, "gpt-5.6", AIReasoningLevel::medium, std::string("sk-test"), {},
        AIAppDataSnapshot{}, makeComposerAppActionHandler([&router] { return &router; }, {}));
    waitForTask(finished(session.requestTask()));
}

// A movie of testsrc pictures with a click every half second from 0.25 s (120 BPM) as its sound,
// written as `name` in `folder`: its path.
inline std::string writeClickMovie(const TemporaryDirectory& folder, const std::string& name, double seconds)
{
    const std::string path = folder.file(name);
    const auto [ok, output]
        = run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=" + std::to_string(seconds)
            + " -f lavfi -i \"aevalsrc='0.8*sin(2*PI*2000*t)*lt(mod(t-0.25,0.5),0.006)*gte(t,0.25)':s=48000:d="
            + std::to_string(seconds) + "\" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest '" + path
            + "'");
    EXPECT_TRUE(ok) << output;
    return path;
}

} // namespace quillfen::testing::videoeditor_ai_chat
