#pragma once

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AppModel/AppModel.h"

#include "platform/SpeechRecognition/FakeSpeechRecognizer.h"

#include "AIChatComposerTestSupport.h"

#include <memory>

class QString;
namespace quillfen {
class DesktopAIChatModuleView;
}
class QVBoxLayout;
class QWidget;

namespace quillfen::aichatmoduletesting {

// Makes `backdrop` a window of a dark wallpaper's colour, as the dashboard shows the cards, titled
// `title`, with a layout of 12-pixel margins to hold a card.
QVBoxLayout* makeDarkBackdrop(QWidget& backdrop, const QString& title);

// The chat card of `model` and `session` on such a backdrop, shown at its dashboard size with the dark
// wallpaper's palette.
DesktopAIChatModuleView* showCardOnDarkBackdrop(QWidget& backdrop, AppModel& model, AIChatSessionModel& session);

// The services of an application model over an in-memory settings store and fakes for every machine
// service, with its folders in `applicationSupport`; its chat session is the program's own unless
// `makeAIChatSession` is set.
AppModelServices modelServices(const std::string& applicationSupport);

// An application model whose chat session's hosted relay is a loopback peer answering "Done." to every
// request, with the session's history loaded.
class ChatModuleFixture : public quillfen::aichatwindowtesting::RelaySessionFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    AIChatSessionModel& chat() { return *m_session; }

    // Runs the pending events a few times over.
    static void settle();
    // Waits for the running chat turn to end.
    void waitForChatTurn();

    // Changes the model's services before the model is made (set in a subclass's constructor).
    std::function<void(AppModelServices&)> adjustServices;
    quillfen::testing::TemporaryDirectory support;
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    std::unique_ptr<AppModel> model;

private:
    AIChatSessionModel* m_session = nullptr;
};

} // namespace quillfen::aichatmoduletesting
