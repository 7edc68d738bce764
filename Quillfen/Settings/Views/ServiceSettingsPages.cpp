// The sections of the Desktop tab's Services category that the window itself holds: the assistant,
// calendar sync and the flight tracker with its key.
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIContextWindows.h"
#include "Quillfen/AIChat/AIProviderRequest.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelProviderSettings.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Settings/SettingsRules.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace quillfen {

namespace {

// The refresh choices in the picker's order.
constexpr std::array<FlightTrackerRefreshInterval, 4> allFlightTrackerRefreshIntervals{
    FlightTrackerRefreshInterval::manual, FlightTrackerRefreshInterval::fifteenMinutes,
    FlightTrackerRefreshInterval::thirtyMinutes, FlightTrackerRefreshInterval::sixtyMinutes};

// Builds a section heading with its text looked up through settingsText and a named symbol set on
// it. The parent owns the label, so callers only have to place it in a layout.
QLabel* symbolLabel(const char* text, const char* symbol, QWidget* parent)
{
    auto* label = headerLabel(settingsText(text), parent);
    setSymbol(label, symbol);
    return label;
}

// The provider key's draft, feedback and presence, and the outcome of the last test, for as long as
// the section's controls that use them.
struct AIKeyEntry {
    // The entry is held by shared_ptr and captured in the section's handlers and in the running
    // test, so these values last until the last of them lets go. A test that finishes after the
    // section is gone still has somewhere to write its result.
    Observable<std::string> draft;
    Observable<std::optional<std::string>> feedback;
    Observable<bool> hasKey{false};
    Observable<std::optional<std::string>> testResult;
    // A plain flag rather than an Observable, so changing it refreshes nothing by itself. Whoever
    // changes it must set testResult afterwards, because that notification makes the Test button
    // look at the flag again.
    bool testing = false;
};

// The provider picker turns a chosen index into a provider through this table, but finds the index
// to show in allAIProviders(). Both must list the same providers in the same order, or the picker
// would show one provider and store another. A provider added to one has to be added to the other
// at the same place.
constexpr std::array<std::pair<const char*, AIProvider>, 3> aiProviderOptions{{
    {"OpenAI", AIProvider::openAI},
    {"Anthropic", AIProvider::anthropic},
    {"xAI", AIProvider::xAI},
}};

// Returns string literals, which live as long as the program, so callers can keep the pointer
// without copying it.
const char* providerKeyPage(AIProvider provider)
{
    switch (provider) {
    case AIProvider::anthropic:
        return "https://console.anthropic.com/settings/keys";
    case AIProvider::xAI:
        return "https://console.x.ai";
    case AIProvider::openAI:
        // This case leaves the switch to reach the return below, which also gives the function a
        // result for a value that no case names.
        break;
    }
    return "https://platform.openai.com/api-keys";
}

// Sends one small request with the stored key of the chosen provider and says how it went.
QCoro::Task<> testProviderConnection(AppModel& model, AIChatSessionModel& session, std::shared_ptr<AIKeyEntry> entry)
{
    // Provider and model name are read once, before the first suspension. The user may pick
    // another provider while the request is out, and the request and the message about it must
    // still speak of the same pair.
    const AIProvider provider = model.aiProvider.peek();
    const std::string chatModel = model.providerChatModel(provider);
    // Checked before the key is read or a request is built, so a refused address ends the test
    // with its reason shown and nothing sent.
    if (auto refused = AIProviderEndpoints::refusal(provider)) {
        entry->testResult = std::move(refused);
        co_return;
    }
    // A server on this computer is tested with the key typed for it, if any.
    const bool local = model.localAIProviders.peek().count(provider) > 0;
    // Three outcomes matter here: an error while reading, which is shown as it is; a successful
    // read that found no key; and a key. The outer result and the inner optional are therefore
    // tested separately.
    auto key = model.providerAPIKey(provider);
    if (!key) {
        entry->testResult = std::optional<std::string>(key.error());
        co_return;
    }
    // Only a provider reached at its remote address must have a key. For a server on this computer
    // a missing key is fine, and the test goes on without one.
    if (!key.value() && !local) {
        entry->testResult = std::optional<std::string>("Save a key first.");
        co_return;
    }
    AIChatMessage question;
    question.role = AIChatMessage::Role::user;
    question.text = "Reply with the single word OK.";
    // With no key, which can only be a local server at this point, value_or passes an empty
    // string. The question is the only message sent.
    auto request = makeProviderRequest(provider, chatModel, AIReasoningLevel::low, key.value().value_or(""), {question},
        {}, "This is a connection test.", 1, std::nullopt, false);
    if (!request) {
        entry->testResult = std::optional<std::string>("Test failed: " + errorDescription(request.error()));
        co_return;
    }
    // The flag goes up before the text is set. Setting testResult makes the Test button evaluate
    // its condition again, and it must find testing already true to become disabled. In the other
    // order the button would stay enabled during the request.
    entry->testing = true;
    entry->testResult = std::optional<std::string>("Testing…");
    // The coroutine suspends here until the provider answers or fails. The entry was passed by
    // value as a shared_ptr, so it is kept alive across the wait, whereas model and session are
    // references and must outlive the test.
    const auto reply = co_await session.client().send(std::move(request).value(), provider);
    // Lowered before either outcome is written, for the same reason it was raised first: the write
    // to testResult below is what enables the button again. Both the failure and the success path
    // come through here.
    entry->testing = false;
    if (!reply) {
        entry->testResult = std::optional<std::string>("Test failed: " + errorDescription(reply.error()));
        co_return;
    }
    std::string answer = trimmingWhitespaceAndNewlines(reply.value().text);
    // A model may answer with more than the one word asked for, and the result has to fit beside
    // the button. A plain ASCII answer of 200 characters is shown as its first 80 followed by an
    // ellipsis, while "OK" is shown whole.
    if (answer.size() > 80) {
        answer = QString::fromStdString(answer).left(80).toStdString() + "…";
    }
    entry->testResult = std::optional<std::string>("Test passed: " + chatModel + " answered “" + answer + "”.");
}

// The chosen provider's service address beside its key: empty for the real service (or the address
// in the environment), or a server of the user's own, such as a local model server. `afterSave` runs after
// each save, whatever came of it.
void addProviderAddressRow(AppModel& model, QComboBox* provider, QWidget* section, std::function<void()> afterSave)
{
    auto* row = new QWidget(section);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* field = new QLineEdit(row);
    field->setObjectName(QStringLiteral("aiServerAddress"));
    field->setMinimumWidth(230);
    field->setClearButtonEnabled(true);
    layout->addWidget(field, 1);
    auto* save = new QPushButton(settingsText("Save Address"), row);
    save->setObjectName(QStringLiteral("saveAIServerAddress"));
    // In a dialog, Qt makes push buttons auto-default, and Return typed in a field could then
    // press one of them. The field's own Return is connected below, so the button must not react
    // to it as well.
    save->setAutoDefault(false);
    layout->addWidget(save);
    sectionColumn(section)->addWidget(labelledRow(settingsText("Server address"), row, section));
    auto* feedback = captionLabel(QString(), section);
    feedback->setObjectName(QStringLiteral("aiServerAddressFeedback"));
    feedback->setWordWrap(true);
    feedback->hide();
    sectionColumn(section)->addWidget(feedback);

    // The field shows the stored address when the provider changes, never while the user types.
    auto shown = std::make_shared<std::optional<AIProvider>>();
    // The callback runs again whenever an observable it read with get() changes. `shown` starts
    // empty and an empty optional equals no provider, so the first run fills the field. Later runs
    // for the same provider return early and leave half-typed text and the feedback alone.
    keepUpdated(field, [&model, field, feedback, shown] {
        const AIProvider chosen = model.aiProvider.get();
        if (*shown == chosen) {
            return;
        }
        *shown = chosen;
        field->setText(QString::fromStdString(model.aiProviderAddressSetting(chosen)));
        field->setPlaceholderText(QString::fromStdString(AIProviderEndpoints::defaultBaseURL(chosen)));
        feedback->hide();
    });
    // activated is emitted even when the user picks the provider that is already current. The
    // update above returns early in that case, so this connection is what clears an old message
    // then.
    QObject::connect(provider, &QComboBox::activated, feedback, [feedback] { feedback->hide(); });
    // Shared by the button and by Return in the field. The provider is read with peek() at the
    // moment of saving, so the address goes to the one chosen now and not to the one chosen when
    // the row was built.
    const auto apply = [&model, field, feedback, afterSave] {
        const AIProvider chosen = model.aiProvider.peek();
        // Saving comes first because the questions asked below, whether the address is refused, on
        // this computer or the default, are about the address in effect after it. The first branch
        // that applies decides the message: a failed save, a refused address, an empty field, a
        // local server, then the plain confirmation.
        const auto saved = model.setAIProviderAddress(chosen, field->text().toStdString());
        std::string said;
        if (!saved) {
            said = saved.error();
        } else if (auto refused = AIProviderEndpoints::refusal(chosen)) {
            said = std::move(*refused); // the environment's address, which the field no longer hides
        } else if (trimmingWhitespaceAndNewlines(field->text().toStdString()).empty()) {
            // With the field empty, the environment's address, where it names one, is the one in use.
            const char* variable = AIProviderEndpoints::environmentVariable(chosen);
            // getenv returns null for a variable that is not set. One that is set but empty is
            // treated the same way below, so both lead to the message about the provider's own
            // address.
            const char* fromEnvironment = std::getenv(variable);
            // Both messages end with baseURL(chosen), the address in use, so a user who emptied
            // the field can read where requests go. With the variable set to a server's address,
            // the text names the variable and then that address.
            said = fromEnvironment != nullptr && *fromEnvironment != '\0'
                ? "The address from the environment (" + std::string(variable)
                    + ") is used: " + AIProviderEndpoints::baseURL(chosen) + "."
                : "The provider’s own address is used: " + AIProviderEndpoints::baseURL(chosen) + ".";
        } else if (AIProviderEndpoints::isOnThisComputer(chosen)) {
            said = "Address saved. A server on this computer is sent no provider key, only a key typed for it below.";
        } else {
            said = "Address saved.";
        }
        feedback->setText(displayText(said));
        feedback->show();
        // Runs after a failed save too. The callback reads the current state again instead of
        // being told what changed, so an extra call does no harm.
        afterSave();
    };
    QObject::connect(save, &QPushButton::clicked, field, apply);
    QObject::connect(field, &QLineEdit::returnPressed, field, apply);
}

// The optional key of the server on this computer that the chosen provider's address names: the draft,
// feedback and presence, for the address it was read for.
struct LocalServerKeyEntry {
    // Typed but unsaved key text. It belongs to the address below and is cleared as soon as that
    // address changes.
    Observable<std::string> draft;
    Observable<std::optional<std::string>> feedback;
    Observable<bool> hasKey{false};
    // Empty while the chosen provider's address is not on this computer. Saving and removing use
    // this copy, so the key is filed under the address whose presence is being shown.
    std::string address;
};

// The server's own key (a proxy's master key, a server started with an API key), typed below its
// address and kept in the keyring under that address; shown while the address is on this computer.
// Returns what reads the key's presence again, for an address saved.
std::function<void()> addLocalServerKeyRows(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    // Held by the refresh callback and by the save and remove handlers, which all outlast this
    // function.
    auto entry = std::make_shared<LocalServerKeyEntry>();
    auto* rows = new QWidget(section);
    rows->setObjectName(QStringLiteral("aiLocalServerKeyRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionColumn(section)->spacing());
    column->addWidget(headerLabel(settingsText("Key of the server on this computer"), rows));
    // Brings the rows in line with the chosen provider: works out the local address, drops what
    // was typed for another one, looks in the store for a key and shows or hides the rows. It
    // reads the provider with peek(), so it can also be called from outside an update, as the
    // address row does after a save.
    const auto refresh = [&model, entry, rows] {
        const AIProvider chosen = model.aiProvider.peek();
        const bool local = AIProviderEndpoints::isOnThisComputer(chosen);
        const std::string address = local ? AIProviderEndpoints::baseURL(chosen) : std::string();
        // A draft typed for one server must not be saved under another, and feedback about the old
        // address would mislead beside the new one. When the address is unchanged, as when the
        // same one is saved twice, the draft and its feedback are kept.
        if (address != entry->address) {
            entry->address = address;
            entry->draft.set(std::string());
            entry->feedback.set(std::nullopt);
        }
        // The store is asked only for a local address. Otherwise an empty success stands in, so
        // the code below needs no separate case for it.
        const auto read = local ? model.aiAPIKeyStore().readLocalServerKey(address)
                                : Result<std::optional<std::string>, AIAPIKeyStoreError>(std::optional<std::string>());
        // A store that cannot be read counts as having no key here. The error itself is not shown
        // by this refresh.
        const bool has = read && read.value().has_value();
        // Written only when it differs, so a refresh that finds nothing new does not set off the
        // controls that watch this value.
        if (entry->hasKey.peek() != has) {
            entry->hasKey.set(has);
        }
        rows->setVisible(local);
    };
    // The two values are read only to subscribe to them; refresh works the state out for itself.
    // Replacing one local address with another can leave the set of local providers as it was, so
    // this update alone would miss it. That is why refresh is also returned and run after each
    // address save.
    keepUpdated(rows, [&model, refresh] {
        static_cast<void>(model.aiProvider.get());
        static_cast<void>(model.localAIProviders.get());
        refresh();
    });
    addKeychainKeyRows(page, rows,
        {.draft = entry->draft,
            .feedback = entry->feedback,
            .hasKey = entry->hasKey,
            .save =
                [&model, entry] {
                    // The callback does the storing and answers with an error text, or with
                    // nullopt for success. saveAPIKeyDraft is also given the presence, the draft
                    // and the feedback, together with the message for a successful save.
                    saveAPIKeyDraft(
                        [&model, entry](const std::string& typed) -> std::optional<std::string> {
                            // The address is empty whenever the chosen provider is not at a local
                            // server. Without this check a key could be stored under an empty
                            // address, which belongs to no server.
                            if (entry->address.empty()) {
                                return std::string("Give the address of the server on this computer first.");
                            }
                            const auto saved = model.aiAPIKeyStore().saveLocalServerKey(entry->address, typed);
                            if (!saved) {
                                return saved.error().description();
                            }
                            return std::nullopt;
                        },
                        entry->hasKey, entry->draft, entry->feedback, "Server key saved securely in keyring.");
                },
            .remove =
                [&model, entry] {
                    removeSavedAPIKey(
                        [&model, entry]() -> std::optional<std::string> {
                            const auto removed = model.aiAPIKeyStore().deleteLocalServerKey(entry->address);
                            if (!removed) {
                                return removed.error().description();
                            }
                            return std::nullopt;
                        },
                        entry->hasKey, entry->draft, entry->feedback, "Server key removed.");
                },
            .texts = {"Paste the server\u2019s key, if it asks for one", "Save Key", "Server key saved in keyring",
                "Remove Key", "No server key: none is sent", nullptr},
            .names = {"aiLocalServerKey", "saveAILocalServerKey", "aiLocalServerKeySaved", "removeAILocalServerKey",
                "noAILocalServerKey", "", "aiLocalServerKeyFeedback"},
            .linkURL = ""});
    sectionColumn(section)->addWidget(rows);
    // The caller keeps this copy, and its captures keep the entry alive. It also holds a plain
    // pointer to the rows, so it must not be called once the section's widgets are destroyed.
    return refresh;
}

// Adds the rows for provider, model, reasoning, key, address, local server key and test, in that
// order. Apart from the picker itself, each row follows model.aiProvider, so a change of provider
// moves them all without the section being built again.
void addProviderRows(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    QStringList providers;
    for (const auto& [label, provider] : aiProviderOptions) {
        // The labels are names of services and are shown as they stand, without going through
        // settingsText.
        providers << QString::fromLatin1(label);
    }
    // The first callback gives the index to show and reads with get(), so the picker follows the
    // model. The second stores the user's choice by its position in aiProviderOptions.
    auto* provider = boundPicker(
        providers, [&model] { return optionIndex(allAIProviders(), model.aiProvider.get()); },
        [&model](int i) { model.aiProvider.set(aiProviderOptions[std::size_t(i)].second); }, section);
    provider->setObjectName(QStringLiteral("aiProvider"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Provider"), provider, section));

    // The model: the catalogue's names of the provider, or any name typed (a local server's model).
    auto* chatModel = new QComboBox(section);
    chatModel->setObjectName(QStringLiteral("aiModel"));
    chatModel->setEditable(true);
    // By default an editable combo box adds typed text to its list on Return. The list is meant to
    // hold the known names only, and a typed name is stored through currentTextChanged instead.
    chatModel->setInsertPolicy(QComboBox::NoInsert);
    chatModel->setMinimumWidth(230);
    // The list is filled again only for another provider, and the text replaced only when the stored
    // name differs from what is shown, so that typing is never disturbed.
    auto listed = std::make_shared<std::optional<AIProvider>>();
    // `listed` remembers which provider the list was filled for and starts empty, so the first run
    // always fills it. The model setting is read with get() for the chosen provider, so the text
    // follows both a change of provider and a change of the stored name.
    keepUpdated(chatModel, [&model, chatModel, listed] {
        const AIProvider chosen = model.aiProvider.get();
        const QString current = QString::fromStdString(providerChatModelSetting(model, chosen).get());
        // Clearing and filling the list changes the current text: the first item added to an empty
        // combo box becomes current. Unblocked, currentTextChanged would store that name through
        // the handler below and overwrite the user's model for this provider.
        const QSignalBlocker quiet(chatModel);
        if (*listed != chosen) {
            *listed = chosen;
            chatModel->clear();
            for (const std::string& name : knownChatModels(chosen)) {
                chatModel->addItem(QString::fromStdString(name));
            }
        }
        // The comparison trims because the handler below stores the trimmed name. When the user
        // types a name and then a space, the stored name equals the trimmed text, so the field is
        // left alone and the space is not taken away under the cursor.
        if (chatModel->currentText().trimmed() != current) {
            chatModel->setCurrentText(current);
        }
    });
    QObject::connect(chatModel, &QComboBox::currentTextChanged, chatModel, [&model](const QString& text) {
        const std::string name = trimmingWhitespaceAndNewlines(text.toStdString());
        // A field emptied on the way to another name stores nothing, so the last name that was not
        // blank stays in effect.
        if (!name.empty()) {
            providerChatModelSetting(model, model.aiProvider.peek()).set(name);
        }
    });
    sectionColumn(section)->addWidget(labelledRow(settingsText("Model"), chatModel, section));

    QStringList levels;
    for (const auto level : allAIReasoningLevels()) {
        levels << QString::fromStdString(displayName(level));
    }
    // The reasoning level is kept per provider. Showing it subscribes to both the provider and
    // that provider's level, while storing it uses the provider chosen at that moment.
    auto* reasoning = boundPicker(
        levels,
        [&model] {
            return optionIndex(
                allAIReasoningLevels(), providerReasoningLevelSetting(model, model.aiProvider.get()).get());
        },
        [&model](int i) {
            providerReasoningLevelSetting(model, model.aiProvider.peek()).set(allAIReasoningLevels()[std::size_t(i)]);
        },
        section);
    reasoning->setObjectName(QStringLiteral("aiReasoningLevel"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Reasoning"), reasoning, section));

    // The key of the chosen provider, kept only in the keyring.
    auto entry = std::make_shared<AIKeyEntry>();
    // An invisible widget that serves as the owner of the update and the connection below. It is a
    // child of the section, so both end when the section is destroyed.
    auto* keyState = new QWidget(section);
    keyState->hide();
    // Derives the key's presence from the model's set of configured providers, so it follows a
    // change of provider as well as a key saved or removed. It is written only when it differs.
    keepUpdated(keyState, [&model, entry] {
        const bool has = model.configuredAIProviders.get().count(model.aiProvider.get()) > 0;
        if (entry->hasKey.peek() != has) {
            entry->hasKey.set(has);
        }
    });
    // A key typed for one provider must not be saved for the next, and feedback or a test result
    // would be read as being about the new choice. activated comes only from the user, so a
    // provider set by code does not clear the draft.
    QObject::connect(provider, &QComboBox::activated, keyState, [entry] {
        entry->draft.set(std::string());
        entry->feedback.set(std::nullopt);
        entry->testResult.set(std::nullopt);
    });
    addKeychainKeyRows(page, section,
        {.draft = entry->draft,
            .feedback = entry->feedback,
            .hasKey = entry->hasKey,
            .save =
                [&model, entry] {
                    // Taken once so that the key is stored for, and the presence recorded against,
                    // the same provider.
                    const AIProvider chosen = model.aiProvider.peek();
                    saveAPIKeyDraft(
                        [&model, chosen](const std::string& typed) -> std::optional<std::string> {
                            const auto saved = model.aiAPIKeyStore().saveKey(chosen, typed);
                            if (!saved) {
                                return saved.error().description();
                            }
                            // Reached only after the store has accepted the key. This updates the
                            // model's view of which providers have one, which the rest of the
                            // section reads; a failed save returns before it and leaves that view
                            // unchanged.
                            model.setAIAPIKeyPresent(chosen, true);
                            return std::nullopt;
                        },
                        entry->hasKey, entry->draft, entry->feedback, "API key saved securely in keyring.");
                },
            .remove =
                [&model, entry] {
                    const AIProvider chosen = model.aiProvider.peek();
                    removeSavedAPIKey(
                        [&model, chosen]() -> std::optional<std::string> {
                            const auto removed = model.aiAPIKeyStore().deleteKey(chosen);
                            if (!removed) {
                                return removed.error().description();
                            }
                            model.setAIAPIKeyPresent(chosen, false);
                            return std::nullopt;
                        },
                        entry->hasKey, entry->draft, entry->feedback, "API key removed.");
                    // An earlier "Test passed" was earned with the key that was to be removed, so
                    // it is cleared here whether or not the removal succeeded.
                    entry->testResult.set(std::nullopt);
                },
            .texts
            = {"Paste API key", "Save Key", "Key saved in keyring", "Remove Key", "No API key saved", "Get an API Key"},
            .names = {"aiAPIKey", "saveAIAPIKey", "aiKeySaved", "removeAIAPIKey", "noAIKeySaved", "aiKeyPage",
                "aiKeyFeedback"},
            .linkURL = providerKeyPage(AIProvider::openAI),
            .linkTarget = [&model] { return providerKeyPage(model.aiProvider.peek()); }});

    // Beside an address on this computer the stored key says that it stays where it is.
    if (auto* saved = section->findChild<QLabel*>(QStringLiteral("aiKeySaved"))) {
        keepUpdated(saved, [&model, saved] {
            const bool local = model.localAIProviders.get().count(model.aiProvider.get()) > 0;
            saved->setText(local ? settingsText("Key saved in keyring, not sent to this computer\u2019s server")
                                 : settingsText("Key saved in keyring"));
        });
    }
    // The address row needs a callback that only exists once the key rows below it are built. This
    // shared holder is passed first and filled afterwards, which lets the rows keep their order on
    // screen. Until it is filled the function is empty, and calling an empty std::function throws,
    // hence the check inside.
    auto readServerKey = std::make_shared<std::function<void()>>();
    addProviderAddressRow(model, provider, section, [readServerKey] {
        if (*readServerKey) {
            (*readServerKey)();
        }
    });
    *readServerKey = addLocalServerKeyRows(page, section);

    auto* test = new QWidget(section);
    auto* testRow = new QHBoxLayout(test);
    testRow->setContentsMargins(0, 0, 0, 0);
    testRow->setSpacing(10);
    auto* testButton = new QPushButton(settingsText("Test"), test);
    testButton->setObjectName(QStringLiteral("testAIConnection"));
    testButton->setAutoDefault(false);
    // Null when the model's chat session is of another type. The test needs this type's client, so
    // the button then stays disabled.
    auto* session = dynamic_cast<AIChatSessionModel*>(&model.aiChatSession());
    enableWhile(testButton, [&model, entry, session] {
        // Read only to subscribe. `testing` cannot announce its own changes, so the condition is
        // evaluated again each time the test writes a result.
        static_cast<void>(entry->testResult.get());
        const bool local = model.localAIProviders.get().count(model.aiProvider.get()) > 0;
        // A key or a local address is enough to test with. For example, a local server without a
        // key can be tested, but a remote provider without one leaves the button disabled.
        return (entry->hasKey.get() || local) && session != nullptr && !entry->testing;
    });
    QObject::connect(testButton, &QPushButton::clicked, testButton, [&model, session, entry] {
        // The handler checks for itself and does not lean on the button's state: the session is
        // dereferenced below, and a second test must not start while one is writing to the same
        // entry.
        if (session == nullptr || entry->testing) {
            return;
        }
        TaskHandle::start([&model, session, entry](CancellationToken) -> QCoro::Task<> {
            co_await testProviderConnection(model, *session, entry);
        });
    });
    testRow->addWidget(testButton);
    auto* result = captionLabel(QString(), test);
    result->setObjectName(QStringLiteral("aiTestResult"));
    result->setWordWrap(true);
    // Lets the user select and copy an error text from a failed test.
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keepUpdated(result, [entry, result] {
        const auto& text = entry->testResult.get();
        result->setText(text ? displayText(*text) : QString());
    });
    testRow->addWidget(result, 1);
    sectionColumn(section)->addWidget(test);
    addSectionCaption(section,
        "Chat, dictation, documents and image generation use your own key with the chosen provider and talk to "
        "it directly over HTTPS. The key stays in this computer’s keyring. A server on this computer that "
        "speaks the provider’s API can stand in: give its address above (or in HALVANE_OPENAI_URL, "
        "HALVANE_ANTHROPIC_URL or HALVANE_XAI_URL). A server on this computer is never sent the provider\u2019s "
        "key: give it a key of its own below its address only if it asks for one.");
}

// Rows appear in the order in which they are added here. Dialogs are not opened from this
// function: the memory and reset buttons only raise flags in the window state.
void buildAIChat(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    SettingsWindowState& state = page.state;
    sectionColumn(section)->addWidget(moduleRow(page, DesktopModule::aiChat, "Show AI Chat", section));
    sectionColumn(section)->addWidget(symbolLabel("Zentrova AI", "sparkles", section));
    // The chat goes to the provider the user chooses, with their own key (the hosted relay is off unless
    // an address is configured, docs/what-works.md): in place of a note that personal keys are not
    // supported, the section holds the provider's rows.
    addProviderRows(page, section);
    sectionColumn(section)->addWidget(symbolLabel("Realtime Voice", "waveform.circle", section));
    QStringList voices;
    for (const auto& [label, selection] : voiceAgentOptions) {
        voices << settingsText(label);
    }
    // The voices have no optionIndex lookup like the other pickers; the stored selection is
    // compared with the second half of each pair. The index is a position in voiceAgentOptions
    // both when showing and when storing, so the two agree.
    auto* voice = boundPicker(
        voices,
        [&model] {
            for (std::size_t i = 0; i < voiceAgentOptions.size(); ++i) {
                if (voiceAgentOptions[i].second == model.aiRealtimeVoiceSelection.get()) {
                    return int(i);
                }
            }
            // The stored selection matches none of the options. In a combo box, index -1 means
            // that no item is current, so no voice is passed off as the chosen one.
            return -1;
        },
        [&model](int i) { model.aiRealtimeVoiceSelection.set(voiceAgentOptions[std::size_t(i)].second); }, section);
    voice->setObjectName(QStringLiteral("voiceAgent"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Voice agent"), voice, section));
    addSectionCaption(section, "Applies when you start your next Voice session.");
    auto* idle = boundToggle(
        settingsText("End Voice Mode after 3 idle minutes"),
        [&model] { return model.automaticallyEndsIdleVoiceMode.get(); },
        [&model](bool on) { model.automaticallyEndsIdleVoiceMode.set(on); }, section);
    idle->setObjectName(QStringLiteral("endsIdleVoiceMode"));
    sectionColumn(section)->addWidget(idle);
    addSectionCaption(section,
        "The idle timer starts once the microphone is live and resets whenever voice activity or a user "
        "transcript arrives. Turn this off to keep Voice Mode listening until you stop it or the provider "
        "session ends.");

    // The workspace row: where the assistant's files live, and a button that shows that folder.
    auto* session = dynamic_cast<AIChatSessionModel*>(&model.aiChatSession());
    auto* workspace = new QWidget(section);
    workspace->setObjectName(QStringLiteral("workspaceRow"));
    auto* workspaceRow = new QHBoxLayout(workspace);
    workspaceRow->setContentsMargins(0, 0, 0, 0);
    workspaceRow->setSpacing(10);
    workspaceRow->addWidget(symbolLabel("Local AI Workspace", "folder", workspace));
    // The path, cut short in its middle to the room the row leaves it; copied whole.
    auto* path = new MiddleElidedLabel(workspace);
    path->setObjectName(QStringLiteral("workspacePath"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Measured from the label's present font, before setFont replaces it: a label at 10 points
    // gets a fixed-width font at 8.5.
    mono.setPointSizeF(path->font().pointSizeF() * 0.85);
    path->setFont(mono);
    QPalette secondary = path->palette();
    // Borrows the palette's placeholder colour for the text instead of a fixed one, so the path
    // looks secondary in light and dark themes alike.
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    path->setPalette(secondary);
    path->setFullText(session ? QString::fromStdString(session->workspaceRootURL().string()) : QString());
    workspaceRow->addWidget(path, 1);
    auto* reveal = new QPushButton(settingsText("Show in File Manager"), workspace);
    reveal->setObjectName(QStringLiteral("revealWorkspace"));
    // The click handler uses the session without checking it, so this line is what keeps a null
    // session from being reached.
    reveal->setEnabled(session != nullptr);
    QObject::connect(reveal, &QPushButton::clicked, reveal, [session] {
        TaskHandle::start(
            [session](CancellationToken) -> QCoro::Task<> { co_await session->revealWorkspaceInFinder(); });
    });
    workspaceRow->addWidget(reveal);
    sectionColumn(section)->addWidget(workspace);

    auto* history = boundToggle(
        settingsText("Local history and learning"), [&model] { return model.keepsAILocalHistory.get(); },
        [&model](bool on) { model.keepsAILocalHistory.set(on); }, section);
    history->setObjectName(QStringLiteral("keepsAILocalHistory"));
    sectionColumn(section)->addWidget(history);
    addSectionCaption(section,
        "When enabled, Zentrova saves structured durable details locally and sends only memories relevant to "
        "the current request. History.md remains a readable export. Turning this off stops reading and updating "
        "cross-conversation memory. Explicit “remember this” entries live separately in User Memory.md and "
        "remain available.");

    auto* memory = new QWidget(section);
    auto* memoryRow = new QHBoxLayout(memory);
    memoryRow->setContentsMargins(0, 0, 0, 0);
    auto* manage = new QPushButton(settingsText("Manage AI Memory…"), memory);
    manage->setObjectName(QStringLiteral("manageAIMemory"));
    // May be null. The button is then disabled and the count reads 0, so both uses below test the
    // pointer first.
    AIMemoryManagerSession* memories = model.aiChatSession().memoryManagerSession();
    // Only asks for the memory manager by setting the flag. Showing it is left to whatever watches
    // the window state.
    QObject::connect(manage, &QPushButton::clicked, manage, [&state] { state.showingAIMemoryManager.set(true); });
    enableWhile(manage, [&model, memories] { return model.keepsAILocalHistory.get() && memories != nullptr; });
    memoryRow->addWidget(manage);
    auto* saved = captionLabel(QString(), memory);
    saved->setObjectName(QStringLiteral("memoryCount"));
    // Reading the diagnostics with get() keeps the count current while memories are added or
    // removed. Without a manager nothing is subscribed to and the text stays at "0 saved".
    keepUpdated(saved, [memories, saved] {
        saved->setText(settingsText("%lld saved", memories ? memories->memoryDiagnostics.get().activeCount : 0));
    });
    memoryRow->addWidget(saved);
    memoryRow->addStretch(1);
    sectionColumn(section)->addWidget(memory);

    auto* reset = new QPushButton(settingsText("Reset AI History…"), section);
    reset->setObjectName(QStringLiteral("resetAIHistory"));
    reset->setProperty("destructive", true);
    // Deletes nothing by itself. It raises the flag for a confirmation, so a single click does not
    // lose the history.
    QObject::connect(reset, &QPushButton::clicked, reset, [&state] { state.confirmingResetAIHistory.set(true); });
    // Left alignment keeps the button at its natural width; without it the column would stretch it
    // across the section.
    sectionColumn(section)->addWidget(reset, 0, Qt::AlignLeft);
    addSectionCaption(section,
        "Conversation records, automatic summaries, History.md, the separate User Memory.md file, project "
        "folders, and Markdown files are stored locally here. AI file actions are restricted to this folder; "
        "Zentrova does not provide shell access or arbitrary access to the rest of the computer.");
    addSectionCaption(section,
        "Chat happens directly in the desktop module. Use its expand arrow to detach and drag it anywhere on the "
        "desktop; it always remains behind normal app windows.");
    addSectionCaption(section, "Higher reasoning levels can use more tokens, cost more, and take longer to answer.");
}

void buildCalendar(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    // The setter does not write the value itself. It starts a task in the model, as switching sync
    // on involves asking for access, and the toggle shows whatever syncsCalendarEntriesToEvolution
    // says.
    auto* sync = boundToggle(
        settingsText("Sync day entries with the system calendar"),
        [&model] { return model.syncsCalendarEntriesToEvolution.get(); },
        [&model](bool on) {
            TaskHandle::start(
                [&model, on](CancellationToken) -> QCoro::Task<> { co_await model.setCalendarSyncEnabled(on); });
        },
        section);
    sync->setObjectName(QStringLiteral("calendarSync"));
    // No second change can be made while one is still being worked on, so two tasks with opposite
    // values are not started from this toggle at once.
    enableWhile(sync, [&model] { return !model.isUpdatingCalendarSync.get(); });
    sectionColumn(section)->addWidget(sync);
    auto* progress = new QWidget(section);
    auto* progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(7);
    auto* spinner = new QProgressBar(progress);
    // Equal minimum and maximum put a Qt progress bar into its busy state, which shows activity
    // without a percentage.
    spinner->setRange(0, 0);
    spinner->setFixedSize(60, 8);
    spinner->setTextVisible(false);
    progressRow->addWidget(spinner);
    progressRow->addWidget(captionLabel(settingsText("Requesting Calendar access…"), progress));
    progressRow->addStretch(1);
    showWhile(progress, [&model] { return model.isUpdatingCalendarSync.get(); });
    sectionColumn(section)->addWidget(progress);

    // The calendars to save to, while sync is on and the system calendar grants access (read when the
    // list changes; access is not announced).
    auto* calendars = new QComboBox(section);
    calendars->setObjectName(QStringLiteral("calendarPicker"));
    auto* calendarRow = labelledRow(settingsText("Save Zentrova entries to"), calendars, section);
    // Rebuilds the whole list whenever the calendars, the selected one or the sync setting change.
    // Options and selection are read before anything is cleared, and the row is shown or hidden
    // last.
    keepUpdated(calendars, [&model, calendars, calendarRow] {
        const auto& options = model.availableEvolutionCalendars.get();
        const std::string& selected = model.selectedEvolutionCalendarIdentifier.get();
        // Access is asked about only while sync is on, because && stops at a false left side.
        const bool shown = model.syncsCalendarEntriesToEvolution.get() && model.calendarSyncService().hasFullAccess();
        // Keeps the index changes made by clearing and filling from reaching listeners as if they
        // were choices.
        const QSignalBlocker quiet(calendars);
        calendars->clear();
        for (const auto& option : options) {
            calendars->addItem(
                displayText(option.displayName(), DisplayTextKind::title), QString::fromStdString(option.id));
        }
        // The item's data is the calendar's identifier, and the search goes by it, not by the
        // name, which two calendars may share. findData returns -1 when the stored identifier is
        // not in the list, and the picker then shows no selection.
        calendars->setCurrentIndex(calendars->findData(QString::fromStdString(selected)));
        calendarRow->setVisible(shown);
    });
    // activated is emitted for a choice by the user and not for setCurrentIndex, so the refill
    // above never selects a calendar on its own.
    QObject::connect(calendars, &QComboBox::activated, calendars, [&model, calendars](int index) {
        model.selectEvolutionCalendar(calendars->itemData(index).toString().toStdString());
    });
    sectionColumn(section)->addWidget(calendarRow);
    addSectionCaption(section,
        "Click a date to edit its Zentrova day entry or set a reminder with the bell. With system calendar sync, "
        "the entry is saved as an event in the selected calendar; Zentrova shows its reminder itself, so the "
        "event carries no alert of its own.");
    auto* feedback = captionLabel(QString(), section);
    feedback->setObjectName(QStringLiteral("calendarFeedback"));
    // The row takes no space while there is nothing to say: the label is hidden, and its text
    // emptied, when the optional holds no value.
    keepUpdated(feedback, [&model, feedback] {
        const auto& text = model.calendarSyncFeedback.get();
        feedback->setText(text ? displayText(*text) : QString());
        feedback->setVisible(text.has_value());
    });
    sectionColumn(section)->addWidget(feedback);
}

// Lays out the module switch, the flight number, the refresh interval and the key. The first three
// concern settings held by the model, while the key goes through a store of its own.
void buildFlightTracker(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    SettingsWindowState& state = page.state;
    sectionColumn(section)->addWidget(moduleRow(page, DesktopModule::flightTracker, "Show Flight Tracker", section));
    auto* flight = modelTextField(model.flightTrackerIdentifier, "NH105", section);
    flight->setObjectName(QStringLiteral("flightNumber"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("IATA flight number"), flight, section));
    QStringList intervals;
    for (const auto interval : allFlightTrackerRefreshIntervals) {
        // title returns a string by value, and its temporary lives to the end of this statement,
        // so the pointer is valid for the call.
        intervals << settingsText(title(interval).c_str());
    }
    // The same array supplies the labels, the shown index and the stored value, so adding an
    // interval there is enough to keep the three in step.
    auto* refresh = boundPicker(
        intervals,
        [&model] { return optionIndex(allFlightTrackerRefreshIntervals, model.flightTrackerRefreshInterval.get()); },
        [&model](int i) { model.flightTrackerRefreshInterval.set(allFlightTrackerRefreshIntervals[std::size_t(i)]); },
        section);
    refresh->setObjectName(QStringLiteral("flightRefresh"));
    sectionColumn(section)->addWidget(labelledRow(settingsText("Automatic refresh"), refresh, section));

    // The key: typed into a secure field, kept only in the keychain once saved.
    addKeychainKeyRows(page, section,
        {.draft = state.aviationstackAPIKeyDraft,
            .feedback = state.flightTrackerKeyFeedback,
            .hasKey = model.hasAviationstackAPIKey,
            .save =
                [&model, &state] {
                    // The helper receives the store together with the presence, the draft and the
                    // feedback, so one call can store the key and report the outcome.
                    saveFlightAPIKey(model.aviationstackAPIKeyStore(), model.hasAviationstackAPIKey,
                        state.aviationstackAPIKeyDraft, state.flightTrackerKeyFeedback);
                },
            .remove =
                [&model, &state] {
                    removeFlightAPIKey(model.aviationstackAPIKeyStore(), model.hasAviationstackAPIKey,
                        state.aviationstackAPIKeyDraft, state.flightTrackerKeyFeedback);
                },
            .texts = {"Paste aviationstack API key", "Save Key", "Key saved in keyring", "Remove Key",
                "No flight API key saved", "Get aviationstack API Key"},
            .names = {"flightAPIKey", "saveFlightAPIKey", "keySaved", "removeFlightAPIKey", "noKeySaved",
                "aviationstackSignUp", "flightKeyFeedback"},
            .linkURL = aviationstackSignUpURL});
    addSectionCaption(section,
        "Disabled by default. Zentrova sends the configured flight number directly to aviationstack over HTTPS. "
        "The API key stays in this computer’s keyring. Manual refresh is the default because each refresh "
        "consumes provider quota; plan limits, charges, licensing, and terms apply.");
}

} // namespace

// Each builder is handed over as a function and not called here, so registering creates no
// widgets.
void registerBuiltInServiceSettingsSections()
{
    using namespace settingsSectionOrder;
    // The builder's type is left to deduction so that the three functions can be passed by name.
    // All of them land in the services category, and the order value, not the sequence of these
    // calls, is what the registration carries for their place.
    const auto add = [](int order, const char* title, auto build) {
        registerSettingsSection({DesktopSettingsCategory::services, order, title, build});
    };
    add(aiChat, "AI Chat", buildAIChat);
    add(calendar, "Calendar", buildCalendar);
    add(flightTracker, "Flight Tracker", buildFlightTracker);
}

} // namespace quillfen
