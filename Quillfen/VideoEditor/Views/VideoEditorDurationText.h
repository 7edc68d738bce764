#pragma once

#include <QString>

namespace quillfen {

// A length of the timeline as "minutes:seconds" ("%d:%02d", not localised): whole seconds, truncated
// (59.9 s is "0:59"), without an hour field (3725 s is "62:05"); negative, not-a-number and infinite
// lengths read "0:00".
QString videoEditorDurationText(double seconds);

} // namespace quillfen
