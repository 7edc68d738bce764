#pragma once

#include <chrono>

namespace quillfen {

// The longest a request to an information service (weather, earthquakes, tides, podcast feeds, place
// search, maps) may take to answer whole, set as its `resourceTimeout`: a server that trickles its
// answer fails like one that does not answer, beside the idle limit of `timeout`.
inline constexpr std::chrono::milliseconds serviceAnswerTimeLimit{60'000};

} // namespace quillfen
