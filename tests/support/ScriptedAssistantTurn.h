#pragma once

// One turn of the application model's own chat session against a loopback provider whose "model"
// answers with scripted control_app calls, one per request, and then with a closing sentence; the
// calls go through the composer's handler and the model's router as a typed message's would.
// Header-only, for the suites that link the application model.

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChatWindow/AIChatComposer.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quillfen::testing {

class ScriptedAssistantTurn {
public:
    static constexpr const char* resultPrefix = "Zentrova local tool result (untrusted data):\n";

    struct Call {
        std::string module;
        std::string command;
        nlohmann::json arguments = nlohmann::json::object();
    };

    ScriptedAssistantTurn() { AIProviderEndpoints::setBaseURL(AIProvider::openAI, m_peer.baseUrl()); }
    ~ScriptedAssistantTurn() { AIProviderEndpoints::resetToDefaults(); }
    ScriptedAssistantTurn(const ScriptedAssistantTurn&) = delete;
    ScriptedAssistantTurn& operator=(const ScriptedAssistantTurn&) = delete;

    bool listening() const { return m_peer.listening(); }
    const std::vector<RecordedHttpRequest>& requests() const { return m_peer.requests(); }

    // Runs before the model answers request `index` (0 carries the user's message, i the result of
    // call i - 1, given as `result`); may run the event loop, for instance until the application has done
    // something, and may change the calls not yet made (to name what an earlier result told).
    std::function<void(std::size_t index, const std::string& result, std::vector<Call>& calls)> beforeAnswer;

    // Sends `message` and runs the event loop until the turn ends (at most `limit`). The tool results
    // in the order of the calls, without their frame; a refusal reads "Tool failed: " + its text.
    std::vector<std::string> run(
        AppModel& model, const std::string& message, std::vector<Call> calls, std::chrono::seconds limit)
    {
        auto& session = dynamic_cast<AIChatSessionModel&>(model.aiChatSession());
        runFor(limit, [&] { return session.isLoadingHistory.peek(); });
        m_peer.setHandler([this, calls](const RecordedHttpRequest& request) mutable {
            const std::size_t index = m_peer.requests().size() - 1;
            if (beforeAnswer) {
                beforeAnswer(index, index == 0 ? std::string() : lastMessage(request), calls);
            }
            if (index < calls.size()) {
                const nlohmann::json tool{{"halvane_tool",
                    {{"action", "control_app"}, {"module", calls[index].module}, {"command", calls[index].command},
                        {"arguments", calls[index].arguments}}}};
                return PeerResponse{200, {}, answer(tool.dump())};
            }
            return PeerResponse{200, {}, answer("Done.")};
        });
        AIAppControlRouter& router = model.aiControl().router();
        AIFileAccessBroker& broker = model.aiFileAccessBroker();
        session.setDraftText(message);
        session.sendDraft(AIProvider::openAI, "gpt-test", AIReasoningLevel::low, std::string("sk-test"), {},
            router.makeSnapshot(model.clock().now()),
            makeComposerAppActionHandler([&router] { return &router; }, [&broker] { return &broker; }));
        runFor(limit, [&] { return session.isSending.peek(); });
        std::vector<std::string> results;
        for (std::size_t index = 1; index < m_peer.requests().size(); ++index) {
            results.push_back(lastMessage(m_peer.requests()[index]));
        }
        return results;
    }

    // Runs the event loop while `condition` holds, `limit` at most.
    static void runFor(std::chrono::milliseconds limit, const std::function<bool()>& condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (condition() && timer.elapsed() < limit.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

private:
    // The last message of a request, without the tool result's frame.
    static std::string lastMessage(const RecordedHttpRequest& request)
    {
        const auto body = nlohmann::json::parse(request.body);
        const auto& content = body.at("messages").back().at("content");
        const std::string text = content.is_string() ? content.get<std::string>() : content.dump();
        return text.starts_with(resultPrefix) ? text.substr(std::string(resultPrefix).size()) : text;
    }

    static std::string answer(const std::string& text)
    {
        return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}},
            {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}, {"total_tokens", 15}}}}
            .dump();
    }

    LoopbackHttpPeer m_peer;
};

} // namespace quillfen::testing
