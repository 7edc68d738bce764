/*
 * Asks Qt for the screens and the pointer afresh on each call and converts them from window-system
 * to dashboard coordinates, keeping no state between calls. The conversion hangs on the primary
 * screen's geometry, so frames and pointer share one origin. The list of screens and the main
 * screen index both use the order with the primary first, which is what makes the index fit the
 * list as long as the set of screens has not changed in between. The connector name links a
 * description to its X11 output and, later, back to its Qt screen.
 */
#include "Quillfen/Dashboard/QtScreenProvider.h"

#include "Quillfen/Dashboard/DisplayIdentity.h"
#include "Quillfen/Dashboard/X11DisplayOutputs.h"

#include <QCursor>
#include <QGuiApplication>
#include <QList>
#include <QScreen>
#include <QWindow>

namespace quillfen {

namespace {

// Passes width and height rather than right() and bottom(), because QRect counts those
// inclusively: a 1920 wide rectangle at 0 has right() 1919.
ScreenRect windowSystemRect(const QRect& rect)
{
    return {static_cast<double>(rect.x()), static_cast<double>(rect.y()), static_cast<double>(rect.width()),
        static_cast<double>(rect.height())};
}

// The primary screen first, then the others in Qt's order.
QList<QScreen*> orderedScreens()
{
    QList<QScreen*> ordered;
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without any screen the primary is null; adding it would put a null pointer in a list whose
    // users dereference the entries.
    if (primary) {
        ordered.append(primary);
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        // The primary is already in front. With A, B, C and B as primary the result is B, A, C.
        if (screen != primary) {
            ordered.append(screen);
        }
    }
    return ordered;
}

// A model is needed for the monitor's own name; a maker alone is not used. Names of spaces only
// count as empty after trimming. Then comes the connector name, and last a number counted from
// one, so index 1 gives "Display 2".
std::string localizedNameOf(const QScreen& screen, qsizetype index)
{
    const QString maker = screen.manufacturer().trimmed();
    const QString model = screen.model().trimmed();
    QString name = model.isEmpty() ? QString() : (maker.isEmpty() ? model : maker + QLatin1Char(' ') + model);
    if (name.isEmpty()) {
        name = screen.name();
    }
    if (name.isEmpty()) {
        name = QStringLiteral("Display %1").arg(index + 1);
    }
    return name.toStdString();
}

} // namespace

ScreenCoordinateSpace QtScreenProvider::coordinateSpace() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? ScreenCoordinateSpace(windowSystemRect(primary->geometry())) : ScreenCoordinateSpace();
}

std::vector<ScreenDescription> QtScreenProvider::screens() const
{
    // One space serves the whole list, so all frames are measured from the same origin.
    const ScreenCoordinateSpace space = coordinateSpace();
    const std::map<std::string, X11DisplayOutput> outputs = readX11DisplayOutputs();
    std::vector<ScreenDescription> descriptions;
    const QList<QScreen*> ordered = orderedScreens();
    for (qsizetype index = 0; index < ordered.size(); ++index) {
        const QScreen* screen = ordered[index];
        ScreenDescription description;
        description.frame = space.toDashboard(windowSystemRect(screen->geometry()));
        // The available geometry leaves out what panels and docks reserve, where the window system
        // reports it.
        description.visibleFrame = space.toDashboard(windowSystemRect(screen->availableGeometry()));
        // Set before the steps below, which use this name for the built-in test and the output
        // lookup.
        description.name = screen->name().toStdString();
        description.localizedName = localizedNameOf(*screen, index);
        description.isBuiltIn = isBuiltInConnectorName(description.name);
        // Without a matching output the number and the UUID keep their defaults.
        if (const auto found = outputs.find(description.name); found != outputs.end()) {
            description.displayNumber = found->second.number;
            if (found->second.edid) {
                description.displayUuid = displayUuidFromEdid(*found->second.edid);
            }
        }
        descriptions.push_back(std::move(description));
    }
    return descriptions;
}

std::optional<std::size_t> QtScreenProvider::mainScreenIndex() const
{
    const QList<QScreen*> ordered = orderedScreens();
    if (ordered.isEmpty()) {
        return std::nullopt;
    }
    // Qt reports only a focused window of this application; when another program has the focus,
    // the result falls through to index 0.
    if (const QWindow* focus = QGuiApplication::focusWindow()) {
        const auto index = ordered.indexOf(focus->screen());
        // indexOf gives -1 for a screen not in the list, which as std::size_t would become a huge
        // index.
        if (index >= 0) {
            return static_cast<std::size_t>(index);
        }
    }
    return 0;
}

ScreenPoint QtScreenProvider::pointerLocation() const
{
    const QPoint position = QCursor::pos();
    return coordinateSpace().toDashboard(
        ScreenPoint{static_cast<double>(position.x()), static_cast<double>(position.y())});
}

// The returned screen belongs to Qt and may vanish when the monitor is unplugged, so look it up
// again rather than keep the pointer.
QScreen* QtScreenProvider::qtScreen(const ScreenDescription& screen)
{
    const QString name = QString::fromStdString(screen.name);
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (candidate->name() == name) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace quillfen
