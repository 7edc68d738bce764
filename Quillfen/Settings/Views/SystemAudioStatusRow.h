#pragma once

class QWidget;

namespace quillfen {

class AppModel;

// The content of the "System audio" row: whether system-audio capture runs, and the one action that fits
// its state ("Enable audio response" while idle, unless a voice conversation has priority; "ALLOW"
// after a refusal; "RETRY" after a failure). Follows the capture state as it changes.
QWidget* makeSystemAudioStatusRow(AppModel& model, QWidget* parent);

// What "Enable audio response" and "RETRY" do: start capture as the user's request, then stop it again
// when nothing needs it. Returns at once.
void resumeSystemAudioResponse(AppModel& model);

} // namespace quillfen
