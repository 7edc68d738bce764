#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillfen {

// The fixed sample a module's preview shows in the setup (English; lines separated by line feeds).
const char* moduleExample(DesktopModule module);
// What a module needs before it works, when it needs something (English), else nothing.
const char* moduleNote(DesktopModule module);

// The size badge of the setup's introduction: the installed size in decimal megabytes with one
// decimal in `locale`, or the plain line while the size is not known.
QString installedSizeText(std::optional<std::int64_t> bytes, const QLocale& locale = QLocale());

} // namespace quillfen
