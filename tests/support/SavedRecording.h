#pragma once

// A finished recording of the audio recorder made from files the test wrote, for the suites whose
// commands open "the latest recording". Header-only.

#include "Quillfen/Recorder/AudioRecordingManifest.h"
#include "core/Uuid.h"
#include "tests/support/TestWAVFile.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen::testing {

// A 16-bit PCM WAV file with the plain 44-byte header the recorder writes; sample (frame, channel)
// is `value(frame, channel)` in [-1, 1].
inline void writeRecorderWAV(const std::string& path, int sampleRate, int channels, std::size_t frames,
    const std::function<double(std::size_t frame, int channel)>& value)
{
    writePCM16WAV(path, sampleRate, channels, frames, [&value](std::size_t frame, int channel) {
        const double v = std::max(-1.0, std::min(1.0, value(frame, channel)));
        return static_cast<std::int16_t>(v * 32767);
    });
}

// Copies each file into a new session folder of `recordingsRoot` as its source's first part and
// lists them in the folder's manifest, in the given order; the folder.
inline std::string writeSavedRecording(const std::string& recordingsRoot,
    const std::vector<std::pair<AudioRecorderSource, std::string>>& files, Date startedAt)
{
    const std::string folder = recordingsRoot + "/" + Uuid::random().toString();
    std::filesystem::create_directories(folder);
    AudioRecordingManifest manifest;
    manifest.id = Uuid::random();
    manifest.startedAt = startedAt;
    manifest.endedAt = startedAt + 10.0;
    manifest.status = AudioRecordingStatus::complete;
    for (const auto& [source, file] : files) {
        const std::string name = std::string(rawValue(source)) + "-part-001.wav";
        std::filesystem::copy_file(file, folder + "/" + name, std::filesystem::copy_options::overwrite_existing);
        manifest.requestedSources.push_back(source);
        manifest.tracks.push_back(
            AudioRecordingTrack{source, name, 48000, 2, static_cast<std::uint64_t>(std::filesystem::file_size(file))});
    }
    writeAudioRecordingManifest(folder, manifest);
    return folder;
}

} // namespace quillfen::testing
