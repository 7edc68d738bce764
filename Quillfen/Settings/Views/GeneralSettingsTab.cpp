// The General tab: text size, the guided tour, launch at login, software updates, the defaults of new
// keep-awake sessions and the usage-sharing section.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Settings/SettingsRules.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillfen {

namespace {

// Builds the General tab as one scrolling form, binding its controls to the app model or to
// callbacks carried in the page context. addSection makes a titled group box and returns its
// column, and also hands back the box itself when the caller asks for it. makeGeneralSettingsTab
// adds the sections in display order and calls buildUpdates only when an update service is
// present. Those two share the version label through a dynamic property on the group box, so
// buildUpdates has to run before that property is read. The control lambdas hold a reference to
// the model, which must outlive the widgets.
QVBoxLayout* addSection(QWidget* form, const char* title, QGroupBox** made = nullptr)
{
    auto* section = addFormSection(form, settingsText(title));
    if (made) {
        *made = section;
    }
    return sectionColumn(section);
}

// The lambdas below capture the services object by value, so they keep working after the caller's
// reference is gone. The version label is created here without text; makeGeneralSettingsTab fills
// it in.
void buildUpdates(const SettingsWindowServices::Updates& updates, QGroupBox* section)
{
    QVBoxLayout* rows = sectionColumn(section);
    auto* automatic = boundToggle(settingsText("Automatically check for updates"),
        updates.automaticallyChecksForUpdates, updates.setAutomaticallyChecksForUpdates, section);
    automatic->setObjectName(QStringLiteral("automaticUpdates"));
    enableWhile(automatic, updates.isConfigured);
    rows->addWidget(automatic);

    auto* status = new QWidget(section);
    auto* line = new QHBoxLayout(status);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    rows->addWidget(status);
    line->addLayout(texts, 1);
    auto* check = new QPushButton(settingsText("Check for Updates…"), status);
    check->setObjectName(QStringLiteral("checkForUpdates"));
    QObject::connect(check, &QPushButton::clicked, check, [updates] { updates.checkForUpdates(); });
    // isConfigured is asked first, so canCheckForUpdates is not called while updates are not
    // configured.
    enableWhile(check, [updates] { return updates.isConfigured() && updates.canCheckForUpdates(); });
    line->addWidget(check);
    // Both an empty factory and a factory that returns null leave install null, and the row then
    // does without that button.
    QWidget* install = updates.makeUpdateButton ? updates.makeUpdateButton(status) : nullptr;
    if (install) {
        install->setObjectName(QStringLiteral("updateButton"));
        install->setFixedWidth(110);
        line->addWidget(install);
    }
    // The two buttons take turns: an available version hides the check button and shows the
    // install button. Without an install button the check button stays visible even then, because
    // the row would otherwise have no button at all.
    keepUpdated(status, [updates, check, install] {
        const bool available = updates.availableVersion().has_value();
        check->setVisible(!available || install == nullptr);
        if (install) {
            install->setVisible(available);
        }
    });
    // The version line goes in the status row's text column with the controller's status below it.
    auto* version = new QLabel(status);
    version->setTextFormat(Qt::PlainText);
    version->setObjectName(QStringLiteral("versionLine"));
    // Starting from the label's own font changes the weight alone and keeps family and size.
    QFont medium = version->font();
    medium.setWeight(QFont::Medium);
    version->setFont(medium);
    texts->addWidget(version);
    auto* statusText = captionLabel(QString(), status);
    statusText->setObjectName(QStringLiteral("updateStatus"));
    keepUpdated(statusText, [updates, statusText] { statusText->setText(updates.statusText()); });
    texts->addWidget(statusText);
    // The label is stored as a plain QObject pointer, a type QVariant holds directly; the reader
    // casts it back with qobject_cast, which gives null if the property is absent.
    section->setProperty("versionLabel", QVariant::fromValue(static_cast<QObject*>(version)));
}

} // namespace

// Returns the scrolling widget, while the sections go into the form that makeSettingsForm passes
// out through its second argument.
QWidget* makeGeneralSettingsTab(const SettingsPageContext& page, QWidget* parent)
{
    AppModel& model = page.model;
    QWidget* form = nullptr;
    QWidget* scroll = makeSettingsForm(parent, &form);
    scroll->setObjectName(QStringLiteral("generalTab"));

    QVBoxLayout* appearance = addSection(form, "Appearance");
    QStringList sizes;
    // Labels follow the order of allAppFontSizes, so a segment's index is also the index into that
    // array, both when reading the model and when writing it.
    for (const AppFontSize size : allAppFontSizes) {
        sizes << displayName(size);
    }
    auto* textSize = boundSegmented(
        sizes,
        [&model] {
            for (std::size_t i = 0; i < allAppFontSizes.size(); ++i) {
                if (allAppFontSizes[i] == model.appFontSize.get()) {
                    return int(i);
                }
            }
            return -1;
        },
        [&model](int i) { model.appFontSize.set(allAppFontSizes[std::size_t(i)]); }, form);
    textSize->setObjectName(QStringLiteral("textSize"));
    appearance->addWidget(labelledRow(settingsText("Text size"), textSize, form));
    appearance->addWidget(
        captionLabel(settingsText("Changes text size throughout Zentrova, including every desktop module."), form));

    QVBoxLayout* welcome = addSection(form, "Welcome");
    auto* tour = new QPushButton(settingsText("Take the Zentrova tour"), form);
    tour->setObjectName(QStringLiteral("takeTour"));
    // A copy of the callback goes into the click handler, so the button does not depend on the
    // page context later. An empty callback leaves the button disabled.
    const auto startTour = page.services.startTour;
    tour->setEnabled(static_cast<bool>(startTour));
    QObject::connect(tour, &QPushButton::clicked, tour, [startTour] {
        if (startTour) {
            startTour();
        }
    });
    welcome->addWidget(tour, 0, Qt::AlignLeft);
    welcome->addWidget(
        captionLabel(settingsText("Discover layouts, wallpapers, expanded workspaces, AI, and dictation."), form));

    QVBoxLayout* startup = addSection(form, "Startup");
    auto* login = boundToggle(
        settingsText("Launch Zentrova at login"), [&model] { return model.isLaunchAtLoginEnabled.get(); },
        [&model](bool on) { model.setLaunchAtLogin(on); }, form);
    login->setObjectName(QStringLiteral("launchAtLogin"));
    startup->addWidget(login);

    QGroupBox* updatesSection = nullptr;
    addSection(form, "Updates", &updatesSection);
    if (page.services.updates) {
        buildUpdates(*page.services.updates, updatesSection);
    }
    // Without an update service nothing has set the property, so this is null and a label is made
    // here under the same object name.
    auto* version = qobject_cast<QLabel*>(updatesSection->property("versionLabel").value<QObject*>());
    if (version == nullptr) {
        version = new QLabel(updatesSection);
        version->setTextFormat(Qt::PlainText);
        version->setObjectName(QStringLiteral("versionLine"));
        sectionColumn(updatesSection)->addWidget(version);
    }
    version->setText(currentVersionText(page.services.version));

    QVBoxLayout* sessions = addSection(form, "New Sessions");
    auto* closedLid = boundToggle(
        settingsText("Keep running when the lid is closed"), [&model] { return model.closedLidByDefault.get(); },
        [&model](bool on) { model.closedLidByDefault.set(on); }, form);
    closedLid->setObjectName(QStringLiteral("closedLidByDefault"));
    sessions->addWidget(closedLid);
    auto* displaySleep = boundToggle(
        settingsText("Allow the display to sleep"), [&model] { return model.allowsDisplaySleepByDefault.get(); },
        [&model](bool on) { model.allowsDisplaySleepByDefault.set(on); }, form);
    displaySleep->setObjectName(QStringLiteral("allowsDisplaySleepByDefault"));
    sessions->addWidget(displaySleep);

    if (page.services.makeUsagePrivacySection) {
        if (QWidget* privacy = page.services.makeUsagePrivacySection(form)) {
            // The section goes in just before the form's last layout item: with six items it takes
            // index 5 and the old last one moves to 6. The cast relies on the form having a
            // QVBoxLayout.
            auto* layout = static_cast<QVBoxLayout*>(form->layout());
            layout->insertWidget(layout->count() - 1, privacy);
        }
    }
    return scroll;
}

} // namespace quillfen
