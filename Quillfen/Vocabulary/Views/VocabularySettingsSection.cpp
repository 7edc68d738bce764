// The vocabulary study section of the Settings window: the module row, the difficulty of the daily
// cards and where the words and their recordings come from.
#include "Quillfen/Vocabulary/Views/VocabularySettingsSection.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"
#include "Quillfen/Vocabulary/VocabularyRecords.h"

#include <QLabel>
#include <QVBoxLayout>

#include <set>

namespace quillfen {

namespace {

void buildVocabularyStudy(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    sectionColumn(section)->addWidget(
        moduleRow(page, DesktopModule::vocabularyStudy, "Show Vocabulary Study", section));

    QStringList titles;
    for (const VocabularyDifficulty difficulty : allVocabularyDifficulties) {
        titles << settingsText(vocabularyDifficultyTitle(difficulty).c_str());
    }
    auto* difficulty = boundSegmented(
        titles, [&model] { return optionIndex(allVocabularyDifficulties, model.vocabularyDifficulty.get()); },
        [&model](int index) { model.vocabularyDifficulty.set(allVocabularyDifficulties[index]); }, section);
    difficulty->setObjectName(QStringLiteral("vocabularyDifficulty"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Word difficulty"), difficulty, section));

    auto* source = captionLabel(QString(), section);
    source->setObjectName(QStringLiteral("vocabularySource"));
    setSymbol(source, "waveform");
    sectionColumn(section)->addWidget(source);
    auto* caption = captionLabel(QString(), section);
    caption->setObjectName(QStringLiteral("vocabularyCaption"));
    sectionColumn(section)->addWidget(caption);
    // Where the words and their sound come from here: the hosted catalogue where the hosted service is on,
    // else the chat provider's model with the user's key and OpenAI's speech with the OpenAI key.
    keepUpdated(source, [&model, source, caption] {
        if (model.isHostedServiceAvailable()) {
            const QString provider = vocabularyCatalogueProviderName();
            source->setText(settingsText("via %@", provider));
            caption->setText(settingsText("Study %@ vocabulary with its matching recorded pronunciation.", provider)
                + QLatin1Char(' ') + settingsText("Some recordings may be unavailable."));
            return;
        }
        // A server on this computer writes, or speaks, without the provider's key.
        const AIProvider chosen = model.aiProvider.get();
        const std::set<AIProvider>& local = model.localAIProviders.get();
        const QString provider = QString::fromStdString(aiProviderDisplayName(chosen));
        const bool localWriter = local.count(chosen) > 0;
        source->setText(localWriter ? settingsText("via the server on this computer")
                                    : settingsText("via %@ with your API key", provider));
        caption->setText((localWriter ? settingsText("Study vocabulary written by the server on this computer.")
                                      : settingsText("Study vocabulary written by %@ with your API key.", provider))
            + QLatin1Char(' ')
            + (local.count(AIProvider::openAI) > 0
                    ? settingsText("Pronunciation is spoken by the server on this computer, where it gives speech.")
                    : settingsText("Pronunciation is spoken by OpenAI with your OpenAI API key.")));
    });
}

} // namespace

QString vocabularyCatalogueProviderName()
{
    return settingsText("the partner catalog");
}

void registerVocabularySettingsSection()
{
    registerSettingsSection({DesktopSettingsCategory::services, settingsSectionOrder::vocabularyStudy,
        "Vocabulary Study", buildVocabularyStudy});
}

} // namespace quillfen
