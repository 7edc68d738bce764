#include "Quillfen/Recorder/RecorderSourceTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

// The sources of one recording on one timeline: a late or paused source gets the silence it missed,
// and every source ends at the recording's length.

namespace quillfen::recorder_source_timeline_test {

using Source = AudioRecorderSource;

// A timeline over a clock the test moves, recording what it hands on per source: the frames and
// which of them are silence it made.
struct Recorded {
    std::chrono::steady_clock::time_point now{};
    struct Track {
        std::int64_t frames = 0;
        std::int64_t silentFrames = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> silences; // where each starts, its frames
        std::vector<std::pair<std::uint32_t, std::uint16_t>> formats;
        std::vector<std::pair<std::uint8_t, std::int64_t>> audio; // each chunk of audio handed on: its fill, frames
    };
    std::map<Source, Track> tracks;
    RecorderSourceTimeline timeline{[this] { return now; },
        [this](const RecorderPCMChunk& chunk, Source source) {
            Track& track = tracks[source];
            const auto& bytes = *chunk.pcm16Interleaved;
            if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
                track.silentFrames += chunk.frameCount();
                track.silences.emplace_back(track.frames, chunk.frameCount());
            } else {
                track.audio.emplace_back(bytes.front(), chunk.frameCount());
            }
            track.frames += chunk.frameCount();
            track.formats.emplace_back(chunk.sampleRate, chunk.channelCount);
        }};

    void at(double seconds)
    {
        now = std::chrono::steady_clock::time_point{} + std::chrono::microseconds(std::llround(seconds * 1e6));
    }
    // `seconds` of audio (every byte `fill`, not silent) at `rate` Hz and `channels` channels, delivered
    // at `time` after waiting `held` seconds for its processing.
    void deliver(double time, Source source, double seconds, std::uint32_t rate = 48000, std::uint16_t channels = 2,
        double held = 0, std::uint8_t fill = 1)
    {
        at(time);
        const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
        timeline.deliver(RecorderPCMChunk{std::make_shared<std::vector<std::uint8_t>>(frames * channels * 2, fill),
                             rate, channels, held},
            source);
    }
};

TEST(RecorderSourceTimelineTest, ALateAndAPausedSourceGetTheSilenceTheyMissedAndAllEndTogether)
{
    Recorded recorded;
    for (int i = 1; i <= 20; ++i)
        recorded.deliver(0.1 * i, Source::audioInput, 0.1);
    // System audio begins at 0.5 s, stops delivering from 1.0 s to 1.6 s, and falls 0.1 s behind once
    // (within the tolerance: left alone).
    for (int i = 6; i <= 10; ++i)
        recorded.deliver(0.1 * i, Source::systemAudio, 0.1);
    recorded.deliver(1.7, Source::systemAudio, 0.1);
    recorded.deliver(1.9, Source::systemAudio, 0.1);
    recorded.at(2.5);
    recorded.timeline.finish();
    recorded.deliver(2.6, Source::audioInput, 0.1);

    const auto& input = recorded.tracks[Source::audioInput];
    const auto& system = recorded.tracks[Source::systemAudio];
    EXPECT_EQ(input.frames, 120000) << "2.5 s: the last 0.5 s filled at the end, the late chunk dropped";
    EXPECT_EQ(input.silentFrames, 24000);
    EXPECT_EQ(system.frames, 120000);
    EXPECT_EQ(system.silentFrames, 120000 - 7 * 4800) << "everything but its seven chunks";
    EXPECT_FALSE(recorded.tracks.contains(Source::secondAudioInput)) << "a source that never delivered has no track";
}

// An input whose processing falls behind delivers its chunks late, each saying how long it waited: it
// is placed where it was captured, so the delay is no pause to fill; a real pause of it still is. Once
// the take has ended, what was captured before the end is still taken, what was captured after it is
// not, and the take lasts until its end.
TEST(RecorderSourceTimelineTest, AChunkThatWaitedForItsProcessingIsPlacedWhereItWasCaptured)
{
    Recorded recorded;
    // Captured from 0 to 1 s and from 1.5 to 2 s, each chunk handed on 0.8 s after its capture; the take
    // ends at 2.1 s.
    for (int i = 1; i <= 10; ++i)
        recorded.deliver(0.1 * i + 0.8, Source::audioInput, 0.1, 48000, 1, 0.8);
    recorded.at(2.1);
    recorded.timeline.end();
    for (int i = 16; i <= 20; ++i)
        recorded.deliver(0.1 * i + 0.8, Source::audioInput, 0.1, 48000, 1, 0.8);
    recorded.deliver(2.9, Source::audioInput, 0.1, 48000, 1, 0.1); // captured from 2.7 s
    recorded.at(3.0);
    recorded.timeline.finish();
    const auto& input = recorded.tracks[Source::audioInput];
    EXPECT_EQ(input.frames, 100800) << "the take's 2.1 s";
    EXPECT_EQ(input.silences, (std::vector<std::pair<std::int64_t, std::int64_t>>{{48000, 24000}, {96000, 4800}}))
        << "the half-second pause where it was, and the end: nothing more";
}

// A source of the sound server may deliver nothing for a second or two after it is opened, though it was
// playing, and then its audio at the pace it is captured: the take begins with that audio, not with the
// silence of its opening. A source that begins after the first one still gets the silence it missed.
TEST(RecorderSourceTimelineTest, TheTakeBeginsWithTheFirstAudioASourceDelivers)
{
    Recorded recorded;
    for (int i = 0; i < 10; ++i)
        recorded.deliver(1.9 + 0.1 * i, Source::audioInput, 0.1);
    for (int i = 0; i < 5; ++i)
        recorded.deliver(2.5 + 0.1 * i, Source::secondAudioInput, 0.1);
    recorded.at(3.0);
    recorded.timeline.finish();
    const auto& first = recorded.tracks[Source::audioInput];
    const auto& second = recorded.tracks[Source::secondAudioInput];
    EXPECT_EQ(first.frames, 57600) << "from its first audio, captured from 1.8 s, to the end at 3 s";
    EXPECT_EQ(first.silences, (std::vector<std::pair<std::int64_t, std::int64_t>>{{48000, 9600}}))
        << "no silence before its audio: only the end is filled";
    EXPECT_EQ(second.silences.front(), (std::pair<std::int64_t, std::int64_t>{0, 28800}))
        << "0.6 s: it began at 2.4 s, 0.6 s after the take's first audio";
    EXPECT_EQ(second.frames, first.frames);
}

// The first read of a source may hand over what the server held before it (a burst of several blocks at
// once): the take begins early enough for all of it, and the sources still end together.
TEST(RecorderSourceTimelineTest, AFirstBurstMovesTheTakesBeginningBack)
{
    Recorded recorded;
    for (int i = 0; i < 4; ++i)
        recorded.deliver(1.0, Source::audioInput, 0.1);
    for (int i = 1; i <= 10; ++i)
        recorded.deliver(1.0 + 0.1 * i, Source::audioInput, 0.1);
    for (int i = 0; i < 13; ++i)
        recorded.deliver(0.8 + 0.1 * i, Source::systemAudio, 0.1);
    recorded.at(2.0);
    recorded.timeline.finish();
    const auto& input = recorded.tracks[Source::audioInput];
    const auto& system = recorded.tracks[Source::systemAudio];
    EXPECT_EQ(input.frames, 67200) << "1.4 s: the burst's 0.4 s and the second after it";
    EXPECT_TRUE(input.silences.empty());
    EXPECT_EQ(system.frames, input.frames) << "both end together";
}

// A source that opens after another one already delivers may hand over, at once, more than the time
// since its place on the timeline (what the server held before the first read): its oldest audio is
// trimmed, the newest kept, and the source that was already running gets no gap.
TEST(RecorderSourceTimelineTest, ASourceThatRanAheadIsTrimmedToItsPlace)
{
    struct Case {
        const char* what;
        double firstAudio; // when the input delivers its first 0.1 s
        double burst; // how much system audio arrives at once at 1.5 s
        double kept; // of it, what is due: from the take's beginning to 1.5 s
    };
    for (const Case& c : {Case{"a burst longer than the recording so far", 0.1, 1.9, 1.5},
             Case{"a burst from before the take began", 1.0, 1.2, 0.6}}) {
        SCOPED_TRACE(c.what);
        Recorded recorded;
        for (double t = c.firstAudio; t < 3.05; t += 0.1)
            recorded.deliver(t, Source::audioInput, 0.1);
        // The burst, in blocks of 0.1 s numbered from its oldest, then system audio at pace.
        const int blocks = int(std::lround(c.burst * 10));
        for (int i = 0; i < blocks; ++i)
            recorded.deliver(1.5, Source::systemAudio, 0.1, 48000, 2, 0, std::uint8_t(10 + i));
        for (int i = 1; i <= 15; ++i)
            recorded.deliver(1.5 + 0.1 * i, Source::systemAudio, 0.1, 48000, 2, 0, 2);
        recorded.at(3.0);
        recorded.timeline.finish();

        const auto& input = recorded.tracks[Source::audioInput];
        const auto& system = recorded.tracks[Source::systemAudio];
        const auto take = std::llround((3.0 - (c.firstAudio - 0.1)) * 48000);
        EXPECT_EQ(input.frames, take);
        EXPECT_TRUE(input.silences.empty()) << "the running input gets no gap, nor silence at the end";
        EXPECT_EQ(system.frames, input.frames) << "both end together";
        EXPECT_TRUE(system.silences.empty());
        std::int64_t burstFrames = 0;
        for (const auto& [fill, frames] : system.audio)
            if (fill >= 10)
                burstFrames += frames;
        EXPECT_EQ(burstFrames, std::llround(c.kept * 48000)) << "of the burst, what is due";
        ASSERT_FALSE(system.audio.empty());
        EXPECT_EQ(system.audio.front().first, 10 + blocks - int(std::lround(c.kept * 10)))
            << "the oldest blocks went, the newest stayed";
    }
}

// Sources that open with a burst of audio the server held before the first read (a sine source, a
// monitor), whether the first to deliver or a later one, then deliver at their pace until STOP: every
// track spans RECORD to STOP. What a burst brought from before the recording began (or before its
// place on the timeline) goes, no audio delivered at its pace does.
TEST(RecorderSourceTimelineTest, EveryTrackSpansRecordToStopWhenASourceOpensWithABurst)
{
    struct Opening {
        Source source;
        double at; // when its first read hands over `burst` seconds at once
        double burst;
        std::int64_t blockFrames; // at 48,000 Hz
        bool burstInOneChunk = false; // the first read hands over the whole burst as one chunk
    };
    struct Case {
        const char* what;
        std::vector<Opening> sources; // the first to deliver first
        double stop;
    };
    constexpr std::int64_t tenth = 4800;
    constexpr std::int64_t serverBlock = 1024;
    for (const Case& c : {
             Case{"Input 2 first with 2 s held, Input 1 and system audio steady from 0.9 s",
                 {{Source::secondAudioInput, 0.1, 2.0, tenth}, {Source::audioInput, 1.0, 0.1, tenth},
                     {Source::systemAudio, 1.0, 0.1, tenth}},
                 6.1},
             Case{"a single source with 0.9 s held", {{Source::audioInput, 0.05, 0.9, serverBlock}}, 3.0},
             Case{"system audio first with 2 s held, Input 1 steady from 0.3 s",
                 {{Source::systemAudio, 0.03, 2.0, serverBlock}, {Source::audioInput, 0.3, 0.1, tenth}}, 2.5},
             Case{"two bursty sources",
                 {{Source::audioInput, 0.1, 1.5, tenth}, {Source::systemAudio, 0.8, 1.2, serverBlock}}, 4.0},
             Case{"a sine source as Input 2 whose first read is one chunk of 2 s, the others from 0.9 s",
                 {{Source::secondAudioInput, 0.1, 2.0, tenth, true}, {Source::audioInput, 1.0, 0.1, tenth},
                     {Source::systemAudio, 1.0, 0.1, tenth}},
                 6.11},
             Case{"system audio first with one chunk of 1.9 s, Input 1 from 1.7 s",
                 {{Source::systemAudio, 0.05, 1.9, serverBlock, true}, {Source::audioInput, 1.7, 0.1, tenth}}, 20.11},
         }) {
        SCOPED_TRACE(c.what);
        // Every delivery of the take, in the order of their times: a burst's blocks (filled 10, 11, …
        // from its oldest), then a block at its pace (filled 2) each block's length after.
        struct Delivery {
            double time;
            Source source;
            std::int64_t frames;
            std::uint8_t fill;
        };
        std::vector<Delivery> deliveries;
        std::map<Source, std::int64_t> paced;
        for (const Opening& o : c.sources) {
            const double block = double(o.blockFrames) / 48000;
            if (o.burstInOneChunk) {
                deliveries.push_back({o.at, o.source, std::llround(o.burst * 48000), 10});
            } else {
                const auto blocks = std::max<std::int64_t>(1, std::llround(o.burst / block));
                for (std::int64_t i = 0; i < blocks; ++i)
                    deliveries.push_back({o.at, o.source, o.blockFrames, std::uint8_t(10 + i % 200)});
            }
            for (double t = o.at + block; t <= c.stop + 1e-9; t += block) {
                deliveries.push_back({t, o.source, o.blockFrames, 2});
                paced[o.source] += o.blockFrames;
            }
        }
        std::stable_sort(
            deliveries.begin(), deliveries.end(), [](const Delivery& a, const Delivery& b) { return a.time < b.time; });
        Recorded recorded;
        for (const Delivery& d : deliveries)
            recorded.deliver(d.time, d.source, double(d.frames) / 48000, 48000, 2, 0, d.fill);
        recorded.at(c.stop);
        recorded.timeline.end();
        recorded.timeline.finish();

        for (const Opening& o : c.sources) {
            SCOPED_TRACE(int(o.source));
            const auto& track = recorded.tracks[o.source];
            EXPECT_NEAR(double(track.frames) / 48000, c.stop, 0.05) << "RECORD to STOP";
            std::int64_t keptPaced = 0;
            std::int64_t keptBurst = 0;
            for (const auto& [fill, frames] : track.audio)
                (fill == 2 ? keptPaced : keptBurst) += frames;
            EXPECT_EQ(keptPaced, paced[o.source]) << "all it delivered at its pace";
            EXPECT_LE(double(keptBurst) / 48000, o.at + double(o.blockFrames) / 48000 + 1e-9)
                << "of its first read, no more than the time since RECORD and its first block";
        }
    }
}

// A monitor of a sink that renders ahead of the clock hands over a second at once and nothing for as
// long after: it is the first source, and it keeps all of it.
TEST(RecorderSourceTimelineTest, AFirstSourceThatWentQuietAfterItsBurstKeepsIt)
{
    Recorded recorded;
    for (int i = 0; i < 10; ++i)
        recorded.deliver(0.1, Source::systemAudio, 0.1, 48000, 2, 0, std::uint8_t(10 + i));
    for (int i = 11; i <= 20; ++i)
        recorded.deliver(0.1 * i, Source::systemAudio, 0.1, 48000, 2, 0, 2);
    recorded.at(2.0);
    recorded.timeline.end();
    recorded.timeline.finish();
    const auto& system = recorded.tracks[Source::systemAudio];
    EXPECT_EQ(system.frames, 96000);
    EXPECT_TRUE(system.silences.empty());
    ASSERT_EQ(system.audio.size(), 20u);
    EXPECT_EQ(system.audio.front().first, 10) << "from the burst's oldest block";
}

// A monitor of a sink that renders a second ahead of the clock, a second at a time, beside an input at
// its pace: its audio waits for the clock and goes on as the clock reaches it, and what it rendered
// beyond STOP is cut, not matched by silence in the input.
TEST(RecorderSourceTimelineTest, WhatASourceDeliversBeyondTheTakesEndIsCut)
{
    Recorded recorded;
    recorded.deliver(0.001, Source::systemAudio, 1.0, 48000, 2, 0, 10);
    for (int i = 1; i <= 35; ++i) {
        recorded.deliver(0.1 * i, Source::audioInput, 0.1);
        if (i % 10 == 0) // at 1, 2 and 3 s: the second after
            recorded.deliver(0.1 * i, Source::systemAudio, 1.0, 48000, 2, 0, std::uint8_t(10 + i / 10));
    }
    recorded.at(3.5);
    recorded.timeline.end();
    recorded.timeline.finish();
    const auto& input = recorded.tracks[Source::audioInput];
    const auto& system = recorded.tracks[Source::systemAudio];
    EXPECT_EQ(input.frames, 3.5 * 48000) << "the take's 3.5 s";
    EXPECT_TRUE(input.silences.empty()) << "no silence after the input's end";
    EXPECT_EQ(system.frames, input.frames);
    EXPECT_TRUE(system.silences.empty());
    std::map<std::uint8_t, std::int64_t> kept;
    for (const auto& [fill, frames] : system.audio)
        kept[fill] += frames;
    EXPECT_EQ(kept, (std::map<std::uint8_t, std::int64_t>{{10, 48000}, {11, 48000}, {12, 48000}, {13, 24000}}))
        << "every render whole, but the half of the last one beyond STOP";
}

// Audio that runs ahead of the clock goes on as the clock reaches it, not before: a crash loses no
// more than the lead.
TEST(RecorderSourceTimelineTest, AudioAheadOfTheClockWaitsForIt)
{
    Recorded recorded;
    recorded.deliver(0.1, Source::audioInput, 0.1);
    recorded.deliver(0.2, Source::audioInput, 0.1);
    recorded.deliver(0.2, Source::systemAudio, 0.1);
    recorded.deliver(0.3, Source::audioInput, 1.1); // 1 s ahead
    EXPECT_EQ(recorded.tracks[Source::audioInput].frames, 0.3 * 48000);
    recorded.deliver(0.8, Source::systemAudio, 0.5);
    EXPECT_EQ(recorded.tracks[Source::audioInput].frames, 0.8 * 48000) << "as far as the clock has come";
    recorded.at(1.0);
    recorded.timeline.end();
    recorded.timeline.finish();
    EXPECT_EQ(recorded.tracks[Source::audioInput].frames, 48000) << "what lies beyond the end is cut";
    EXPECT_EQ(recorded.tracks[Source::systemAudio].frames, 48000);
}

TEST(RecorderSourceTimelineTest, AFormatChangeKeepsTheSourcesPlaceOnTheTimeline)
{
    Recorded recorded;
    recorded.deliver(1.0, Source::audioInput, 1.0, 48000, 2);
    recorded.deliver(3.0, Source::audioInput, 1.0, 44100, 1);
    recorded.at(3.0);
    recorded.timeline.finish();
    const auto& track = recorded.tracks[Source::audioInput];
    EXPECT_EQ(track.frames, 48000 + 44100 + 44100) << "one second of silence in the new format before the chunk";
    for (const auto& format : std::vector(track.formats.begin() + 1, track.formats.end()))
        EXPECT_EQ(format, (std::pair<std::uint32_t, std::uint16_t>{44100, 1})) << "no silence in the old format";
}

} // namespace quillfen::recorder_source_timeline_test
