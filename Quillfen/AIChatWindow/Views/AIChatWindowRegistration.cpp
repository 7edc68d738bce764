/*
 * Gives the dashboard a factory for the assistant chat card and a restyler for the same module.
 * For each card the factory takes the session from the context's app model and wraps it in a chat
 * view without a title, or returns a plain label when the session is of another type.
 */
#include "Quillfen/AIChatWindow/Views/AIChatWindowRegistration.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"

#include <QLabel>

namespace quillfen {

void registerAIChatWindowCards()
{
    registerDesktopModuleContent(
        DesktopModule::aiChat, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            // The pointer form of the cast yields null for another session type, where the
            // reference form would throw, so the card can fall back to the label.
            auto* session = dynamic_cast<AIChatSessionModel*>(&context.model.aiChatSession());
            if (session == nullptr) {
                auto* label = new QLabel(QStringLiteral("The assistant chat is not available in this build."), parent);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                return label;
            }
            DesktopAIChatModuleView::Options options;
            options.isDetached = false;
            options.palette = context.palette;
            options.fontScale = context.fontScale;
            options.showsTitle = false;
            return new DesktopAIChatModuleView(context.model, *session, options, parent);
        });
    // The card holds the draft, the conversation's scroll position and a running turn: a new palette or
    // text size restyles it.
    registerDesktopModuleContentRestylerOf<DesktopAIChatModuleView>(DesktopModule::aiChat);
}

} // namespace quillfen
