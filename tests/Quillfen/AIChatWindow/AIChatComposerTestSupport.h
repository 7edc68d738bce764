#pragma once

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"

#include "tests/Quillfen/AIChat/HostedServiceTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include "tests/support/ShownTextFormatGuard.h"

#include <QApplication>
#include <clocale>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace quillfen::aichatwindowtesting {

// The one application of the test program: widgets on the offscreen platform, or on the display a
// screenshot child is given.
inline void ensureWidgetApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 0);
        static int argc = 1;
        static char name[] = "aichatwindow-tests";
        static char* argv[] = {name, nullptr};
        quillfen::testing::installShownTextFormatGuard(new QApplication(argc, argv));
        std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    }
}

// A relay answer with text and usage.
inline std::string relayAnswer(const std::string& text)
{
    return nlohmann::json{{"requestID", "6F9619FF-8B86-4D11-B42D-00C04FC964FF"}, {"model", "m"}, {"text", text},
        {"usage", {{"inputTokens", 7}, {"outputTokens", 3}, {"totalTokens", 10}}}}
        .dump();
}

// Made before any member of a fixture, so that the loopback peers find the widget application.
struct WidgetApplicationFirst {
    WidgetApplicationFirst() { ensureWidgetApplication(); }
};

// A chat session whose hosted relay is a loopback peer answering "Done." to every request, with its
// history loaded.
class RelaySessionFixture : private WidgetApplicationFirst, public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(relay.listening());
        relay.setHandler([](const quillfen::testing::RecordedHttpRequest&) {
            return quillfen::testing::PeerResponse{200, {}, relayAnswer("Done.")};
        });
        quillfen::testing::storeKnownIdentity(*keychain, HostedServiceEnvironment::sandbox);
        AIChatSessionServices services;
        services.transport = transport;
        services.hostedClient = quillfen::testing::makeHostedClient(
            HostedServiceEnvironment::sandbox, relay.baseUrl(), keychain, transport);
        session = std::make_unique<AIChatSessionModel>(folder.path(), false, std::move(services));
        quillfen::testing::waitForTask(loaded());
    }
    void TearDown() override
    {
        session.reset();
        TaskHandle::drain(std::chrono::seconds(5));
    }

    QCoro::Task<bool> loaded()
    {
        co_await session->waitForHistoryLoad();
        co_return true;
    }
    QCoro::Task<bool> turnFinished()
    {
        co_await session->requestTask().finished();
        co_return true;
    }
    void waitForTurn() { quillfen::testing::waitForTask(turnFinished()); }

    quillfen::testing::TemporaryDirectory folder;
    quillfen::testing::LoopbackHttpPeer relay;
    std::shared_ptr<NetworkHttpTransport> transport = std::make_shared<NetworkHttpTransport>();
    std::shared_ptr<FakeKeychainItems> keychain = std::make_shared<FakeKeychainItems>();
    std::unique_ptr<AIChatSessionModel> session;
};

} // namespace quillfen::aichatwindowtesting
