#pragma once

#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "core/Result.h"

#include <memory>
#include <string>

namespace quillfen {

class SettingsStore;

// The user's answer to the video-inspection question.
enum class AIVideoInspectionChoice { allowOnce, alwaysAllow, deny };

// Asks the user the video-inspection question: the application shows a modal dialog, tests script
// the answer. Closing the question without an answer denies.
class AIVideoInspectionPrompter {
public:
    virtual ~AIVideoInspectionPrompter() = default;
    virtual AIVideoInspectionChoice confirmVideoInspection(const std::string& reason) = 0;
};

// The question's texts: "Allow Zentrova AI to view video frames?", and the first 500 characters of
// the reason followed by what is sent.
std::string aiVideoInspectionQuestionText();
std::string aiVideoInspectionInformativeText(const std::string& reason);

// The user's consent to let the assistant look at the edited video as one derived contact sheet.
// "Always Allow Video Inspection" is remembered as true under `alwaysAllowKey`; nothing here resets
// it (removing the key asks again). Without a prompter every request that is not remembered is
// refused. Main thread only; the question is modal.
class AIVideoInspectionPermissionBroker {
public:
    AIVideoInspectionPermissionBroker(
        SettingsStore* store, std::string key, std::shared_ptr<AIVideoInspectionPrompter> prompter = {});

    SettingsStore* const defaults;
    const std::string alwaysAllowKey;

    void setPrompter(std::shared_ptr<AIVideoInspectionPrompter> prompter) { m_prompter = std::move(prompter); }

    // Nothing when the inspection may go ahead; `denied` when the user refused.
    Result<void, AIFileAccessError> requestPermission(const std::string& reason);

private:
    std::shared_ptr<AIVideoInspectionPrompter> m_prompter;
};

} // namespace quillfen
