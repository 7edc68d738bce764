/*
 * Follows controller input from raw MIDI bytes to the decks. Bytes are packed into MIDI words,
 * parsed into messages and decoded into actions; the inbox merges the actions until the main
 * thread drains them, and the controller applies them to whichever player its target returns for
 * the deck. The stages are tested alone first, then together through a fake MIDI system. Decoding
 * keeps state between messages (held buttons, half-received values, the last wheel position), so
 * the order of the bytes in a test matters.
 */
#include "DJDeckTestDecks.h"

#include "Quillfen/DJDeck/DJControllerMIDI.h"
#include "Quillfen/DJDeck/DJDeckCardText.h"
#include "Quillfen/DJDeck/DJVCI300Mapping.h"
#include "Quillfen/Synth/ModuleMIDIInput.h"
#include "platform/Midi/FakeMidiSystem.h"

#include <QCoreApplication>

#include <QCoroTask>
#include <gtest/gtest.h>

#include <vector>

namespace quillfen::dj_controller_midi_test {

using Action = DJControllerAction;
using Bytes = std::vector<std::uint8_t>;

// The words of MIDI 1.0 channel messages given as bytes (status, data, data, status, ...).
std::vector<std::uint32_t> words(const Bytes& bytes)
{
    std::vector<std::uint32_t> packet;
    // An incomplete triple at the end is dropped. Comparing i + 2 with the size, not i with size -
    // 2, keeps the unsigned arithmetic from wrapping when bytes is empty.
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
        const std::uint8_t status = bytes[i];
        packet.push_back(midiChannelVoiceWord(status >> 4, status & 0xF, bytes[i + 1], bytes[i + 2]));
    }
    return packet;
}

// The actions a fresh decoder makes of the bytes, in order.
std::vector<Action> decode(const Bytes& bytes, DJVCI300Mapping* mapping = nullptr)
{
    DJVCI300Mapping fresh;
    // A caller's mapping carries on its state from earlier bytes; without one, each call starts
    // with no button held and no wheel reference.
    DJVCI300Mapping& decoder = mapping ? *mapping : fresh;
    std::vector<Action> actions;
    const auto packet = words(bytes);
    ModuleMIDIInput::parse(packet.data(), packet.size(), [&](const SynthMIDIMessage& message) {
        if (const auto action = decoder.decode(message))
            actions.push_back(*action);
    });
    return actions;
}

TEST(DJControllerMIDITest, DecodesTheControllersBytesIntoActions)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<Action> actions;
    };
    // Tempo and jog values are 14 bits in two messages, the high part first and the low part on
    // the controller 32 above. Tempo 64 * 128 + 0 = 8192 is the centre, rate 1; 0 gives 0.92 and
    // 127 * 128 + 127 = 16383 gives 1.08. Jog readings are positions on a ring of 16384, reported
    // as differences: from 16383 to 2 is 2 - 16383 + 16384 = 3 ticks, and the way back is -3. A
    // button acts once per press, and a repeat counts only after a release.
    const Case cases[] = {
        {"play and cue of both decks", {0x90, 37, 127, 0x90, 36, 100, 0x90, 56, 1, 0x90, 55, 64},
            {Action::play(0), Action::cue(0), Action::play(1), Action::cue(1)}},
        {"a second press without release", {0x90, 37, 127, 0x90, 37, 127, 0x80, 37, 0, 0x90, 37, 127},
            {Action::play(0), Action::play(0)}},
        {"velocity 0 releases", {0x90, 36, 127, 0x90, 36, 0, 0x90, 36, 90}, {Action::cue(0), Action::cue(0)}},
        {"touch and release", {0x90, 83, 127, 0x80, 83, 0, 0x90, 84, 127, 0x80, 84, 64},
            {Action::touch(0, true), Action::touch(0, false), Action::touch(1, true), Action::touch(1, false)}},
        {"a release without a press", {0x80, 84, 0}, {}},
        {"faders", {0xB0, 12, 127, 0xB0, 18, 0, 0xB0, 24, 127},
            {Action::volume(0, 1), Action::volume(1, 0), Action::crossfader(1)}},
        {"tempo centre, bottom and top",
            {0xB0, 13, 64, 0xB0, 45, 0, 0xB0, 13, 0, 0xB0, 45, 0, 0xB0, 19, 127, 0xB0, 51, 127},
            {Action::tempo(0, 1), Action::tempo(0, 0.92), Action::tempo(1, 1.08)}},
        {"a low part without a high part", {0xB0, 45, 10, 0xB0, 13, 64, 0xB0, 45, 0, 0xB0, 45, 0},
            {Action::tempo(0, 1)}},
        {"the first jog reading only sets the reference", {0xB0, 28, 127, 0xB0, 60, 127}, {}},
        {"jog wrapping forwards and back",
            {0xB0, 28, 127, 0xB0, 60, 127, 0xB0, 28, 0, 0xB0, 60, 2, 0xB0, 28, 127, 0xB0, 60, 127},
            {Action::jog(0, 3), Action::jog(0, -3)}},
        {"the right jog wheel", {0xB0, 29, 1, 0xB0, 61, 0, 0xB0, 29, 1, 0xB0, 61, 10}, {Action::jog(1, 10)}},
        {"other channels, controllers and messages",
            {0x91, 37, 127, 0xB1, 12, 100, 0xB0, 7, 100, 0x90, 60, 100, 0xE0, 0, 64, 0xD0, 50, 0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes), c.actions) << c.name;
}

TEST(DJControllerMIDITest, TheInboxCoalescesAndOverflowsIntoAReset)
{
    // Returns how many times enqueue answered true, which is how often the inbox asked for a
    // drain.
    const auto feed = [](DJMIDIInbox& inbox, const Bytes& bytes) {
        int drains = 0;
        const auto packet = words(bytes);
        ModuleMIDIInput::parse(packet.data(), packet.size(),
            [&](const SynthMIDIMessage& message) { drains += inbox.enqueue(message) ? 1 : 0; });
        return drains;
    };
    DJMIDIInbox inbox;
    Bytes jogs = {0xB0, 28, 0, 0xB0, 60, 0};
    for (int i = 1; i <= 200; ++i) {
        // The reading alternates between 0 and 1, so the ticks of +1 and -1 cancel out except for
        // the last: i = 200 ends on 1, and the sum is 1.
        jogs.insert(jogs.end(), {0xB0, 28, 0, 0xB0, 60, static_cast<std::uint8_t>(i % 2 == 0 ? 1 : 0)});
    }
    jogs.insert(jogs.end(), {0xB0, 12, 10, 0xB0, 12, 20, 0xB0, 18, 30, 0xB0, 24, 1, 0xB0, 24, 2});
    EXPECT_EQ(feed(inbox, jogs), 1) << "one drain is asked for a whole burst";
    EXPECT_EQ(inbox.drain(),
        (std::vector<Action>{Action::jog(0, 1), Action::volume(0, 20.0 / 127), Action::volume(1, 30.0 / 127),
            Action::crossfader(2.0 / 127)}))
        << "ticks of one wheel add up; a fader keeps its newest value";

    // Each press needs its release, or the decoder would ignore the repeats and the inbox would
    // see a single play.
    Bytes many;
    for (int i = 0; i < 129; ++i)
        many.insert(many.end(), {0x90, 37, 127, 0x80, 37, 0});
    EXPECT_EQ(feed(inbox, many), 1);
    EXPECT_EQ(inbox.drain(), std::vector<Action>{Action::reset()}) << "129 plays become one reset";

    inbox.deactivate();
    EXPECT_EQ(feed(inbox, {0x90, 37, 127}), 0);
    EXPECT_TRUE(inbox.drain().empty());
}

TEST(DJControllerMIDITest, OneJogBurstSumsItsTicks)
{
    DJMIDIInbox inbox;
    Bytes bytes = {0xB0, 29, 0, 0xB0, 61, 0};
    // Position i * 3 is sent as a high part and a low part of 7 bits. The last is 600 = 4 * 128 +
    // 88, sent as 4 and 88, so 200 steps of 3 add up to 600 ticks.
    for (int i = 1; i <= 200; ++i)
        bytes.insert(bytes.end(),
            {0xB0, 29, static_cast<std::uint8_t>(i * 3 / 128), 0xB0, 61, static_cast<std::uint8_t>(i * 3 % 128)});
    const auto packet = words(bytes);
    ModuleMIDIInput::parse(
        packet.data(), packet.size(), [&](const SynthMIDIMessage& message) { inbox.enqueue(message); });
    EXPECT_EQ(inbox.drain(), std::vector<Action>{Action::jog(1, 600)});
}

// Two decks with tracks, the mixer calls recorded.
struct Mixer final : DJControllerTarget {
    Mixer()
        : first(decks.services)
        , second(decks.services)
    {
        decks.mono.assign(48000 * 10, 0.2f);
        // waitFor runs an event loop until the coroutine ends, so both loads are finished when the
        // constructor returns.
        EXPECT_TRUE(QCoro::waitFor(first.load(decks.file("One.wav"))).ok());
        EXPECT_TRUE(QCoro::waitFor(second.load(decks.file("Two.wav"))).ok());
    }
    bool showsDJDeckModule() const override { return shows; }
    // Unswapped, deck 0 is first and deck 1 is second; swapped, the other way round. The players
    // themselves do not change.
    DJDeckPlayer* player(int deck) override { return deck == (swapped ? 1 : 0) ? &first : &second; }
    void setDJChannelVolume(int index, double volume) override
    {
        calls.push_back("volume " + std::to_string(index) + " " + std::to_string(volume));
    }
    void setDJCrossfader(double position) override { calls.push_back("crossfader " + std::to_string(position)); }
    Date now() const override { return decks.clock->now(); }

    // Has to stand above the players: members are built in order of declaration, and both players
    // are constructed from decks.services.
    djdeck_decks::DeckFixture decks;
    DJDeckPlayer first;
    DJDeckPlayer second;
    bool shows = true;
    bool swapped = false;
    std::vector<std::string> calls;
};

TEST(DJControllerMIDITest, ActionsDriveTheDecksOfTheirTracks)
{
    Mixer mixer;
    auto midi = std::make_shared<FakeMidiSystem>();
    DJControllerMIDI controller(mixer, midi);
    controller.apply(Action::play(0));
    EXPECT_TRUE(mixer.first.isPlaying.peek());
    mixer.swapped = true;
    controller.apply(Action::play(0));
    EXPECT_TRUE(mixer.second.isPlaying.peek()) << "after a swap deck 0 plays the new Track 1";

    mixer.first.seek(3);
    // With swapped set, deck 1 is mixer.first, so the jog takes it from 3 s to 3 + 1.8 = 4.8 s.
    controller.apply(Action::jog(1, 1600));
    EXPECT_NEAR(mixer.first.currentTime.peek(), 4.8, 1e-9) << "untouched: 1.8 s per 1600 ticks";

    controller.apply(Action::touch(1, true));
    EXPECT_TRUE(mixer.first.isScratching.peek());
    controller.apply(Action::play(1));
    controller.apply(Action::cue(1));
    EXPECT_TRUE(mixer.first.isScratching.peek()) << "play and cue wait for the hand to leave the wheel";
    // Two turns of 800 ticks are worth 0.9 s each and must add up, taking the deck to 6.6 s.
    controller.apply(Action::jog(1, 800));
    controller.apply(Action::jog(1, 800));
    EXPECT_NEAR(mixer.first.currentTime.peek(), 4.8 + 1.8, 1e-9) << "touched: from the position at touch-down";
    controller.apply(Action::touch(1, false));
    EXPECT_FALSE(mixer.first.isScratching.peek());

    controller.apply(Action::cue(0));
    EXPECT_FALSE(mixer.second.isPlaying.peek());
    EXPECT_EQ(mixer.second.currentTime.peek(), 0.0);
    controller.apply(Action::tempo(0, 1.08));
    EXPECT_EQ(mixer.second.playbackRate.peek(), 1.08);
    // The volume call keeps the index it was given: the swap changes which player a deck number
    // means, not the mixer channel.
    controller.apply(Action::volume(1, 0.5));
    controller.apply(Action::crossfader(0.25));
    EXPECT_EQ(mixer.calls, (std::vector<std::string>{"volume 1 0.500000", "crossfader 0.250000"}));

    controller.apply(Action::touch(0, true));
    controller.apply(Action::reset());
    EXPECT_FALSE(mixer.second.isScratching.peek());
    EXPECT_FALSE(mixer.second.isPlaying.peek()) << "a reset ends the scratch and pauses";

    mixer.shows = false;
    // The deck is paused at this point, so an accepted play would have started it.
    controller.apply(Action::play(0));
    EXPECT_FALSE(mixer.second.isPlaying.peek()) << "a hidden deck takes no input";
}

TEST(DJControllerMIDITest, ListensToTheFirstVCI300SourceThroughTheMIDIInput)
{
    Mixer mixer;
    auto midi = std::make_shared<FakeMidiSystem>();
    // Sources 2 and 3 both match the name filter, so a connection to 2 alone shows that the first
    // match wins.
    midi->sources = {{1, "Keystation 49"}, {2, "Vestax VCI-300 MkII"}, {3, "VCI 300"}};
    DJControllerMIDI controller(mixer, midi);
    controller.setEnabled(true);
    EXPECT_EQ(midi->clientNames, std::vector<std::string>{"Zentrova DJ VCI-300"});
    EXPECT_EQ(midi->connected, std::set<std::uint32_t>{2}) << "the first controller source only";
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.sourceNames.peek(), std::vector<std::string>{"Vestax VCI-300 MkII"});

    midi->send({words({0x90, 37, 127, 0xB0, 24, 64})});
    EXPECT_FALSE(mixer.first.isPlaying.peek()) << "applied by the main thread's drain";
    QCoreApplication::processEvents();
    EXPECT_TRUE(mixer.first.isPlaying.peek());
    EXPECT_EQ(mixer.calls, std::vector<std::string>{"crossfader " + std::to_string(64.0 / 127)});

    // Switched off and on again: what was queued for the old input is dropped.
    midi->send({words({0x80, 37, 0, 0x90, 37, 127})});
    // Switched off before events are processed, so the press is still queued. It follows a
    // release, so the decoder would not swallow it as a repeat; only dropping the queue leaves the
    // deck playing.
    controller.setEnabled(false);
    EXPECT_TRUE(controller.sourceNames.peek().empty());
    controller.setEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(mixer.first.isPlaying.peek()) << "the old drain found another generation";
    EXPECT_EQ(controller.sourceNames.peek(), std::vector<std::string>{"Vestax VCI-300 MkII"});

    // The fake refuses a client when one is created, so the input must be switched off and on to
    // meet the failure, and again below to recover.
    midi->failsClientCreation = true;
    controller.setEnabled(false);
    controller.setEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller.sourceNames.peek().empty()) << "no MIDI service: no controller";
    EXPECT_FALSE(controller.midiAvailable.peek());
    EXPECT_EQ(djMIDIControllerStatus(controller.sourceNames.peek(), true, controller.midiAvailable.peek()),
        "MIDI UNAVAILABLE")
        << "as the synthesizer says";
    midi->failsClientCreation = false;
    controller.setEnabled(false);
    controller.setEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller.midiAvailable.peek());
    EXPECT_EQ(djMIDIControllerStatus(controller.sourceNames.peek(), true, controller.midiAvailable.peek()),
        "Vestax VCI-300 MkII");
    // An empty source list with a working service means that no controller is plugged in, and has
    // its own text.
    EXPECT_EQ(djMIDIControllerStatus({}, true, true), "No VCI-300 connected");
}

TEST(DJControllerMIDITest, TheSourceFilterWantsVCI300InTheName)
{
    // Case is ignored, and the separator may be a hyphen, a space or nothing. Part of the name is
    // enough, so VCI-3000 passes too, while VCI-30 is one digit short.
    for (const char* name : {"Vestax VCI-300 MkII", "VCI 300", "vci300", "VCI-3000"})
        EXPECT_TRUE(DJControllerMIDI::isVCI300Source(name)) << name;
    for (const char* name : {"VCI-30", "Midi Through", ""})
        EXPECT_FALSE(DJControllerMIDI::isVCI300Source(name)) << name;
}

} // namespace quillfen::dj_controller_midi_test
