#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Small readers for the kernel's virtual file systems, shared by the temperature sources.
namespace quillfen::kernelfiles {

// The folder that stands for "/sys": HALVANE_SYSFS_ROOT when set and not empty, else "/sys".
std::string sysfsRoot();
// The folder that stands for "/proc": HALVANE_PROCFS_ROOT when set and not empty, else "/proc".
std::string procfsRoot();

// The first bytes of a small file (at most 4 KiB, which every attribute file here fits), or nothing
// when it cannot be opened or read.
std::optional<std::string> readSmallFile(const std::string& path);

// A decimal integer as the kernel writes attributes: optional sign, digits, optional trailing white
// space (the line feed). Anything else, including an out-of-range number, gives nothing.
std::optional<std::int64_t> parseInteger(const std::string& text);

// The integer held in a small attribute file; nothing when the file is missing or holds anything else.
std::optional<std::int64_t> readInteger(const std::string& path);

// The names of the entries of a folder, sorted; empty when it cannot be read.
std::vector<std::string> sortedEntries(const std::string& folder);

} // namespace quillfen::kernelfiles
