// The recognizer's loadable part: pocketsphinx and its numeric libraries, opened on the first dictation
// rather than when the program starts. The capture comes from the program's audio layer.

#include "platform/SpeechRecognition/PocketSphinxCapture.h"

#include <pocketsphinx.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace quillfen {

namespace {

constexpr std::size_t framesPerBuffer = pocketSphinxFramesPerBuffer;

// What the decoding thread and the task share. The handler is called on the main thread only, and
// only while the capture has been neither cancelled nor delivered its last result.
struct CaptureState {
    SpeechRecognizer::ResultHandler onResult;
    PocketSphinxCaptureRequest::MainThreadPoster post;
    std::atomic<bool> audioEnded{false};
    std::atomic<bool> cancelled{false};

    // Posts the result instead of calling the handler, as this runs on the decoding thread. The
    // cancelled flag is read when the posted function runs, so a result already queued is dropped
    // if cancel() comes first.
    void deliver(std::optional<SpeechRecognitionResult> result, std::optional<std::string> error)
    {
        post([self = keepAlive.lock(), result = std::move(result), error = std::move(error)] {
            if (self && !self->cancelled.load())
                self->onResult(result, error);
        });
    }
    // Weak, because a shared pointer to itself would keep the state alive forever. Each posted
    // function locks it and so holds the state until it has run, even after the task is gone.
    std::weak_ptr<CaptureState> keepAlive;
};

// Body of the decoding thread, which owns the stream and the decoder from start to end. A model
// that fails to load is reported through the handler, since the start call may have returned by
// then.
void decode(std::shared_ptr<CaptureState> state, std::unique_ptr<AudioCaptureStream> stream, std::string modelDirectory)
{
    const std::string hmm = modelDirectory + "/en-us";
    const std::string lm = modelDirectory + "/en-us.lm.bin";
    const std::string dict = modelDirectory + "/cmudict-en-us.dict";
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
        dict.c_str(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
    if (!decoder) {
        state->deliver(std::nullopt, std::string("The speech recognizer could not load its English model."));
        if (config)
            cmd_ln_free_r(config);
        return;
    }
    ps_start_utt(decoder);
    std::vector<std::int16_t> buffer(framesPerBuffer);
    std::string lastHypothesis;
    std::optional<std::string> readError;
    // The flags are checked between reads, so a stop takes effect after the current buffer: 1024
    // frames at 16000 Hz are 64 ms of audio.
    while (!state->cancelled.load() && !state->audioEnded.load()) {
        if (auto failure = stream->read(buffer.data(), buffer.size() * sizeof(std::int16_t))) {
            readError = std::move(failure);
            break;
        }
        ps_process_raw(decoder, buffer.data(), buffer.size(), FALSE, FALSE);
        const char* hypothesis = ps_get_hyp(decoder, nullptr);
        // The hypothesis covers the whole utterance and often stays the same from one buffer to
        // the next; only a changed text is delivered.
        if (hypothesis && lastHypothesis != hypothesis) {
            lastHypothesis = hypothesis;
            state->deliver(SpeechRecognitionResult{lastHypothesis, false}, std::nullopt);
        }
    }
    // Lets go of the audio input before the final decoding work, which needs no more sound.
    stream.reset();
    ps_end_utt(decoder);
    if (!state->cancelled.load()) {
        if (readError) {
            state->deliver(std::nullopt, readError);
        } else {
            const char* hypothesis = ps_get_hyp(decoder, nullptr);
            // A null hypothesis means nothing was recognised; the final result is still sent, with
            // empty text.
            state->deliver(SpeechRecognitionResult{hypothesis ? hypothesis : "", true}, std::nullopt);
        }
    }
    ps_free(decoder);
    cmd_ln_free_r(config);
}

class PocketSphinxTask final : public SpeechRecognitionTask {
public:
    PocketSphinxTask(
        std::shared_ptr<CaptureState> state, std::unique_ptr<AudioCaptureStream> stream, std::string modelDirectory)
        : m_state(std::move(state))
        , m_thread(decode, m_state, std::move(stream), std::move(modelDirectory))
    {
    }
    // Cancels before joining, or the thread would go on decoding and the join would not return. It
    // can still wait for one read to finish.
    ~PocketSphinxTask() override
    {
        cancel();
        if (m_thread.joinable())
            m_thread.join();
    }
    void endAudio() override { m_state->audioEnded.store(true); }
    void cancel() override { m_state->cancelled.store(true); }

private:
    std::shared_ptr<CaptureState> m_state;
    // Declared after m_state because members are initialised in this order and the thread's
    // arguments copy m_state.
    std::thread m_thread;
};

} // namespace

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) void quillfenStartPocketSphinxCapture(
    quillfen::PocketSphinxCaptureRequest* request, quillfen::SpeechRecognizer::StartOutcome* outcome)
{
    using namespace quillfen;
    auto state = std::make_shared<CaptureState>();
    state->onResult = std::move(request->onResult);
    state->post = std::move(request->post);
    // Has to be set before the task starts its thread, whose first deliver() may lock it at once.
    state->keepAlive = state;
    *outcome = {std::make_unique<PocketSphinxTask>(
                    std::move(state), std::move(request->stream), std::move(request->modelDirectory)),
        std::nullopt};
}
