// The X feed section of the Settings window: the module row, what the feed follows, how many posts the
// card shows and how often it refreshes, and the bearer token, which goes to the keychain only.
#include "Quillfen/XFeed/Views/XFeedSettingsSection.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Settings/SettingsRules.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"
#include "Quillfen/XFeed/XAPITokenStore.h"
#include "Quillfen/XFeed/XFeedRefreshInterval.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace quillfen {

namespace {

// The refresh choices in the picker's order.
constexpr std::array<XFeedRefreshInterval, 4> allXFeedRefreshIntervals{XFeedRefreshInterval::manual,
    XFeedRefreshInterval::fifteenMinutes, XFeedRefreshInterval::thirtyMinutes, XFeedRefreshInterval::sixtyMinutes};

// The dashboard page of X's developer portal.
constexpr const char* xDeveloperConsoleURL = "https://developer.x.com/en/portal/dashboard";

// Builds the rows from top to bottom in the order they are added. The stepper and picker callbacks
// write straight to the model's observables, so there is no separate apply step, and they hold
// `model` by reference, so it must outlive the section.
void buildXFeed(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    sectionColumn(section)->addWidget(moduleRow(page, DesktopModule::xFeed, "Show X Feed", section));
    // The example hashtag is the program's name as its users know it.
    auto* hashtag = modelTextField(model.xFeedHashtag, "zentrova", section);
    hashtag->setObjectName(QStringLiteral("xFeedHashtag"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Hashtag to follow"), hashtag, section));
    auto* mention = modelTextField(model.xFeedMentionUsername, "username", section);
    mention->setObjectName(QStringLiteral("xFeedMentionUsername"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Account mentioned"), mention, section));
    addSectionCaption(section,
        "Enter a hashtag, an account whose mentions you want to follow, or both. Zentrova combines both sources "
        "into one recent-search request and one chronological feed.");
    // The getter and setter work on the same observable that the card watches, so a new count
    // redraws the card without a fetch. The label function turns the number into the text shown.
    sectionColumn(section)->addWidget(stepperRow(
        "Posts shown", "xFeedDisplayCount", 2, 6, [&model] { return model.xFeedDisplayCount.get(); },
        [&model](int count) { model.xFeedDisplayCount.set(count); }, xFeedDisplayCountLabel, section));

    QStringList intervals;
    // Titles are added in the array's order, so picker row i and array element i stand for the
    // same interval: row 0 is manual and row 2 is thirty minutes. Filtering or sorting this list
    // alone would make the picker store the wrong choice.
    for (const auto interval : allXFeedRefreshIntervals) {
        intervals << settingsText(title(interval).c_str());
    }
    // The getter turns the stored interval into a row and the setter turns a row back into an
    // interval. The setter indexes the array directly, so it needs a row from 0 to 3.
    auto* refresh = boundPicker(
        intervals, [&model] { return optionIndex(allXFeedRefreshIntervals, model.xFeedRefreshInterval.get()); },
        [&model](int i) { model.xFeedRefreshInterval.set(allXFeedRefreshIntervals[std::size_t(i)]); }, section);
    refresh->setObjectName(QStringLiteral("xFeedRefresh"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Automatic refresh"), refresh, section));

    // The token's draft and feedback live as long as the section's controls that use them.
    auto entry = std::make_shared<XAPITokenEntry>();
    // Both actions capture the shared entry by value, which keeps the draft and feedback alive for
    // as long as the callbacks exist. `hasKey` is the same flag the actions change and the card's
    // schedule follows, so saving a first token also reaches the card. The texts and names are
    // matched by position, so their order must not change.
    addKeychainKeyRows(page, section,
        {.draft = entry->draft,
            .feedback = entry->feedback,
            .hasKey = model.hasXAPIToken,
            .save = [&model, entry] { saveXAPIToken(model.xAPITokenStore(), model.hasXAPIToken, *entry); },
            .remove = [&model, entry] { removeXAPIToken(model.xAPITokenStore(), model.hasXAPIToken, *entry); },
            .texts = {"Paste X API bearer token", "Save Token", "Token saved in keyring", "Remove Token",
                "No X token saved", "Open X Developer Console"},
            .names = {"xAPIToken", "saveXAPIToken", "xTokenSaved", "removeXAPIToken", "noXTokenSaved",
                "xDeveloperConsole", "xTokenFeedback"},
            .linkURL = xDeveloperConsoleURL});
    addSectionCaption(section,
        "Disabled by default. Zentrova calls X’s official recent-search API directly using your bearer token and "
        "stores the token only in this computer’s keyring. X charges for API reads; Manual refresh is the "
        "default to limit cost.");
}

} // namespace

// Adapts the token store to the shared key-saving helper. The lambda reports the outcome as
// optional text: nothing means the token was saved, and a string is the error message for the
// feedback line. The flag, draft and feedback are passed on rather than changed here.
void saveXAPIToken(const XAPITokenStore& store, Observable<bool>& hasToken, XAPITokenEntry& entry)
{
    saveAPIKeyDraft(
        [&store](const std::string& typed) -> std::optional<std::string> {
            const auto saved = store.saveToken(typed);
            if (saved) {
                return std::nullopt;
            }
            return saved.error().errorDescription();
        },
        hasToken, entry.draft, entry.feedback, "X API token saved securely in keyring.");
}

// Uses the same convention as saving: the lambda returns nothing on success and the store's error
// message on failure. The draft goes along too, because a successful removal also empties text
// typed but not yet saved.
void removeXAPIToken(const XAPITokenStore& store, Observable<bool>& hasToken, XAPITokenEntry& entry)
{
    removeSavedAPIKey(
        [&store]() -> std::optional<std::string> {
            const auto removed = store.deleteToken();
            if (removed) {
                return std::nullopt;
            }
            return removed.error().errorDescription();
        },
        hasToken, entry.draft, entry.feedback, "X API token removed.");
}

// Singular and plural are separate whole phrases, so a translation can word each one freely. In
// English, 1 gives "1 post", while 0 and 4 give "0 posts" and "4 posts".
QString xFeedDisplayCountLabel(int count)
{
    return count == 1 ? settingsText("%d post", count) : settingsText("%d posts", count);
}

// Only the builder function is handed over here; the controls are created when it is called with a
// page and a section widget.
void registerXFeedSettingsSection()
{
    registerSettingsSection({DesktopSettingsCategory::services, settingsSectionOrder::xFeed, "X Feed", buildXFeed});
}

} // namespace quillfen
