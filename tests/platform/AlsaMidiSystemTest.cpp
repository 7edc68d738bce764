#include "platform/Midi/AlsaMidiSystem.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

// The ALSA sequencer backend with a virtual source port made by the test. Needs the snd-seq kernel
// module (/dev/snd/seq); without it the test is skipped, and the parser and the connection logic
// are covered with the fake MIDI system in the synthesizer's tests.

namespace quillfen::alsa_midi_test {

// Making a client reads no more than the sequencer needs: the system's sound configuration has hooks
// that load the sound server's client library into the program (where its ALSA plugin is installed).
TEST(AlsaMidiSystemTest, MakingAClientLoadsNoSoundServerLibrary)
{
    const auto mapsNameTheSoundServer = [] {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            if (line.find("libpulse") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    ASSERT_FALSE(mapsNameTheSoundServer());
    AlsaMidiSystem system;
    auto client = system.createClient("Zentrova Synth MIDI", {[] {}, [](const std::uint32_t*, std::size_t) {}});
    EXPECT_FALSE(mapsNameTheSoundServer());
}

TEST(AlsaMidiSystemTest, VirtualPortIsListedConnectedAndHeard)
{
    if (!std::filesystem::exists("/dev/snd/seq"))
        SKIP_MACHINE_LACKS() << "/dev/snd/seq is missing: the ALSA sequencer (kernel module snd-seq) is not available";
    snd_seq_t* keyboard = nullptr;
    ASSERT_GE(snd_seq_open(&keyboard, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
    snd_seq_set_client_name(keyboard, "Test Keyboard");
    const int port
        = snd_seq_create_simple_port(keyboard, "Test Keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(port, 0);

    std::mutex mutex;
    std::vector<std::uint32_t> words;
    int changes = 0;
    AlsaMidiSystem system;
    auto client = system.createClient("Zentrova Synth MIDI",
        {[&] {
             std::lock_guard guard(mutex);
             ++changes;
         },
            [&](const std::uint32_t* packet, std::size_t count) {
                std::lock_guard guard(mutex);
                words.insert(words.end(), packet, packet + count);
            }});
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->createInputPort("Zentrova Synth MIDI Input"));
    std::optional<MidiSource> found;
    for (const auto& source : client->sources()) {
        if (source.name == "Test Keys")
            found = source;
    }
    ASSERT_TRUE(found);
    ASSERT_TRUE(client->connect(found->id));

    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_source(&event, port);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    snd_seq_ev_set_noteon(&event, 2, 69, 100);
    snd_seq_event_output_direct(keyboard, &event);
    snd_seq_ev_set_noteoff(&event, 2, 69, 0);
    snd_seq_event_output_direct(keyboard, &event);
    snd_seq_ev_set_pitchbend(&event, 2, 8191);
    snd_seq_event_output_direct(keyboard, &event);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            std::lock_guard guard(mutex);
            return words.size() >= 3;
        },
        std::chrono::seconds(5)));
    std::lock_guard guard(mutex);
    EXPECT_EQ(words[0], midiChannelVoiceWord(0x9, 2, 69, 100));
    EXPECT_EQ(words[1], midiChannelVoiceWord(0x8, 2, 69, 0));
    EXPECT_EQ(words[2], midiChannelVoiceWord(0xE, 2, 127, 127));
    snd_seq_close(keyboard);
}

} // namespace quillfen::alsa_midi_test
