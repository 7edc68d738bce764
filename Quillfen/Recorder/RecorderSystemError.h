#pragma once

#include <string>
#include <string_view>

namespace quillfen {

// A message of the recorder about a failed system call, in the program's own words: "<what>: the disk is
// full." for the failures a user can act on, else "<what> (the system says “<its words>”)." with the
// system's own description quoted after it, which may be in the user's language.
std::string recorderSystemMessage(std::string_view what, int code);

} // namespace quillfen
