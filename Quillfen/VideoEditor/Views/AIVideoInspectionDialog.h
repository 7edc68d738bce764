#pragma once

#include "Quillfen/VideoEditor/Inspection/AIVideoInspectionPermissionBroker.h"

class QMessageBox;

namespace quillfen {

// The video-inspection question as the desktop asks it: a modal message box with "Allow Once",
// "Always Allow Video Inspection" and "Don’t Allow". Main thread only.
class AIVideoInspectionDialogPrompter final : public AIVideoInspectionPrompter {
public:
    AIVideoInspectionChoice confirmVideoInspection(const std::string& reason) override;
};

// The question's box, not yet shown, and the choice a clicked button (or none) stands for.
void prepareAIVideoInspectionQuestion(QMessageBox& box, const std::string& reason);
AIVideoInspectionChoice aiVideoInspectionChoice(const QMessageBox& box);

} // namespace quillfen
