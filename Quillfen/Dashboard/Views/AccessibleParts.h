#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <functional>
#include <vector>

#include <QAccessible>
#include <QRect>
#include <QString>

class QWidget;

namespace quillfen {

// One thing a view paints itself (a key of a keyboard, a gap in a lane, a point of a curve) as assistive
// technology meets it: a child element of the view with a role, a name, a value and its frame in the
// view's coordinates. `press` is its default action; `increase` and `decrease` make it adjustable.
struct AccessiblePart {
    QAccessible::Role role = QAccessible::Button;
    QString name;
    QString value;
    QRect rect;
    bool selected = false;
    std::function<void()> press;
    std::function<void()> increase;
    std::function<void()> decrease;
};

using AccessiblePartsSource = std::function<std::vector<AccessiblePart>()>;

// Gives `host` one accessible child per part `parts` lists, after its child widgets. The parts are asked
// for again whenever assistive technology reads them, so they always describe what the view shows.
void setAccessibleParts(QWidget* host, AccessiblePartsSource parts);
// Gives `host` the value `value` says, read afresh whenever assistive technology reads it (a slider keeps
// its range and steps).
void setAccessibleValue(QWidget* host, std::function<QString()> value);

} // namespace quillfen
