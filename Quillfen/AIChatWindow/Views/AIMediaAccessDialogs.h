#pragma once

#include "Quillfen/AIControl/AIFileAccessBroker.h"

#include <QString>

namespace quillfen {

// The file-access broker's questions as the desktop asks them: a modal message box ("Allow Once",
// "Always Allow Folder", "Don’t Allow") and a modal file dialog for one video, audio or image file (or
// one Standard MIDI file). Main thread only.
class AIMediaAccessDialogPrompter final : public AIMediaAccessPrompter {
public:
    AIMediaAccessChoice confirmMediaAccess(const std::string& reason) override;
    std::optional<std::filesystem::path> chooseMediaFile(const AIMediaFilePanel& panel) override;
};

// The question's texts: its title and the first 500 characters of the reason followed by the
// explanation of the two kinds of access.
QString aiMediaAccessQuestionText();
QString aiMediaAccessInformativeText(const std::string& reason);

} // namespace quillfen
