#pragma once

#include <chrono>

namespace quillfen {

// How long an idle thread of the application's global thread pool waits for more work before it ends.
// Qt's painting spreads every large fill over that pool (a thread for each band of about 64 rows): a
// big window's repaint starts a dozen threads, which with Qt's own half minute outlive the window that
// needed them.
inline constexpr std::chrono::milliseconds globalPoolIdleExpiry{3000};

// Gives the global pool that expiry; called once at start.
void shortenGlobalPoolIdleTime();

} // namespace quillfen
