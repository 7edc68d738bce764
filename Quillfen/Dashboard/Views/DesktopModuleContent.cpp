/*
 * Keeps a table from module to content factory, heading and restyler, and answers lookups from it
 * without adding entries. It also lets content reach into its dashboard card, to set the title or
 * symbol and to place a row of controls beside the title. That row is positioned by an event
 * filter object rather than by the card's layout, and is placed again as the card resizes or the
 * row's own layout changes.
 */
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"

#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>
#include <map>
#include <utility>

namespace quillfen {

namespace {

// The height of a card's title row.
constexpr int titleRowHeight = 20;

// Keeps an accessory at the trailing end of its card's title row.
class TitleRowPlacement final : public QObject {
public:
    // Being a child of the accessory, this object dies with it, and Qt then drops both event
    // filters.
    TitleRowPlacement(QWidget* card, QWidget* accessory)
        : QObject(accessory)
        , m_card(card)
        , m_accessory(accessory)
    {
        card->installEventFilter(this);
        accessory->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A LayoutRequest reaches the accessory when its contents change, so controls added after
        // placement still get their room.
        if ((watched == m_card && event->type() == QEvent::Resize)
            || (watched == m_accessory && event->type() == QEvent::LayoutRequest)) {
            place();
        }
        return false;
    }

private:
    void place()
    {
        auto* title = m_card->findChild<DesktopModuleTitle*>(QString(), Qt::FindDirectChildrenOnly);
        QLayout* column = m_card->layout();
        QLayout* row = column && column->count() > 0 ? column->itemAt(0)->layout() : nullptr;
        // The title keeps the room its whole text needs (larger text widens it); the accessory takes what
        // it asks for of the rest. Without a title it takes at most a little more than half the row.
        const int hint = m_accessory->sizeHint().width();
        int width = std::min(hint, m_card->width() / 2 + 40);
        if (title && row) {
            // With a card 330 wide, a left margin of 12, a title hint of 100 and an accessory hint
            // of 260, titleRoom is 118 and the accessory gets 330 - 6 - 118 = 206. Its left edge
            // is then 118, and the title's maximum below is 118 - 6 - 12 = 100, just its whole
            // text.
            const int titleRoom = row->contentsMargins().left() + title->sizeHint().width() + 6;
            width = std::max(std::min(hint, m_card->width() - 6 - titleRoom), 0);
        }
        const int left = m_card->width() - width - 6;
        m_accessory->setGeometry(left, 0, width, titleRowHeight);
        m_accessory->raise();
        // The card's title (leading in the card's first row) ends before the accessory begins.
        if (title && row && m_card->width() > 0) {
            // Skipped while the card has no width, when left would be negative and the title would
            // be capped at 0.
            title->setMaximumWidth(std::max(left - 6 - row->contentsMargins().left(), 0));
        }
    }

    QWidget* m_card;
    QWidget* m_accessory;
};

struct RegisteredContent {
    DesktopModuleContentFactory factory;
    DesktopModuleCardHeading heading;
    DesktopModuleContentRestyler restyler;
};

std::map<DesktopModule, RegisteredContent>& registeredContent()
{
    // Made on first use, so a registration works however early it runs.
    static std::map<DesktopModule, RegisteredContent> registered;
    return registered;
}

} // namespace

void registerDesktopModuleContent(
    DesktopModule module, DesktopModuleContentFactory factory, DesktopModuleCardHeading heading)
{
    // Registering again replaces the factory and heading but keeps the restyler, so the two
    // registrations may come in either order.
    RegisteredContent& registered = registeredContent()[module];
    registered.factory = std::move(factory);
    registered.heading = std::move(heading);
}

void registerDesktopModuleContentRestyler(DesktopModule module, DesktopModuleContentRestyler restyler)
{
    registeredContent()[module].restyler = std::move(restyler);
}

bool restyleDesktopModuleContent(DesktopModule module, QWidget* content, const DesktopModuleContentContext& context)
{
    const auto found = registeredContent().find(module);
    return found != registeredContent().end() && found->second.restyler && found->second.restyler(content, context);
}

DesktopModuleCardHeading desktopModuleCardHeading(DesktopModule module)
{
    const auto found = registeredContent().find(module);
    return found == registeredContent().end() ? DesktopModuleCardHeading{} : found->second.heading;
}

bool hasDesktopModuleContent(DesktopModule module)
{
    const auto found = registeredContent().find(module);
    // An entry may hold a restyler alone, so finding the module is not enough: the factory must be
    // set too.
    return found != registeredContent().end() && found->second.factory;
}

QWidget* makeDesktopModuleContent(DesktopModule module, const DesktopModuleContentContext& context, QWidget* parent)
{
    const auto found = registeredContent().find(module);
    if (found == registeredContent().end() || !found->second.factory) {
        return nullptr;
    }
    return found->second.factory(context, parent);
}

} // namespace quillfen

namespace quillfen {

bool placeInCardTitleRow(QWidget* card, QWidget* accessory, const std::optional<QString>& title)
{
    if (qobject_cast<DesktopModuleCard*>(card) == nullptr) {
        return false;
    }
    if (auto* shown = card->findChild<DesktopModuleTitle*>(QString(), Qt::FindDirectChildrenOnly); shown && title) {
        // The title is set before the placement object is made, because that measures the title's
        // size hint at once.
        shown->setTitle(*title);
    }
    accessory->setParent(card);
    new TitleRowPlacement(card, accessory);
    // Changing a widget's parent hides it, so it has to be shown again.
    accessory->show();
    return true;
}

void setCardTitleSymbol(QWidget* card, const std::optional<QString>& systemImage)
{
    if (qobject_cast<DesktopModuleCard*>(card) == nullptr) {
        return;
    }
    if (auto* shown = card->findChild<DesktopModuleTitle*>(QString(), Qt::FindDirectChildrenOnly)) {
        shown->setSystemImage(systemImage);
    }
}

} // namespace quillfen
