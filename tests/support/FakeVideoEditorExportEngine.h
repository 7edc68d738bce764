#pragma once

// An export engine for the video editor's tests: every step that waits (padding, the video composition,
// each session, the MP3 encoder) waits until the test lets it go, so a test can look at the editor and
// cancel or reset it between any two steps. As the real engine does, a running pass writes a partial
// file beside its output at once and puts its whole file at the output only when it completes; a pass
// that stops removes its partial file.

#include "Quillfen/VideoEditor/Project/VideoEditorExportEngine.h"
#include "tests/support/TestGate.h"

#include <QCoreApplication>

#include <coroutine>
#include <cstdio>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

namespace quillfen::testing {

using FakeExportGate = TestGate;

inline void writeFakeExportFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Where a fake pass writes until it completes.
inline std::string fakePartialExportFile(const std::string& output)
{
    return output + ".partial";
}

class FakeExportComposition final : public VideoEditorExportComposition {
public:
    double duration() const override { return length; }
    std::set<std::int32_t> tailPaddingTrackIDs() const override { return paddingTrackIDs; }

    QCoro::Task<Result<void, VideoEditorExportError>> padAudioTails(std::set<std::int32_t> trackIDs) override
    {
        paddedTrackIDs = trackIDs;
        co_await padding.wait();
        if (paddingFailure)
            co_return Failure(VideoEditorExportError{*paddingFailure});
        length += paddedLength;
        co_return Result<void, VideoEditorExportError>{};
    }

    QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltVideoComposition>, VideoEditorExportError>> makeVideoComposition(
        VideoEditorRenderSnapshot snapshot, VideoEditorRenderSize size) override
    {
        videoSnapshot = std::move(snapshot);
        videoSize = size;
        co_await video.wait();
        if (videoFailure)
            co_return Failure(VideoEditorExportError{*videoFailure});
        co_return std::make_shared<VideoEditorBuiltVideoComposition>();
    }

    double length = 3;
    std::set<std::int32_t> paddingTrackIDs;
    double paddedLength = 0.25;
    std::optional<std::string> paddingFailure;
    std::optional<std::string> videoFailure;
    FakeExportGate padding;
    FakeExportGate video;
    // What the export asked for.
    std::optional<std::set<std::int32_t>> paddedTrackIDs;
    std::optional<VideoEditorRenderSnapshot> videoSnapshot;
    std::optional<VideoEditorRenderSize> videoSize;
};

class FakeExportSession final : public VideoEditorExportSession {
public:
    // `source`: the file a passthrough session copies; none for an encoding session.
    FakeExportSession(std::string madePreset, std::optional<std::string> copiedFile)
        : preset(std::move(madePreset))
        , source(std::move(copiedFile))
    {
    }
    void setOutput(VideoEditorExportOutput given) override { output = std::move(given); }
    QCoro::Task<> run() override
    {
        ++runs;
        if (m_status == VideoEditorExportStatus::waiting)
            m_status = VideoEditorExportStatus::exporting;
        if (output)
            writeFakeExportFile(fakePartialExportFile(output->path), "partial");
        co_await m_gate.wait();
    }
    double progress() const override { return fraction; }
    void cancel() override { end(VideoEditorExportStatus::cancelled, std::nullopt); }
    VideoEditorExportStatus status() const override { return m_status; }
    std::optional<std::string> error() const override { return m_error; }

    bool isRunning() const { return m_gate.isWaiting(); }
    // Ends the pass with its whole file written.
    void complete()
    {
        if (output)
            writeFakeExportFile(output->path, preset);
        end(VideoEditorExportStatus::completed, std::nullopt);
    }
    void fail(std::optional<std::string> error) { end(VideoEditorExportStatus::failed, std::move(error)); }

    std::string preset;
    std::optional<std::string> source;
    std::optional<VideoEditorExportOutput> output;
    double fraction = 0;
    int runs = 0;
    int cancels = 0;

private:
    void end(VideoEditorExportStatus status, std::optional<std::string> error)
    {
        if (status == VideoEditorExportStatus::cancelled)
            ++cancels;
        if (m_status == VideoEditorExportStatus::completed || m_status == VideoEditorExportStatus::failed
            || m_status == VideoEditorExportStatus::cancelled)
            return;
        if (output)
            std::remove(fakePartialExportFile(output->path).c_str());
        m_status = status;
        m_error = std::move(error);
        m_gate.open();
    }
    VideoEditorExportStatus m_status = VideoEditorExportStatus::waiting;
    std::optional<std::string> m_error;
    FakeExportGate m_gate;
};

// The MP3 encoding the test drives: it reports progress through `report` and ends with `finish` or
// `fail`; a cancelled token ends it as cancelled.
struct FakeMP3Encoding {
    double duration = 0;
    std::string destination;
    MP3ExportSettings settings;
    std::function<void(double)> report;
    CancellationToken token;
    CancellationRegistration registration;
    FakeExportGate gate;
    std::optional<std::string> failure;

    void finish() { gate.open(); }
    void fail(std::string error)
    {
        failure = std::move(error);
        gate.open();
    }
};

class FakeVideoEditorExportEngine final : public VideoEditorExportEngine {
public:
    std::shared_ptr<VideoEditorExportComposition> copyComposition(const std::shared_ptr<VideoEditorBuiltComposition>&,
        const VideoEditorRenderSnapshot& snapshot, bool soundOnly) override
    {
        copiedSnapshots.push_back(snapshot);
        copiedSoundOnly.push_back(soundOnly);
        return composition;
    }

    std::shared_ptr<VideoEditorExportSession> makeSession(
        std::shared_ptr<VideoEditorExportComposition>, const std::string& preset) override
    {
        if (refusesSession)
            return nullptr;
        auto session = std::make_shared<FakeExportSession>(preset, std::nullopt);
        sessions.push_back(session);
        return session;
    }

    std::shared_ptr<VideoEditorExportSession> makePassthroughSession(const std::string& source) override
    {
        if (refusesPassthrough)
            return nullptr;
        auto session = std::make_shared<FakeExportSession>("Passthrough", source);
        sessions.push_back(session);
        return session;
    }

    QCoro::Task<Result<void, VideoEditorExportError>> exportMP3(std::shared_ptr<VideoEditorExportComposition>,
        double duration, std::string destination, MP3ExportSettings settings, std::function<void(double)> progress,
        CancellationToken token) override
    {
        auto encoding = std::make_shared<FakeMP3Encoding>();
        encoding->duration = duration;
        encoding->destination = destination;
        encoding->settings = settings;
        encoding->report = std::move(progress);
        encoding->token = token;
        FakeMP3Encoding* raw = encoding.get();
        encoding->registration = token.onCancel([raw] { raw->gate.open(); });
        mp3 = encoding;
        const std::string partial = fakePartialExportFile(destination);
        writeFakeExportFile(partial, "partial");
        co_await encoding->gate.wait();
        std::remove(partial.c_str());
        if (token.isCancelled())
            co_return Failure(VideoEditorExportError{"The export was cancelled.", true});
        if (encoding->failure)
            co_return Failure(VideoEditorExportError{*encoding->failure});
        writeFakeExportFile(destination, "mp3");
        co_return Result<void, VideoEditorExportError>{};
    }

    // The sessions made so far, first to last.
    FakeExportSession& session(std::size_t index) { return *sessions.at(index); }

    std::shared_ptr<FakeExportComposition> composition = std::make_shared<FakeExportComposition>();
    bool refusesSession = false;
    bool refusesPassthrough = false;
    std::vector<std::shared_ptr<FakeExportSession>> sessions;
    std::vector<VideoEditorRenderSnapshot> copiedSnapshots;
    std::vector<bool> copiedSoundOnly;
    std::shared_ptr<FakeMP3Encoding> mp3;
};

} // namespace quillfen::testing
