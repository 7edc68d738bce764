/*
 * Sets a recorder's fields directly, without recording anything, and compares the whole text that
 * audioRecorderScopeText builds from them.
 */
#include "Quillfen/Recorder/AudioRecorderService.h"
#include "Quillfen/Recorder/Views/AudioRecorderAIControl.h"
#include "tests/Quillfen/Recorder/RecorderServiceFixture.h"

#include <gtest/gtest.h>

namespace quillfen::recorder_test {

TEST(AudioRecorderScopeText, ReportsStateSourcesAndInputs)
{
    RecorderFixture fixture;
    auto recorder = fixture.make();
    recorder->availableAudioInputs = std::vector<AudioInputDevice>{{"usb-mic", "USB Mic", 1}};
    recorder->selectedAudioInputUID = std::string("usb-mic");
    recorder->capturesSystemAudio = true;
    // This identifier is not in the list of inputs, so the second input reads as off or
    // unavailable. It still counts as a track: system audio, the input and the second input make
    // 3.
    recorder->selectedSecondAudioInputUID = std::string("unplugged");
    recorder->state = AudioRecorderState::failed("Disk \"full\"");
    EXPECT_EQ(audioRecorderScopeText(*recorder),
        "State: failed(\"Disk \\\"full\\\"\")\nCapture system audio: yes\nCapture audio input: yes\n"
        "Second input: Off or unavailable\nSeparate tracks: 3\nSelected input: USB Mic\n"
        "Available inputs:\n- id usb-mic: USB Mic");

    recorder->availableAudioInputs = std::vector<AudioInputDevice>{};
    recorder->capturesSystemAudio = false;
    recorder->capturesAudioInput = false;
    // The first input's identifier stays "usb-mic", but with an empty device list the text names
    // no input.
    recorder->selectedSecondAudioInputUID = std::string();
    recorder->state = AudioRecorderState{};
    EXPECT_EQ(audioRecorderScopeText(*recorder),
        "State: idle\nCapture system audio: no\nCapture audio input: no\nSecond input: Off or unavailable\n"
        "Separate tracks: 0\nSelected input: No audio input\nAvailable inputs:\n- none");
}

} // namespace quillfen::recorder_test
