#pragma once

#include "Quillfen/AIControl/AIFileAccessBroker.h"

#include <QString>

#include <memory>

class QFileDialog;

namespace quillfen {

// The file-access broker's questions as the desktop asks them: a modal message box ("Allow Once",
// "Always Allow Folder", "Don’t Allow") and a modal file dialog for one video, audio or image file (or
// one Standard MIDI file). Main thread only.
class AIMediaAccessDialogPrompter final : public AIMediaAccessPrompter {
public:
    AIMediaAccessChoice confirmMediaAccess(const std::string& reason) override;
    std::optional<std::filesystem::path> chooseMediaFile(const AIMediaFilePanel& panel) override;
};

// The open panel as `chooseMediaFile` runs it: title, confirm button, file types, starting folder, and
// the panel's instruction shown in a line of its own ("aiMediaFilePanelMessage").
std::unique_ptr<QFileDialog> makeAIMediaFileDialog(const AIMediaFilePanel& panel);

// The question's texts: its title and the first 500 characters of the reason followed by the
// explanation of the two kinds of access.
QString aiMediaAccessQuestionText();
QString aiMediaAccessInformativeText(const std::string& reason);

} // namespace quillfen
