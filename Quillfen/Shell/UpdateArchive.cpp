/*
 * Checks a signed gzip tar, reads it into memory and puts its entries into an installation folder.
 * The three public functions share no state and do not call each other: the caller verifies the
 * signature first, since neither of the others looks at it, then hands the entries read to the
 * installer. Reading judges sizes, checksums, paths and the links among the archive's own entries.
 * Installing repeats the link check against what is on disk, stages files and links, then moves
 * them into place. Both link checks use the same walker, linkStaysInside, with different lookups.
 */
#include "Quillfen/Shell/UpdateArchive.h"

#include <sodium.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <system_error>

namespace quillfen {

namespace {

Failure<UpdateArchiveError> refuse(UpdateArchiveError::Kind kind, std::string message)
{
    return Failure(UpdateArchiveError{kind, std::move(message)});
}

// Accepts only text that decodes to exactly expectedLength bytes, with line breaks and blanks
// skipped. A 32-byte key is 44 characters with its padding and a 64-byte signature 88; shorter,
// longer or otherwise malformed text gives no value.
std::optional<std::string> decodeBase64(std::string_view text, std::size_t expectedLength)
{
    std::string bytes(expectedLength, '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
            " \n\r\t", &length, nullptr, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || length != expectedLength) {
        return std::nullopt;
    }
    return bytes;
}

Result<std::string, UpdateArchiveError> gunzip(std::string_view compressed, std::size_t maximum)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so raw deflate or
    // zlib data fails in inflate.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return refuse(UpdateArchiveError::Kind::corrupt, "The update archive could not be unpacked.");
    }
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    char buffer[64 * 1024];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            return refuse(UpdateArchiveError::Kind::corrupt, "The update archive is damaged or incomplete.");
        }
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Checked after each buffer, so a small archive that expands enormously is stopped at most
        // 64 KiB past the maximum instead of filling memory.
        if (out.size() > maximum) {
            inflateEnd(&stream);
            return refuse(UpdateArchiveError::Kind::tooLarge, "The update archive unpacks to more than it may.");
        }
        // Input used up while the output buffer still has room, and no end of stream: the data was
        // cut short. With a full buffer, zlib may still hold output, so the loop goes on.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            return refuse(UpdateArchiveError::Kind::corrupt, "The update archive is damaged or incomplete.");
        }
    }
    inflateEnd(&stream);
    return out;
}

// Reads a tar number field: leading blanks and NULs are skipped, and the first one after a digit
// ends the number. "0000644" followed by NUL gives 420. A field without digits gives 0, and any
// other character gives no value.
std::optional<std::uint64_t> octal(std::string_view field)
{
    std::uint64_t value = 0;
    bool digits = false;
    for (char c : field) {
        if (c == '\0' || c == ' ') {
            if (digits) {
                break;
            }
            continue;
        }
        // Up to UINT64_MAX >> 3, multiplying by 8 and adding 7 still fits in 64 bits; a larger
        // value would wrap at the next digit.
        if (c < '0' || c > '7' || value > (UINT64_MAX >> 3)) {
            return std::nullopt;
        }
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
        digits = true;
    }
    return value;
}

// A tar text field ends at its first NUL, or fills its whole length without one; then find returns
// npos and the full slice is kept.
std::string field(std::string_view header, std::size_t offset, std::size_t length)
{
    std::string_view raw = header.substr(offset, length);
    return std::string(raw.substr(0, raw.find('\0')));
}

// The path's components without "." and empty ones.
std::vector<std::string> split(std::string_view path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return parts;
}

// The same, none when a component is "..".
std::optional<std::vector<std::string>> components(std::string_view path)
{
    auto parts = split(path);
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) {
        return std::nullopt;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count)
{
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        path += (i == 0 ? "" : "/") + parts[i];
    }
    return path;
}

// What stands at a path of the installation folder, as far as links go.
struct LinkAt {
    std::optional<std::string> target; // the target of a link there, relative to the link's folder
    bool outside = false; // a link there leads out by itself
};
using LinkLookup = std::function<LinkAt(const std::string& path)>;

// The system follows at most this many links while it resolves one path.
constexpr int maximumLinksFollowed = 40;

// Puts the path's components on the stack so that its first component is popped first, ahead of
// whatever was pending before.
void pushReversed(std::vector<std::string>& pending, std::string_view path)
{
    const auto parts = split(path);
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// Whether the link at `linkPath` (relative to the root) pointing to `target` stays inside the root when
// it is resolved as the system would: from the link's folder, every link met on the way (`lookup` tells
// which paths are links) replaced by its own target, ".." taken from where the links really lead.
bool linkStaysInside(std::string_view linkPath, std::string_view target, const LinkLookup& lookup)
{
    if (target.empty() || target.front() == '/') {
        return false;
    }
    // The components still to walk, the next one last.
    std::vector<std::string> pending;
    // The target goes in first and the link's folder second, so the folder is walked first. A link
    // directly under the root has no folder part, and its target is walked from the root.
    pushReversed(pending, target);
    pushReversed(pending, linkPath.substr(0, linkPath.rfind('/') == std::string_view::npos ? 0 : linkPath.rfind('/')));
    std::vector<std::string> at;
    int followed = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        // The path in `at` holds no links, because each is replaced as it is met, so dropping its
        // last component gives the real parent. With nothing left to drop, the walk would leave
        // the root. With "bin/x -> .", the target "x/../.." walks to bin, stays there through x,
        // goes up to the root, and fails at the second "..".
        if (part == "..") {
            if (at.empty()) {
                return false;
            }
            at.pop_back();
            continue;
        }
        at.push_back(std::move(part));
        const LinkAt found = lookup(joined(at, at.size()));
        if (found.outside) {
            return false;
        }
        if (found.target) {
            // Links that point at each other would keep refilling the stack; the count ends such a
            // loop at the 41st link.
            if (++followed > maximumLinksFollowed || found.target->empty() || found.target->front() == '/') {
                return false;
            }
            // A target is relative to the folder holding the link, so the link's own name comes
            // off before the target's components are walked.
            at.pop_back();
            pushReversed(pending, *found.target);
        }
    }
    return true;
}

// Compares the text of the paths component by component, so both should be resolved beforehand. A
// plain string prefix test would take /opt/quill as inside /opt/q; here the relative path is
// "../quill", which starts with ".." and counts as outside. The root itself counts as inside.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& root)
{
    const auto relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

Result<void, UpdateArchiveError> verifyUpdateSignature(
    std::string_view archive, std::string_view signatureBase64, std::string_view publicKeyBase64)
{
    if (sodium_init() < 0) {
        return refuse(UpdateArchiveError::Kind::badSignature, "The update’s signature could not be checked.");
    }
    // The key is decoded before the signature, so a bad key is reported as such even when the
    // signature is malformed too.
    const auto key = decodeBase64(publicKeyBase64, crypto_sign_PUBLICKEYBYTES);
    if (!key) {
        return refuse(
            UpdateArchiveError::Kind::badPublicKey, "The update signing key of this installation is not valid.");
    }
    const auto signature = decodeBase64(signatureBase64, crypto_sign_BYTES);
    if (!signature) {
        return refuse(UpdateArchiveError::Kind::badSignature, "The update is not signed; it was not installed.");
    }
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
            reinterpret_cast<const unsigned char*>(archive.data()), archive.size(),
            reinterpret_cast<const unsigned char*>(key->data()))
        != 0) {
        return refuse(UpdateArchiveError::Kind::badSignature,
            "The update’s signature does not match the update signing key; it was not installed.");
    }
    return {};
}

Result<std::vector<UpdateArchiveEntry>, UpdateArchiveError> readUpdateArchive(
    std::string_view gzipArchive, const UpdateArchiveLimits& limits)
{
    auto unpacked = gunzip(gzipArchive, limits.maximumUnpackedBytes);
    if (!unpacked) {
        return Failure(unpacked.error());
    }
    const std::string& tar = unpacked.value();
    std::vector<UpdateArchiveEntry> entries;
    std::map<std::string, std::string> links; // path -> target
    std::set<std::string> paths;
    std::size_t offset = 0;
    bool ended = false;
    while (offset + 512 <= tar.size()) {
        const std::string_view header(tar.data() + offset, 512);
        // A block of 512 zero bytes marks the end of the archive. Running out of data without
        // meeting one is treated as truncation after the loop.
        if (header.find_first_not_of('\0') == std::string_view::npos) {
            ended = true;
            break;
        }
        // The header's checksum: its bytes summed with the checksum field read as spaces.
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < 512; ++i) {
            sum += (i >= 148 && i < 156) ? 32u : static_cast<unsigned char>(header[i]);
        }
        const auto stored = octal(header.substr(148, 8));
        const auto size = octal(header.substr(124, 12));
        const auto mode = octal(header.substr(100, 8));
        if (!stored || *stored != sum || !size || !mode) {
            return refuse(UpdateArchiveError::Kind::corrupt, "The update archive is damaged or incomplete.");
        }
        // Contents are padded to whole 512-byte blocks: a size of 700 takes (700 + 511) / 512 *
        // 512 = 1024 bytes. The size is compared with the whole archive before the sum is used, so
        // a huge size that wraps in the rounding is still refused.
        const std::uint64_t padded = (*size + 511) / 512 * 512;
        if (*size > tar.size() || offset + 512 + padded > tar.size()) {
            return refuse(UpdateArchiveError::Kind::corrupt, "The update archive is damaged or incomplete.");
        }
        if (entries.size() >= limits.maximumEntries) {
            return refuse(UpdateArchiveError::Kind::tooLarge, "The update archive holds more entries than it may.");
        }
        std::string name = field(header, 0, 100);
        // Only ustar headers have the prefix field, which holds the leading folders of a path too
        // long for the 100-byte name.
        if (header.substr(257, 5) == "ustar") {
            const std::string prefix = field(header, 345, 155);
            if (!prefix.empty()) {
                name = prefix + "/" + name;
            }
        }
        const char type = header[156];
        UpdateArchiveEntry entry;
        // '0' and NUL both mark a regular file, NUL being the older form; '7' is a contiguous
        // file, stored the same way.
        if (type == '0' || type == '\0' || type == '7') {
            entry.type = UpdateArchiveEntry::Type::file;
            entry.contents.assign(tar.data() + offset + 512, *size);
            // One execute bit for owner, group or others is enough. The rest of the mode is not
            // kept; the installer picks between two fixed modes from this flag.
            entry.executable = (*mode & 0111) != 0;
        } else if (type == '5') {
            entry.type = UpdateArchiveEntry::Type::directory;
        } else if (type == '2') {
            entry.type = UpdateArchiveEntry::Type::symlink;
            entry.linkTarget = field(header, 157, 100);
        } else {
            return refuse(UpdateArchiveError::Kind::unsupportedEntry,
                "The update archive holds an entry of a kind that is not installed (links to other files, devices "
                "or extended headers).");
        }
        if (name.find('\0') != std::string::npos || name.empty() || name.front() == '/') {
            return refuse(UpdateArchiveError::Kind::unsafePath, "The update archive names a path outside its folder.");
        }
        // The path is rebuilt from its components, so "./bin//tool" and "bin/tool" become the same
        // key in the comparisons below.
        const auto parts = components(name);
        if (!parts) {
            return refuse(UpdateArchiveError::Kind::unsafePath, "The update archive names a path outside its folder.");
        }
        if (parts->empty()) {
            offset += 512 + padded;
            continue; // the archive's own top folder "./"
        }
        // Tests each leading part and the full path: for "lib/a/b" these are "lib", "lib/a" and
        // "lib/a/b". An entry can therefore neither pass through an earlier link nor take its
        // place.
        for (std::size_t i = 1; i <= parts->size(); ++i) {
            if (links.contains(joined(*parts, i))) {
                return refuse(
                    UpdateArchiveError::Kind::unsafePath, "The update archive writes through one of its own links.");
            }
        }
        entry.path = joined(*parts, parts->size());
        if (entry.type == UpdateArchiveEntry::Type::symlink) {
            // The opposite order: a link arriving after entries at or below its path. The added
            // "/" keeps a link named "lib" from clashing with "library/x". Two plain files with
            // one path are let through, and the later one ends up installed.
            for (const auto& earlier : paths) {
                if (earlier == entry.path || earlier.starts_with(entry.path + "/")) {
                    return refuse(UpdateArchiveError::Kind::unsafePath,
                        "The update archive writes through one of its own links.");
                }
            }
            links.emplace(entry.path, entry.linkTarget);
        }
        paths.insert(entry.path);
        entries.push_back(std::move(entry));
        offset += 512 + padded;
    }
    if (!ended) {
        return refuse(UpdateArchiveError::Kind::corrupt, "The update archive is damaged or incomplete.");
    }
    // Each link is resolved through all the others, whatever their order in the archive: "bin/x -> ."
    // makes "bin/up -> x/../.." lead out although its own text stays inside.
    const LinkLookup archiveLinks = [&links](const std::string& path) {
        const auto found = links.find(path);
        // A path that is not a link of the archive counts as an ordinary folder or file, whether
        // or not the archive lists it.
        return found == links.end() ? LinkAt{} : LinkAt{found->second};
    };
    for (const auto& [path, target] : links) {
        if (!linkStaysInside(path, target, archiveLinks)) {
            return refuse(UpdateArchiveError::Kind::unsafePath,
                "The update archive holds a link that points outside its folder.");
        }
    }
    return entries;
}

// Entry paths are used as readUpdateArchive leaves them: relative, normalized and without "..".
// Only their links and parent folders are checked again here, against the disk.
Result<std::vector<std::string>, UpdateArchiveError> installUpdateEntries(
    const std::vector<UpdateArchiveEntry>& entries, const std::filesystem::path& prefix)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Resolved once, so that later comparisons with canonical paths hold even when the prefix
    // itself is reached through a link.
    const fs::path root = fs::canonical(prefix, error);
    if (error) {
        return refuse(UpdateArchiveError::Kind::writeFailed, "The installation folder could not be found.");
    }
    const auto writeFailed = [](const std::string& what) {
        return refuse(UpdateArchiveError::Kind::writeFailed, "The update could not be installed: " + what);
    };

    // Every folder on the way to an entry that exists already must stay inside the prefix.
    for (const auto& entry : entries) {
        fs::path walked = root;
        for (const auto& part : fs::path(entry.path).parent_path()) {
            walked /= part;
            // symlink_status does not follow the last link, so a dangling link counts as existing
            // and then fails in canonical. At the first missing folder the walk can stop, as
            // nothing can exist below it.
            if (!fs::exists(fs::symlink_status(walked, error))) {
                break;
            }
            const fs::path resolved = fs::canonical(walked, error);
            if (error || (resolved != root && !isInside(resolved, root))) {
                return refuse(UpdateArchiveError::Kind::unsafePath,
                    "The installation folder holds a link that leads outside it; the update was not installed.");
            }
        }
    }

    // Each link of the archive is resolved once more through the links it will meet in place: the
    // archive's own and those already in the installation folder.
    std::map<std::string, const UpdateArchiveEntry*> byPath;
    for (const auto& entry : entries) {
        // For a repeated path the last entry wins, matching the order in which the entries are
        // moved into place.
        byPath[entry.path] = &entry;
    }
    const LinkLookup installedLinks = [&byPath, &root](const std::string& path) -> LinkAt {
        // Files and links of the archive will replace what is on disk, so they decide first. A
        // folder entry does not replace an existing link, so for it the disk is asked.
        if (const auto found = byPath.find(path);
            found != byPath.end() && found->second->type != UpdateArchiveEntry::Type::directory) {
            return found->second->type == UpdateArchiveEntry::Type::symlink ? LinkAt{found->second->linkTarget}
                                                                            : LinkAt{};
        }
        const fs::path onDisk = root / path;
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(onDisk, failed))) {
            return {};
        }
        const fs::path target = fs::read_symlink(onDisk, failed);
        if (failed) {
            return {std::nullopt, true};
        }
        if (target.is_relative()) {
            return {target.string()};
        }
        // An absolute link: where it leads, seen from its own folder.
        const fs::path resolved = fs::weakly_canonical(onDisk, failed);
        if (failed || (resolved != root && !isInside(resolved, root))) {
            return {std::nullopt, true};
        }
        // Turned into a relative target because the walker refuses absolute ones. With root
        // /opt/q, a link /opt/q/lib leading to /opt/q/lib64 becomes "lib64".
        return {resolved.lexically_relative(onDisk.parent_path()).string()};
    };
    for (const auto& entry : entries) {
        if (entry.type == UpdateArchiveEntry::Type::symlink
            && !linkStaysInside(entry.path, entry.linkTarget, installedLinks)) {
            return refuse(UpdateArchiveError::Kind::unsafePath,
                "The update archive holds a link that leads outside the installation folder; the update was not "
                "installed.");
        }
    }

    // Staging lies inside the prefix so that files can be renamed into place, which does not work
    // across filesystems. The process id keeps two running processes apart, and remove_all clears
    // a folder left behind under the same id.
    const fs::path staging = root / (".quillfen-update-" + std::to_string(::getpid()));
    fs::remove_all(staging, error);
    if (!fs::create_directory(staging, error)) {
        return writeFailed("the installation folder cannot be written.");
    }
    const auto cleanUp = [&staging] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        // Staged items are named by their index, so no subfolders are needed and repeated paths do
        // not collide. The second loop has to use the same index to find them again.
        const fs::path staged = staging / std::to_string(i);
        if (entry.type == UpdateArchiveEntry::Type::file) {
            const int fd = ::open(
                staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.executable ? 0755 : 0644);
            bool written = fd >= 0;
            std::size_t done = 0;
            // write may take only part of the data, so it is repeated from where it stopped. An
            // empty file skips the loop and counts as written.
            while (written && done < entry.contents.size()) {
                const ssize_t n = ::write(fd, entry.contents.data() + done, entry.contents.size() - done);
                written = n > 0;
                done += written ? static_cast<std::size_t>(n) : 0;
            }
            if (fd >= 0) {
                // The system calls stand before `&& written` so that they run even after a failed
                // write; otherwise the descriptor would stay open. Syncing before the later rename
                // keeps a crash from leaving the new name on a file whose data never reached the
                // disk.
                written = ::fsync(fd) == 0 && written;
                written = ::close(fd) == 0 && written;
            }
            if (!written) {
                cleanUp();
                return writeFailed("a file could not be written.");
            }
        } else if (entry.type == UpdateArchiveEntry::Type::symlink) {
            fs::create_symlink(entry.linkTarget, staged, error);
            if (error) {
                cleanUp();
                return writeFailed("a link could not be made.");
            }
        }
    }

    std::vector<std::string> installed;
    // Begins only when each file and link is staged, so a full disk during staging leaves the
    // installed files as they were.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        const fs::path target = root / entry.path;
        // Archives need not list the parent folders of their entries, so missing ones are made
        // here.
        fs::create_directories(target.parent_path(), error);
        if (error) {
            cleanUp();
            return writeFailed("a folder could not be made.");
        }
        if (entry.type == UpdateArchiveEntry::Type::directory) {
            // An existing folder stays with its contents, including files the archive does not
            // mention.
            if (!fs::is_directory(fs::symlink_status(target, error))) {
                fs::create_directory(target, error);
            }
        } else {
            // The rename replaces the name itself: a link already standing at the target is
            // exchanged, not written through.
            fs::rename(staging / std::to_string(i), target, error);
        }
        if (error) {
            cleanUp();
            return writeFailed("“" + entry.path + "” could not be put in place.");
        }
        // Folders are listed as well, even those that existed before, in the order of the archive.
        installed.push_back(entry.path);
    }
    cleanUp();
    return installed;
}

} // namespace quillfen
