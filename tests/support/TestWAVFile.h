#pragma once

// Writing the 16-bit PCM WAV files that tests and benchmarks make for themselves: the plain 44-byte
// header and interleaved little-endian samples. Header-only, standard C++.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace quillfen::testing {

// Writes `frames` frames of `channels` channels at `sampleRate` to `path`; sample (frame, channel) is
// `sample(frame, channel)`.
inline void writePCM16WAV(const std::string& path, int sampleRate, int channels, std::size_t frames,
    const std::function<std::int16_t(std::size_t frame, int channel)>& sample)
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
    bytes.reserve(44 + dataBytes);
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
        for (int c = 0; c < channels; ++c)
            put16(bytes, static_cast<std::uint16_t>(sample(f, c)));
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace quillfen::testing
