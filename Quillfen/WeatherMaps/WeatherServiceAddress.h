#pragma once

#include <optional>
#include <string>

namespace quillfen {

// The base address of an outside weather service: the process variable `variable` when set and not
// empty, else `setting` when given and not empty, else the built-in address. An address that is not
// https (plain http only for this machine), or that carries credentials, a query or a fragment, is
// refused: nothing is sent anywhere then, and the caller reports its service as unavailable.
std::optional<std::string> resolveWeatherServiceBaseURL(
    const char* variable, const std::optional<std::string>& setting, const std::string& builtIn);

} // namespace quillfen
