#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/XFeed/XPostClient.h"

#include <QCoroTask>

#include <string>

class QTimeZone;

namespace quillfen {

class AppModel;

// "X Feed: <terms joined by " · ", or no source selected>; <n> cached post(s)."
std::string xFeedStatusLine(const AppModel& model);

// The assistant's X feed commands: status, configure (hashtag, mention, display_count,
// refresh_minutes), refresh (one fetch with the stored token, cached on success) and clear.
QCoro::Task<AIModuleCommandResult> runXFeedCommand(
    AppModel& model, XPostClient client, std::string commandKey, AIJSONValue::Object arguments);

// The x_feed text of the app-data snapshot: the sources, the refresh interval, the display count and
// the cached posts the card would show (whatever their age), with instants in `zone`.
std::string xFeedScopeText(const AppModel& model, const QTimeZone& zone);

// The commands and the scope text, registered with the router.
void registerXFeedAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
