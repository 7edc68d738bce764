#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"

#include <QFont>
#include <QPointer>
#include <QString>

#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QLayout;
class QWidget;

namespace quillfen {

class AppModel;
class DesktopIconButton;
struct DesktopDashboardPalette;

// Takes every item out of `layout`, deleting the items and, once control returns to the event loop,
// their widgets.
void clearLayout(QLayout& layout);

// Lays `widgets` out in `layout` in this order, followed by a stretch, unless they stand so already:
// the widgets are moved, none is made again.
void layOutInOrder(QBoxLayout& layout, const std::vector<QWidget*>& widgets);

// Takes `widget` out of `layout` and hides it; it is deleted once control returns to the event loop
// (it may be the sender of the event being handled).
void retireFromLayout(QLayout& layout, QWidget& widget);

// The dashboard's font at `size` pixels times `fontScale` (the dashboard's sizes are pixels);
// `monospacedDigits` takes a face whose digits are all as wide.
QFont dashboardPixelFont(double size, QFont::Weight weight, double fontScale, bool monospacedDigits = false);

// The row of controls an editor card puts into its dashboard card's title row, with `title` there;
// none (nothing made) when `card` is no dashboard card, and the card then shows its own header.
QWidget* makeCardTitleRowControls(QWidget* card, const QString& title);

// The helps of the buttons that end an editor card's header.
struct ExpandableModuleHelps {
    QString expand;
    QString close;
    QString fullDesktop;
};

// The two buttons that end an editor card's header, added to `layout` in `row`, 18 points square in the
// palette's control ink at 56 %: expand the module (or, while it is expanded, close its panel) and open
// it in Dera Dovodov.
struct ExpandableModuleButtons {
    DesktopIconButton* expand = nullptr;
    DesktopIconButton* fullDesktop = nullptr;
};
ExpandableModuleButtons addExpandableModuleButtons(QHBoxLayout& layout, QWidget* row, AppModel& model,
    DesktopModule module, bool expanded, const DesktopDashboardPalette& palette, const ExpandableModuleHelps& helps);
// Shows the expand button of `buttons` for `expanded` (its symbol, help and action), in place.
void updateExpandableModuleButtons(const ExpandableModuleButtons& buttons, AppModel& model, DesktopModule module,
    bool expanded, const DesktopDashboardPalette& palette, const ExpandableModuleHelps& helps);

} // namespace quillfen
