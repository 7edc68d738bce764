#pragma once

#include <QCoreApplication>
#include <clocale>

#include <cstdint>
#include <string>
#include <vector>

namespace quillfen::voice_test {

// The suite's event loop, made by the first test that needs one.
inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "realtimevoice_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    return *QCoreApplication::instance();
}

// Little-endian 16-bit PCM, as the voice service sends and receives it.
inline std::vector<std::int16_t> samplesOf(const std::string& chunk)
{
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 1 < chunk.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(
            static_cast<unsigned char>(chunk[i]) | (static_cast<unsigned char>(chunk[i + 1]) << 8))));
    return out;
}

inline std::string chunkOf(const std::vector<std::int16_t>& samples)
{
    std::string chunk;
    for (std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        chunk.push_back(static_cast<char>(u & 0xff));
        chunk.push_back(static_cast<char>(u >> 8));
    }
    return chunk;
}

} // namespace quillfen::voice_test
