/*
 * Builds the plain-text summary of both decks and the mix between them. Each deck's block is put
 * together from the values its player publishes and from its track analysis, then the coordinator
 * adds the crossfader, the mix state and the last snare alignment. Numbers go through one
 * two-decimal formatter, so they read alike throughout.
 */
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"

#include <algorithm>
#include <charconv>

namespace quillfen {

// `to_chars` ignores the locale, so the separator is a point everywhere: 0.5 becomes "0.50".
std::string djDeckFixed2(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

namespace {

std::string optionalFixed2(const std::optional<double>& value)
{
    return value ? djDeckFixed2(*value) : std::string("unknown");
}

std::string joined(const std::vector<double>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ",";
        text += djDeckFixed2(values[i]);
    }
    return text;
}

// The three lines of one deck.
std::string djDeckTrackLines(const DJDeckPlayer& deck, int number)
{
    const DJDeckTrackAnalysis& analysis = deck.trackAnalysis.peek();
    std::string text = "Track " + std::to_string(number) + ": ";
    // The title counts only while a track is loaded; a loaded track without a title also reads
    // "empty".
    text += deck.hasTrack() && deck.trackTitle.peek() ? *deck.trackTitle.peek() : std::string("empty");
    text += "; ";
    text += deck.isPlaying.peek() ? "playing" : "paused";
    text += "; " + djDeckFixed2(deck.currentTime.peek()) + "/" + djDeckFixed2(deck.duration.peek()) + "s";
    text += "; source BPM " + optionalFixed2(deck.detectedBPM.peek());
    text += "; effective BPM " + optionalFixed2(deck.effectiveBPM());
    text += "; rate " + djDeckFixed2(deck.playbackRate.peek());
    text += "; high-pass amount " + djDeckFixed2(deck.highPassFilterAmount.peek());
    text += "; low-pass ";
    text += deck.lowPassFilterEnabled.peek() ? "on" : "off";

    std::vector<double> waveform;
    const std::vector<float>& peaks = analysis.waveformPeaks;
    const std::size_t count = peaks.size();
    if (count <= 48) {
        waveform.assign(peaks.begin(), peaks.end());
    } else {
        // Picks 48 evenly spaced peaks rather than merging neighbours: of 180 peaks, bin 1 takes
        // index 3 and bin 47 takes index 176.
        for (std::size_t i = 0; i < 48; ++i)
            waveform.push_back(peaks[i * count / 48]);
    }
    text += "\n  Waveform (48 normalized peak bins across the full track): [" + joined(waveform);

    const std::vector<double>& snares = analysis.snareTimes;
    // Looks two seconds back, but not before the start: at 10 s the list begins with the first
    // snare at or after 8 s. The binary search needs the snare times ascending.
    const double horizon = std::max(deck.currentTime.peek() - 2, 0.0);
    const auto first = std::lower_bound(snares.begin(), snares.end(), horizon);
    // Capped by what is left, so near the end of the track fewer than 16 are listed, or none.
    const auto last = first + std::min<std::ptrdiff_t>(16, snares.end() - first);
    text += "]\n  Identified snare transients near/after playhead (seconds): ["
        + joined(std::vector<double>(first, last));
    text += "]; total " + std::to_string(snares.size()) + "; confidence " + djDeckFixed2(analysis.snareConfidence);
    return text;
}

std::string djSnareAlignmentText(const std::optional<DJDeckSnareAlignment>& alignment)
{
    if (!alignment)
        return "none";
    return "Track 1 " + djDeckFixed2(alignment->track1Snare) + "s \u2194 Track 2 "
        + djDeckFixed2(alignment->track2Snare) + "s; Track 2 cue " + djDeckFixed2(alignment->alignedTrack2Time) + "s";
}

} // namespace

std::string DJDeckCoordinator::scopeText() const
{
    return djDeckTrackLines(track1Deck(), 1) + "\n" + djDeckTrackLines(track2Deck(), 2) + "\nCrossfader: "
        + djDeckFixed2(m_state.crossfaderPosition.peek()) + "; AI mix: " + m_state.aiMixState.peek().statusText()
        + "; last snare alignment: " + djSnareAlignmentText(m_state.lastSnareAlignment.peek());
}

} // namespace quillfen
