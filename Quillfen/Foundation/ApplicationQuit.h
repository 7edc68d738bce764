#pragma once

namespace quillfen {

// Whether the application is being asked to quit right now: from the user's Quit, a termination
// signal or the session manager's logout, while the application closes its windows before it ends.
// A window that keeps itself open when the user closes it (a desktop panel hides instead) lets such
// a close through; ignoring it would cancel the quit. The answer is true only while that quit is
// handled: a quit that another window refused is over on the next turn of the event loop.
// `watchApplicationQuit` starts watching (with the application object made; more calls do nothing).
void watchApplicationQuit();
bool applicationIsQuitting();

} // namespace quillfen
