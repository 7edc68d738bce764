#include "Quillfen/VideoEditor/AI/VideoEditorAIPresence.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

namespace quillfen {

VideoEditorAIPresence::VideoEditorAIPresence(const VideoEditorModel& editor)
    : m_alive(editor.aliveToken())
    , m_clock(&editor.clock())
    , m_lifetime(editor.lifetimeToken())
{
}

QCoro::Task<bool> VideoEditorAIPresence::sleep(std::chrono::nanoseconds duration) const
{
    if (!isOpen())
        co_return false;
    // The clock is the editor's: it is asked only while the editor is open, and the sleep ends (false)
    // as the editor goes.
    const CancellationToken token = m_lifetime;
    const bool slept = co_await m_clock->sleep(duration, token);
    co_return slept&& isOpen();
}

AIAppControlError VideoEditorAIPresence::closedError()
{
    return AIAppControlError::unavailable("The video editor was closed.");
}

VideoEditorAIWorkCancellation::VideoEditorAIWorkCancellation(const VideoEditorAIPresence& presence)
    : m_fromEditor(presence.lifetime().onCancel([source = m_source]() mutable { source.cancel(); }))
{
}

VideoEditorAIWorkCancellation::~VideoEditorAIWorkCancellation()
{
    m_fromEditor.reset();
    m_source.cancel();
}

} // namespace quillfen
