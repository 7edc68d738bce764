#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"

#include <functional>

class QWidget;

namespace quillfen {

// Makes the invisible usage marker of a module, owned by `parent` and covering it (the program's usage
// summary provides it; without one no marker is made).
using UsageRegionFactory = std::function<QWidget*(DesktopModule module, QWidget* parent)>;
void setUsageRegionFactory(UsageRegionFactory factory);
// The module's marker over the whole of `parent`, or nothing. Main thread only.
QWidget* makeUsageRegion(DesktopModule module, QWidget* parent);

} // namespace quillfen
