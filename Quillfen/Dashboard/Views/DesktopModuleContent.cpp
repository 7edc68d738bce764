#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"

#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"

#include <QEvent>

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
        if ((watched == m_card && event->type() == QEvent::Resize)
            || (watched == m_accessory && event->type() == QEvent::LayoutRequest)) {
            place();
        }
        return false;
    }

private:
    void place()
    {
        const QSize hint = m_accessory->sizeHint();
        const int width = std::min(hint.width(), m_card->width() / 2 + 40);
        m_accessory->setGeometry(m_card->width() - width - 6, 0, width, titleRowHeight);
        m_accessory->raise();
    }

    QWidget* m_card;
    QWidget* m_accessory;
};

std::map<DesktopModule, DesktopModuleContentFactory>& contentFactories()
{
    static std::map<DesktopModule, DesktopModuleContentFactory> factories;
    return factories;
}

} // namespace

void registerDesktopModuleContent(DesktopModule module, DesktopModuleContentFactory factory)
{
    contentFactories()[module] = std::move(factory);
}

QWidget* makeDesktopModuleContent(DesktopModule module, const DesktopModuleContentContext& context, QWidget* parent)
{
    const auto found = contentFactories().find(module);
    if (found == contentFactories().end() || !found->second) {
        return nullptr;
    }
    return found->second(context, parent);
}

} // namespace quillfen

namespace quillfen {

bool placeInCardTitleRow(QWidget* card, QWidget* accessory)
{
    if (qobject_cast<DesktopModuleCard*>(card) == nullptr) {
        return false;
    }
    accessory->setParent(card);
    new TitleRowPlacement(card, accessory);
    accessory->show();
    return true;
}

} // namespace quillfen
