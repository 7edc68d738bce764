// The vocabulary study section of the Settings window: the difficulty picker shows and writes the
// model (which resets the study and re-lays out the dashboard), and the source lines name the catalogue.
#include "VocabularyCardTestSupport.h"

#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Vocabulary/Views/VocabularySettingsSection.h"
#include "tests/support/SettingsSectionHost.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace quillfen {
namespace vocabularysettingssectiontest {

using testing::SettingsSectionHost;

// Builds the "Vocabulary Study" section over a real AppModel with isolated services and reads its
// controls back by name. The section is registered before a SettingsSectionHost is made, and the
// host works on a model that must outlive it. Checks run both ways: a stored or directly set value
// must show in the picker, and a click must reach the model, the stored defaults, the study card
// and the dashboard handler. The source and caption labels are compared word for word, first with
// the catalogue as the source, then with a chat provider. This helper reads the segment titles in
// index order, which gives the picker's index numbers their meaning.
QStringList segmentTitles(SegmentedPicker* picker)
{
    QStringList titles;
    for (int i = 0; i < picker->count(); ++i) {
        titles << picker->button(i)->text();
    }
    return titles;
}

TEST(VocabularySettingsSection, ShowsTheStoredDifficultyOrIntermediate)
{
    // The stored text must match exactly, case included: "expert" selects index 3, but "Expert"
    // and the unknown "hard" fall back to index 1, Intermediate, just as when nothing is stored.
    const struct {
        const char* stored; // nullptr: nothing stored
        int selected;
    } cases[] = {{nullptr, 1}, {"expert", 3}, {"Expert", 1}, {"hard", 1}};
    registerVocabularySettingsSection();
    for (const auto& c : cases) {
        vocabularytesting::application();
        // Each case has its own clock, directory and services, so a difficulty stored by one case
        // cannot show up in the next.
        auto clock = std::make_shared<ManualClock>();
        ::quillfen::testing::TemporaryDirectory support;
        AppModelServices services = ::quillfen::testing::isolatedModelServices(clock, support.path());
        // The value has to be written before the services are moved into the model below; after
        // that this variable no longer holds them for use.
        if (c.stored) {
            services.defaults->setValue("vocabularyDifficulty", std::string(c.stored));
        }
        AppModel model(std::move(services));
        // Lets work queued while the model was made run before the section is built on it.
        QCoreApplication::processEvents();
        {
            SettingsSectionHost host(model, DesktopSettingsCategory::services, "Vocabulary Study");
            ASSERT_TRUE(host.built);
            auto* picker = host.control<SegmentedPicker>("vocabularyDifficulty");
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(segmentTitles(picker), (QStringList{"Beginner", "Intermediate", "Advanced", "Expert"}));
            EXPECT_EQ(picker->currentIndex(), c.selected) << (c.stored ? c.stored : "(none)");
        }
    }
}

TEST(VocabularySettingsSection, ChoosingADifficultyStoresItClearsTheCardAndRelaysTheDashboard)
{
    registerVocabularySettingsSection();
    vocabularytesting::VocabularyAppModel f;
    f.settle();
    int relayouts = 0;
    // Stands in for the dashboard's layout code and only counts the calls.
    f.model->desktopMonitorConfigurationHandler = [&relayouts] { ++relayouts; };
    f.study().card = vocabularytesting::catalogueCard(1);
    SettingsSectionHost host(*f.model, DesktopSettingsCategory::services, "Vocabulary Study");
    auto* picker = host.control<SegmentedPicker>("vocabularyDifficulty");
    ASSERT_NE(picker, nullptr);

    // Each choice differs from the one before it, so every click is a real change. Index 1 is left
    // out here and used afterwards for the change made through the model.
    const struct {
        int index;
        VocabularyDifficulty difficulty;
        const char* stored;
    } choices[] = {{0, VocabularyDifficulty::beginner, "beginner"}, {3, VocabularyDifficulty::expert, "expert"},
        {2, VocabularyDifficulty::advanced, "advanced"}};
    for (const auto& c : choices) {
        // The previous choice cleared the card, so it is put back each time; otherwise the check
        // for an empty card would pass without the click doing anything.
        f.study().card = vocabularytesting::catalogueCard(1);
        const int before = relayouts;
        picker->button(c.index)->click();
        EXPECT_EQ(f.model->vocabularyDifficulty.peek(), c.difficulty) << c.stored;
        EXPECT_EQ(f.model->defaults().stringValue("vocabularyDifficulty"), c.stored);
        EXPECT_FALSE(f.study().card.peek()) << "the shown card is cleared at once";
        // Compared with the count taken just before the click, since the counter is never reset.
        // More than one relayout for a choice is accepted.
        EXPECT_GT(relayouts, before) << c.stored;
    }
    // Goes round the picker and sets the model directly. The index is read straight after, with no
    // events processed in between, so the picker has to follow at once.
    f.model->vocabularyDifficulty.set(VocabularyDifficulty::intermediate);
    EXPECT_EQ(picker->currentIndex(), 1) << "a change made elsewhere shows";

    // The source lines stand whether or not the card is shown.
    auto* visible = host.section->findChild<QCheckBox*>(QStringLiteral("visible"));
    ASSERT_NE(visible, nullptr);
    // Both states are set through the checkbox and checked in the model, so the labels are known
    // to have been read once with the module shown and once with it hidden.
    for (const bool shown : {true, false}) {
        visible->setChecked(shown);
        EXPECT_EQ(f.model->showsVocabularyStudyModule.peek(), shown);
        EXPECT_EQ(host.control<QLabel>("vocabularySource")->text(), "via " + vocabularyCatalogueProviderName());
        EXPECT_EQ(host.control<QLabel>("vocabularyCaption")->text(),
            "Study " + vocabularyCatalogueProviderName()
                + " vocabulary with its matching recorded pronunciation. Some recordings may be unavailable.");
    }
}

// Without the hosted service the cards come from the chat provider's model with the user's key and their
// sound from OpenAI's speech: the source lines say so, and follow the provider chosen.
TEST(VocabularySettingsSection, WithoutTheHostedServiceTheSourceLinesNameTheChatProvider)
{
    registerVocabularySettingsSection();
    vocabularytesting::application();
    ::quillfen::testing::TemporaryDirectory support;
    AppModel model(::quillfen::testing::isolatedModelServices(std::make_shared<ManualClock>(), support.path()));
    // The texts expected below hold only without the hosted service, so the test stops here if the
    // model reports one.
    ASSERT_FALSE(model.isHostedServiceAvailable());
    model.aiProvider.set(AIProvider::anthropic);
    SettingsSectionHost host(model, DesktopSettingsCategory::services, "Vocabulary Study");
    ASSERT_TRUE(host.built);
    // Anthropic is already chosen when the section is built, so the first round checks the text at
    // that point and the second checks that the same section follows a change to xAI.
    for (const auto& [provider, name] : {std::pair{AIProvider::anthropic, "Anthropic"}, {AIProvider::xAI, "xAI"}}) {
        model.aiProvider.set(provider);
        // A label update may be waiting in the event queue, so events are processed before the
        // text is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(
            host.control<QLabel>("vocabularySource")->text(), QStringLiteral("via %1 with your API key").arg(name));
        EXPECT_EQ(host.control<QLabel>("vocabularyCaption")->text(),
            QStringLiteral("Study vocabulary written by %1 with your API key. Pronunciation is spoken by OpenAI with "
                           "your OpenAI API key.")
                .arg(name));
        EXPECT_FALSE(host.control<QLabel>("vocabularyCaption")->text().contains(QStringLiteral("partner")));
    }

    // A server on this computer given for OpenAI writes the cards when OpenAI is chosen, and speaks them
    // whichever provider writes: no key is named for what it does.
    ASSERT_TRUE(model.setAIProviderAddress(AIProvider::openAI, "http://127.0.0.1:8080/v1").ok());
    // Writing and speaking are named separately. With OpenAI chosen, the local server does both;
    // with xAI chosen, the source line and the first sentence name xAI and the user's key, while
    // the speech sentence still names the local server.
    const struct {
        AIProvider provider;
        const char* source;
        const char* caption;
    } local[] = {
        {AIProvider::openAI, "via the server on this computer",
            "Study vocabulary written by the server on this computer. Pronunciation is spoken by the server on this "
            "computer, where it gives speech."},
        {AIProvider::xAI, "via xAI with your API key",
            "Study vocabulary written by xAI with your API key. Pronunciation is spoken by the server on this "
            "computer, where it gives speech."},
    };
    for (const auto& expected : local) {
        model.aiProvider.set(expected.provider);
        QCoreApplication::processEvents();
        EXPECT_EQ(host.control<QLabel>("vocabularySource")->text().toStdString(), expected.source);
        EXPECT_EQ(host.control<QLabel>("vocabularyCaption")->text().toStdString(), expected.caption);
    }
    ASSERT_TRUE(model.setAIProviderAddress(AIProvider::openAI, "").ok());
    // This call is made on the type and not on the model, so it reaches state that does not end
    // with this test's model and could otherwise carry over into later tests.
    AIProviderEndpoints::resetToDefaults();
}

} // namespace vocabularysettingssectiontest
} // namespace quillfen
