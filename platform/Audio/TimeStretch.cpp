/*
 * Checks the requested audio format, looks up the factory function exported by the Rubber Band
 * module, and hands the stretcher it returns to the caller as an owning pointer, with failures
 * reported as text.
 */
#include "platform/Audio/TimeStretch.h"

#include "platform/Modules/BackendModule.h"

namespace quillfen {

namespace {

// The stretchers live in the module quillfen-rubberband (Rubber Band), opened with the first one.
class ModuleTimeStretching final : public TimeStretching {
public:
    Result<std::unique_ptr<TimeStretcher>, std::string> create(
        int sampleRate, int channels, std::size_t maxBlockFrames) override
    {
        if (sampleRate < 8000 || sampleRate > 384000 || channels < 1 || channels > 8 || maxBlockFrames == 0)
            return Failure(std::string("Time stretching does not support this audio format."));
        using CreateFunction = TimeStretcher* (*)(int, int, std::size_t, std::string*);
        auto symbol = backendModuleSymbol("quillfen-rubberband", "quillfenCreateTimeStretcher");
        if (!symbol.ok())
            return Failure("Time stretching is not available on this system: " + symbol.error());
        std::string error;
        // Nothing checks this cast: the signature has to match the exported function's. That
        // function turns standard exceptions into a null result with `error` filled in.
        TimeStretcher* stretcher
            = reinterpret_cast<CreateFunction>(symbol.value())(sampleRate, channels, maxBlockFrames, &error);
        if (stretcher == nullptr)
            return Failure(error);
        return std::unique_ptr<TimeStretcher>(stretcher);
    }
};

} // namespace

TimeStretching& TimeStretching::system()
{
    // C++ initializes this local once, even when several threads make the first call.
    static ModuleTimeStretching stretching;
    return stretching;
}

} // namespace quillfen
