#pragma once

#include <QString>

#include <optional>

namespace quillfen {

// What the status item shows and when it draws again: the icon is redrawn only when forced or when
// the session or recording state differs from the one it was last drawn for.
class HalvaneStatusItemState {
public:
    // "Zentrova, " followed by the session text and, while recording, ", Recording audio".
    static QString tooltipText(bool sessionActive, bool recording);

    // Whether to redraw for these states; when it answers true it records them as drawn.
    bool needsRedraw(bool force, bool sessionActive, bool recording);

    std::optional<bool> lastSessionIsActive() const { return m_lastSessionIsActive; }
    std::optional<bool> lastRecordingIsActive() const { return m_lastRecordingIsActive; }

private:
    std::optional<bool> m_lastSessionIsActive;
    std::optional<bool> m_lastRecordingIsActive;
};

} // namespace quillfen
