#pragma once

// The ids that root window properties name, read with the server's errors checked. Brings xcb's header:
// include it only in the source files that talk to the X server.

#include "platform/X11/X11Connection.h"

#include <cstdint>

namespace quillfen {

// The one 32-bit id that `property` of `window` holds as `type`; 0 when it holds none, holds another
// type or size, or the server refused the read (a window gone, say).
std::uint32_t idProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// Whether `id` names a pixmap now: a drawable that is not a window (a property can name a window, or
// an id freed long ago and perhaps given to another client since).
bool isPixmap(xcb_connection_t* connection, std::uint32_t id);

// The pixmap the root window publishes as its picture: _XROOTPMAP_ID's, or else ESETROOT_PMAP_ID's,
// when it names a pixmap; 0 otherwise.
xcb_pixmap_t publishedRootPixmap(xcb_connection_t* connection, xcb_window_t root);

} // namespace quillfen
