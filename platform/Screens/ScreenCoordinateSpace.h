#pragma once

#include "platform/Screens/ScreenGeometry.h"

namespace quillfen {

// The one conversion between the dashboard's coordinates (origin at the bottom-left corner of the
// primary screen, y up) and the window system's (origin at the top-left corner of its virtual desktop,
// y down), both in points (device-independent pixels). It is fixed by where the primary screen lies
// in window-system coordinates; screens left of or above the primary get negative dashboard x or
// positive y beyond the primary's height, as they would under AppKit.
class ScreenCoordinateSpace {
public:
    // Without a primary screen the two systems share the origin and differ only in the y direction.
    ScreenCoordinateSpace() = default;
    explicit ScreenCoordinateSpace(ScreenRect primaryScreenInWindowSystem)
        : m_primary(primaryScreenInWindowSystem)
    {
    }

    const ScreenRect& primaryScreenInWindowSystem() const { return m_primary; }

    // A rectangle given by its top-left corner in window-system coordinates, as one given by its
    // bottom-left corner in dashboard coordinates; and back.
    ScreenRect toDashboard(const ScreenRect& windowSystemRect) const
    {
        return {windowSystemRect.origin.x - m_primary.origin.x,
            m_primary.maxY() - (windowSystemRect.origin.y + windowSystemRect.size.height), windowSystemRect.size.width,
            windowSystemRect.size.height};
    }
    ScreenRect toWindowSystem(const ScreenRect& dashboardRect) const
    {
        return {dashboardRect.origin.x + m_primary.origin.x,
            m_primary.maxY() - (dashboardRect.origin.y + dashboardRect.size.height), dashboardRect.size.width,
            dashboardRect.size.height};
    }

    ScreenPoint toDashboard(ScreenPoint windowSystemPoint) const
    {
        return {windowSystemPoint.x - m_primary.origin.x, m_primary.maxY() - windowSystemPoint.y};
    }
    ScreenPoint toWindowSystem(ScreenPoint dashboardPoint) const
    {
        return {dashboardPoint.x + m_primary.origin.x, m_primary.maxY() - dashboardPoint.y};
    }

private:
    ScreenRect m_primary;
};

} // namespace quillfen
