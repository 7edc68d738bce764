#pragma once

// The few xcb helpers that the windows speaking to the X server share: the application's own connection,
// atoms by name, and replies that free themselves. This header brings xcb's: include it only in the
// source files that talk to the X server, never in a header.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace quillfen {

// An xcb reply, which the caller owns and frees with free().
struct XcbReplyDeleter {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbReplyDeleter>;

// The connection of the application's X11 display; none without an application, outside X11 or once
// the connection has failed.
xcb_connection_t* x11Connection();

// The atom with this name, made if the server does not know it yet; XCB_ATOM_NONE without an answer.
xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name);

// The atom's name; empty without an answer.
std::string atomName(xcb_connection_t* connection, xcb_atom_t atom);

} // namespace quillfen
