/*
 * Builds the short texts shown or read out for the DJ deck from plain values and a player's
 * observables, and picks the first usable audio file out of dropped locations. The functions are
 * independent of each other and change no deck state. Optional results mean there is nothing to
 * show or load.
 */
#include "Quillfen/DJDeck/DJDeckCardText.h"

#include "Quillfen/DJDeck/DJDeckPlayer.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <cmath>
#include <cstdio>

namespace quillfen {

std::string djDeckTimeText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return "0:00";
    // Rounded before the format is chosen, so 3599.6 becomes 3600 and reads "1:00:00" rather than
    // "60:00".
    const auto s = static_cast<long long>(std::round(seconds));
    char text[64];
    if (s < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    return text;
}

std::optional<std::string> djDeckBPMText(const DJDeckPlayer& player, bool isTrack2Row, bool bothHaveTempo)
{
    const std::optional<double> bpm = player.effectiveBPM();
    if (!bpm)
        return std::nullopt;
    char text[96];
    // The tempo as played (its own at the rate it plays at), halves away from zero.
    const auto played = static_cast<long long>(std::round(*bpm));
    if (isTrack2Row && bothHaveTempo) {
        // Beside it, the rate that plays it at Track 1's tempo (two decimals and a point, whatever the
        // locale).
        const auto hundredths = static_cast<long long>(std::llround(player.playbackRate.peek() * 100));
        // The rate is split into whole and padded hundredths: 0.9375 gives 94 and prints "0.94",
        // 1.05 gives 105 and prints "1.05".
        std::snprintf(
            text, sizeof text, "%lld BPM \u00B7 MATCH %lld.%02lld\u00D7", played, hundredths / 100, hundredths % 100);
        return std::string(text);
    }
    std::snprintf(text, sizeof text, "%lld BPM", played);
    return std::string(text);
}

// The ends and the centre each have a tolerance of 0.02, so a fader resting almost there still
// gets the plain wording. Elsewhere both shares are given, 0.3 being 70% and 30%.
std::string djCrossfaderAccessibilityValue(double position)
{
    if (position <= 0.02)
        return "Track 1 only";
    if (position >= 0.98)
        return "Track 2 only";
    if (std::abs(position - 0.5) <= 0.02)
        return "Tracks 1 and 2 balanced";
    char text[96];
    std::snprintf(text, sizeof text, "Track 1 %lld%% \u00B7 Track 2 %lld%%",
        static_cast<long long>(std::round((1 - position) * 100)), static_cast<long long>(std::round(position * 100)));
    return text;
}

std::optional<std::string> djFirstAudioFile(const std::vector<std::string>& locations)
{
    static const QMimeDatabase types;
    for (const std::string& location : locations) {
        const QString text = QString::fromStdString(location);
        // A leading slash marks a plain path. Parsing it as a URL would cut a name such as
        // "/a#b.wav" at the "#".
        const QUrl url = text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl(text);
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        const QString extension = info.suffix();
        // The extension alone settles an mp3, without asking the MIME database. The location is
        // returned as it was given, not as the converted path.
        if (extension.compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
            return location;
        if (extension.isEmpty() || info.isDir())
            continue;
        // Types are looked up by file name, without reading the content. A name can match several
        // types, and one audio type among them is enough.
        for (const QMimeType& type : types.mimeTypesForFileName(info.fileName())) {
            if (type.name().startsWith(QLatin1String("audio/")))
                return location;
        }
    }
    return std::nullopt;
}

std::string djMIDIControllerStatus(const std::vector<std::string>& sources, bool enabled, bool midiAvailable)
{
    // With the controller switched off, missing MIDI input is not reported and the ordinary source
    // line is shown.
    if (enabled && !midiAvailable)
        return "MIDI UNAVAILABLE";
    return sources.empty() ? "No VCI-300 connected" : sources.front();
}

} // namespace quillfen
