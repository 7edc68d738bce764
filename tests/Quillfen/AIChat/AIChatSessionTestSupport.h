/*
 * Builds chat sessions over a temporary workspace and a manual clock, and runs the tasks they
 * start to their end. A test makes a session with makeSession, starts work on it directly or
 * through runToEnd, and calls settle before it checks results. The destructor drains once more,
 * giving tasks still running up to ten seconds while the folder and the clock exist.
 */
#pragma once

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quillfen::testing {

inline AIChatMessage message(AIChatMessage::Role role, std::string text)
{
    AIChatMessage m;
    m.role = role;
    m.text = std::move(text);
    return m;
}

// Chat sessions over a fresh workspace folder with a manual clock; every task they start is run to
// its end by `settle`.
class SessionFixture : public ::testing::Test {
protected:
    SessionFixture() { ensureCoreApplication(); }
    ~SessionFixture() override { TaskHandle::drain(std::chrono::seconds(10)); }

    std::unique_ptr<AIChatSessionModel> makeSession(bool localHistory = true, AIChatSessionServices services = {})
    {
        // The fixture's clock replaces whichever clock the caller put into the services.
        services.clock = clock;
        return std::make_unique<AIChatSessionModel>(root.path(), localHistory, std::move(services));
    }

    static void settle()
    {
        ASSERT_TRUE(TaskHandle::drain(std::chrono::seconds(20)));
        QCoreApplication::processEvents();
    }

    static void runToEnd(std::function<QCoro::Task<>()> body)
    {
        // The handle is not kept; settle waits for this task along with the others.
        TaskHandle::start([body](CancellationToken) -> QCoro::Task<> {
            auto task = body();
            co_await std::move(task);
        });
        settle();
    }

    TemporaryDirectory root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

} // namespace quillfen::testing
