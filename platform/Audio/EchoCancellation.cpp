/*
 * Looks up a factory function in a separately loaded module and wraps the object it returns in a
 * smart pointer. Unsupported rates are refused before the lookup, and a missing symbol or a null
 * result becomes a failure with its description.
 */
#include "platform/Audio/EchoCancellation.h"

#include "platform/Modules/BackendModule.h"

namespace quillfen {

namespace {

// The cancellers live in the module quillfen-webrtc-echo (WebRTC's audio processing), opened with the
// first one.
class ModuleEchoCancellation final : public EchoCancellation {
public:
    Result<std::unique_ptr<EchoCanceller>, std::string> create(int captureRate, int renderRate) override
    {
        // The rate must divide by 100 so that a 10 ms block is a whole number of samples: 44100
        // gives 441, while 22050 would give 220.5 and is refused.
        const auto supported = [](int rate) { return rate >= 8000 && rate <= 48000 && rate % 100 == 0; };
        if (!supported(captureRate) || !supported(renderRate))
            return Failure(std::string("Echo cancellation does not support this audio format."));
        using CreateFunction = EchoCanceller* (*)(int, int, std::string*);
        auto symbol = backendModuleSymbol("quillfen-webrtc-echo", "quillfenCreateEchoCanceller");
        if (!symbol.ok())
            return Failure("Echo cancellation is not available on this system: " + symbol.error());
        std::string error;
        EchoCanceller* canceller = reinterpret_cast<CreateFunction>(symbol.value())(captureRate, renderRate, &error);
        if (canceller == nullptr)
            return Failure(error);
        // The factory hands over a raw pointer that the caller owns, so it is wrapped at once.
        return std::unique_ptr<EchoCanceller>(canceller);
    }
};

} // namespace

EchoCancellation& EchoCancellation::system()
{
    static ModuleEchoCancellation cancellation;
    return cancellation;
}

} // namespace quillfen
