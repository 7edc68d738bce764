// The microphone sampler, the imprint capture and the session panels as the studio views call them,
// until their actions are built: each keeps its guards and answers that the feature is not available
// here, changing nothing else.

#include "Quillfen/Synth/SynthesizerService.h"

#include <QCoreApplication>

#include <cmath>

namespace quillfen {

namespace {

std::string pendingText(const char* text)
{
    return QCoreApplication::translate("SynthesizerService", text).toStdString();
}

} // namespace

void SynthesizerService::startMicrophone()
{
    if (!isActive.peek() || studioBusy.peek() || !studioIdle() || microphoneEnabled.peek() || microphoneStarting.peek())
        return;
    // No microphone capture is connected to the sampler yet.
    studioMessage = pendingText("No built-in microphone is available on this computer.");
}

void SynthesizerService::stopMicrophone()
{
    microphoneStarting = false;
    microphoneEnabled = false;
    microphoneMonitoring = false;
    microphoneLevel = 0.0;
    microphoneFrames = 0;
}

void SynthesizerService::setMicrophoneMonitoring(bool monitoring)
{
    if (!microphoneEnabled.peek() || !studioIdle())
        return;
    microphoneMonitoring = monitoring;
    renderer().setMicrophoneMonitoring(monitoring, std::pow(10.0, microphoneGainDB.peek() / 20));
}

void SynthesizerService::captureMicTexture()
{
    // Only a running microphone has history to capture, and none can be started yet.
    if (!microphoneEnabled.peek() || studioBusy.peek() || !studioIdle())
        return;
}

void SynthesizerService::captureImprint()
{
    if (studioBusy.peek() || !studioIdle())
        return;
    const auto& tracks = studioStatus.peek().tracks;
    const auto index = static_cast<std::size_t>(selectedTrack.peek());
    if (index >= tracks.size() || !tracks[index].hasAudio) {
        studioMessage = pendingText("Record a track before capturing its imprint.");
        return;
    }
    studioMessage = pendingText("Imprint capture is not available yet.");
}

void SynthesizerService::presentOpenSessionPanel()
{
    if (studioBusy.peek() || !studioIdle())
        return;
    studioMessage = pendingText("Opening sessions is not available yet.");
}

void SynthesizerService::presentSavePanel(bool exportMix)
{
    if (studioBusy.peek() || !studioIdle())
        return;
    studioMessage = pendingText(
        exportMix ? "Exporting the track mix is not available yet." : "Saving sessions is not available yet.");
}

} // namespace quillfen
