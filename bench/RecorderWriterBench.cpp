// The recorder's session writer with three sources at 48,000 Hz stereo, as the captures hand it
// chunks of 1,024 frames: the writer's CPU time per second of recorded audio (with the checkpoint
// once per second of each part), and whether any chunk is dropped when the disk is slowed to 5 MB/s
// while the three sources arrive in real time.

#include "Quillfen/Recorder/AudioRecordingSessionWriter.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

namespace {

using namespace quillfen;
namespace fs = std::filesystem;

constexpr std::size_t framesPerChunk = 1024;
// Two channels of two bytes per sample: 1,024 frames make 4,096 bytes, about 21.3 ms of sound.
constexpr std::size_t chunkBytes = framesPerChunk * 2 * 2;
constexpr AudioRecorderSource sources[]
    = {AudioRecorderSource::audioInput, AudioRecorderSource::systemAudio, AudioRecorderSource::secondAudioInput};

using quillfen::bench::ScratchFolder;

// A disk of `bytesPerSecond`: every write takes as long as the bytes would at that rate.
class ThrottledFileOperations final : public RecorderFileOperations {
public:
    explicit ThrottledFileOperations(double bytesPerSecond)
        : m_bytesPerSecond(bytesPerSecond)
    {
    }
    // Sleeps on the calling thread before the real write, whose own time comes on top. At 5e6
    // bytes per second a 4,096-byte write waits about 0.82 ms. No state is shared between calls,
    // so writes made at the same time from several threads would each get the full rate.
    long writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset) override
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(double(size) / m_bytesPerSecond));
        return RecorderFileOperations::writeAt(fd, data, size, offset);
    }

private:
    double m_bytesPerSecond;
};

// Sums the processor time of every thread in the process, so work done off the calling thread
// counts and time spent asleep does not.
double processCPUSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

RecorderPCMChunk chunk()
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(chunkBytes);
    // The cast keeps the low byte, so the values wrap: index 9 gives 279, stored as 23.
    for (std::size_t i = 0; i < chunkBytes; ++i)
        (*bytes)[i] = static_cast<std::uint8_t>(i * 31);
    return RecorderPCMChunk{bytes, 48000, 2};
}

void WriterCPUPerSecondOfAudio(benchmark::State& state)
{
    constexpr double audioSeconds = 20;
    // 20 * 48,000 / 1,024 is 937.5, cut to 937 chunks for each source.
    const auto chunksPerSource = static_cast<std::size_t>(audioSeconds * 48000 / framesPerChunk);
    const RecorderPCMChunk pcm = chunk();
    double cpuPerAudioSecond = 0;
    for (auto _ : state) {
        ScratchFolder folder("quillfen-recorder-bench");
        // Declared before the writer, as is the folder, so both outlive it: its callback refers to
        // this counter.
        std::atomic<int> failures{0};
        auto writer = AudioRecordingSessionWriter::create(
            folder.path().string(), {sources[0], sources[1], sources[2]}, [&](const std::string&) { ++failures; });
        if (!writer.ok()) {
            state.SkipWithError("no session folder");
            return;
        }
        const double before = processCPUSeconds();
        for (std::size_t i = 0; i < chunksPerSource; ++i) {
            for (AudioRecorderSource source : sources) {
                // Audio is fed here faster than real time, so the loop holds back while 31 or more
                // writes wait. Sleeping between checks keeps the wait from adding much to the
                // measured processor time.
                while (writer.value()->pendingWrites() >= 31)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                writer.value()->enqueue(pcm, source);
            }
        }
        // Finishing comes before the second clock reading, so its cost is part of the figure.
        writer.value()->finish(AudioRecordingStatus::complete);
        cpuPerAudioSecond = (processCPUSeconds() - before) / audioSeconds;
        if (failures)
            state.SkipWithError("the writer reported a failure");
    }
    // The value is from the last iteration. For example, 0.01 processor seconds per audio second
    // shows as 10 ms and 1 %.
    state.counters["cpu_ms_per_audio_second"] = cpuPerAudioSecond * 1000;
    state.counters["cpu_percent_of_a_core"] = cpuPerAudioSecond * 100;
}
BENCHMARK(WriterCPUPerSecondOfAudio)->Unit(benchmark::kMillisecond)->Iterations(3);

void RealTimeOnADiskOf5MBPerSecond(benchmark::State& state)
{
    constexpr double audioSeconds = 10;
    const auto chunksPerSource = static_cast<std::size_t>(audioSeconds * 48000 / framesPerChunk);
    const RecorderPCMChunk pcm = chunk();
    const auto chunkPeriod = std::chrono::duration<double>(double(framesPerChunk) / 48000);
    int dropped = 0;
    int mostPending = 0;
    for (auto _ : state) {
        ScratchFolder folder("quillfen-recorder-bench");
        std::atomic<int> failures{0};
        AudioRecordingSessionWriter::Options options;
        // The three sources together bring 576,000 bytes of sound per second, about 12 % of this
        // rate.
        options.operations = std::make_shared<ThrottledFileOperations>(5e6);
        auto writer = AudioRecordingSessionWriter::create(
            folder.path().string(), {sources[0], sources[1], sources[2]}, [&](const std::string&) { ++failures; },
            options);
        if (!writer.ok()) {
            state.SkipWithError("no session folder");
            return;
        }
        // One thread per source, as the captures deliver.
        std::vector<std::thread> captures;
        std::atomic<int> pendingPeak{0};
        const auto start = std::chrono::steady_clock::now();
        for (AudioRecorderSource source : sources) {
            // The source is captured by value because the loop variable ends with each pass;
            // everything else by reference lives until the joins.
            captures.emplace_back([&, source] {
                for (std::size_t i = 0; i < chunksPerSource; ++i) {
                    // Deadlines count from the common start, so a slow enqueue does not shift
                    // later chunks: chunk 100 is due at 2.13 s, and a late thread catches up
                    // without sleeping.
                    std::this_thread::sleep_until(start
                        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(chunkPeriod * double(i)));
                    writer.value()->enqueue(pcm, source);
                    int pending = writer.value()->pendingWrites();
                    int peak = pendingPeak.load();
                    // Raises the shared maximum without a lock. A failed exchange reloads the
                    // peak: with 7 pending against 5, if another thread has stored 9, the loop
                    // ends and 9 stays.
                    while (pending > peak && !pendingPeak.compare_exchange_weak(peak, pending)) { }
                }
            });
        }
        // All sources must have stopped before finish, so that nothing is enqueued after it.
        for (auto& capture : captures)
            capture.join();
        const auto summary = writer.value()->finish(AudioRecordingStatus::complete);
        // Failures do not skip this run, as their count is a result; it is read after finish to
        // include those reported while finishing.
        dropped = failures.load();
        mostPending = pendingPeak.load();
        benchmark::DoNotOptimize(summary);
    }
    state.counters["overflow_reports"] = dropped;
    state.counters["most_chunks_waiting"] = mostPending;
}
// Wall time is reported because the threads mostly sleep through the roughly ten seconds of the
// single iteration.
BENCHMARK(RealTimeOnADiskOf5MBPerSecond)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
