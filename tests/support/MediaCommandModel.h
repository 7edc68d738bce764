#pragma once

// An application model for the suites that drive a media module's assistant commands through the
// model's router: a support folder of its own, a folder for the files the test writes, a scripted file
// picker and a fake sound system. Header-only, for the suites that link the model.

#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/AppToolCalls.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace quillfen::testing {

struct MediaCommandModel {
    TemporaryDirectory support;
    TemporaryDirectory files;
    std::shared_ptr<FakeAIMediaAccessPrompter> prompter = std::make_shared<FakeAIMediaAccessPrompter>();
    std::unique_ptr<AppModel> model;

    MediaCommandModel() = default;
    MediaCommandModel(const MediaCommandModel&) = delete;
    MediaCommandModel& operator=(const MediaCommandModel&) = delete;
    ~MediaCommandModel()
    {
        model.reset();
        TaskHandle::drain(std::chrono::seconds(10));
    }

    // Makes the model on `clock`, once the test's files (saved recordings among them) are written.
    void start(std::shared_ptr<Clock> clock)
    {
        AppModelServices services = isolatedModelServices(std::move(clock), support.path());
        services.audioSystem = std::make_shared<FakeAudioSystem>();
        services.mediaAccessPrompter = prompter;
        model = std::make_unique<AppModel>(std::move(services));
    }

    // The reply of `module`'s `command` as the assistant would get it.
    std::string run(std::string module, std::string command, AIJSONValue::Object arguments = {})
    {
        return performAppToolCall(
            model->aiControl().router(), controlAppCall(std::move(module), std::move(command), std::move(arguments)));
    }
};

} // namespace quillfen::testing
