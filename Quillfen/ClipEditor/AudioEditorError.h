#pragma once

#include <cstddef>
#include <string>

namespace quillfen {

// The error codes the clip editor's file work reports, with the file system's meaning.
namespace audioeditorerror {
inline constexpr int fileReadUnknown = 256;
inline constexpr int fileReadCorruptFile = 259;
inline constexpr int fileWriteUnknown = 512;
inline constexpr int fileWriteInvalidFileName = 514;
inline constexpr int userCancelled = 3072;
inline constexpr int executableLoad = 3587;
// A failure of the system's own (opening, reading, writing a file), described by the system.
inline constexpr int platform = 0;
} // namespace audioeditorerror

// A failure of the clip editor's file work: a code above and the description shown to the user.
struct AudioEditorError {
    int code = audioeditorerror::platform;
    std::string message;

    // The standard description of `code`.
    static AudioEditorError withCode(int code);
    static AudioEditorError platformError(std::string message)
    {
        return {audioeditorerror::platform, std::move(message)};
    }
    static AudioEditorError cancelled() { return withCode(audioeditorerror::userCancelled); }
    // The system's error of the last failed call (errno), after `what`.
    static AudioEditorError fromErrno(const std::string& what);
    bool isCancellation() const { return code == audioeditorerror::userCancelled; }
    bool operator==(const AudioEditorError&) const = default;
};

// Writes all of `size` bytes to a file descriptor (retrying interrupted and partial writes).
bool writeAllBytes(int descriptor, const void* data, std::size_t size);

} // namespace quillfen
