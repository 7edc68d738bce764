// The synthesizer service's imprint: capturing the spectral imprint of the selected track in the
// background, and handing the imprint with its blend and formant to the renderer.

#include "Quillfen/Synth/SynthMixExport.h"
#include "Quillfen/Synth/SynthesizerService.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrent>

namespace quillfen {

namespace {

std::string translated(const char* text)
{
    return QCoreApplication::translate("SynthesizerService", text).toStdString();
}

} // namespace

// Does nothing while other work is running, but explains itself with a message when the studio is
// not idle or the track has no audio.
void SynthesizerService::captureImprint()
{
    if (studioBusy.peek())
        return;
    const int track = selectedTrack.peek();
    if (!studioIdle() || !studioStatus.peek().tracks.at(static_cast<std::size_t>(track)).hasAudio) {
        studioMessage = translated("Record a track before capturing its imprint.");
        return;
    }
    std::shared_ptr<const SynthStudioSnapshot> source;
    {
        // The lock covers only the copying. The render then works from this constant snapshot, so
        // later changes to the studio do not reach it.
        std::lock_guard guard(renderer().lock());
        source = std::make_shared<const SynthStudioSnapshot>(makeSessionSnapshot());
    }
    studioBusy = true;
    m_imprintTask
        = TaskHandle::start([this, source, track](CancellationToken) { return runImprintCapture(source, track); });
}

// The track number is the one selected when the capture began, so choosing another track meanwhile
// does not change what is rendered.
QCoro::Task<> SynthesizerService::runImprintCapture(std::shared_ptr<const SynthStudioSnapshot> source, int track)
{
    const std::weak_ptr<bool> alive = m_alive;
    QFuture<std::optional<SynthImprint>> future = QtConcurrent::run(QThreadPool::globalInstance(), [source, track] {
        auto imprint = SynthMixExport::renderImprintSource(*source, track);
        return imprint ? std::optional<SynthImprint>(std::move(imprint.value())) : std::nullopt;
    });
    auto imprint = co_await future;
    if (alive.expired())
        co_return;
    // Success replaces the imprint and switches it on. With no result, an earlier imprint and its
    // switch stay as they were.
    if (imprint) {
        capturedImprint = std::move(*imprint);
        imprintEnabled = true;
        studioMessage = translated("Imprint ready. Play the keyboard; choose an empty track to record it.");
    } else {
        studioMessage = translated("No audible tone found. Record a louder phrase and try again.");
    }
    studioBusy = false;
}

// Switching the imprint off sends none to the renderer but leaves capturedImprint in place, so it
// can be switched on again without a new capture and is still saved with the session.
void SynthesizerService::applyImprint()
{
    renderer().setImprint(
        imprintEnabled.peek() ? capturedImprint.peek() : std::nullopt, imprintBlend.peek(), imprintFormant.peek());
}

} // namespace quillfen
