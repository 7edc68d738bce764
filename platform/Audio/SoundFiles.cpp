/*
 * Creates and opens sound files through two entry points looked up by name in a loaded module.
 * Each call resolves its function, passes plain pointers and integers across, and turns a null
 * result plus error text into a failure.
 */
#include "platform/Audio/SoundFiles.h"

#include "platform/Modules/BackendModule.h"

namespace quillfen {

namespace {

// The files live in the module quillfen-sndfile (libsndfile and the codec libraries it brings),
// opened with the first file.
class ModuleSoundFiles final : public SoundFiles {
public:
    Result<std::unique_ptr<SoundFileWriter>, std::string> create(
        const std::string& path, SoundFileContainer container, int sampleRate, int channels) override
    {
        // Checked before the lookup, so a bad format is reported as such even where the module is
        // missing. Eight channels pass, nine do not.
        if (sampleRate < 1 || channels < 1 || channels > 8)
            return Failure(std::string("The requested sound file format is not supported."));
        using CreateFunction = SoundFileWriter* (*)(const std::string*, int, int, int, std::string*);
        auto symbol = backendModuleSymbol("quillfen-sndfile", "quillfenCreateSoundFile");
        if (!symbol.ok())
            return Failure(unavailable(symbol.error()));
        std::string error;
        // The container crosses the C interface as an integer, 1 for CAF and 0 for WAV; the
        // module's side must read it the same way.
        SoundFileWriter* writer = reinterpret_cast<CreateFunction>(symbol.value())(
            &path, container == SoundFileContainer::caf ? 1 : 0, sampleRate, channels, &error);
        if (writer == nullptr)
            return Failure(error);
        return std::unique_ptr<SoundFileWriter>(writer);
    }

    Result<std::unique_ptr<SoundFileReader>, std::string> open(const std::string& path) override
    {
        using OpenFunction = SoundFileReader* (*)(const std::string*, std::string*);
        auto symbol = backendModuleSymbol("quillfen-sndfile", "quillfenOpenSoundFile");
        if (!symbol.ok())
            return Failure(unavailable(symbol.error()));
        std::string error;
        SoundFileReader* reader = reinterpret_cast<OpenFunction>(symbol.value())(&path, &error);
        if (reader == nullptr)
            return Failure(error);
        // Ownership of the reader passes to the caller here.
        return std::unique_ptr<SoundFileReader>(reader);
    }

private:
    static std::string unavailable(const std::string& reason)
    {
        return "Audio files are not available on this system: " + reason;
    }
};

} // namespace

SoundFiles& SoundFiles::system()
{
    // Built on the first call; the language makes this initialisation happen once even when
    // threads race.
    static ModuleSoundFiles files;
    return files;
}

} // namespace quillfen
