#pragma once

// A finished recording of the audio recorder made from files the test wrote, for the suites whose
// commands open "the latest recording". Header-only.

#include "Quillfen/Recorder/AudioRecordingManifest.h"
#include "core/Uuid.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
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
    const auto put32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto put16 = [](std::string& out, std::uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    const auto dataBytes = static_cast<std::uint32_t>(frames * static_cast<std::size_t>(channels) * 2);
    std::string bytes = "RIFF";
    put32(bytes, 36 + dataBytes);
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, 1);
    put16(bytes, static_cast<std::uint16_t>(channels));
    put32(bytes, static_cast<std::uint32_t>(sampleRate));
    put32(bytes, static_cast<std::uint32_t>(sampleRate * channels * 2));
    put16(bytes, static_cast<std::uint16_t>(channels * 2));
    put16(bytes, 16);
    bytes += "data";
    put32(bytes, dataBytes);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double v = std::max(-1.0, std::min(1.0, value(f, c)));
            put16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)));
        }
    }
    std::ofstream(path, std::ios::binary) << bytes;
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
