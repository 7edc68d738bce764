#pragma once

#include <chrono>

namespace quillfen {

// The longest a request to an information service (weather, earthquakes, tides, podcast feeds, place
// search, maps) may take to answer whole, set as its `resourceTimeout`: a server that trickles its
// answer fails like one that does not answer, beside the idle limit of `timeout`.
inline constexpr std::chrono::milliseconds defaultServiceAnswerTimeLimit{60'000};

// The limit the services' requests carry now: `defaultServiceAnswerTimeLimit` unless another was set.
std::chrono::milliseconds serviceAnswerTimeLimit();

// Sets the limit for the requests made from now on (a test gives a short one); a limit of zero or
// less brings back the default.
void setServiceAnswerTimeLimit(std::chrono::milliseconds limit);

} // namespace quillfen
