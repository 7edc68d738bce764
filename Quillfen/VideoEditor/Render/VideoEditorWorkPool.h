#pragma once

#include <chrono>

class QThreadPool;

namespace quillfen {

// How long an idle thread of the media editor's pool waits for more work before it ends.
inline constexpr std::chrono::milliseconds videoEditorWorkPoolExpiry{2000};

// The media editor's worker threads (composition builds, imports, analyses, export and white-balance
// steps): a pool of its own rather than the application's global one, so that the threads the editor
// started end two seconds after its last job, and so that Qt's painting, which spreads large fills over
// the global pool and waits for them, never waits behind one of the editor's longer jobs.
QThreadPool& videoEditorWorkPool();

} // namespace quillfen
