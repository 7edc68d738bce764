#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/Foundation/Cancellation.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace quillfen {

class Clock;
class VideoEditorModel;

// What a command that waits holds of the editor, which may go (the program quits) while it waits: after
// any wait the command touches the editor only while `isOpen()`, and ends with `closedError()`
// otherwise. A wait also ends when `command` (the chat turn's cancellation) is cancelled: the command
// then ends with `AIAppControlError::stopped()`. Sleeps run on the editor's clock and end early when
// either happens.
class VideoEditorAIPresence {
public:
    explicit VideoEditorAIPresence(const VideoEditorModel& editor, CancellationToken command = {});
    VideoEditorAIPresence(const VideoEditorAIPresence&) = delete;
    VideoEditorAIPresence& operator=(const VideoEditorAIPresence&) = delete;

    bool isOpen() const { return !m_alive.expired(); }
    // The user stopped the turn that runs the command.
    bool isStopped() const { return m_command.isCancelled(); }
    // Cancelled when the editor goes or the command is stopped.
    CancellationToken lifetime() const { return m_ended.token(); }
    // True once `duration` has passed on the editor's clock with the editor still open and the command
    // not stopped.
    QCoro::Task<bool> sleep(std::chrono::nanoseconds duration) const;
    // Why a wait ended early: `closedError()` when the editor went, else the stop.
    AIAppControlError endedError() const;

    static AIAppControlError closedError();

private:
    std::weak_ptr<bool> m_alive;
    Clock* m_clock;
    CancellationToken m_command;
    CancellationSource m_ended;
    CancellationRegistration m_fromEditor;
    CancellationRegistration m_fromCommand;
};

// A cancellation source for work a command starts (an analysis, a render): cancelled when the command
// goes away or when the editor does.
class VideoEditorAIWorkCancellation {
public:
    explicit VideoEditorAIWorkCancellation(const VideoEditorAIPresence& presence);
    ~VideoEditorAIWorkCancellation();
    VideoEditorAIWorkCancellation(const VideoEditorAIWorkCancellation&) = delete;
    VideoEditorAIWorkCancellation& operator=(const VideoEditorAIWorkCancellation&) = delete;

    CancellationToken token() const { return m_source.token(); }

private:
    CancellationSource m_source;
    CancellationRegistration m_fromEditor;
};

} // namespace quillfen
