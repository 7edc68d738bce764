#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <algorithm>
#include <cmath>

namespace quillfen {

// The chat window's colours and fonts, shared by its views.
inline const QColor aiChatRed{255, 59, 48};

// How a chat view is shown: in the detached panel or in the dashboard's card, with the dashboard's
// palette and the application's font scale.
struct AIChatViewOptions {
    bool isDetached = false;
    DesktopDashboardPalette palette = DesktopDashboardPalette::defaultPalette();
    double fontScale = 1.0;
};

// `base` at `size` pixels (at least one) and `weight`.
inline QFont sizedFont(const QFont& base, double size, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    return font;
}

} // namespace quillfen
