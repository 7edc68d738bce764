#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/DesktopDisplayContext.h"
#include "Quillfen/Dashboard/DesktopModule.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quillfen {

class AppModel;

// Where a module's card content is made: the model, the column's palette and font scale, and the
// place the card is shown in.
struct DesktopModuleContentContext {
    AppModel& model;
    const DesktopDashboardPalette& palette;
    double fontScale = 1;
    DesktopDisplayContext displayContext = DesktopDisplayContext::primary;
    bool expanded = false; // the body of the expanded module panel
    double width = 330; // the content's width in points
    // In the expanded presentation: takes the height a card measured itself at, which the view presenting
    // it sizes itself from (a column's card reports to the model instead).
    std::function<void(double height)> expandedHeightChanged = {};
};

// Makes the content below a card's title row, owned by `parent`.
using DesktopModuleContentFactory = std::function<QWidget*(const DesktopModuleContentContext&, QWidget* parent)>;

// How a module's dashboard card is headed.
struct DesktopModuleCardHeading {
    // The card's own title in its title row, in place of the module's name in upper case.
    std::optional<QString> title;
    // The content heads itself (or goes without a heading) and fills the card from its top: the
    // dashboard adds no title row above it, only the invisible title button.
    bool contentHasOwnHeading = false;
    // The symbol drawn before the title, if any.
    std::optional<QString> systemImage = std::nullopt;
};

// Each module with a card of its own registers its factory once, before the dashboard is built (its
// views target offers a registration function the program calls), with how its card is headed. A
// module without one shows its title row only. Main thread only.
void registerDesktopModuleContent(
    DesktopModule module, DesktopModuleContentFactory factory, DesktopModuleCardHeading heading = {});
// How the module registered its card to be headed (the default heading when it registered none).
DesktopModuleCardHeading desktopModuleCardHeading(DesktopModule module);
// Whether the module registered content.
bool hasDesktopModuleContent(DesktopModule module);
// The module's content, or nothing when it registered none.
QWidget* makeDesktopModuleContent(DesktopModule module, const DesktopModuleContentContext& context, QWidget* parent);

// Gives content that `module`'s factory made the column's new palette and text size (in `context`), so
// that the content keeps what it shows (the user's typing, its scroll position, a running turn). False
// when it cannot take them: the card is then made anew.
using DesktopModuleContentRestyler = std::function<bool(QWidget* content, const DesktopModuleContentContext& context)>;
// A module whose content restyles itself registers how, beside its factory. Main thread only.
void registerDesktopModuleContentRestyler(DesktopModule module, DesktopModuleContentRestyler restyler);
// Restyles `content` through the module's restyler; false without one.
bool restyleDesktopModuleContent(DesktopModule module, QWidget* content, const DesktopModuleContentContext& context);
// The restyler of content of one type that takes a palette and a text size itself
// (`restyle(palette, fontScale)`); other content is made anew.
template <typename Content, typename Widget = QWidget> void registerDesktopModuleContentRestylerOf(DesktopModule module)
{
    registerDesktopModuleContentRestyler(module, [](Widget* content, const DesktopModuleContentContext& context) {
        auto* restyled = dynamic_cast<Content*>(content);
        if (restyled != nullptr) {
            restyled->restyle(context.palette, context.fontScale);
        }
        return restyled != nullptr;
    });
}

// Puts `accessory` (a row of controls of the module) at the trailing end of the title row of the
// dashboard card that `card` is, where the module's header shares the row with its title, and keeps
// it there as the card is resized. False, with nothing changed, when `card` is no dashboard card (the
// expanded module panel, a test's frame): the module then shows the accessory in its own content.
// With `title` the card's title row shows that title (the module's own, shorter one) in place of the
// module's name. The title ends before the accessory, with an ellipsis where the row is too narrow.
bool placeInCardTitleRow(QWidget* card, QWidget* accessory, const std::optional<QString>& title = std::nullopt);
// Draws `systemImage` before the title of the dashboard card that `card` is (a card whose symbol
// follows the module's state); nothing when `card` is no dashboard card.
void setCardTitleSymbol(QWidget* card, const std::optional<QString>& systemImage);

} // namespace quillfen
