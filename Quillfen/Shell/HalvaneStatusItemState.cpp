#include "Quillfen/Shell/HalvaneStatusItemState.h"

#include "Quillfen/Shell/ShellText.h"

namespace quillfen {

QString HalvaneStatusItemState::tooltipText(bool sessionActive, bool recording)
{
    QString text = QStringLiteral("Zentrova, ")
        + (sessionActive ? shellText("Keep-awake session active") : shellText("No keep-awake session active"));
    if (recording) {
        text += QStringLiteral(", ") + shellText("Recording audio");
    }
    return text;
}

bool HalvaneStatusItemState::needsRedraw(bool force, bool sessionActive, bool recording)
{
    const bool changed = m_lastSessionIsActive != sessionActive || m_lastRecordingIsActive != recording;
    if (!force && !changed) {
        return false;
    }
    m_lastSessionIsActive = sessionActive;
    m_lastRecordingIsActive = recording;
    return true;
}

} // namespace quillfen
