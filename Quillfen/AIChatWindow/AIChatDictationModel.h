#pragma once

namespace quillfen {

// Dictation into the chat composer. Speech recognition is not available on this build yet: the
// model stays idle.
class AIChatDictationModel {
public:
    bool isIdle() const { return true; }
    // Stops dictation and returns to idle.
    void cancel() { ++m_cancelCount; }
    int cancelCount() const { return m_cancelCount; }

private:
    int m_cancelCount = 0;
};

} // namespace quillfen
