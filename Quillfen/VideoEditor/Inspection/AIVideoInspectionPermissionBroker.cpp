/*
 * Decides whether video frames may be shown to the assistant: a remembered consent passes at once,
 * otherwise the prompter is asked and its answer becomes success or a denial, with "always allow"
 * stored for later requests.
 */
#include "Quillfen/VideoEditor/Inspection/AIVideoInspectionPermissionBroker.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/Foundation/SettingsStore.h"

namespace quillfen {

namespace {

constexpr std::size_t reasonLimit = 500;

} // namespace

std::string aiVideoInspectionQuestionText()
{
    return "Allow Zentrova AI to view video frames?";
}

std::string aiVideoInspectionInformativeText(const std::string& reason)
{
    // Only the reason is shortened; the explanation of what is sent follows it in full, however
    // long the reason is.
    return characterPrefix(reason, reasonLimit)
        + "\n\nZentrova will create one compressed contact sheet from the current edited timeline and send that "
          "derived image to the selected AI provider. The source video is not uploaded.";
}

AIVideoInspectionPermissionBroker::AIVideoInspectionPermissionBroker(
    SettingsStore* store, std::string key, std::shared_ptr<AIVideoInspectionPrompter> prompter)
    : defaults(store)
    , alwaysAllowKey(std::move(key))
    , m_prompter(std::move(prompter))
{
}

Result<void, AIFileAccessError> AIVideoInspectionPermissionBroker::requestPermission(const std::string& reason)
{
    if (defaults != nullptr && defaults->boolValue(alwaysAllowKey))
        return {};
    // A missing prompter counts as a refusal, so consent is never assumed when nobody can be
    // asked.
    const AIVideoInspectionChoice choice
        = m_prompter ? m_prompter->confirmVideoInspection(reason) : AIVideoInspectionChoice::deny;
    switch (choice) {
    case AIVideoInspectionChoice::allowOnce:
        return {};
    case AIVideoInspectionChoice::alwaysAllow:
        // Without a settings store the answer still allows this request, but nothing is remembered
        // and the next one asks again.
        if (defaults != nullptr)
            defaults->setValue(alwaysAllowKey, SettingsValue(true));
        return {};
    case AIVideoInspectionChoice::deny:
        break;
    }
    return Failure(AIFileAccessError::denied);
}

} // namespace quillfen
