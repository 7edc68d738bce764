#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// Why an update archive was refused; nothing was written when it was.
struct UpdateArchiveError {
    enum class Kind { badSignature, badPublicKey, corrupt, tooLarge, unsafePath, unsupportedEntry, writeFailed };
    Kind kind = Kind::corrupt;
    std::string message;
};

// Whether `signatureBase64` is a valid Ed25519 signature of `archive` by the key `publicKeyBase64`
// (both in standard base64: 64 and 32 bytes). A missing or malformed signature is a bad signature.
Result<void, UpdateArchiveError> verifyUpdateSignature(
    std::string_view archive, std::string_view signatureBase64, std::string_view publicKeyBase64);

// The bounds an archive must keep.
struct UpdateArchiveLimits {
    std::size_t maximumUnpackedBytes = 512u * 1024u * 1024u;
    std::size_t maximumEntries = 20000;
};

// One entry of an update archive, its path relative to the prefix.
struct UpdateArchiveEntry {
    enum class Type { file, directory, symlink };
    Type type = Type::file;
    std::string path;
    std::string contents; // a file's bytes
    std::string linkTarget; // a link's target, relative
    bool executable = false;
};

// Reads a gzip-compressed POSIX tar archive. Refused: a truncated or corrupt archive, one unpacking
// beyond the limits, paths that are absolute or climb out with "..", links whose target is absolute or
// leads outside (resolved through the archive's other links, as the system would follow them), paths
// that pass through a link of the archive, hard links, devices and extension headers.
Result<std::vector<UpdateArchiveEntry>, UpdateArchiveError> readUpdateArchive(
    std::string_view gzipArchive, const UpdateArchiveLimits& limits = {});

// Writes the entries into `prefix`: first all of them into a staging folder inside the prefix, then
// each into place by renaming (a file replaces its older version at once). A folder of the prefix that
// leads outside it (through a link), and a link of the archive that leads outside through links already
// in the prefix, are refused before anything is moved. Answers the paths installed.
Result<std::vector<std::string>, UpdateArchiveError> installUpdateEntries(
    const std::vector<UpdateArchiveEntry>& entries, const std::filesystem::path& prefix);

} // namespace quillfen
