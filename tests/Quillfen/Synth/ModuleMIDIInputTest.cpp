/*
 * Tests the MIDI input at two levels. The parser tests feed raw 32-bit words to the static parse
 * function and compare the resulting messages. The others run a whole ModuleMIDIInput against a
 * fake MIDI system, whose source list the test edits before announcing a setup change; the input
 * then refreshes its connections and reports the names it is connected to. Messages and reports
 * are gathered through callbacks, so the tests can check both their content and how often they
 * came.
 */
#include "Quillfen/Synth/ModuleMIDIInput.h"
#include "platform/Midi/FakeMidiSystem.h"

#include <gtest/gtest.h>

namespace quillfen::module_midi_input_test {

using M = SynthMIDIMessage;

// The result is returned straight after parse, which relies on parse calling the sink before it
// returns.
std::vector<M> parsed(const std::vector<std::uint32_t>& words)
{
    std::vector<M> messages;
    ModuleMIDIInput::parse(words.data(), words.size(), [&](const M& m) { messages.push_back(m); });
    return messages;
}

TEST(ModuleMIDIInputParserTest, ChannelVoiceWordsBecomeMessages)
{
    // An empty message means that the word must be skipped without calling the sink.
    const struct {
        std::uint32_t word;
        std::optional<M> message;
    } cases[] = {
        {midiChannelVoiceWord(0x9, 3, 60, 100), M::noteOn(3, 60, 100)},
        {midiChannelVoiceWord(0x9, 3, 60, 0), M::noteOff(3, 60, 0)},
        {midiChannelVoiceWord(0x8, 15, 61, 45), M::noteOff(15, 61, 45)},
        {midiChannelVoiceWord(0xB, 0, 64, 127), M::controlChange(0, 64, 127)},
        {midiChannelVoiceWord(0xD, 2, 77, 0), M::channelPressure(2, 77)},
        {midiChannelVoiceWord(0xE, 1, 0, 0), M::pitchBend(1, -8192)},
        {midiChannelVoiceWord(0xE, 1, 0, 64), M::pitchBend(1, 0)},
        {midiChannelVoiceWord(0xE, 1, 127, 127), M::pitchBend(1, 8191)},
        {midiChannelVoiceWord(0xC, 0, 5, 0), std::nullopt}, {midiChannelVoiceWord(0xA, 0, 60, 10), std::nullopt},
        {0x10F80000U, std::nullopt}, // system real-time
        {0x00000000U, std::nullopt}, // utility
        {midiChannelVoiceWord(0x9, 0, 60, 100) | (4U << 28) | 0x7U << 24, std::nullopt}, // type 4
        {midiChannelVoiceWord(0x9, 0, 60, 100) | (5U << 24), M::noteOn(0, 60, 100)}, // group ignored
    };
    for (const auto& c : cases) {
        const auto messages = parsed({c.word});
        if (c.message) {
            ASSERT_EQ(messages.size(), 1U) << std::hex << c.word;
            EXPECT_EQ(messages[0], *c.message) << std::hex << c.word;
        } else {
            EXPECT_TRUE(messages.empty()) << std::hex << c.word;
        }
    }
    // Words after skipped ones in the same packet are still read, in order.
    EXPECT_EQ(parsed({midiChannelVoiceWord(0xC, 0, 5, 0), 0x10F80000U, midiChannelVoiceWord(0x9, 0, 1, 1),
                  midiChannelVoiceWord(0x8, 0, 1, 0)}),
        (std::vector<M>{M::noteOn(0, 1, 1), M::noteOff(0, 1, 0)}));
}

// The callbacks capture this and write to received and reports, so an Input must stay where it is
// once make has run. The input is declared last and is therefore destroyed first, while the
// vectors that its closing callbacks may still fill are alive.
struct Input {
    std::shared_ptr<FakeMidiSystem> system = std::make_shared<FakeMidiSystem>();
    std::vector<M> received;
    std::vector<std::vector<std::string>> reports;
    std::unique_ptr<ModuleMIDIInput> input;

    // An empty accepts function filters nothing out: a test that passes {} still sees its sources
    // reported.
    void make(bool firstOnly, std::function<bool(const std::string&)> accepts)
    {
        input = std::make_unique<ModuleMIDIInput>(
            system, "Zentrova Synth MIDI", std::move(accepts), firstOnly, [this](const M& m) { received.push_back(m); },
            [this](const std::vector<std::string>& names) { reports.push_back(names); });
        input->start();
    }
};

TEST(ModuleMIDIInputTest, ConnectsAcceptedSourcesAndReportsSortedNames)
{
    Input in;
    // One source has no name and is reported as "MIDI source"; the VCI-300 is turned away by the
    // predicate and must be neither connected nor listed.
    in.system->sources = {{0x1400, "Zeta Keys"}, {0x1500, ""}, {0x1600, "Korg VCI-300 MIDI"}, {0x1700, "Alpha Pad"}};
    in.make(false, [](const std::string& name) { return !isVCI300SourceName(name); });
    EXPECT_EQ(in.system->clientNames, std::vector<std::string>{"Zentrova Synth MIDI"});
    EXPECT_EQ(in.system->portNames, std::vector<std::string>{"Zentrova Synth MIDI Input"});
    ASSERT_EQ(in.reports.size(), 1U);
    EXPECT_EQ(in.reports[0], (std::vector<std::string>{"Alpha Pad", "MIDI source", "Zeta Keys"}));
    EXPECT_EQ(in.system->connected, (std::set<std::uint32_t>{0x1400, 0x1500, 0x1700}));

    // Unplugging disconnects and reports the shorter list; plugging in again reconnects; nothing is
    // connected twice.
    in.system->sources.erase(in.system->sources.begin());
    in.system->announceSetupChange();
    EXPECT_EQ(in.reports.back(), (std::vector<std::string>{"Alpha Pad", "MIDI source"}));
    EXPECT_EQ(in.system->connected.count(0x1400), 0U);
    // The count is taken while two sources are still connected, so exactly one more call shows
    // that the refresh connected the returning source and left the other two alone.
    const int calls = in.system->connectCalls;
    in.system->sources.push_back({0x1400, "Zeta Keys"});
    in.system->announceSetupChange();
    EXPECT_EQ(in.system->connectCalls, calls + 1);
    EXPECT_EQ(in.reports.back().size(), 3U);

    // The empty packet in the middle must neither yield a message nor stop the reading of the
    // packet after it.
    in.system->send({{midiChannelVoiceWord(0x9, 0, 60, 90)}, {}, {midiChannelVoiceWord(0x8, 0, 60, 0)}});
    EXPECT_EQ(in.received, (std::vector<M>{M::noteOn(0, 60, 90), M::noteOff(0, 60, 0)}));

    // Dropped: late callbacks reach nothing.
    in.input.reset();
    in.system->send({{midiChannelVoiceWord(0x9, 0, 61, 90)}});
    in.system->announceSetupChange();
    EXPECT_EQ(in.received.size(), 2U);
}

// Dropping the input stops the client's receive thread before the client goes: a setup change the thread
// handles while it ends still finds the client and its port, and nothing runs after the stop.
TEST(ModuleMIDIInputTest, DroppingStopsTheReceiveThreadBeforeTheClientGoes)
{
    Input in;
    in.system->sources = {{1, "Keys"}};
    in.make(false, {});
    ASSERT_EQ(in.reports.size(), 1U);
    // The second source is added without an announcement, so only the change raised during the
    // stop can bring it into a report.
    in.system->sources.push_back({2, "Pads"});
    in.system->announcesWhileStopping = true;
    in.input.reset();
    EXPECT_EQ(in.system->teardown, (std::vector<std::string>{"stopped", "destroyed after stop"}));
    ASSERT_EQ(in.reports.size(), 2U) << "the last refresh ran against the live client";
    EXPECT_EQ(in.reports.back(), (std::vector<std::string>{"Keys", "Pads"}));
    EXPECT_TRUE(in.system->connected.empty()) << "the port goes with the client";
}

TEST(ModuleMIDIInputTest, FirstSourceOnlyTakesTheFirstThatConnects)
{
    Input in;
    // Source 1 matches but its connection fails, source 2 has the wrong name, and so source 3 is
    // taken. Its spelling also shows that the name match ignores case and accepts a space for the
    // hyphen.
    in.system->sources = {{1, "VCI-300 A"}, {2, "Other"}, {3, "vci 300 B"}};
    in.system->failingConnections = {1};
    in.make(true, [](const std::string& name) { return isVCI300SourceName(name); });
    EXPECT_EQ(in.reports.back(), std::vector<std::string>{"vci 300 B"});
    EXPECT_EQ(in.system->connected, std::set<std::uint32_t>{3});
}

TEST(ModuleMIDIInputTest, FailedClientOrPortReportsOneEmptyList)
{
    for (const bool clientFails : {true, false}) {
        Input in;
        in.system->sources = {{1, "Keys"}};
        in.system->failsClientCreation = clientFails;
        in.system->failsPortCreation = !clientFails;
        in.make(false, {});
        // The inner braces are one empty list: exactly one report without names is expected, not
        // the absence of reports.
        EXPECT_EQ(in.reports, std::vector<std::vector<std::string>>{{}});
        in.system->announceSetupChange();
        EXPECT_EQ(in.reports.size(), 1U) << "an inert input reports nothing more";
    }
}

} // namespace quillfen::module_midi_input_test
