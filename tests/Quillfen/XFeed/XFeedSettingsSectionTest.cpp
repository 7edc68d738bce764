// The X feed section of the Settings window: what its fields, stepper and picker show and write, and
// the bearer token's way into and out of the keyring (never into the settings), with its feedback.
#include "XFeedTestModel.h"

#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/XFeed/Views/XFeedSettingsSection.h"
#include "tests/support/SettingsSectionHost.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace quillfen {
namespace xfeedsettingssectiontest {

using testing::SettingsSectionHost;

std::string storedToken(const FakeKeychainItems& keychain)
{
    const auto item = keychain.items.find({"com.quillfen.Halvane.x-api-token", "bearer-token"});
    if (item == keychain.items.end()) {
        return "<none>";
    }
    return std::string(reinterpret_cast<const char*>(item->second.data()), item->second.size());
}

// Selecting first makes insert() replace the old text; the field's length limit applies as well.
void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    field->insert(text);
}

// A base class is constructed before the members of the derived one, so the section is registered
// by the time Fixture builds its host.
struct Registered {
    Registered() { registerXFeedSettingsSection(); }
};

// Members are built in this order: the host needs the model, and the model reference needs `x`. On
// the way out the host goes first, before the model it shows.
struct Fixture : Registered {
    xfeedtesting::XFeedTestModel x;
    AppModel& model = *x.model;
    SettingsSectionHost host{model, DesktopSettingsCategory::services, "X Feed"};
};

// The hashtag, the count and the interval are tried in both directions, from the widget to the
// model and its stored defaults, and from the model back to the widget.
TEST(XFeedSettingsSection, FieldsStepperAndPickerShowAndWriteTheModel)
{
    Fixture f;
    ASSERT_TRUE(f.host.built);
    auto* hashtag = f.host.control<QLineEdit>("xFeedHashtag");
    auto* mention = f.host.control<QLineEdit>("xFeedMentionUsername");
    ASSERT_TRUE(hashtag && mention);
    EXPECT_EQ(hashtag->placeholderText(), "zentrova");
    EXPECT_EQ(mention->placeholderText(), "username");
    typeInto(hashtag, QStringLiteral("#Aurora"));
    typeInto(mention, QStringLiteral("@skywatch"));
    // The terms are kept as typed, with # and @; the field strips nothing.
    EXPECT_EQ(f.model.xFeedHashtag.peek(), "#Aurora");
    EXPECT_EQ(f.model.xFeedMentionUsername.peek(), "@skywatch");
    EXPECT_EQ(f.model.defaults().stringValue("xFeedHashtag"), "#Aurora");
    f.model.xFeedHashtag.set("news");
    EXPECT_EQ(hashtag->text(), "news") << "a change made elsewhere shows";

    auto* count = f.host.control<QSpinBox>("xFeedDisplayCount");
    auto* countText = f.host.control<QLabel>("xFeedDisplayCount.value");
    ASSERT_TRUE(count && countText);
    EXPECT_EQ(count->value(), 4);
    EXPECT_EQ(countText->text(), "4 posts");
    // Values out of range land on the nearest end: 1 becomes 2 here and 9 becomes 6 below.
    count->setValue(1);
    EXPECT_EQ(f.model.xFeedDisplayCount.peek(), 2) << "the stepper stops at 2";
    EXPECT_EQ(countText->text(), "2 posts");
    count->setValue(9);
    EXPECT_EQ(f.model.xFeedDisplayCount.peek(), 6);
    EXPECT_EQ(f.model.defaults().integerValue("xFeedDisplayCount"), 6);
    f.model.xFeedDisplayCount.set(3);
    EXPECT_EQ(count->value(), 3);

    auto* refresh = f.host.control<QComboBox>("xFeedRefresh");
    ASSERT_NE(refresh, nullptr);
    QStringList titles;
    for (int i = 0; i < refresh->count(); ++i) {
        titles << refresh->itemText(i);
    }
    EXPECT_EQ(titles, (QStringList{"Manual", "Every 15 minutes", "Every 30 minutes", "Every 60 minutes"}));
    EXPECT_EQ(refresh->currentIndex(), 0);
    // Each row picks an index other than the current one, going from 0 to 2, 3 and back to 0.
    // Index 1 is tried the other way round below, from the model to the picker.
    const struct {
        int index;
        XFeedRefreshInterval interval;
        std::int64_t stored;
    } choices[] = {{2, XFeedRefreshInterval::thirtyMinutes, 30}, {3, XFeedRefreshInterval::sixtyMinutes, 60},
        {0, XFeedRefreshInterval::manual, 0}};
    for (const auto& c : choices) {
        refresh->setCurrentIndex(c.index);
        // setCurrentIndex() doesn't send activated(), which Qt reserves for a choice by the user,
        // so the test sends it.
        emit refresh->activated(c.index);
        EXPECT_EQ(f.model.xFeedRefreshInterval.peek(), c.interval) << c.index;
        EXPECT_EQ(f.model.defaults().integerValue("xFeedRefreshInterval"), c.stored) << c.index;
    }
    f.model.xFeedRefreshInterval.set(XFeedRefreshInterval::fifteenMinutes);
    EXPECT_EQ(refresh->currentIndex(), 1);

    f.host.control<QPushButton>("xDeveloperConsole")->click();
    ASSERT_EQ(f.host.opened.size(), 1U);
    EXPECT_EQ(f.host.opened[0].path(), "/en/portal/dashboard");
}

TEST(XFeedSettingsSection, TokenGoesTrimmedToTheKeyringOnly)
{
    Fixture f;
    auto* field = f.host.control<QLineEdit>("xAPIToken");
    auto* save = f.host.control<QPushButton>("saveXAPIToken");
    auto* feedback = f.host.control<QLabel>("xTokenFeedback");
    ASSERT_TRUE(field && save && feedback);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(save->isEnabled());
    typeInto(field, QStringLiteral(" \n "));
    EXPECT_FALSE(save->isEnabled()) << "only white space";
    // isHidden() reads the widget's own flag, so it works whether or not the window is on screen,
    // unlike isVisible().
    EXPECT_TRUE(feedback->isHidden());
    EXPECT_FALSE(f.host.control<QLabel>("noXTokenSaved")->isHidden());

    // The spaces and the newline are cut off, while %2F is stored as typed and not decoded.
    typeInto(field, QStringLiteral("  AAAA%2Fbearer\n"));
    ASSERT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(storedToken(*f.x.keychain), "AAAA%2Fbearer");
    EXPECT_TRUE(f.model.hasXAPIToken.peek());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(feedback->text(), "X API token saved securely in keyring.");
    EXPECT_FALSE(feedback->isHidden());
    EXPECT_FALSE(f.host.control<QLabel>("xTokenSaved")->isHidden());
    EXPECT_FALSE(f.host.control<QPushButton>("removeXAPIToken")->isHidden());
    EXPECT_TRUE(f.host.control<QLabel>("noXTokenSaved")->isHidden());

    // A second save replaces the token.
    typeInto(field, QStringLiteral("second"));
    save->click();
    EXPECT_EQ(storedToken(*f.x.keychain), "second");
    EXPECT_TRUE(f.model.hasXAPIToken.peek());
    EXPECT_EQ(feedback->text(), "X API token saved securely in keyring.");
    // The whole settings text is searched, so a token under any key would be found. "AAAA" is a
    // piece without characters that a file format might escape.
    const std::string settings = settingsFileText(f.model.defaults().storedValues());
    EXPECT_EQ(settings.find("AAAA"), std::string::npos);
    EXPECT_EQ(settings.find("second"), std::string::npos);

    // A paste longer than a key can be is refused whole, and neither it nor the token reaches the feedback.
    typeInto(field, QString(5000, QLatin1Char('z')));
    save->click();
    EXPECT_EQ(storedToken(*f.x.keychain), "second");
    // The field cuts the 5000 characters to 4097, still long enough for the save to be refused. A
    // cut to an accepted length would store a shortened token without a word.
    EXPECT_EQ(field->text().size(), 4097);
    EXPECT_TRUE(feedback->text().endsWith("nothing was saved.")) << feedback->text().toStdString();
}

// A failed write or delete must change neither the keyring, the flag nor the draft, so that the
// user can try again.
TEST(XFeedSettingsSection, KeyringFailuresKeepTheDraftAndFlag)
{
    Fixture f;
    auto* field = f.host.control<QLineEdit>("xAPIToken");
    auto* feedback = f.host.control<QLabel>("xTokenFeedback");
    f.x.keychain->failAdd = keychainStatus::notAvailable;
    typeInto(field, QStringLiteral("typed-token"));
    f.host.control<QPushButton>("saveXAPIToken")->click();
    EXPECT_EQ(field->text(), "typed-token") << "kept for another try";
    EXPECT_FALSE(f.model.hasXAPIToken.peek());
    EXPECT_TRUE(feedback->text().startsWith("Keyring error: ")) << feedback->text().toStdString();
    EXPECT_FALSE(feedback->text().contains("typed-token"));

    // The write failure has to be lifted first, because storeToken() writes through the same
    // keyring and asserts success.
    f.x.keychain->failAdd.reset();
    f.x.storeToken("stored");
    f.x.keychain->failDelete = keychainStatus::notAvailable;
    typeInto(field, QStringLiteral("draft"));
    f.host.control<QPushButton>("removeXAPIToken")->click();
    EXPECT_TRUE(f.model.hasXAPIToken.peek());
    EXPECT_EQ(storedToken(*f.x.keychain), "stored");
    EXPECT_EQ(field->text(), "draft");
    EXPECT_TRUE(feedback->text().startsWith("Keyring error: "));

    // Deleted elsewhere meanwhile: removing still succeeds and clears the flag and the draft.
    f.x.keychain->failDelete.reset();
    // Empties the keyring directly, so the model's flag is still raised when the button is
    // clicked.
    f.x.keychain->items.clear();
    f.host.control<QPushButton>("removeXAPIToken")->click();
    EXPECT_FALSE(f.model.hasXAPIToken.peek());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(feedback->text(), "X API token removed.");
    EXPECT_TRUE(f.host.control<QPushButton>("removeXAPIToken")->isHidden());
    EXPECT_FALSE(f.host.control<QLabel>("noXTokenSaved")->isHidden());
}

} // namespace xfeedsettingssectiontest
} // namespace quillfen
