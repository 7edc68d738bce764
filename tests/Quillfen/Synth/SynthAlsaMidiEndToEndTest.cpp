/*
 * Plays a note from a real ALSA sequencer client through the synthesizer service and checks that
 * it sounds and is released. MIDI takes the system's own path, while audio goes to a fake system
 * from which the test pulls frames itself, so no sound card is needed. The order matters: the
 * keyboard port exists before the service is switched on, and the first note waits until the
 * service lists that port.
 */
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "platform/Midi/AlsaMidiSystem.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <alsa/asoundlib.h>

#include <filesystem>

// The synthesizer played from a virtual keyboard on the ALSA sequencer. Needs /dev/snd/seq (the
// kernel module snd-seq); without it the test is skipped, and the same path is covered with the fake
// MIDI system (SynthesizerServiceTest, ModuleMIDIInputTest).

namespace quillfen::synth_alsa_midi_test {

TEST(SynthAlsaMidiEndToEndTest, VirtualKeyboardPlaysTheSynthesizer)
{
    if (!std::filesystem::exists("/dev/snd/seq"))
        SKIP_MACHINE_LACKS() << "/dev/snd/seq is missing: the ALSA sequencer (kernel module snd-seq) is not available";
    // Qt keeps references to argc and argv for as long as the application object lives. That
    // object is not deleted here, so these must outlive the test body.
    static int argc = 1;
    static char name[] = "synth_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    // This has to follow the application's construction, because on Unix Qt sets the locale from
    // the environment there.
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop

    snd_seq_t* keyboard = nullptr;
    ASSERT_GE(snd_seq_open(&keyboard, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
    snd_seq_set_client_name(keyboard, "Test Keyboard");
    // Both capabilities are needed for another client to subscribe to this port and read its
    // events.
    const int port
        = snd_seq_create_simple_port(keyboard, "Test Keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(port, 0);

    auto defaults = SettingsStore::inMemory();
    auto audio = std::make_shared<FakeAudioSystem>();
    SynthesizerService synthesizer(
        defaults.get(), SynthesizerService::Services{audio, std::make_shared<AlsaMidiSystem>(), nullptr});
    synthesizer.setActive(true);
    // Notes go to subscribers only, so one sent before the service has connected would be lost.
    // The name looked for is the port's, not the client's.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            const auto& names = synthesizer.midiSourceNames.peek();
            return std::find(names.begin(), names.end(), "Test Keys") != names.end();
        },
        std::chrono::seconds(5)));

    const auto send = [&](bool on) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, port);
        snd_seq_ev_set_subs(&event);
        // Direct delivery bypasses the sequencer's queues, so the event needs no timestamp or
        // running queue.
        snd_seq_ev_set_direct(&event);
        if (on)
            snd_seq_ev_set_noteon(&event, 0, 69, 110);
        else
            snd_seq_ev_set_noteoff(&event, 0, 69, 0);
        snd_seq_event_output_direct(keyboard, &event);
    };
    // The stage is copied out while the renderer's lock is held. No voice gives an empty result,
    // which never equals release, so a voice that vanished would fail the last check.
    const auto voiceStage = [&]() -> std::optional<SynthEnvelopeStage> {
        std::lock_guard guard(synthesizer.renderer().lock());
        const auto& voices = synthesizer.renderer().voicesLocked();
        if (voices.empty())
            return std::nullopt;
        return voices.front().stage;
    };
    send(true);
    ASSERT_TRUE(testing::waitUntil([&] { return voiceStage().has_value(); }, std::chrono::seconds(5)));
    // The voice exists by now, so these 4800 frames must contain its attack.
    audio->pull(4800);
    float peak = 0;
    for (const float sample : audio->lastLeft())
        peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 0.01F);
    send(false);
    EXPECT_TRUE(
        testing::waitUntil([&] { return voiceStage() == SynthEnvelopeStage::release; }, std::chrono::seconds(5)));
    synthesizer.setActive(false);
    snd_seq_close(keyboard);
}

} // namespace quillfen::synth_alsa_midi_test
