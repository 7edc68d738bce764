#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/AppModel/AppMediaWorkspace.h"
#include "Quillfen/AppModel/AppModelAIControl.h"

#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace quillfen {

void AppModel::prepareForTermination()
{
    // The popover's Quit prepares before asking the application to quit, and the quit prepares again: the
    // second run has nothing left to stop, and must not save editors the first one emptied.
    if (m_preparedForTermination) {
        return;
    }
    m_preparedForTermination = true;
    for (auto& [id, task] : m_todoReminderRescheduleTasks) {
        task.cancel();
    }
    m_todoReminderRescheduleTasks.clear();
    // Lists changed in this turn, and lists whose stored value could not be set aside yet, are saved
    // now where they may be.
    saveStoredListsForTermination();
    // The settings are tried once more now; where they still cannot be saved, the to-do list waits
    // elsewhere for the next start rather than being lost.
    keepUnsavedTodoItemsForNextStart();

    // A running document operation stops. A documents model that was never made has nothing running:
    // making it here would load the document libraries only to quit.
    if (m_documents) {
        m_documents->task().cancel();
        m_documents->requestReview = std::nullopt;
    }
    m_aiChatSession->cancelRequest();
    m_aiChatDictation->cancel();
    m_xAIRealtimeVoice->stop();
    m_vocabularyStudy->cancel();

    m_djCoordinator->stopDJAIMix();
    // The media work is kept before its engines stop and its editors are emptied, and no longer kept as
    // it changes: emptying them must not be written over it.
    stopKeepingMediaWorkspace(*this);
    saveMediaWorkspace();

    m_synthesizer->setActive(false);
    // A score the assistant is playing stops too: its command (a recording of it among them) ends now rather
    // than waiting on a switched-off engine.
    m_synthesizer->stopAllNotes();
    m_djDeck->unload();
    m_djScratchDeck->unload();
    m_audioClipEditor->stop();

    m_videoEditor->commitCropGesture();
    m_videoEditor->saveAndCloseProjects();
    m_videoEditor->isRestoringProject = true;
    m_videoEditor->resetEditorState();
    m_videoEditor->clearUndoHistory();
    m_videoEditor->isRestoringProject = false;

    m_audioRecorder->shutdown();

    // A refused stop keeps the watchdog running, so that it restores closed-lid sleep once we are gone.
    (void)endSessionForSafety(std::nullopt);
}

bool AppModel::finishAssistantCallsForTermination(std::chrono::milliseconds limit)
{
    if (!m_aiControl) {
        return true;
    }
    QElapsedTimer timer;
    timer.start();
    while (m_aiControl->callsInProgress() > 0 && timer.elapsed() < limit.count()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return m_aiControl->callsInProgress() == 0;
}

} // namespace quillfen
