#include "Quillfen/VideoEditor/AI/VideoEditorAIPresence.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

namespace quillfen {

VideoEditorAIPresence::VideoEditorAIPresence(const VideoEditorModel& editor, CancellationToken command)
    : m_alive(editor.aliveToken())
    , m_clock(&editor.clock())
    , m_command(std::move(command))
    , m_fromEditor(editor.lifetimeToken().onCancel([ended = m_ended]() mutable { ended.cancel(); }))
    , m_fromCommand(m_command.onCancel([ended = m_ended]() mutable { ended.cancel(); }))
{
}

QCoro::Task<bool> VideoEditorAIPresence::sleep(std::chrono::nanoseconds duration) const
{
    if (!isOpen() || isStopped())
        co_return false;
    // The clock is the editor's: it is asked only while the editor is open, and the sleep ends (false)
    // as the editor goes or the command is stopped.
    const CancellationToken token = m_ended.token();
    const bool slept = co_await m_clock->sleep(duration, token);
    co_return slept&& isOpen() && !isStopped();
}

AIAppControlError VideoEditorAIPresence::endedError() const
{
    return isOpen() ? AIAppControlError::stopped() : closedError();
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
