#pragma once

#include "Quillfen/VideoEditor/Inspection/AIVideoInspectionPermissionBroker.h"

#include <deque>
#include <string>
#include <vector>

namespace quillfen::testing {

// Scripted answers to the video-inspection question, with the reasons asked about (deny once the
// script runs out).
class FakeAIVideoInspectionPrompter final : public AIVideoInspectionPrompter {
public:
    AIVideoInspectionChoice confirmVideoInspection(const std::string& reason) override
    {
        reasons.push_back(reason);
        if (choices.empty())
            return AIVideoInspectionChoice::deny;
        const AIVideoInspectionChoice choice = choices.front();
        choices.pop_front();
        return choice;
    }

    std::deque<AIVideoInspectionChoice> choices;
    std::vector<std::string> reasons;
};

} // namespace quillfen::testing
