#pragma once

#include "Quillfen/AIControl/AIFileAccessBroker.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::testing {

// Scripted answers to the file-access broker's questions, with a log of what was asked: each question
// takes the next scripted answer (deny and a cancelled panel once the script runs out).
class FakeAIMediaAccessPrompter final : public AIMediaAccessPrompter {
public:
    AIMediaAccessChoice confirmMediaAccess(const std::string& reason) override
    {
        reasons.push_back(reason);
        if (choices.empty()) {
            return AIMediaAccessChoice::deny;
        }
        const AIMediaAccessChoice choice = choices.front();
        choices.pop_front();
        return choice;
    }
    std::optional<std::filesystem::path> chooseMediaFile(const AIMediaFilePanel& panel) override
    {
        panels.push_back(panel);
        if (files.empty()) {
            return std::nullopt;
        }
        std::optional<std::filesystem::path> file = files.front();
        files.pop_front();
        return file;
    }

    std::deque<AIMediaAccessChoice> choices;
    std::deque<std::optional<std::filesystem::path>> files;
    std::vector<std::string> reasons;
    std::vector<AIMediaFilePanel> panels;
};

} // namespace quillfen::testing
