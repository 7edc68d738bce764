/*
 * Drives the coordinator that ties two deck players to one mixer state: crossfader gains, tempo
 * matching, snare alignment, the handover between tracks, the automatic mix and the text summary
 * of it all. The Decks fixture owns the observables, and the tests both set them and read back
 * what the coordinator writes. Tempo and snares are planted by hand after loading, so the expected
 * times and rates can be computed exactly. Track 1 and Track 2 are roles, held by the first and
 * the scratch deck until the assignment is swapped. In the mix tests time moves only when a test
 * advances the fixture's clock or pulls audio.
 */
#include "DJDeckTestDecks.h"
#include "DJDeckTestTracks.h"

#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPCMRenderer.h"
#include "platform/Midi/FakeMidiSystem.h"

#include <QCoroTask>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace quillfen::dj_deck_coordinator_test {

using namespace std::chrono_literals;
using Phase = DJAIMixState::Phase;

// The model's mixer state and two decks of 30 s of quiet signal each.
struct Decks {
    Decks()
        : djDeck(fixture.services)
        , djScratchDeck(fixture.services)
        , coordinator(djDeck, djScratchDeck,
              DJDeckMixerState{shows, roles, crossfader, volumes, mix, alignment, sensitivity}, fixture.clock,
              std::make_shared<FakeMidiSystem>())
    {
        // 48,000 samples a second for 30 s. This has to be filled before a deck loads, as the
        // loaded tracks take their length from it.
        fixture.mono.assign(48000 * 30, 0.1f);
    }

    void loadBoth()
    {
        // Loading is a coroutine; waiting for it here means the tests start with both tracks in
        // place.
        ASSERT_TRUE(QCoro::waitFor(djDeck.load(fixture.file("One.wav"))).ok());
        ASSERT_TRUE(QCoro::waitFor(djScratchDeck.load(fixture.file("Two.wav"))).ok());
    }
    // A tempo and snares as the analysis would give them.
    static void analysed(DJDeckPlayer& deck, std::optional<double> bpm, std::vector<double> snares)
    {
        // Call this after loading: a fresh load of the quiet signal gives no usable tempo. The
        // whole analysis is replaced, so the waveform and the confidence return to their defaults.
        deck.detectedBPM.set(bpm);
        DJDeckTrackAnalysis analysis;
        analysis.snareTimes = std::move(snares);
        deck.trackAnalysis.set(analysis);
    }

    // Declaration order is construction order: the fixture and the observables come before the
    // decks and the coordinator that use them, and are destroyed after them.
    djdeck_decks::DeckFixture fixture;
    Observable<bool> shows{true};
    Observable<DJDeckRoleAssignment> roles{DJDeckRoleAssignment::standard};
    Observable<double> crossfader{0.5};
    // Indexed by track, not by deck: entry 0 is Track 1 and entry 1 is Track 2.
    Observable<std::vector<double>> volumes{std::vector<double>{1.0, 1.0}};
    Observable<DJAIMixState> mix;
    Observable<std::optional<DJDeckSnareAlignment>> alignment;
    Observable<double> sensitivity{0.7};
    DJDeckPlayer djDeck;
    DJDeckPlayer djScratchDeck;
    DJDeckCoordinator coordinator;
};

TEST(DJDeckCoordinatorTest, TheCrossfaderAndChannelVolumesSetEqualPowerGains)
{
    Decks decks;
    decks.coordinator.setDJCrossfader(0.5);
    // In the middle both gains are the square root of 0.5, about 0.707, so their squares add up to
    // 1.
    EXPECT_NEAR(decks.djDeck.outputGain.peek(), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(decks.djScratchDeck.outputGain.peek(), std::sqrt(0.5), 1e-12);
    // Positions outside 0 to 1 are clamped and the clamped value is stored.
    decks.coordinator.setDJCrossfader(-1);
    EXPECT_EQ(decks.crossfader.peek(), 0.0);
    EXPECT_EQ(decks.djDeck.outputGain.peek(), 1.0);
    EXPECT_NEAR(decks.djScratchDeck.outputGain.peek(), 0.0, 1e-12);
    decks.coordinator.setDJCrossfader(2);
    EXPECT_EQ(decks.crossfader.peek(), 1.0);

    decks.coordinator.setDJCrossfader(0.5);
    // The channel is zero-based, so 1 means Track 2. Its volume multiplies the crossfader gain:
    // 0.707 x 0.5 is about 0.354.
    decks.coordinator.setDJChannelVolume(1, 0.5);
    EXPECT_NEAR(decks.djScratchDeck.outputGain.peek(), std::sqrt(0.5) * 0.5, 1e-12);
    // Only channels 0 and 1 exist, and a volume that is not finite is dropped, so neither call
    // alters the stored pair.
    decks.coordinator.setDJChannelVolume(2, 0.1);
    decks.coordinator.setDJChannelVolume(0, std::numeric_limits<double>::infinity());
    EXPECT_EQ(decks.volumes.peek(), (std::vector<double>{1.0, 0.5})) << "ignored";

    decks.roles.set(DJDeckRoleAssignment::swapped);
    // Moving the fader applies the gains under the new roles. The scratch deck reaches 1.0
    // although Track 2's volume is still 0.5, because volumes stay with the track and not with the
    // deck.
    decks.coordinator.setDJCrossfader(0);
    EXPECT_EQ(decks.djScratchDeck.outputGain.peek(), 1.0) << "swapped: the scratch deck plays Track 1";
    EXPECT_NEAR(decks.djDeck.outputGain.peek(), 0.0, 1e-12);
}

TEST(DJDeckCoordinatorTest, MatchesAndNudgesTempo)
{
    Decks decks;
    decks.loadBoth();
    Decks::analysed(decks.djDeck, 128, {});
    Decks::analysed(decks.djScratchDeck, 120, {});
    decks.coordinator.matchDJDeckTempo();
    EXPECT_NEAR(decks.djScratchDeck.playbackRate.peek(), 128.0 / 120, 1e-12);
    // The nudge adds to the tempo Track 2 plays at, not to its rate: 128 + 6 = 134 BPM, and 134 /
    // 120 is about 1.117.
    EXPECT_TRUE(decks.coordinator.nudgeDJTempo(6));
    EXPECT_NEAR(decks.djScratchDeck.playbackRate.peek(), (128.0 + 6) / 120, 1e-12) << "Track 2 has a track";

    decks.djScratchDeck.unload();
    // Leaves Track 2 with a tempo but no track, so the nudge has to go to Track 1 while the rate
    // of Track 2 can still be computed.
    Decks::analysed(decks.djScratchDeck, 120, {});
    EXPECT_TRUE(decks.coordinator.nudgeDJTempo(1));
    EXPECT_NEAR(decks.djDeck.playbackRate.peek(), 129.0 / 128, 1e-12) << "else Track 1";
    EXPECT_NEAR(decks.djScratchDeck.playbackRate.peek(), 129.0 / 120, 1e-12) << "and Track 2 follows";
    Decks::analysed(decks.djDeck, std::nullopt, {});
    // Without a tempo there is nothing to nudge, which the return value reports.
    EXPECT_FALSE(decks.coordinator.nudgeDJTempo(1));
    decks.coordinator.matchDJDeckTempo();
    EXPECT_EQ(decks.djScratchDeck.playbackRate.peek(), 1.0) << "no tempo: rate 1";
}

TEST(DJDeckCoordinatorTest, AlignsTrack2ToTrack1sLastSnare)
{
    Decks decks;
    decks.loadBoth();
    Decks::analysed(decks.djDeck, 120, {1.0, 3.0, 5.0});
    Decks::analysed(decks.djScratchDeck, 120, {2.0, 4.0});
    // Track 1 is 0.5 s past its snare at 3.0, and Track 2's next snare after 2.5 is at 4.0. At
    // rate 1.5 Track 2 covers 0.75 s in that half second, so it is cued at 4.75.
    decks.djDeck.seek(3.5);
    decks.djScratchDeck.seek(2.5);
    decks.djScratchDeck.setPlaybackRate(1.5);
    auto aligned = decks.coordinator.alignDJSnares();
    ASSERT_TRUE(aligned);
    EXPECT_EQ(*aligned, (DJDeckSnareAlignment{3.0, 4.0, 4.75}));
    EXPECT_EQ(decks.alignment.peek(), aligned);
    EXPECT_DOUBLE_EQ(decks.djScratchDeck.liveTime(), 4.75);

    decks.djDeck.seek(0.2); // before the first snare: that one, and Track 2 would go below 0
    decks.djScratchDeck.seek(0);
    aligned = decks.coordinator.alignDJSnares();
    ASSERT_TRUE(aligned);
    EXPECT_EQ(aligned->track1Snare, 1.0);
    EXPECT_EQ(aligned->track2Snare, 2.0);
    // Track 1 is 0.8 s short of its snare, which is 1.2 s of Track 2 at rate 1.5: 2.0 - 1.2 = 0.8.
    EXPECT_NEAR(aligned->alignedTrack2Time, 0.8, 1e-12);
    decks.djScratchDeck.seek(5);
    decks.djScratchDeck.setPlaybackRate(1);
    // No snare lies after 5 s, so the one at 0.1 is used. At rate 1 the cue would be 0.1 - 0.8 =
    // -0.7.
    Decks::analysed(decks.djScratchDeck, 120, {0.1});
    EXPECT_EQ(decks.coordinator.alignDJSnares()->alignedTrack2Time, 0.0) << "clamped at 0";
    Decks::analysed(decks.djScratchDeck, 120, {});
    EXPECT_EQ(decks.coordinator.alignDJSnares(), std::nullopt);
}

TEST(DJDeckCoordinatorTest, HandsOverToTrack2)
{
    Decks decks;
    decks.mix.set(DJAIMixState::blending(0.4));
    // A refused handover still ends the running mix: the state goes from blending to idle.
    EXPECT_FALSE(decks.coordinator.advanceDJDecks()) << "Track 2 is empty";
    EXPECT_EQ(decks.mix.peek(), DJAIMixState::idle());
    decks.loadBoth();
    decks.djScratchDeck.togglePlayback();
    // The handover swaps the roles instead of moving the track, so the playing deck carries on as
    // Track 1. The old Track 1 is unloaded and the fader returns to 0, which now gives the scratch
    // deck full gain.
    EXPECT_TRUE(decks.coordinator.advanceDJDecks());
    EXPECT_EQ(decks.roles.peek(), DJDeckRoleAssignment::swapped);
    EXPECT_FALSE(decks.djDeck.hasTrack());
    EXPECT_TRUE(decks.djScratchDeck.isPlaying.peek()) << "without interruption";
    EXPECT_EQ(decks.crossfader.peek(), 0.0);
    EXPECT_EQ(decks.djScratchDeck.outputGain.peek(), 1.0);
}

TEST(DJDeckCoordinatorTest, StartingTheMixChecksInOrder)
{
    Decks decks;
    struct Case {
        double beats;
        std::string error;
    };
    // The beat count 0.5 is invalid too, but the missing tracks are reported first. Each step
    // below removes one obstacle and meets the next: tracks, tempo, snares, then beats.
    EXPECT_EQ(decks.coordinator.startDJAIMix(false, 0.5).error().errorDescription(),
        "Load both DJ tracks before starting an AI mix.");
    decks.loadBoth();
    EXPECT_EQ(decks.coordinator.startDJAIMix(false, 16).error().errorDescription(),
        "A stable BPM could not be detected on both DJ tracks.");
    Decks::analysed(decks.djDeck, 128, {1.0});
    Decks::analysed(decks.djScratchDeck, 120, {});
    EXPECT_EQ(decks.coordinator.startDJAIMix(false, 16).error().errorDescription(),
        "A reliable snare transient could not be identified on both DJ tracks.");
    Decks::analysed(decks.djScratchDeck, 120, {0.5});
    // Just below the range, just above it, and NaN, which must be refused as well.
    for (const double beats : {0.5, 129.0, std::nan("")}) {
        EXPECT_EQ(decks.coordinator.startDJAIMix(false, beats).error(),
            AIAppControlError::invalid("transition_beats must be from 1 through 128"));
    }
    EXPECT_EQ(decks.mix.peek(), DJAIMixState::idle()) << "refusals change nothing";
    const auto started = decks.coordinator.startDJAIMix(true, 16);
    ASSERT_TRUE(started.ok());
    // The length comes from Track 1's tempo: 16 x 60 / 128 = 7.5 s. For 128 beats that is 60 s,
    // and for one beat 0.46875 s, shown as 0.5.
    EXPECT_EQ(started.value(), "AI mix started: snare-aligned, 16 beats (7.5 seconds), with scratch cue.");
    EXPECT_EQ(decks.mix.peek().phase, Phase::scratching);
    decks.coordinator.stopDJAIMix();
    EXPECT_EQ(decks.mix.peek(), DJAIMixState::idle());
    EXPECT_EQ(
        decks.coordinator.startDJAIMix(false, 128).value(), "AI mix started: snare-aligned, 128 beats (60 seconds).");
    EXPECT_EQ(decks.coordinator.startDJAIMix(false, 1).value(), "AI mix started: snare-aligned, 1 beats (0.5 seconds).")
        << "a new start replaces the running mix";
    decks.coordinator.stopDJAIMix();
    decks.fixture.clock->advance(0s);
}

TEST(DJDeckCoordinatorTest, TheMixEntersOnASnareAndBlendsToTrack2)
{
    Decks decks;
    decks.loadBoth();
    Decks::analysed(decks.djDeck, 120, {0.5, 1.0, 1.5});
    Decks::analysed(decks.djScratchDeck, 120, {0.25, 2.0});
    // Puts Track 2 past its snare at 0.25, so the next one is at 2.0.
    decks.djScratchDeck.seek(1.0);
    const auto started = decks.coordinator.startDJAIMix(false, 1); // 0.5 s: 30 blend steps
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(decks.mix.peek().phase, Phase::aligningSnares);
    EXPECT_TRUE(decks.djDeck.isPlaying.peek()) << "Track 1 is started";
    EXPECT_EQ(decks.djScratchDeck.highPassFilterAmount.peek(), 1.0);
    EXPECT_DOUBLE_EQ(decks.djScratchDeck.liveTime(), 2.0) << "cued on its next snare";
    EXPECT_EQ(decks.crossfader.peek(), 0.0);

    // Track 1 reaches its first snare after 0.06 s: 0.5 s.
    while (decks.djDeck.liveTime() < 0.5)
        decks.fixture.audio->pull(96, 96);
    // Pulling audio moves the decks' positions, but the waiting mix notices the snare only when
    // the clock advances.
    decks.fixture.clock->advance(2ms);
    // Track 2 enters right on its snare, so the cue time equals the snare time.
    EXPECT_EQ(decks.alignment.peek(), (DJDeckSnareAlignment{0.5, 2.0, 2.0}));
    EXPECT_TRUE(decks.djScratchDeck.isPlaying.peek()) << "Track 2 enters on Track 1's snare";
    EXPECT_EQ(decks.mix.peek(), DJAIMixState::blending(0));

    // Half of the 0.5 s blend. Smoothstep gives 0.25 x (3 - 1) = 0.5, and the high-pass amount,
    // which falls in a straight line to 0 at progress 0.82, is at about 0.39.
    decks.fixture.clock->advance(250ms);
    EXPECT_EQ(decks.mix.peek().phase, Phase::blending);
    EXPECT_NEAR(decks.mix.peek().progress, 0.5, 1e-9);
    EXPECT_NEAR(decks.crossfader.peek(), 0.5, 1e-9) << "smoothstep of 0.5";
    EXPECT_NEAR(decks.djScratchDeck.highPassFilterAmount.peek(), 1 - 0.5 / 0.82, 1e-9);
    // On completion Track 1 is stopped, the filter is fully open and no task remains.
    decks.fixture.clock->advance(250ms);
    EXPECT_EQ(decks.mix.peek().phase, Phase::completed);
    EXPECT_EQ(decks.crossfader.peek(), 1.0);
    EXPECT_EQ(decks.djScratchDeck.highPassFilterAmount.peek(), 0.0);
    EXPECT_FALSE(decks.djDeck.isPlaying.peek());
    EXPECT_FALSE(decks.coordinator.aiMixTask().isValid());
}

TEST(DJDeckCoordinatorTest, TheMixFailsWhenTrack1StopsBeforeTheSnare)
{
    Decks decks;
    decks.loadBoth();
    Decks::analysed(decks.djDeck, 120, {5.0});
    Decks::analysed(decks.djScratchDeck, 120, {1.0});
    ASSERT_TRUE(decks.coordinator.startDJAIMix(false, 16).ok());
    // The only snare is at 5 s, so the mix is still waiting for it when Track 1 pauses; the next
    // advance of the clock turns the wait into a failure.
    decks.djDeck.pause();
    decks.fixture.clock->advance(2ms);
    EXPECT_EQ(decks.mix.peek(), DJAIMixState::failed("Track 1 stopped before the aligned snare entry."));
    EXPECT_EQ(decks.mix.peek().statusText(), "failed: Track 1 stopped before the aligned snare entry.");

    decks.djDeck.seek(6);
    // Track 1 now stands past its only snare. The start itself succeeds, since both decks do have
    // snares, and the failure appears in the mix state rather than as an error.
    ASSERT_TRUE(decks.coordinator.startDJAIMix(false, 16).ok());
    EXPECT_EQ(decks.mix.peek(), DJAIMixState::failed("No upcoming snare is available before one of the tracks ends."));
}

TEST(DJDeckCoordinatorTest, TheScratchCueRocksTrack2AndCancellingLeavesItCued)
{
    Decks decks;
    decks.loadBoth();
    // Track 1's snare is far off, so the cue has room to run before any entry.
    Decks::analysed(decks.djDeck, 120, {10.0});
    Decks::analysed(decks.djScratchDeck, 120, {1.0});
    ASSERT_TRUE(decks.coordinator.startDJAIMix(true, 16).ok());
    EXPECT_EQ(decks.mix.peek().phase, Phase::scratching);
    EXPECT_TRUE(decks.djScratchDeck.isScratching.peek());
    // The fader opens slightly towards Track 2 during the cue; cancelling below must put it back
    // to 0.
    EXPECT_NEAR(decks.crossfader.peek(), 0.12, 1e-12);
    // The first move: -6 units at sensitivity 0.7 from 1.1 s.
    EXPECT_NEAR(decks.djScratchDeck.currentTime.peek(), 1.1 - 0.02 * 6 * 0.7, 1e-9);
    decks.fixture.clock->advance(85ms);
    decks.coordinator.stopDJAIMix();
    // No time passes here; the checks that follow see the state as of the cancel.
    decks.fixture.clock->advance(0s);
    EXPECT_FALSE(decks.djScratchDeck.isScratching.peek()) << "a cancelled cue ends its gesture";
    EXPECT_EQ(decks.crossfader.peek(), 0.0);
    EXPECT_EQ(decks.mix.peek(), DJAIMixState::idle());
}

TEST(DJDeckCoordinatorTest, TheMixStatusReadsAsTheViewsShowIt)
{
    struct Case {
        DJAIMixState state;
        const char* text;
    };
    // The percentage is rounded, so 12.5 gives 13, and limited to 0 to 100. NaN counts as 0.
    const Case cases[] = {
        {DJAIMixState::idle(), "idle"},
        {DJAIMixState::of(Phase::matchingTempo), "matching tempo"},
        {DJAIMixState::of(Phase::scratching), "scratch cue"},
        {DJAIMixState::of(Phase::aligningSnares), "aligning snares"},
        {DJAIMixState::blending(0.125), "blending 13%"},
        {DJAIMixState::blending(1.7), "blending 100%"},
        {DJAIMixState::blending(-0.2), "blending 0%"},
        {DJAIMixState::blending(std::nan("")), "blending 0%"},
        {DJAIMixState::of(Phase::completed), "completed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.state.statusText(), c.text);
}

TEST(DJDeckCoordinatorTest, TheScopeTextDescribesBothDecksAndTheMix)
{
    Decks decks;
    // Empty decks still get every line, with empty lists and "unknown" or "none" where there is no
    // value.
    EXPECT_EQ(decks.coordinator.scopeText(),
        "Track 1: empty; paused; 0.00/0.00s; source BPM unknown; effective BPM unknown; rate 1.00; high-pass amount "
        "0.00; low-pass off\n"
        "  Waveform (48 normalized peak bins across the full track): []\n"
        "  Identified snare transients near/after playhead (seconds): []; total 0; confidence 0.00\n"
        "Track 2: empty; paused; 0.00/0.00s; source BPM unknown; effective BPM unknown; rate 1.00; high-pass amount "
        "0.00; low-pass off\n"
        "  Waveform (48 normalized peak bins across the full track): []\n"
        "  Identified snare transients near/after playhead (seconds): []; total 0; confidence 0.00\n"
        "Crossfader: 0.50; AI mix: idle; last snare alignment: none");

    decks.loadBoth();
    DJDeckTrackAnalysis analysis;
    // The 180 peaks are thinned to 48: entry i is taken from index i x 180 / 48, rounded down, so
    // entry 5 is index 18 and entry 47 is index 176. Each peak is its index divided by 1000, which
    // makes the chosen index visible in the text.
    for (int i = 0; i < 180; ++i)
        analysis.waveformPeaks.push_back(static_cast<float>(i) / 1000);
    // One snare every half second up to 29.5 s. The text lists only 16 of them, from 8.00 to 15.50
    // with the playhead at 10, but the total still counts all 60.
    for (int i = 0; i < 60; ++i)
        analysis.snareTimes.push_back(0.5 * i);
    analysis.snareConfidence = 0.456;
    decks.djScratchDeck.trackAnalysis.set(analysis);
    decks.djScratchDeck.detectedBPM.set(120);
    // The effective tempo is 120 x 1.05 = 126.
    decks.djScratchDeck.setPlaybackRate(1.05);
    decks.djScratchDeck.seek(10);
    decks.roles.set(DJDeckRoleAssignment::swapped);
    // 3.125 is exactly representable in binary and lies midway between two-decimal values; it is
    // expected as 3.12, the even neighbour.
    decks.alignment.set(DJDeckSnareAlignment{1.5, 2.25, 3.125});
    decks.mix.set(DJAIMixState::blending(0.5));
    const std::string text = decks.coordinator.scopeText();
    EXPECT_EQ(
        text.rfind("Track 1: Two; paused; 10.00/30.00s; source BPM 120.00; effective BPM 126.00; rate 1.05;", 0), 0U)
        << "swapped: the scratch deck is Track 1";
    EXPECT_NE(text.find("[0.00,0.00,0.01,0.01,0.01,0.02,"), std::string::npos) << "indices 0, 3, 7, 11, 15, 18";
    EXPECT_NE(text.find(",0.17,0.18]\n"), std::string::npos) << "the last from index 176";
    EXPECT_NE(text.find("(seconds): [8.00,8.50,9.00,9.50,10.00,10.50,11.00,11.50,12.00,12.50,13.00,13.50,14.00,14.50,"
                        "15.00,15.50]; total 60; confidence 0.46"),
        std::string::npos)
        << "16 snares from 2 s before the playhead";
    // The other deck moves to the Track 2 line under the swapped roles.
    EXPECT_NE(text.find("\nTrack 2: One; paused;"), std::string::npos);
    EXPECT_NE(
        text.find("Crossfader: 0.50; AI mix: blending 50%; last snare alignment: Track 1 1.50s \u2194 Track 2 2.25s; "
                  "Track 2 cue 3.12s"),
        std::string::npos);
}

} // namespace quillfen::dj_deck_coordinator_test
