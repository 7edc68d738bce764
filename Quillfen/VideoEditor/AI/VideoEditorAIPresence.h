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
// otherwise. Sleeps run on the editor's clock and end early when the editor goes.
class VideoEditorAIPresence {
public:
    explicit VideoEditorAIPresence(const VideoEditorModel& editor);

    bool isOpen() const { return !m_alive.expired(); }
    // Cancelled when the editor goes.
    const CancellationToken& lifetime() const { return m_lifetime; }
    // True once `duration` has passed on the editor's clock with the editor still open.
    QCoro::Task<bool> sleep(std::chrono::nanoseconds duration) const;

    static AIAppControlError closedError();

private:
    std::weak_ptr<bool> m_alive;
    Clock* m_clock;
    CancellationToken m_lifetime;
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
