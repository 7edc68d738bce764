/*
 * Builds and keeps up to date the content of a desktop column, and of the expanded or previewed
 * view of one module, as a stack of module cards in a scroll area that shows no bars. Model
 * observers queue a single pass of synchronize(), which compares the listed modules with the cards
 * at hand and keeps, restyles, resizes, replaces or retires them. Cards call back into the column
 * for drags, drops and measured heights, and read its palette and font scale while painting. A
 * tile drag holds synchronize() off until it ends, because the dragged card must survive the
 * nested event loop. The glass behind the cards is worked out apart from this, on a short timer,
 * from whatever shows behind the window.
 */
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"

#include "Quillfen/Dashboard/Views/DashboardUpdateOffer.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopGround.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "platform/Appearance/DesktopMotion.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillfen {

namespace {

// Looks the text up under one fixed translation context, so the strings of the cards and the
// add-module bar share the column's entries. Qt hands the source text back when no translation is
// loaded.
QString localized(const char* text)
{
    return QCoreApplication::translate("DesktopDashboardView", text);
}

QFont scaledFont(double size, QFont::Weight weight, double scale)
{
    // Starts from the application's font so that the family follows the user's setting. The size
    // is rounded to whole pixels and held at 1 or more, since Qt rejects a pixel size of zero:
    // size 9 at scale 1.25 is 11.25 and gives 11 pixels.
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
    font.setWeight(weight);
    return font;
}

// Used both for the title widget's fixed height and in cardHeight(), where it is added to a
// measured content height. The two have to agree, or an expanded card would cut its content.
constexpr int titleRowHeight = dashboardCardTitleRowHeight;

} // namespace

// MARK: Card

DesktopModuleCard::Presentation DesktopModuleCard::presentationIn(
    const DesktopDashboardView& column, DesktopModule module)
{
    // Describes how a card for the module should look right now. synchronize() compares the result
    // with the one the card was built with and makes a new card on a difference, so every field
    // added here becomes a reason to rebuild, losing whatever the old card's widgets held.
    const AppModel& model = column.model();
    Presentation presentation;
    presentation.arranging = model.isReorderingDesktopModules.peek();
    // The column's weather slot holds the placeholder row while weather shows larger; the larger
    // presentation itself (the expanded panel's own view) shows the weather.
    presentation.weatherPlaceholder = module == DesktopModule::weather && showsWeatherPlaceholder(model)
        && !column.configuration().expandedModule.has_value();
    presentation.expanded = model.isModuleExpanded(module);
    presentation.detached = (module == DesktopModule::aiChat && model.aiChatIsDetached.peek())
        || (module == DesktopModule::audioVisualizer && model.audioVisualizerIsDetached.peek());
    presentation.fullDesktop = model.fullDesktopModule.peek() == module;
    return presentation;
}

// Lays the card out once, for the presentation it finds at this moment: a tile while arranging,
// the weather placeholder, or the full card with its content. Nothing here switches between these
// later; a changed presentation means a new card. Children outside the layout (title button, tile
// controls, usage marker) are placed by hand, and their stacking is settled at the end.
DesktopModuleCard::DesktopModuleCard(DesktopDashboardView& column, DesktopModule module, double height, QWidget* parent)
    : WindowDragArea(parent)
    , m_column(column)
    , m_module(module)
    , m_presentation(presentationIn(column, module))
    , m_arranging(m_presentation.arranging)
{
    AppModel& model = column.model();
    const auto context = column.configuration().displayContext;
    setFixedHeight(static_cast<int>(std::lround(height)));
    // Only tiles take drops, so a module dragged over an ordinary card finds no target there.
    setAcceptDrops(m_arranging);
    // Dragging a card by its background moves the whole column, so the card passes the start and
    // end of the drag on to the column instead of handling them itself.
    onDragBegan = [this](QWidget*) { m_column.notifyColumnDrag(true); };
    onDragEnded = [this](QWidget*) { m_column.notifyColumnDrag(false); };

    // The row has no parent yet. It gets one through addLayout() below when the card has a title,
    // and is deleted there otherwise.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const auto& palette = column.palette();
    const bool weatherPlaceholder = m_presentation.weatherPlaceholder;
    // A card whose content heads itself fills the card from its top, under the invisible title button.
    const DesktopModuleCardHeading heading = desktopModuleCardHeading(module);
    const bool titled = weatherPlaceholder || !heading.contentHasOwnHeading;
    if (titled) {
        // A title given by the heading wins over the module's display name, which is set in
        // capitals.
        const QString cardTitle = heading.title.value_or(displayName(module).toUpper());
        auto* title = new DesktopModuleTitle(weatherPlaceholder ? localized("Weather") : cardTitle,
            weatherPlaceholder ? std::optional<QString>(QStringLiteral("cloud.sun")) : heading.systemImage, palette,
            column.fontScale(), this);
        title->setFixedHeight(titleRowHeight);
        m_title = title;
        // While arranging, the placeholder falls to the plain title in the other branch: a button
        // here would swallow the press that has to start the tile's drag.
        if (weatherPlaceholder && !m_arranging) {
            // The placeholder's title, the room after it and the expand arrow are one button.
            auto* open = new QPushButton(this);
            open->setObjectName(QStringLiteral("weatherPlaceholderButton"));
            open->setFlat(true);
            open->setCursor(Qt::PointingHandCursor);
            open->setFixedHeight(titleRowHeight);
            open->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
            const QString help = localized("Weather is open in a larger workspace");
            open->setToolTip(help);
            open->setAccessibleName(help);
            auto* label = new QHBoxLayout(open);
            label->setContentsMargins(0, 0, 0, 0);
            label->setSpacing(6);
            // The title moves from the card into the button, so it now lives and dies with the
            // button. m_title goes on pointing at it.
            title->setParent(open);
            // Without this the label would take the click over its own area and the button would
            // react only to the room beside the text.
            title->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->addWidget(title, 0, Qt::AlignLeft);
            label->addStretch(1);
            auto* arrow = new QLabel(systemSymbolGlyph(QStringLiteral("arrow.up.left.and.arrow.down.right")), open);
            arrow->setTextFormat(Qt::PlainText);
            arrow->setObjectName(QStringLiteral("weatherPlaceholderArrow"));
            arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
            arrow->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(atOpacity(palette.ink, 0.78))));
            label->addWidget(arrow);
            connect(open, &QPushButton::clicked, this, [&model] { showWeatherInExpandedPanel(model); });
            row->addWidget(open, 1);
        } else {
            // No vertical alignment: it would let the row grow, and the title drop, in a card whose content
            // is shorter than the card.
            row->addWidget(title, 1, Qt::AlignLeft);
        }
    }

    if (m_arranging) {
        // Remove button and drag handle stand over the tile's top trailing corner, 3 points in.
        m_arrangeControls = new QWidget(this);
        m_arrangeControls->setObjectName(QStringLiteral("arrangeTileControls"));
        auto* controls = new QHBoxLayout(m_arrangeControls);
        controls->setContentsMargins(0, 0, 0, 0);
        controls->setSpacing(3);
        const QString removeHelp = localized("Remove %1 from the desktop").arg(displayName(module));
        // The module and context are captured by value and the model by reference, so the model
        // has to outlive the card.
        auto* remove = new DesktopIconButton(
            QStringLiteral("xmark"), removeHelp, atOpacity(palette.ink, 0.78),
            [&model, module, context] { removeModuleFromColumn(model, module, context); }, m_arrangeControls);
        remove->setFixedSize(20, 20);
        remove->setObjectName(QStringLiteral("removeModuleButton"));
        auto* handle = new QLabel(systemSymbolGlyph(QStringLiteral("line.3.horizontal")), m_arrangeControls);
        handle->setTextFormat(Qt::PlainText);
        handle->setFixedSize(20, 20);
        handle->setAlignment(Qt::AlignCenter);
        // A press on the handle passes to its container, which leaves it unhandled, and so reaches
        // the card, where mousePressEvent() notes the position from which the drag is measured.
        handle->setAttribute(Qt::WA_TransparentForMouseEvents);
        handle->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: 10px;")
                .arg(styleSheetColor(atOpacity(palette.ink, 0.72)), styleSheetColor(atOpacity(palette.surface, 0.7))));
        controls->addWidget(remove);
        controls->addWidget(handle);
        // No layout sizes this widget, so it takes its size here: two 20 pixel items with 3
        // between them make it 43 wide, and resizeEvent() relies on that width.
        m_arrangeControls->adjustSize();
    } else if (weatherPlaceholder) {
        auto* full = new DesktopIconButton(
            QStringLiteral("rectangle.inset.filled"), localized("Open weather in Dera Dovodov"),
            atOpacity(palette.appKitInk, 0.56), [&model] { openInFullDesktop(model, DesktopModule::weather); }, this);
        full->setObjectName(QStringLiteral("weatherPlaceholderFullDesktop"));
        full->setFixedSize(18, 18);
        row->addWidget(full);
    }
    // The left margin of 8 keeps the title clear of the theme mark, 2 pixels wide, that
    // paintEvent() draws at the card's left edge.
    row->setContentsMargins(8, 0, 4, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(dashboardCardTitleSpacing);
    if (titled) {
        layout->addLayout(row);
    } else {
        // An untitled card is not the weather placeholder, so neither branch above put anything
        // into the row. Having no parent, it would leak if it were not deleted.
        delete row;
    }
    // Stays null for the weather placeholder, and m_content with it, so later code has to test for
    // null before using the content.
    QWidget* content = nullptr;
    if (!weatherPlaceholder) {
        const auto& configuration = column.configuration();
        DesktopModuleContentContext contentContext{model, palette, column.fontScale(), context,
            configuration.expandedModule.has_value(),
            configuration.expandedPresentationWidth.value_or(DesktopDashboardView::stackWidth)};
        // Only an expanded view listens for measured heights; the other cards are sized from the
        // estimates and by their column.
        if (configuration.expandedModule) {
            // The callback is kept by the content and might be called while the column is going
            // away, so it holds a guarded pointer instead of capturing the column itself.
            contentContext.expandedHeightChanged = [view = QPointer<DesktopDashboardView>(&column)](double measured) {
                if (view) {
                    view->setExpandedContentHeight(measured);
                }
            };
        }
        content = makeDesktopModuleContent(module, contentContext, this);
        m_content = content;
    }
    // Mouse transparency on the content covers its descendants as well, but focus policy and drop
    // acceptance belong to each widget, so the loop below has to visit them one by one.
    if (content != nullptr && m_arranging) {
        // A tile shows its module as the card does, but the content takes no click, no drop and no focus:
        // the tile is dragged wherever it is pressed, and only its controls react.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        content->setFocusPolicy(Qt::NoFocus);
        for (QWidget* child : content->findChildren<QWidget*>()) {
            // Without this the Tab key could still move the focus into an editor inside a tile
            // that is meant to be inert.
            child->setFocusPolicy(Qt::NoFocus);
            // A child that accepts drops, such as a text field, would take the dragged module's
            // text before the tile under it saw the drag.
            child->setAcceptDrops(false);
        }
    }
    if (content) {
        layout->addWidget(content, 1);
        // Room that content of a fixed height leaves stays below it.
        layout->addStretch(0);
    } else {
        // With no content to fill the card, the stretch takes the free room and holds the title
        // row at the top.
        layout->addStretch(1);
    }

    // Tiles and the placeholder get no title button: the first are dragged wherever they are
    // pressed, and the second has its own button in the title row.
    if (!m_arranging && !weatherPlaceholder) {
        // The title button: invisible over the card's own title, it expands or collapses the module.
        auto* titleButton = new QPushButton(literalButtonText(displayName(module).toUpper()), this);
        titleButton->setObjectName(QStringLiteral("cardTitleButton"));
        titleButton->setProperty("tourAnchor", QStringLiteral("expand"));
        titleButton->setFlat(true);
        titleButton->setFont(scaledFont(9, QFont::DemiBold, column.fontScale()));
        titleButton->setStyleSheet(
            QStringLiteral("QPushButton { color: transparent; background: transparent; border: none; "
                           "padding: 0 4px 0 16px; min-height: 20px; }"));
        const QString help = cardTitleButtonHelp(model, module);
        titleButton->setToolTip(help);
        titleButton->setAccessibleName(help);
        titleButton->adjustSize();
        titleButton->move(0, 0);
        // The button lies outside the layout at the card's top left corner. Raised, it is above
        // the title and content made before it, which would otherwise take its clicks.
        titleButton->raise();
        // Where the content carries its own heading, the button lets the mouse through. A press
        // that no control takes then reaches the card, and mousePressEvent() and
        // mouseReleaseEvent() turn it into a click on the button when it falls within the button's
        // area.
        if (!titled) {
            // The content's own controls under it (a month's "‹", a day's back button) keep their clicks.
            titleButton->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_titleButtonUnderContent = true;
        }
        connect(titleButton, &QPushButton::clicked, this, [&model, module] { toggleExpansion(model, module); });
        m_titleButton = titleButton;
    }
    // Behind everything, the module's usage marker (it lets every click through).
    m_usageRegion = makeUsageRegion(module, this);
    // The factory may give no marker, so the pointer is tested here and again in resizeEvent(),
    // which stretches the marker over the whole card.
    if (m_usageRegion != nullptr) {
        m_usageRegion->lower();
    }
    // The controls were made before the content, and a later sibling is stacked above an earlier
    // one, so without this the content would cover the remove button.
    if (m_arrangeControls != nullptr) {
        m_arrangeControls->raise();
    }
}

// Takes a new palette and font scale in place, so that text being typed or a scroll position in
// the content is kept. Returns false when the card cannot do so; synchronize() then retires it and
// makes another.
bool DesktopModuleCard::restyle()
{
    // A tile and the weather's placeholder hold nothing of the user's: they are made anew.
    if (m_arranging || m_presentation.weatherPlaceholder) {
        return false;
    }
    if (m_content != nullptr) {
        const auto& configuration = m_column.configuration();
        const DesktopModuleContentContext context{m_column.model(), m_column.palette(), m_column.fontScale(),
            configuration.displayContext, configuration.expandedModule.has_value(),
            configuration.expandedPresentationWidth.value_or(DesktopDashboardView::stackWidth)};
        // The content goes first: if it refuses, the card is replaced anyway, and no work is spent
        // on the title and button.
        if (!restyleDesktopModuleContent(m_module, m_content, context)) {
            return false;
        }
    }
    if (m_title != nullptr) {
        m_title->setStyle(m_column.palette(), m_column.fontScale());
    }
    if (m_titleButton != nullptr) {
        m_titleButton->setFont(scaledFont(9, QFont::DemiBold, m_column.fontScale()));
        // The new font changes the width of the hidden text, so the button is measured again to
        // keep its clickable area in line with the title.
        m_titleButton->adjustSize();
    }
    // The card's background and theme mark are painted from the column's current colours, so a
    // repaint is enough to renew them.
    update();
    return true;
}

// Places the children that no layout manages. On a card 300 wide the tile controls, 43 wide, go to
// x = 300 - 43 - 3 = 254.
void DesktopModuleCard::resizeEvent(QResizeEvent* event)
{
    WindowDragArea::resizeEvent(event);
    if (m_usageRegion != nullptr) {
        m_usageRegion->setGeometry(rect());
    }
    if (m_arrangeControls != nullptr) {
        m_arrangeControls->move(width() - m_arrangeControls->width() - 3, 3);
    }
}

// Paints a tile as a dashed outline with a faint fill, both stronger while a module is dragged
// over it, and an ordinary card as a plain fill with the theme mark at its left edge. The mark is
// 12 high at most and shrinks on a low card: a height of 16 leaves 8.
void DesktopModuleCard::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& palette = m_column.palette();
    // A one pixel pen is centred on its path. Moving the path in by half a pixel puts the whole
    // line inside the widget and on whole pixels.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 8, 8);
    if (m_arranging) {
        fillPathInBands(painter, shape, atOpacity(palette.ink, m_targeted ? 0.12 : 0.045), event->rect());
        QPen outline(atOpacity(palette.ink, m_targeted ? 0.7 : 0.28), 1);
        outline.setDashPattern({4, 4});
        painter.setPen(outline);
        painter.drawPath(shape);
        // Leaves before the theme mark, which tiles do not show.
        return;
    }
    fillPathInBands(painter, shape, atOpacity(palette.ink, 0.05), event->rect());
    // The theme colour marks the card's title.
    painter.fillRect(QRectF(0, 4, 2, std::min(12.0, height() - 8.0)), m_column.themeColor());
}

// A tile only notes where it was pressed, since mouseMoveEvent() decides whether that becomes a
// drag. An ordinary card hands the press to the base class, which moves the column, and on the way
// remembers a press over a title button that cannot receive the mouse itself.
void DesktopModuleCard::mousePressEvent(QMouseEvent* event)
{
    if (m_arranging) {
        m_pressPosition = event->position().toPoint();
        // Accepting the press here, without calling the base class, keeps a tile's drag from
        // moving the column's window as well.
        event->accept();
        return;
    }
    // Drops a press left over from an earlier sequence that never got its release, so that the
    // next release cannot be matched with it.
    m_titlePress.reset();
    if (m_titleButtonUnderContent && m_titleButton != nullptr && event->button() == Qt::LeftButton
        && m_titleButton->geometry().contains(event->position().toPoint())) {
        m_titlePress = event->position().toPoint();
    }
    WindowDragArea::mousePressEvent(event);
}

// Completes the click begun in mousePressEvent(). Both ends have to lie on the title button with
// less than the drag distance between them: with a distance of 10, moving 4 right and 5 down (9 in
// Manhattan length) still clicks, while 5 and 5 counts as a drag.
void DesktopModuleCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Takes the stored press and clears it in one step, before other handlers run, so that each
    // press can lead to one click at most.
    const std::optional<QPoint> press = std::exchange(m_titlePress, std::nullopt);
    WindowDragArea::mouseReleaseEvent(event);
    if (press && event->button() == Qt::LeftButton && m_titleButton != nullptr
        && m_titleButton->geometry().contains(event->position().toPoint())
        && (event->position().toPoint() - *press).manhattanLength() < QApplication::startDragDistance()) {
        // The click toggles the expansion, which leads to this card being replaced. It stays the
        // last statement, so nothing of the card is used afterwards.
        m_titleButton->click();
    }
}

// Starts the drag of a tile once the left button has moved it far enough, and holds the column
// still while the drag runs. Outside arrange mode the base class gets the movement.
void DesktopModuleCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_arranging) {
        WindowDragArea::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The module travels as plain text, its raw value, and the drop side hands that text to
    // dropModule(). A change to this form has to be made at both ends.
    mime->setText(QString::fromUtf8(rawValue(m_module).data(), static_cast<qsizetype>(rawValue(m_module).size())));
    drag->setMimeData(mime);
    // The preview chip: the handle symbol and the module's name on a capsule.
    const QString label
        = systemSymbolGlyph(QStringLiteral("line.3.horizontal")) + QStringLiteral("  ") + displayName(m_module);
    const QFont font = scaledFont(11, QFont::DemiBold, m_column.fontScale());
    const QFontMetrics metrics(font);
    // The label gets 12 pixels of room at each side and 8 above and below: text 90 wide and 14
    // high gives a chip of 114 by 30, with end caps of radius 15.
    QPixmap chip(metrics.horizontalAdvance(label) + 24, metrics.height() + 16);
    chip.fill(Qt::transparent);
    {
        // The painter lives in a scope of its own so that it has finished with the pixmap before
        // the pixmap is handed to the drag.
        QPainter painter(&chip);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(chip.rect()), chip.height() / 2.0, chip.height() / 2.0);
        painter.fillPath(capsule, atOpacity(m_column.palette().surface, 0.88));
        painter.setFont(font);
        painter.setPen(atOpacity(m_column.palette().ink, 0.86));
        painter.drawText(chip.rect(), Qt::AlignCenter, label);
    }
    drag->setPixmap(chip);
    // Has to be set before exec(), which runs an event loop of its own. A queued synchronize()
    // could otherwise retire this very card in the middle of its drag.
    m_column.setTileDragInProgress(true);
    drag->exec(Qt::MoveAction);
    // Letting go also queues the pass that was put off meanwhile, so the column catches up with
    // what the drop changed.
    m_column.setTileDragInProgress(false);
}

// Offers the tile as a drop target and lights it up. Whether the text names a module is not tested
// until the drop.
void DesktopModuleCard::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_arranging || !event->mimeData()->hasText()) {
        return;
    }
    m_targeted = true;
    m_column.setTargetedModule(m_module);
    update();
    event->acceptProposedAction();
}

// Undoes both marks set on entry. Qt sends this event when the drag leaves without a drop, so
// dropEvent() has to clear the tile's own mark itself.
void DesktopModuleCard::dragLeaveEvent(QDragLeaveEvent*)
{
    m_targeted = false;
    m_column.setTargetedModule(std::nullopt);
    update();
}

// Passes the dragged text to the column with this tile's module as the target. An event without
// text gives an empty list, and the answer then rests with dropModule().
void DesktopModuleCard::dropEvent(QDropEvent* event)
{
    const QStringList dropped = event->mimeData()->hasText() ? QStringList{event->mimeData()->text()} : QStringList{};
    // The model changes the columns; this card may be made anew (and this one go) afterwards.
    QPointer<DesktopModuleCard> self(this);
    const bool accepted = m_column.dropModule(dropped, m_module);
    // After the call above, members may be touched only behind this guard. The event does not
    // belong to the card, so it can still be answered below if the card is gone.
    if (self) {
        m_targeted = false;
        update();
    }
    if (accepted) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// MARK: Add-module bar

namespace {

// The bar below the cards in arrange mode. It opens a menu of the modules that can be added, and
// takes a dragged module as a drop with no target card. The menu is filled once, on construction;
// synchronize() makes a new bar when the list of addable modules or the style changes.
class AddModuleControl final : public QToolButton {
public:
    AddModuleControl(DesktopDashboardView& column, QWidget* parent)
        : QToolButton(parent)
        , m_column(column)
    {
        setObjectName(QStringLiteral("addModuleControl"));
        setAcceptDrops(true);
        // The menu opens on the press itself, since the button has no action of its own.
        setPopupMode(QToolButton::InstantPopup);
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setText(systemSymbolGlyph(QStringLiteral("plus")) + QStringLiteral("  ") + localized("ADD MODULE"));
        setToolTip(localized("Add a module to this stack"));
        setAccessibleName(localized("Add module"));
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont font = scaledFont(8, QFont::DemiBold, column.fontScale());
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        setFont(font);
        auto* menu = new QMenu(this);
        AppModel& model = column.model();
        const auto side = column.configuration().side;
        const auto context = column.configuration().displayContext;
        const auto addable = addableModules(model, side, context);
        if (addable.empty()) {
            // A disabled entry says why there is nothing to choose; an empty menu would not open
            // and the bar would seem dead.
            menu->addAction(localized("All modules added"))->setEnabled(false);
        }
        // Side and context are copied into each action, so an entry adds to the column the menu
        // was made for.
        for (const DesktopModule module : addable) {
            menu->addAction(literalButtonText(displayName(module)), this,
                [&model, module, side, context] { addModuleToColumn(model, module, side, context); });
        }
        setMenu(menu);
        // The first call always sets the style sheet, because the initial opacity of -1 equals
        // neither of the two values in use.
        restyle();
    }

protected:
    // The text in ink at 0.8 while a module is dragged over the control, 0.54 otherwise.
    void restyle()
    {
        const double opacity = m_column.laneIsTargeted() ? 0.8 : 0.54;
        // Setting a style sheet makes Qt polish the widget again, so it is skipped when nothing
        // changed. Comparing exactly is fine, as both values come from the same two literals. The
        // ink need not be compared: a new palette brings a new bar.
        if (m_textOpacity == opacity) {
            return;
        }
        m_textOpacity = opacity;
        setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; } "
                                     "QToolButton::menu-indicator { image: none; width: 0; }")
                          .arg(styleSheetColor(atOpacity(m_column.palette().ink, opacity))));
    }
    // Paints the dashed frame first and lets the button draw its text over it. The style sheet
    // makes the button's own background transparent, so the frame stays visible.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, atOpacity(m_column.palette().ink, m_column.laneIsTargeted() ? 0.12 : 0.025));
        QPen outline(atOpacity(m_column.palette().ink, m_column.laneIsTargeted() ? 0.72 : 0.24), 1);
        outline.setDashPattern({4, 4});
        painter.setPen(outline);
        painter.drawPath(shape);
        // The base class opens its own painter on this widget, and Qt allows one active painter
        // per widget, so this one has to end first.
        painter.end();
        QToolButton::paintEvent(event);
    }
    // The flag on the column is set first, because both restyle() and the repaint read it from
    // there.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasText()) {
            m_column.setLaneTargeted(true);
            restyle();
            update();
            event->acceptProposedAction();
        }
    }
    void dragLeaveEvent(QDragLeaveEvent*) override
    {
        m_column.setLaneTargeted(false);
        restyle();
        update();
    }
    void dropEvent(QDropEvent* event) override
    {
        const QStringList dropped
            = event->mimeData()->hasText() ? QStringList{event->mimeData()->text()} : QStringList{};
        // No target module is given, which tells dropModule() that the drop was on the bar and not
        // on a card. On success it also clears the column's flag for the bar.
        if (m_column.dropModule(dropped, std::nullopt)) {
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
    }

private:
    DesktopDashboardView& m_column;
    double m_textOpacity = -1;
};

} // namespace

// MARK: Launch reveal

// Fades an item in while it comes down the last points to its place: drawn at `drop` points below its
// place at the start, at its place once shown. Its progress runs from 0 (hidden) to 1 (in place).
class LaunchRevealEffect final : public QGraphicsEffect {
public:
    LaunchRevealEffect(double drop, QObject* parent)
        : QGraphicsEffect(parent)
        , m_drop(drop)
    {
        // Hides the item from the moment the effect is set, so it does not flash up during the
        // delay before its own fade starts.
        setProgress(0);
    }
    void setProgress(double progress)
    {
        m_progress = std::clamp(progress, 0.0, 1.0);
        // The state is mirrored in dynamic properties, so it can be read from outside through
        // QObject without knowing this class.
        setProperty("revealOpacity", m_progress);
        setProperty("revealOffset", offset());
        update();
    }
    // Falls from the full drop to zero as the progress rises: with a drop of 6, half way through
    // the item is drawn 3 points too low.
    double offset() const { return m_drop * (1 - m_progress); }
    // Claims the room for the full drop throughout, not just the current offset, so the bounds
    // stay the same while the animation runs and need no updating at each step.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, 0, 0, m_drop); }

protected:
    void draw(QPainter* painter) override
    {
        // At progress 0 the item is left out altogether, which also saves rendering its picture.
        if (m_progress <= 0) {
            return;
        }
        QPoint origin;
        // Without padding the picture holds just the item and not the extra room claimed by
        // boundingRectFor(). Qt fills in `origin` with the place where it belongs.
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
        painter->save();
        // Multiplies the opacity already set on the painter instead of replacing it, so an outer
        // opacity still counts.
        painter->setOpacity(painter->opacity() * m_progress);
        painter->drawPixmap(QPointF(origin) + QPointF(0, offset()), picture);
        painter->restore();
    }

private:
    double m_drop;
    double m_progress = 0;
};

// MARK: Column

namespace {

constexpr int scrollMarkHeight = 22;

} // namespace

// A band across the edge of a column that scrolls, where more cards lie beyond it: the ground fading in
// over the cards, with a chevron pointing the way. It takes no clicks.
class DesktopDashboardView::ColumnScrollMark final : public QWidget {
public:
    // Keeps a reference to the column's palette and not a copy: synchronize() assigns new colours
    // to that same object, and the next paint picks them up. The column therefore has to outlive
    // the mark, which holds because the mark is a child of its scroll area.
    ColumnScrollMark(bool below, const DesktopDashboardPalette& palette, QWidget* parent)
        : QWidget(parent)
        , m_below(below)
        , m_palette(palette)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(below ? QStringLiteral("dashboardColumnMoreBelow") : QStringLiteral("dashboardColumnMoreAbove"));
        setAccessibleName(below ? QStringLiteral("More cards below") : QStringLiteral("More cards above"));
        // Starts hidden, as only placeScrollMarks() can tell whether there is anything beyond the
        // edge.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The ground, from clear at the cards' side to nearly opaque from 60 % of the way to the edge.
        QLinearGradient fade(0, m_below ? 0 : height(), 0, m_below ? height() : 0);
        fade.setStops({{0, atOpacity(m_palette.surface, 0)}, {0.6, atOpacity(m_palette.surface, 0.92)},
            {1, atOpacity(m_palette.surface, 0.92)}});
        painter.fillRect(rect(), fade);
        painter.setPen(QPen(atOpacity(m_palette.ink, 0.7), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double middle = width() / 2.0;
        // The chevron's tip is 5 from the outer edge and its arms end 5 further in. At a height of
        // 22 the lower mark has its tip at 17 and its arms at 12; the upper one has them at 5 and
        // 10.
        const double tip = m_below ? height() - 5.0 : 5.0;
        const double back = m_below ? tip - 5.0 : tip + 5.0;
        painter.drawPolyline(QPolygonF{QPointF(middle - 8, back), QPointF(middle, tip), QPointF(middle + 8, back)});
    }

private:
    bool m_below;
    const DesktopDashboardPalette& m_palette;
};

// Sets up the parts that last for the view's life: header, scroll area, stack and marks. The
// configuration decides the kind of view: an expanded module, a previewed module, or a column with
// a header. synchronize() then fills the stack before the constructor returns.
DesktopDashboardView::DesktopDashboardView(AppModel& model, Configuration configuration, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_configuration(std::move(configuration))
    , m_palette(DesktopDashboardPalette::forDarkDesktopAppearance(model.usesDarkDesktopAppearance.peek()))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(localized("Zentrova desktop dashboard"));
    m_layout = new QVBoxLayout(this);
    const bool previewing = m_configuration.previewedModule.has_value();
    const int padding = previewing ? 0 : static_cast<int>(contentPadding);
    // A column's height estimate holds the padding and the header row but not the row spacing after the
    // header: the bottom padding gives it up, so that the last card shows whole.
    const int bottom = m_configuration.expandedModule || previewing ? padding : padding - static_cast<int>(rowSpacing);
    // The two vertical sides differ on purpose in a column: with a padding of 14 and a row spacing
    // of 8, the bottom would be 6 while the other sides stay at 14.
    m_layout->setContentsMargins(padding, padding, padding, bottom);
    m_layout->setSpacing(static_cast<int>(rowSpacing));
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Expanded and previewed views have no header, so m_headerRow and the search widgets stay null
    // there. Code that touches them has to test first, as updateHeader() and updateSearchResults()
    // do.
    if (!m_configuration.expandedModule && !previewing) {
        buildHeader();
    }
    // A preview shows at once: the staggered fade-in belongs to the desktop's columns.
    m_launchRevealIsComplete = previewing;
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stack follows the width of the viewport, and grows taller than it only when the cards
    // need more room, which is what makes the column scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_layout->addWidget(m_scroll, 1);
    // The stack of cards stays for the view's life; the cards come, go and move inside it.
    m_stack = new QWidget;
    m_stack->setAttribute(Qt::WA_TranslucentBackground);
    m_stackLayout = new QVBoxLayout(m_stack);
    m_stackLayout->setContentsMargins(0, 0, 0, 0);
    m_stackLayout->setSpacing(static_cast<int>(rowSpacing));
    m_stackLayout->setAlignment(Qt::AlignTop);
    // This stretch stays the last item for good and keeps the cards at the top. synchronize()
    // counts on it when it compares the layout with the list of cards.
    m_stackLayout->addStretch(1);
    m_scroll->setWidget(m_stack);
    // The scroll area asks its content to fill its background; left to the column and the panel (a fill
    // with the see-through palette would clear the panel's opaque ground where no compositor runs).
    m_stack->setAutoFillBackground(false);
    // Each start() begins the 120 ms again, so a window being moved, which reports many steps in a
    // row, causes one reading of the ground after it comes to rest.
    m_glassCheck = new QTimer(this);
    m_glassCheck->setSingleShot(true);
    m_glassCheck->setInterval(120);
    connect(m_glassCheck, &QTimer::timeout, this, [this] { updateGlass(); });
    connect(
        &CompositorWatcher::shared(), &CompositorWatcher::compositingChanged, this, [this] { scheduleGlassCheck(); });
    connect(&DesktopGround::shared(), &DesktopGround::groundChanged, this, [this] { scheduleGlassCheck(); });
    // A column taller than its panel scrolls with no bar: the marks at its edges say so.
    m_moreBelow = new ColumnScrollMark(true, m_palette, m_scroll);
    m_moreAbove = new ColumnScrollMark(false, m_palette, m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeScrollMarks(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeScrollMarks(); });
    // The viewport can change its size without the scroll bar's range or value changing, so
    // eventFilter() moves the marks in that case.
    m_scroll->viewport()->installEventFilter(this);
    observeModel();
    // Called directly and not through the queue, so the view has its cards and its size as soon as
    // it is made.
    synchronize();
}

QWidget* DesktopDashboardView::moreBelowMark() const
{
    return m_moreBelow;
}

QWidget* DesktopDashboardView::moreAboveMark() const
{
    return m_moreAbove;
}

// Fits the marks to the viewport's edges and shows each one when there is something to scroll to
// on its side. With a range of 0 to 120, value 0 shows the lower mark alone, 60 shows both and 120
// the upper alone; a column that fits has an empty range and shows none.
void DesktopDashboardView::placeScrollMarks()
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const QRect viewport = m_scroll->viewport()->geometry();
    // QRect::bottom() is the last row inside, not the one after it, hence the + 1. For a viewport
    // from 0 with height 400 the mark covers 378 to 399.
    m_moreBelow->setGeometry(
        viewport.left(), viewport.bottom() + 1 - scrollMarkHeight, viewport.width(), scrollMarkHeight);
    m_moreAbove->setGeometry(viewport.left(), viewport.top(), viewport.width(), scrollMarkHeight);
    m_moreBelow->setVisible(bar->value() < bar->maximum());
    m_moreAbove->setVisible(bar->value() > bar->minimum());
    // The marks are siblings of the viewport inside the scroll area, so they have to be kept above
    // it.
    m_moreBelow->raise();
    m_moreAbove->raise();
}

QColor DesktopDashboardView::themeColor() const
{
    return m_model.halvaneThemeColor.get().color();
}

double DesktopDashboardView::fontScale() const
{
    return textScale(m_model.appFontSize.get());
}

// Gives the size that synchronize() fixes the view at, for each of the three kinds of view. It is
// computed from the model and the configuration, not from the widgets, so it can be asked for
// before the cards have been laid out.
QSize DesktopDashboardView::preferredSize() const
{
    if (m_configuration.expandedModule) {
        const double width = m_configuration.expandedPresentationWidth.value_or(560);
        // Once the content has measured itself, the panel is the card plus 28. Before that the
        // estimate already holds those 28, and cardHeight() takes them off for the card: an
        // estimate of 600 gives a panel of 600 and a card of 572.
        const DashboardEstimateState state = dashboardEstimateState(m_model);
        const double height = m_expandedContentHeight
            ? cardHeight(state, *m_configuration.expandedModule) + 28
            : estimatedExpandedCardHeight(state, *m_configuration.expandedModule);
        return {static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
    }
    // A preview is the bare card, without the padding of a column, so it takes the narrower stack
    // width.
    if (m_configuration.previewedModule) {
        const double height = cardHeight(dashboardEstimateState(m_model), *m_configuration.previewedModule);
        return {static_cast<int>(stackWidth), static_cast<int>(std::lround(height))};
    }
    // The height limit is passed along here and, for the chat card, in cardHeight() too, so that
    // the panel and the card inside it are worked out from the same room.
    const double height = columnPanelHeight(
        m_model, m_configuration.side, m_configuration.displayContext, m_configuration.maximumPanelHeight);
    return {static_cast<int>(columnWidth), static_cast<int>(std::lround(height))};
}

// Sorts the model's properties by what a change calls for. Those that alter the list, the
// presentation or the style queue a full pass; those that only feed the height estimates queue one
// when the estimates differ; the theme colour and the tint just repaint. A property that a card's
// look or height depends on has to be added to the right group, or the column goes stale.
void DesktopDashboardView::observeModel()
{
    // The pass is queued and not run on the spot. An action that changes several properties then
    // costs one pass, and a card whose own click caused the change is not retired while its
    // handler is still running.
    const auto onChange = [this] { scheduleSynchronize(); };
    m_model.usesDarkDesktopAppearance.observe(this, onChange);
    m_model.appFontSize.observe(this, onChange);
    m_model.desktopLayoutPresets.observe(this, onChange);
    m_model.activeDesktopPresetIndex.observe(this, onChange);
    m_model.externalDesktopPresetIndex.observe(this, onChange);
    m_model.desktopPresetNames.observe(this, onChange);
    m_model.desktopDisplayMode.observe(this, onChange);
    m_model.desktopModuleOrder.observe(this, onChange);
    m_model.isReorderingDesktopModules.observe(this, onChange);
    m_model.desktopReorderingControlSide.observe(this, onChange);
    m_model.aiChatIsDetached.observe(this, onChange);
    m_model.audioVisualizerIsDetached.observe(this, onChange);
    m_model.expandedDesktopModule.observe(this, onChange);
    m_model.fullDesktopModule.observe(this, onChange);
    m_model.synthesizerIsExpanded.observe(this, onChange);
    m_model.djDeckIsExpanded.observe(this, onChange);
    m_model.audioClipEditorIsExpanded.observe(this, onChange);
    m_model.videoEditorIsExpanded.observe(this, onChange);
    // The theme colour marks every card's title and the header; the cards' content follows it itself.
    m_model.halvaneThemeColor.observe(this, [this] {
        // The brand mark and the preset dots have the colour written into their style sheets, so
        // they have to be set again, while the cards read it as they paint and need just a
        // repaint.
        updateHeader();
        for (const auto& [module, card] : m_cards) {
            card->update();
        }
    });
    // The tint is painted behind the cards.
    const auto repaint = [this] {
        // The tint is also part of the ground that the text is read against, so the glass has to
        // be worked out again along with the repaint.
        update();
        scheduleGlassCheck();
    };
    m_model.desktopWallpaperTintStyle.observe(this, repaint);
    m_model.desktopWallpaperTintScope.observe(this, repaint);
    m_model.desktopWallpaperTintOpacity.observe(this, repaint);
    // All modules are observed, not just those listed here, because any of them may be shown or
    // moved into this column later.
    for (const DesktopModule module : allDesktopModules()) {
        m_model.visibilityProperty(module).observe(this, onChange);
        m_model.sideProperty(module).observe(this, onChange);
    }
    // The cards' heights follow what their modules show (the note's lines, a session below the metrics,
    // the clocks and the converter, own-use readouts, earthquakes, to-dos): the cards take their new
    // heights in place when the estimates' figures change, and nothing happens on the other changes of
    // those properties (a session's extension keeps them).
    const auto onEstimateInput = [this] {
        // Compares with the figures kept by the last synchronize(), so a property may change often
        // without cost as long as the heights stay the same.
        if (dashboardEstimateState(m_model) != m_estimateState) {
            scheduleSynchronize();
        }
    };
    m_model.desktopNote.observe(this, onEstimateInput);
    // The update button comes and goes with the version on offer, and its column's height with it.
    if (const auto* version = dashboardUpdateOffer().availableVersion) {
        version->observe(this, onEstimateInput);
    }
    m_model.vocabularyStudyDashboardHeight.observe(this, onEstimateInput);
    m_model.weatherDashboardHeight.observe(this, onEstimateInput);
    m_model.weatherDashboardShowsForecast.observe(this, onEstimateInput);
    m_model.clockStyle.observe(this, onEstimateInput);
    m_model.clockTimeZoneIdentifiers.observe(this, onEstimateInput);
    m_model.showsTimeZoneConverter.observe(this, onEstimateInput);
    m_model.isTimeZoneConverterActive.observe(this, onEstimateInput);
    m_model.session.observe(this, onEstimateInput);
    m_model.showsHalvaneCPU.observe(this, onEstimateInput);
    m_model.showsHalvaneMemory.observe(this, onEstimateInput);
    m_model.showsHalvaneStorage.observe(this, onEstimateInput);
    m_model.earthquakeDisplayCount.observe(this, onEstimateInput);
    m_model.todoItems.observe(this, onEstimateInput);
    const VideoEditorModel& videoEditor = m_model.videoEditor();
    videoEditor.clips.observe(this, onEstimateInput);
    videoEditor.isAudioMode.observe(this, onEstimateInput);
    videoEditor.feedback.observe(this, onEstimateInput);
    videoEditor.exportResultMessage.observe(this, onEstimateInput);
    // The recorder's card grows with its recordings and its inputs.
    const AudioRecorderService& recorder = m_model.audioRecorder();
    recorder.recordings.observe(this, onEstimateInput);
    recorder.capturesAudioInput.observe(this, onEstimateInput);
    recorder.capturesSystemAudio.observe(this, onEstimateInput);
    recorder.selectedSecondAudioInputUID.observe(this, onEstimateInput);
    // ... and takes the height its content measured.
    recorder.statusExtraLines.observe(this, onEstimateInput);
    recorder.measuredCardHeight.observe(this, onEstimateInput);
    // The visualizer's card shows the now-playing row while a player tells what plays.
    m_model.systemAudioVisualizer().nowPlaying.item.observe(this, onEstimateInput);
}

// Collects requests into one pass on the next turn of the event loop. With the view as the timer's
// context, the pass is dropped if the view is destroyed first.
void DesktopDashboardView::scheduleSynchronize()
{
    if (m_synchronizeScheduled) {
        return;
    }
    m_synchronizeScheduled = true;
    QTimer::singleShot(0, this, [this] { synchronize(); });
}

// Creates every header widget once, for either side, without deciding what shows. updateHeader()
// picks the visible ones and sets their texts and colours, so a new widget needs a matching part
// there. The display context is captured by value in the handlers.
void DesktopDashboardView::buildHeader()
{
    m_headerRow = new WindowDragArea(this);
    m_headerRow->setObjectName(QStringLiteral("columnHeader"));
    m_headerRow->setFixedHeight(static_cast<int>(headerHeight));
    m_headerRow->onDragBegan = [this](QWidget*) { notifyColumnDrag(true); };
    m_headerRow->onDragEnded = [this](QWidget*) { notifyColumnDrag(false); };
    auto* row = new QHBoxLayout(m_headerRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);

    const auto context = m_configuration.displayContext;
    // Made without symbol, help or tint: updateHeader() supplies them, as they change with arrange
    // mode.
    m_arrangeLeading = new DesktopIconButton(
        {}, {}, {}, [this, context] { toggleArrangeMode(m_model, context); }, m_headerRow);
    m_arrangeLeading->setObjectName(QStringLiteral("arrangeButtonLeading"));
    m_arrangeLeading->setProperty("tourAnchor", QStringLiteral("layout"));
    m_arrangeLeading->setFixedSize(18, 18);
    row->addWidget(m_arrangeLeading);

    auto* brand = new QLabel(QStringLiteral("\u25C6"), m_headerRow); // the brand mark
    brand->setFixedSize(12, 12);
    brand->setTextFormat(Qt::PlainText);
    brand->setAlignment(Qt::AlignCenter);
    brand->setObjectName(QStringLiteral("brandIcon"));
    row->addWidget(brand);

    m_brandTitle = new QLabel(localized("ZENTROVA"), m_headerRow);
    m_brandTitle->setTextFormat(Qt::PlainText);
    m_brandTitle->setObjectName(QStringLiteral("presetTitle"));
    row->addWidget(m_brandTitle);

    m_presetTitleButton = new QPushButton(m_headerRow);
    m_presetTitleButton->setObjectName(QStringLiteral("presetTitleButton"));
    m_presetTitleButton->setFlat(true);
    m_presetTitleButton->setToolTip(localized("Rename this preset"));
    m_presetTitleButton->setAccessibleName(localized("Rename this preset"));
    connect(m_presetTitleButton, &QPushButton::clicked, this, [this, context] {
        // The rename state is set first, since updateHeader() reads it to swap the title button
        // for the editor.
        m_header.beginPresetRename(m_model, context);
        updateHeader();
        // The focus goes to the editor once it exists.
        QTimer::singleShot(0, this, [this] {
            // Asked again because the rename may have ended before this deferred call runs.
            if (m_presetNameEditor && m_header.isEditingPresetName()) {
                m_presetNameEditor->setFocus();
            }
        });
    });
    row->addWidget(m_presetTitleButton);

    m_presetNameEditor = new QLineEdit(m_headerRow);
    m_presetNameEditor->setObjectName(QStringLiteral("presetNameEditor"));
    m_presetNameEditor->setAccessibleName(localized("Preset name"));
    m_presetNameEditor->setMaximumWidth(170);
    m_presetNameEditor->setFixedHeight(18);
    m_presetNameEditor->setFrame(false);
    m_presetNameEditor->hide();
    // textEdited reports typing only, so the setText() in updateHeader() does not come back here
    // as if the user had changed the draft.
    connect(m_presetNameEditor, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_header.presetNameDraft = text; });
    connect(m_presetNameEditor, &QLineEdit::editingFinished, this, [this] {
        // Return or the focus leaving: the name is stored.
        if (m_header.isEditingPresetName()) {
            m_header.commitPresetRename(m_model);
            scheduleSynchronize();
        }
    });
    row->addWidget(m_presetNameEditor);
    row->addStretch(1);

    // Each dot keeps its own index by value, and updateHeader() relies on the position in
    // m_presetDots being that same index.
    for (int index = 0; index < 3; ++index) {
        auto* dot = new QPushButton(m_headerRow);
        dot->setObjectName(QStringLiteral("presetDot%1").arg(index));
        dot->setProperty("tourAnchor", QStringLiteral("presets"));
        dot->setFixedSize(11, 11);
        dot->setFlat(true);
        connect(dot, &QPushButton::clicked, this, [this, index, context] {
            m_header.selectPreset(m_model, index, context);
            scheduleSynchronize();
        });
        row->addWidget(dot);
        m_presetDots.push_back(dot);
    }

    m_searchField = new QWidget(m_headerRow);
    m_searchField->setObjectName(QStringLiteral("moduleSearchField"));
    m_searchField->setProperty("tourAnchor", QStringLiteral("search"));
    m_searchField->setFixedSize(126, 18);
    m_searchField->setAccessibleName(localized("Search desktop modules"));
    auto* searchRow = new QHBoxLayout(m_searchField);
    searchRow->setContentsMargins(6, 0, 6, 0);
    searchRow->setSpacing(4);
    auto* glass = new QLabel(systemSymbolGlyph(QStringLiteral("magnifyingglass")), m_searchField);
    glass->setTextFormat(Qt::PlainText);
    searchRow->addWidget(glass);
    m_searchEditor = new QLineEdit(m_searchField);
    m_searchEditor->setObjectName(QStringLiteral("moduleSearchEditor"));
    m_searchEditor->setPlaceholderText(localized("Module"));
    m_searchEditor->setFrame(false);
    searchRow->addWidget(m_searchEditor, 1);
    // Typing reaches this handler, but the clear() calls after a module was opened do not, because
    // textEdited is not sent for changes made by code.
    connect(m_searchEditor, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_header.moduleSearchQuery = text;
        updateSearchResults();
    });
    connect(m_searchEditor, &QLineEdit::returnPressed, this, [this] {
        // No module is named, so the header state picks the one that Return opens. The field is
        // cleared only if something was opened, which leaves a query without a match in place for
        // correction.
        if (m_header.openModuleFromSearch(m_model, std::nullopt, m_configuration.displayContext)) {
            m_searchEditor->clear();
            m_searchEditor->clearFocus();
        }
        updateSearchResults();
    });
    row->addWidget(m_searchField);

    m_arrangeTrailing = new DesktopIconButton(
        {}, {}, {}, [this, context] { toggleArrangeMode(m_model, context); }, m_headerRow);
    m_arrangeTrailing->setObjectName(QStringLiteral("arrangeButtonTrailing"));
    m_arrangeTrailing->setProperty("tourAnchor", QStringLiteral("layout"));
    m_arrangeTrailing->setFixedSize(18, 18);
    row->addWidget(m_arrangeTrailing);

    m_layout->addWidget(m_headerRow);

    // The list under the search field is a window of its own above the column: the column's window is
    // only as tall as its cards, and no taller than its header while it has none.
    m_searchResults = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
    // The list appears while the user is typing, so it must not take the keyboard focus from the
    // search field.
    m_searchResults->setAttribute(Qt::WA_ShowWithoutActivating);
    m_searchResults->setObjectName(QStringLiteral("moduleSearchResults"));
    m_searchResults->setFixedWidth(190);
    m_searchResults->hide();
}

// Brings the whole header in line with the model, the side and the rename state. It may be run at
// any time and as often as wanted, since it sets each value anew and does not build on the last
// call. Views without a header leave at once.
void DesktopDashboardView::updateHeader()
{
    if (!m_headerRow) {
        return;
    }
    const auto side = m_configuration.side;
    const auto context = m_configuration.displayContext;
    // One side carries the arrange button and the preset dots for the pair of columns, and both
    // columns work it out from the same model, so they agree on which one it is.
    const DesktopSide controlSide = arrangeControlSide(m_model, context);
    const bool arranging = m_model.isReorderingDesktopModules.get();
    const QString arrangeSymbol = arranging ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("list.bullet");
    const QString arrangeHelp
        = arranging ? localized("Finish arranging desktop modules") : localized("Arrange desktop modules");
    const QColor arrangeTint = atOpacity(m_palette.appKitInk, arranging ? 0.9 : 0.58);
    const auto toggle = [this, context] { toggleArrangeMode(m_model, context); };
    m_arrangeLeading->update(arrangeSymbol, arrangeHelp, arrangeTint, toggle);
    m_arrangeTrailing->update(arrangeSymbol, arrangeHelp, arrangeTint, toggle);
    // Both columns' buttons carry the hint: the one shown is the control column's.
    const QString arrangeHint = localized(
        "Drag modules to reorder or move them between sides. Use each module\u2019s close button to remove it.");
    m_arrangeLeading->setAccessibleDescription(arrangeHint);
    m_arrangeTrailing->setAccessibleDescription(arrangeHint);
    // The left column uses the button at its outer left end and the right column the one at its
    // right end; the other button stays hidden.
    m_arrangeLeading->setVisible(side == DesktopSide::left && controlSide == DesktopSide::left);
    m_arrangeTrailing->setVisible(side == DesktopSide::right && controlSide == DesktopSide::right);

    const QColor headerInk = atOpacity(m_palette.ink, 0.62);
    QFont titleFont = scaledFont(10, QFont::DemiBold, fontScale());
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    const QString inkStyle
        = QStringLiteral("color: %1; background: transparent; border: none;").arg(styleSheetColor(headerInk));
    m_brandTitle->setFont(titleFont);
    m_brandTitle->setStyleSheet(inkStyle);
    // The label is found by its object name and the result is used without a test, so the name has
    // to match the one given in buildHeader().
    m_headerRow->findChild<QLabel*>(QStringLiteral("brandIcon"))
        ->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(themeColor())));
    m_presetTitleButton->setFont(titleFont);
    m_presetTitleButton->setStyleSheet(inkStyle + QStringLiteral(" text-align: left;"));
    m_presetTitleButton->setText(m_model.desktopPresetTitle(context));
    m_presetNameEditor->setPlaceholderText(m_model.desktopPresetTitle(context));
    m_presetNameEditor->setFont(titleFont);
    m_presetNameEditor->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background: %2; }")
            .arg(styleSheetColor(m_palette.ink), styleSheetColor(atOpacity(m_palette.surface, 0.3))));

    const bool editing = m_header.isEditingPresetName();
    m_brandTitle->setVisible(side == DesktopSide::left);
    m_presetTitleButton->setVisible(side == DesktopSide::right && !editing);
    // The draft is written only as the editor is about to appear. Doing it on every call would
    // throw the cursor to the end of the text while the user is typing.
    if (side == DesktopSide::right && editing && !m_presetNameEditor->isVisible()) {
        m_presetNameEditor->setText(m_header.presetNameDraft);
    }
    m_presetNameEditor->setVisible(side == DesktopSide::right && editing);

    const int active = m_model.desktopPresetIndex(context);
    for (int index = 0; index < static_cast<int>(m_presetDots.size()); ++index) {
        QPushButton* dot = m_presetDots[static_cast<std::size_t>(index)];
        const QColor colour = index == active ? themeColor() : atOpacity(m_palette.ink, 0.25);
        dot->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid transparent; border-radius: 5px; "
                                          "background: %1; }")
                               .arg(styleSheetColor(colour)));
        const QString help = presetSelectorHelp(m_model, index);
        dot->setToolTip(help);
        dot->setAccessibleName(help);
        dot->setVisible(side == controlSide);
    }
    m_searchField->setVisible(side == DesktopSide::left);
    m_searchField->setStyleSheet(
        QStringLiteral("#moduleSearchField { background: %1; border-radius: 5px; } "
                       "QLabel { color: %2; background: transparent; } QLineEdit { background: transparent; }")
            .arg(styleSheetColor(atOpacity(m_palette.ink, m_searchEditor->hasFocus() ? 0.12 : 0.07)),
                styleSheetColor(headerInk)));
    // The field's inks in its palette: a style sheet's colour would also make the placeholder's, at half
    // of it.
    QPalette fieldPalette = m_searchEditor->palette();
    fieldPalette.setColor(QPalette::Text, m_palette.ink);
    fieldPalette.setColor(QPalette::PlaceholderText, atOpacity(m_palette.ink, smallSecondaryTextOpacity));
    m_searchEditor->setPalette(fieldPalette);
    m_searchEditor->setFont(scaledFont(9, QFont::Normal, fontScale()));

    // Below the header, in the one column of the screen that carries it, the button that installs the
    // update on offer. It is made the first time it shows and kept.
    const bool offersUpdate = dashboardUpdateIsAvailable()
        && dashboardHeaderSide(dashboardEstimateState(m_model), m_model.desktopLayout(context)) == side;
    // The factory may be absent or return null. The member then stays null and the next update
    // tries again.
    if (offersUpdate && m_updateButton == nullptr && dashboardUpdateOffer().makeButton) {
        m_updateButton = dashboardUpdateOffer().makeButton(m_model, this);
        if (m_updateButton != nullptr) {
            m_updateButton->setFixedWidth(static_cast<int>(stackWidth));
            // Looks up the header's position instead of assuming it, so the button lands between
            // header and cards.
            m_layout->insertWidget(m_layout->indexOf(m_headerRow) + 1, m_updateButton);
        }
    }
    if (m_updateButton != nullptr) {
        m_updateButton->setVisible(offersUpdate);
    }
}

// Rebuilds the list from the current query: hidden when the query is empty, a single line of text
// when nothing matches, and otherwise a button for each result up to the row limit.
void DesktopDashboardView::updateSearchResults()
{
    if (!m_searchResults) {
        return;
    }
    // The old rows go at once from sight (a row may be the sender of the click that got here, so it is
    // deleted later).
    for (QWidget* child : m_searchResults->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // A widget keeps its first layout and refuses a second one, so the old layout has to go before
    // the new one is made. Deleting it does not delete the rows, which are disposed of above.
    delete m_searchResults->layout();
    if (m_header.moduleSearchQuery.isEmpty()) {
        m_searchResults->hide();
        return;
    }
    auto* list = new QVBoxLayout(m_searchResults);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(2);
    const auto results = m_header.searchResults();
    const QString ink = styleSheetColor(atOpacity(m_palette.ink, 0.82));
    if (results.empty()) {
        auto* none = new QLabel(localized("No modules found"), m_searchResults);
        none->setTextFormat(Qt::PlainText);
        none->setContentsMargins(7, 5, 7, 5);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(atOpacity(m_palette.ink, 0.58))));
        list->addWidget(none);
    }
    const auto visible = m_model.desktopLayout(m_configuration.displayContext).visibleModules;
    for (std::size_t i = 0; i < results.size() && i < DashboardColumnHeaderState::maximumSearchRows; ++i) {
        const DesktopModule module = results[i];
        QString label = displayName(module);
        // A check mark tells the modules already on the desktop from those that are not.
        if (visible.contains(module)) {
            label += QStringLiteral("  ") + systemSymbolGlyph(QStringLiteral("checkmark"));
        }
        // A name with an "&" ("Moon & Solar System") reads as written, not as a shortcut letter.
        auto* rowButton = new QPushButton(literalButtonText(label), m_searchResults);
        rowButton->setFlat(true);
        rowButton->setFont(scaledFont(9, QFont::Medium, fontScale()));
        rowButton->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; text-align: left; padding: 4px 7px; border: none; }").arg(ink));
        connect(rowButton, &QPushButton::clicked, this, [this, module] {
            if (m_header.openModuleFromSearch(m_model, module, m_configuration.displayContext)) {
                m_searchEditor->clear();
                m_searchEditor->clearFocus();
            }
            // This runs inside a click of one of the rows being cleared away, which is why the
            // rows are deleted later and not on the spot.
            updateSearchResults();
        });
        list->addWidget(rowButton);
    }
    m_searchResults->setStyleSheet(
        QStringLiteral("#moduleSearchResults { background: %1; border: 0.5px solid %2; border-radius: 7px; }")
            .arg(styleSheetColor(atOpacity(m_palette.surface, 0.97)), styleSheetColor(atOpacity(m_palette.ink, 0.14))));
    // Rows made in a shown list stay hidden until shown, and a layout leaves hidden rows out of its size:
    // shown first, they give the list its height (else it is an empty strip).
    for (int i = 0; i < list->count(); ++i) {
        if (QWidget* row = list->itemAt(i)->widget()) {
            row->show();
        }
    }
    m_searchResults->adjustSize();
    // The field is 18 high, so 22 puts the list 4 below it. The position is worked out in the
    // column first, so that it can be limited to the column's width.
    const QPoint fieldCorner = m_searchField->mapTo(this, QPoint(0, 22));
    // Moves the list left when it would stick out at the column's right edge: for a field at x =
    // 180 in a column 320 wide, min(180, 130) places the 190 wide list at 130, ending exactly at
    // 320.
    m_searchResults->move(mapToGlobal(QPoint(std::min(fieldCorner.x(), width() - 190), fieldCorner.y())));
    // The list is a window of its own, so showing it under a hidden column would leave it standing
    // alone on the desktop.
    if (isVisible()) {
        m_searchResults->show();
        m_searchResults->raise();
    }
}

// Takes the room that the panel has for the column. An unchanged value queues nothing, so the
// panel can pass it on with every layout of its own.
void DesktopDashboardView::setMaximumPanelHeight(double height)
{
    if (height != m_configuration.maximumPanelHeight) {
        m_configuration.maximumPanelHeight = height;
        scheduleSynchronize();
    }
}

// Marks the time in which the cards must stay as they are. When the drag ends, the pass that
// synchronize() put off is queued, if there was one.
void DesktopDashboardView::setTileDragInProgress(bool inProgress)
{
    m_tileDragInProgress = inProgress;
    if (!inProgress && m_synchronizePending) {
        m_synchronizePending = false;
        scheduleSynchronize();
    }
}

DesktopModuleCard* DesktopDashboardView::card(DesktopModule module) const
{
    const auto found = m_cards.find(module);
    return found == m_cards.end() ? nullptr : found->second;
}

// Takes a widget out of the column. It leaves the layout at once, so the order check in
// synchronize() no longer counts it, but it is deleted later, because one of its own handlers may
// have set off the change.
void DesktopDashboardView::retire(QWidget* widget)
{
    m_stackLayout->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

// Brings the view in line with the model in one pass: style, list, header, size, cards, add-module
// bar and order, in that order. Cards are kept wherever possible, since a new one loses what the
// user had open or typed in it. Running it with nothing changed leaves the cards and their order
// alone.
void DesktopDashboardView::synchronize()
{
    // Cleared before any work, so that a change made during the pass queues another one instead of
    // getting lost.
    m_synchronizeScheduled = false;
    if (m_tileDragInProgress) {
        // Only remembers that a pass is due; setTileDragInProgress(false) queues it.
        m_synchronizePending = true;
        return;
    }
    const Style style{m_model.usesDarkDesktopAppearance.get(), fontScale()};
    // False on the first pass, when there is no earlier style to compare with and the cards are
    // about to be made with the current one anyway.
    const bool restyled = m_style.has_value() && *m_style != style;
    m_style = style;
    // Assigned before the cards are handled, because restyle() and the card constructor read the
    // palette from the column. The object itself stays the same, so references to it remain good.
    m_palette = DesktopDashboardPalette::forDarkDesktopAppearance(style.dark);
    scheduleGlassCheck();
    const std::optional<DesktopModule> alone
        = m_configuration.expandedModule ? m_configuration.expandedModule : m_configuration.previewedModule;
    m_listed = alone ? std::vector<DesktopModule>{*alone}
                     : columnModules(m_model, m_configuration.side, m_configuration.displayContext);
    updateHeader();

    const QSize size = preferredSize();
    setFixedSize(size);
    // m_builtSize starts out invalid, so the first pass counts as building and not as resizing,
    // and sends no signal.
    const bool resized = m_builtSize.isValid() && size != m_builtSize;
    m_builtSize = size;

    // The cards of the modules no longer listed go.
    for (auto entry = m_cards.begin(); entry != m_cards.end();) {
        if (std::find(m_listed.begin(), m_listed.end(), entry->first) == m_listed.end()) {
            retire(entry->second);
            // Erasing invalidates the iterator, so the loop goes on from the one that erase()
            // returns.
            entry = m_cards.erase(entry);
        } else {
            ++entry;
        }
    }
    // Each listed module keeps its card unless its presentation changed or it cannot take the new style;
    // each takes its height.
    const DashboardEstimateState state = dashboardEstimateState(m_model);
    // Kept as the figures that the cards' heights are now based on. The observers compare with
    // them to decide whether a new pass is needed.
    m_estimateState = state;
    std::vector<QWidget*> ordered;
    std::vector<QWidget*> made;
    for (const DesktopModule module : m_listed) {
        // A reference into the map: a module new to the list gets a null entry here, and assigning
        // below stores the new card directly.
        DesktopModuleCard*& card = m_cards[module];
        // The order of the tests matters. restyle() changes the card, so it runs only when the
        // style is new and the presentation still fits; if it returns false, the card is replaced.
        if (card != nullptr
            && (card->presentation() != DesktopModuleCard::presentationIn(*this, module)
                || (restyled && !card->restyle()))) {
            retire(card);
            card = nullptr;
        }
        const double height = cardHeight(state, module);
        if (card == nullptr) {
            card = new DesktopModuleCard(*this, module, height, m_stack);
            card->setObjectName(QStringLiteral("card-")
                + QString::fromUtf8(rawValue(module).data(), static_cast<qsizetype>(rawValue(module).size())));
            made.push_back(card);
        } else {
            // Heights are set in place, so a card that grows by a line keeps its content and its
            // state.
            card->setFixedHeight(static_cast<int>(std::lround(height)));
        }
        ordered.push_back(card);
    }
    // In arrange mode the add-module bar follows the cards; it is made again when what it offers changed.
    if (!alone && m_model.isReorderingDesktopModules.get()) {
        const auto addable = addableModules(m_model, m_configuration.side, m_configuration.displayContext);
        // The bar's menu and colours are fixed when it is made, so a new list or style calls for a
        // new bar.
        if (m_addModuleControl != nullptr && (restyled || addable != m_addable)) {
            retire(m_addModuleControl);
            m_addModuleControl = nullptr;
        }
        if (m_addModuleControl == nullptr) {
            m_addModuleControl = new AddModuleControl(*this, m_stack);
            m_addable = addable;
            made.push_back(m_addModuleControl);
        }
        ordered.push_back(m_addModuleControl);
    } else if (m_addModuleControl != nullptr) {
        retire(m_addModuleControl);
        m_addModuleControl = nullptr;
    }
    // The cards in the listed order, above the closing stretch: moved only when the order differs.
    bool inOrder = m_stackLayout->count() == static_cast<int>(ordered.size()) + 1;
    // The layout matches when it holds the cards, the bar if there is one, and the closing
    // stretch: three cards without a bar make four items. If the count is off, the loop is skipped
    // and the widgets are placed anew.
    for (int index = 0; inOrder && index < static_cast<int>(ordered.size()); ++index) {
        inOrder = m_stackLayout->itemAt(index)->widget() == ordered[static_cast<std::size_t>(index)];
    }
    // Everything is taken out before anything is put back, so each index counts from a layout that
    // holds just the stretch, which thereby ends up last again.
    if (!inOrder) {
        for (QWidget* widget : ordered) {
            m_stackLayout->removeWidget(widget);
        }
        for (int index = 0; index < static_cast<int>(ordered.size()); ++index) {
            m_stackLayout->insertWidget(index, ordered[static_cast<std::size_t>(index)]);
        }
    }
    // A child added to a parent that is already visible stays hidden until it is shown. This waits
    // until the layout has its final order.
    for (QWidget* widget : made) {
        widget->show();
    }
    // An expanded view uses its width less 28, but no less than a normal stack: the default of 560
    // gives 532.
    const double stackWidthNow = m_configuration.expandedModule
        ? std::max(m_configuration.expandedPresentationWidth.value_or(560) - 28, stackWidth)
        : stackWidth;
    m_scroll->setFixedWidth(static_cast<int>(stackWidthNow));
    update();
    // Sent last, when cards, heights and order are settled, so a receiver that asks for the size
    // or the cards gets the new state.
    if (resized) {
        emit preferredSizeChanged();
    }
}

// Called by the expanded module's content with its measured height. Stopping at an equal value
// ends the circle in which a new height causes a layout, which causes another measurement.
void DesktopDashboardView::setExpandedContentHeight(double height)
{
    if (!m_configuration.expandedModule || m_expandedContentHeight == height) {
        return;
    }
    m_expandedContentHeight = height;
    scheduleSynchronize();
}

// Gives the height of one card, which preferredSize() and synchronize() both use, so that the
// window and the card inside it agree. An expanded card uses its measured content once known, and
// the estimate less the 28 around it until then.
double DesktopDashboardView::cardHeight(const DashboardEstimateState& state, DesktopModule module) const
{
    if (m_configuration.expandedModule) {
        // A card that measured its content is that tall below its title row.
        return m_expandedContentHeight ? *m_expandedContentHeight + titleRowHeight + dashboardCardTitleSpacing
                                       : estimatedExpandedCardHeight(state, module) - 28;
    }
    switch (module) {
    case DesktopModule::notepad:
        return estimatedNotepadCardHeight(state);
    case DesktopModule::aiChat:
        // A preview has no column that it would have to share room with, so it takes the plain
        // scaled height. The same distinction is made for the vocabulary card below.
        if (!m_configuration.previewedModule) {
            // The chat card gives up what the column lacks of room, so that its composer shows.
            return chatCardHeightInColumn(state, m_configuration.side,
                m_model.desktopLayout(m_configuration.displayContext), m_configuration.maximumPanelHeight);
        }
        return scaledCardHeight(state, module);
    case DesktopModule::vocabularyStudy:
        // The card is as tall as its content measured itself, as the column's height counts it: a card of
        // long sentences keeps its footer, also at the end of a column that scrolls.
        if (!m_configuration.previewedModule) {
            return vocabularyCardHeightInColumn(state);
        }
        [[fallthrough]];
    default:
        return scaledCardHeight(state, module);
    }
}

void DesktopDashboardView::setTargetedModule(std::optional<DesktopModule> module)
{
    m_targetedModule = module;
}

void DesktopDashboardView::setLaneTargeted(bool targeted)
{
    m_laneIsTargeted = targeted;
}

// Hands the dropped text to the model for this column's side and context. `target` is the card it
// was dropped on, or empty for the bar. The highlights are cleared only when the drop is taken.
bool DesktopDashboardView::dropModule(const QStringList& dropped, std::optional<DesktopModule> target)
{
    const bool accepted
        = dropDraggedModule(m_model, dropped, target, m_configuration.side, m_configuration.displayContext);
    if (accepted) {
        m_targetedModule.reset();
        m_laneIsTargeted = false;
    }
    return accepted;
}

// Tells the model's handler which column is being dragged, by side and display. Either handler may
// be unset, and the drag then goes unreported. DesktopDashboardPanels::installModelHandlers() is
// what sets them.
void DesktopDashboardView::notifyColumnDrag(bool began)
{
    const auto& handler = began ? m_model.desktopColumnDragBeganHandler : m_model.desktopColumnDragEndedHandler;
    if (handler) {
        handler(m_configuration.side, m_configuration.displayID);
    }
}

namespace {

// The user's tint behind the cards: its colour and opacity (0 when it is off or covers the whole screen).
std::pair<QColor, double> columnTint(const AppModel& model)
{
    // A tint that is off or meant for another scope is returned with opacity 0. Painting skips it,
    // and blending it over the ground in updateGlass() changes nothing, so neither caller needs a
    // case of its own.
    const auto style = model.desktopWallpaperTintStyle.get();
    if (style == DesktopWallpaperTintStyle::off
        || model.desktopWallpaperTintScope.get() != DesktopWallpaperTintScope::moduleStacks) {
        return {QColor(Qt::white), 0.0};
    }
    return {style == DesktopWallpaperTintStyle::dark ? QColor(Qt::black) : QColor(Qt::white),
        std::clamp(model.desktopWallpaperTintOpacity.get(), 0.0, 1.0)};
}

} // namespace

void DesktopDashboardView::paintEvent(QPaintEvent* event)
{
    const auto [tint, tintOpacity] = columnTint(m_model);
    // With neither tint nor glass there is nothing to draw, and the desktop shows through between
    // the cards.
    if (tintOpacity <= 0 && m_glassOpacity <= 0) {
        return;
    }
    // A soft tint behind the cards, inset from the column's edges, and over it the glass their text needs:
    // under every card (the last one ends two points above the column's bottom edge). Only the part to
    // repaint is filled, in bands the painting thread fills itself: a card's clock or metrics repaint
    // the column behind them every second or two.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, 0), 12, 12);
    // The tint goes under the glass. updateGlass() assumes the same order, as it blends the tint
    // over the ground before it asks how much glass is needed; swapping the two fills would make
    // that figure wrong.
    if (tintOpacity > 0) {
        fillPathInBands(painter, shape, atOpacity(tint, tintOpacity), event->rect());
    }
    if (m_glassOpacity > 0) {
        fillPathInBands(painter, shape, atOpacity(m_palette.surface, m_glassOpacity), event->rect());
    }
}

// Starts the wait anew on each call, so that only the last of a run of changes is acted on. Hidden
// columns are passed over, as showEvent() asks again.
void DesktopDashboardView::scheduleGlassCheck()
{
    if (m_glassCheck != nullptr && isVisible()) {
        m_glassCheck->start();
    }
}

// Works out how opaque the layer behind the cards has to be for their text to stay readable on
// what lies behind the column, and repaints if that has changed.
void DesktopDashboardView::updateGlass()
{
    // The column may have been hidden during the timer's wait.
    if (!isVisible()) {
        return;
    }
    // What shows behind the column: the panel's opaque backdrop where no compositing manager runs, else
    // the desktop's picture. A picture that cannot be read is taken as the hardest ground there is.
    // In a panel that lays its own glass under its content (the expanded panel), the ground is that glass.
    QColor ground;
    // Null when the column sits in some other window, and the desktop behind it is then the only
    // ground considered.
    const auto* panel = qobject_cast<const TopEdgeMovableDesktopPanel*>(window());
    if (panel != nullptr && (panel->drawsOpaqueBackdrop() || panel->contentGround().isValid())) {
        ground = panel->contentGround();
    } else if (CompositorWatcher::shared().compositing()) {
        ground = hardestGroundBehind(QRect(mapToGlobal(QPoint(0, 0)), size()), m_palette);
    }
    // No valid ground means no glass. That is also the result without a compositing manager when
    // the window is not a panel with a ground of its own.
    double glass = 0;
    if (ground.isValid()) {
        // The text stands on the tinted ground and not on the bare one, so the tint is laid over
        // it first.
        const auto [tint, tintOpacity] = columnTint(m_model);
        glass = legibleGlassOpacity(blendedOver(tint, tintOpacity, ground), m_palette);
    }
    if (glass != m_glassOpacity) {
        m_glassOpacity = glass;
        update();
    }
}

// Watches two objects: the scroll viewport, for the marks, and the window around the column, for
// the glass. It returns what the base class says and so keeps no event from its receiver.
bool DesktopDashboardView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_scroll != nullptr && watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        placeScrollMarks();
    }
    if (watched == m_watchedWindow
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        scheduleGlassCheck();
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopDashboardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The search's list goes with the column it belongs to.
    if (m_searchResults != nullptr) {
        m_searchResults->hide();
    }
}

// Follows the window that holds the column, asks for a reading of the glass, and starts the
// fade-in if it is still due. It runs on every showing, so each of its steps has to stand being
// repeated.
void DesktopDashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window that holds the column moves it over other parts of the desktop.
    if (window() != m_watchedWindow) {
        // A column moved to another window would otherwise go on reacting to the old one. The
        // pointer is guarded, so a window already destroyed reads as null here.
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
        if (auto* panel = qobject_cast<TopEdgeMovableDesktopPanel*>(m_watchedWindow.data())) {
            // The unique connection keeps a column that returns to an earlier panel from being
            // connected twice. Qt can tell such duplicates only for member functions, so a lambda
            // would not do here.
            connect(panel, &TopEdgeMovableDesktopPanel::glassChanged, this, &DesktopDashboardView::scheduleGlassCheck,
                Qt::UniqueConnection);
        }
    }
    scheduleGlassCheck();
    if (!m_launchRevealIsComplete) {
        // Waits one turn of the event loop. If several showings queue this before it runs, the
        // flag in startLaunchReveal() lets only the first one through.
        QTimer::singleShot(0, this, [this] { startLaunchReveal(); });
    }
}

// Makes a column fade in again as at its first showing. Expanded and previewed views are left as
// they are.
void DesktopDashboardView::replayLaunchReveal()
{
    if (m_configuration.expandedModule || m_configuration.previewedModule) {
        return;
    }
    m_launchRevealIsComplete = false;
    QTimer::singleShot(0, this, [this] { startLaunchReveal(); });
}

// Gives the header and each card an effect that hides it, and an animation that brings it in after
// a delay of its own. Effect and animation both go when the item is shown, or with the item if
// that goes first.
void DesktopDashboardView::startLaunchReveal()
{
    if (m_launchRevealIsComplete) {
        return;
    }
    m_launchRevealIsComplete = true;
    const int count = static_cast<int>(m_listed.size());
    std::vector<QWidget*> items;
    if (m_headerRow) {
        items.push_back(m_headerRow);
    }
    if (m_stack) {
        for (auto* card : m_stack->findChildren<DesktopModuleCard*>(Qt::FindDirectChildrenOnly)) {
            items.push_back(card);
        }
    }
    // The header has position 0 and the first card 1, also when there is no header, so the cards'
    // delays do not depend on it.
    int position = m_headerRow ? 0 : 1;
    // Under reduced motion the cards only fade, all at once and a little sooner.
    const bool reduceMotion = desktopReducesMotion();
    // Each item fades in while it comes down 6 points to its place (under reduced motion it only fades).
    for (QWidget* item : items) {
        auto* effect = new LaunchRevealEffect(reduceMotion ? 0 : 6, item);
        // The item takes ownership of the effect and deletes it when another is set or when it is
        // cleared, which is why the animation holds just a guarded pointer to it.
        item->setGraphicsEffect(effect);
        auto* fade = new QVariantAnimation(item);
        fade->setDuration(reduceMotion ? 150 : 180);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        QPointer<LaunchRevealEffect> shown(effect);
        connect(fade, &QVariantAnimation::valueChanged, item, [shown](const QVariant& value) {
            if (shown) {
                shown->setProgress(value.toDouble());
            }
        });
        QPointer<QWidget> target(item);
        connect(fade, &QVariantAnimation::finished, item, [target] {
            if (target) {
                // Clearing the effect also lets the item paint directly again, instead of through
                // a picture of itself at every repaint.
                target->setGraphicsEffect(nullptr); // nothing is left running once shown
            }
        });
        // The delay is in seconds and the timer takes milliseconds: 0.045 becomes 45.
        const double delay = launchRevealDelay(position, count, reduceMotion);
        // With the animation as the timer's context, a card removed during its delay takes the
        // pending start with it, since the animation is the card's child.
        QTimer::singleShot(static_cast<int>(std::lround(delay * 1000)), fade,
            [fade] { fade->start(QAbstractAnimation::DeleteWhenStopped); });
        ++position;
    }
}

} // namespace quillfen
