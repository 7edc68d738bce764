#pragma once

#include "core/Result.h"

#include <optional>
#include <string>

namespace quillfen {

// The user's home folder, and whether a folder is safe to keep the user's files in.

// The user's home folder: `$HOME` when it is an absolute path, else the user's entry in the password
// database; nothing when neither gives one.
std::optional<std::string> userHomeFolder();

// Makes `folder` owner-only when it is missing, with any missing parents (owner-only too).
// 0 when a folder stands there afterwards; else the errno (ENOTDIR when something else has its name).
int makeOwnerOnlyFolder(const std::string& folder);

// Whether the program may keep its files in `folder`: a folder that does not exist yet is fine (it is
// made owner-only when it is made), an existing one must be a folder that belongs to this user and
// that nobody else can write to (the user's private group may). When the folder does not exist and its parent is
// writable by others (the shared temporary folder), the folder is made now, owner-only, so that nobody else can take
// its name first. The failure is a sentence for the user that names the folder.
Result<void, std::string> checkPrivateFolder(const std::string& folder);

// Makes `folder` (and its parents) when it is missing, owner-only, and checks it as above.
Result<void, std::string> ensurePrivateFolder(const std::string& folder);

} // namespace quillfen
