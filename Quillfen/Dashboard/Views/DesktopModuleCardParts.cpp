/*
 * Gives editor cards their shared parts: layout upkeep, a scaled pixel font, a controls row for
 * the card's title row, and the two buttons that end a header. The add function makes both buttons
 * and leaves the expand button's symbol, help and action to the update function, which can be
 * called again later. The click actions hold the model by reference, so it must outlive the
 * buttons.
 */
#include "Quillfen/Dashboard/Views/DesktopModuleCardParts.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/AppFontSize.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillfen {

void clearLayout(QLayout& layout)
{
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

void layOutInOrder(QBoxLayout& layout, const std::vector<QWidget*>& widgets)
{
    // The extra one is the trailing stretch: three widgets already in place make a count of 4.
    // Testing the count first also keeps itemAt within range in the loop.
    bool inOrder = layout.count() == static_cast<int>(widgets.size()) + 1;
    for (std::size_t i = 0; inOrder && i < widgets.size(); ++i) {
        inOrder = layout.itemAt(static_cast<int>(i))->widget() == widgets[i];
    }
    if (inOrder) {
        return;
    }
    // Deleting an item leaves its widget alive, so a widget missing from the new list is not
    // deleted here.
    while (QLayoutItem* item = layout.takeAt(0)) {
        delete item;
    }
    for (QWidget* widget : widgets) {
        layout.addWidget(widget);
    }
    layout.addStretch(1);
}

void retireFromLayout(QLayout& layout, QWidget& widget)
{
    layout.removeWidget(&widget);
    // Until the deferred deletion runs, the widget would otherwise stay visible at its old place.
    widget.hide();
    widget.deleteLater();
}

QFont dashboardPixelFont(double size, QFont::Weight weight, double fontScale, bool monospacedDigits)
{
    QFont result = monospacedDigits ? QFont(QStringLiteral("DejaVu Sans Mono")) : QFont();
    result.setPointSizeF(appScaledPointSize(size, fontScale));
    result.setWeight(weight);
    // Set last, the pixel size is the one in force: 13 at a scale of 1.25 gives 16.25, rounded to
    // 16. Qt refuses sizes of 0 or less, hence the floor of 1.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(size * fontScale))));
    return result;
}

QWidget* makeCardTitleRowControls(QWidget* card, const QString& title)
{
    auto* controls = new QWidget(card);
    auto* layout = new QHBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    if (placeInCardTitleRow(card, controls, title))
        return controls;
    delete controls;
    return nullptr;
}

namespace {

QColor expandableButtonTint(const DesktopDashboardPalette& palette)
{
    QColor tint = palette.appKitInk;
    tint.setAlphaF(0.56F);
    return tint;
}

} // namespace

ExpandableModuleButtons addExpandableModuleButtons(QHBoxLayout& layout, QWidget* row, AppModel& model,
    DesktopModule module, bool expanded, const DesktopDashboardPalette& palette, const ExpandableModuleHelps& helps)
{
    const QColor tint = expandableButtonTint(palette);
    ExpandableModuleButtons buttons;
    buttons.expand = new DesktopIconButton(
        QString(), QString(), tint, [] {}, row);
    buttons.expand->setFixedSize(18, 18);
    layout.addWidget(buttons.expand);
    buttons.fullDesktop = new DesktopIconButton(
        QStringLiteral("rectangle.inset.filled"), helps.fullDesktop, tint,
        [&model, module] { model.showFullDesktopModule(module); }, row);
    buttons.fullDesktop->setFixedSize(18, 18);
    layout.addWidget(buttons.fullDesktop);
    updateExpandableModuleButtons(buttons, model, module, expanded, palette, helps);
    return buttons;
}

void updateExpandableModuleButtons(const ExpandableModuleButtons& buttons, AppModel& model, DesktopModule module,
    bool expanded, const DesktopDashboardPalette& palette, const ExpandableModuleHelps& helps)
{
    // The action captures the value of expanded, so call this after each change of that state, or
    // a click repeats the former action.
    buttons.expand->update(expanded ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                    : QStringLiteral("arrow.up.left.and.arrow.down.right"),
        expanded ? helps.close : helps.expand, expandableButtonTint(palette), [&model, module, expanded] {
            if (expanded)
                model.collapseModule(module);
            else
                model.expandModule(module);
        });
}

} // namespace quillfen
