#pragma once

#include "Quillfen/Foundation/Observable.h"

#include <optional>
#include <string>

class QString;

namespace quillfen {

struct XAPITokenStore;

// The token field's text and the feedback line of the token rows, kept while the Settings window is
// open and never stored.
struct XAPITokenEntry {
    Observable<std::string> draft;
    Observable<std::optional<std::string>> feedback;
};

// The token actions of the X feed section. Each calls the keychain once; on success it sets
// `hasToken`, empties the draft and says what happened in the feedback; on failure the feedback holds
// the error's message and the draft and flag keep their values. The token itself is never put into
// the feedback, the settings or the log.
void saveXAPIToken(const XAPITokenStore& store, Observable<bool>& hasToken, XAPITokenEntry& entry);
void removeXAPIToken(const XAPITokenStore& store, Observable<bool>& hasToken, XAPITokenEntry& entry);

// The value of the "Posts shown" stepper: "%d posts" in the current locale.
QString xFeedDisplayCountLabel(int count);

// The "X Feed" section of the Settings window's services, registered before the window opens.
void registerXFeedSettingsSection();

} // namespace quillfen
