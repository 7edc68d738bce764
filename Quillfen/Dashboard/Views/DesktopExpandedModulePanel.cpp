/*
 * Shows the model's expanded module in a resizable panel of its own. The controller opens and
 * closes the panel by the model's expandedDesktopModule, and the root widget inside it builds the
 * header and the body for that module. The root never patches its widgets: a change of module,
 * appearance, theme colour, font size or width throws the body away and builds it again from the
 * model's current values. The buttons only call the model, and its observers bring the change back
 * here.
 */
#include "Quillfen/Dashboard/Views/DesktopExpandedModulePanel.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSizeGrip>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("DesktopExpandedModuleRoot", text);
}

// Modules for which paintEvent draws a ground behind the whole panel; for the others the root
// paints nothing.
bool hasOpaqueBacking(DesktopModule module)
{
    return module == DesktopModule::documents || module == DesktopModule::imageEditor;
}

} // namespace

DesktopExpandedModuleRoot::DesktopExpandedModuleRoot(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The rebuild waits for the event loop because the change may come from a button inside
    // m_body: closing calls collapseModule from the button's own click, and an immediate rebuild
    // would delete that button while its handler still runs. With this as the timer's context, a
    // pending rebuild is dropped if the root is destroyed first.
    const auto onChange = [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); };
    m_model.expandedDesktopModule.observe(this, onChange);
    m_model.fullDesktopModule.observe(this, onChange);
    m_model.usesDarkDesktopAppearance.observe(this, onChange);
    m_model.halvaneThemeColor.observe(this, onChange);
    m_model.appFontSize.observe(this, onChange);
    rebuild();
}

std::optional<DesktopModule> DesktopExpandedModuleRoot::presentedModule() const
{
    // The full desktop takes precedence: while it shows a module this panel presents none, even if
    // expandedDesktopModule is still set. Once it is cleared, the observer rebuilds and the
    // expanded module is back.
    if (m_model.fullDesktopModule.peek()) {
        return std::nullopt;
    }
    return m_model.expandedDesktopModule.peek();
}

void DesktopExpandedModuleRoot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content is made for a fixed width, so a new width needs a new body, while a change of
    // height alone is left to the layout. Comparing with m_shownWidth, which rebuild records,
    // avoids a second build for the same width.
    if (m_shown && width() != m_shownWidth) {
        rebuild();
    }
    if (m_usageRegion != nullptr) {
        m_usageRegion->setGeometry(rect());
    }
}

void DesktopExpandedModuleRoot::rebuild()
{
    // Takes the header, the content and the size grip with it, as they are all children of m_body.
    // Any pointer to them is stale from here on.
    delete m_body;
    m_body = nullptr;
    delete m_usageRegion;
    m_usageRegion = nullptr;
    // The view belonged to the scroll area inside m_body and is already gone, so the pointer is
    // only cleared.
    m_presentation = nullptr;
    m_shown = presentedModule();
    m_shownWidth = width();
    // paintEvent depends on m_shown, so a repaint is due even when there is nothing to build and
    // the function returns below.
    update();
    if (!m_shown) {
        return;
    }
    const DesktopModule module = *m_shown;
    const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    const double scale = textScale(m_model.appFontSize.peek());

    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);

    // The header row: dragging it moves the panel.
    auto* header = new WindowDragArea(m_body);
    header->setObjectName(QStringLiteral("expandedHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* title = new QLabel(systemSymbolGlyph(QStringLiteral("rectangle.expand.vertical")) + QStringLiteral("  ")
            + displayName(module).toUpper(),
        header);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = QApplication::font();
    // Rounded to whole pixels: a scale of 1.25 gives 12.5, which becomes 13.
    titleFont.setPixelSize(static_cast<int>(std::lround(10 * scale)));
    titleFont.setBold(true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    title->setFont(titleFont);
    // Presses on the title fall through to the header, so the panel can be dragged by its text
    // too.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(atOpacity(palette.ink, 0.58).name(QColor::HexArgb)));
    row->addWidget(title);
    row->addStretch(1);
    const QColor buttonInk = atOpacity(palette.ink, 0.58);
    AppModel& model = m_model;
    // Weather and moon get a labelled button before the close button; documents gets an icon alone
    // after it, further down. The two cases exclude each other, so at most one fullDesktopButton
    // exists at a time.
    if (module == DesktopModule::weather || module == DesktopModule::moon) {
        auto* full = new DesktopIconButton(
            QStringLiteral("rectangle.inset.filled"),
            module == DesktopModule::weather ? localized("Open weather in Dera Dovodov")
                                             : localized("Explore the solar system through time"),
            buttonInk, [&model, module] { model.showFullDesktopModule(module); }, header);
        full->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        full->setText(systemSymbolGlyph(QStringLiteral("rectangle.inset.filled")) + QStringLiteral(" Dera Dovodov"));
        full->setObjectName(QStringLiteral("fullDesktopButton"));
        row->addWidget(full);
    }
    // The name goes in after translation, so a translated sentence may place %1 where its grammar
    // needs it.
    const QString closeHelp = localized("Close expanded %1").arg(displayName(module));
    auto* close = new DesktopIconButton(
        module == DesktopModule::documents ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                           : QStringLiteral("xmark"),
        closeHelp, buttonInk, [&model, module] { model.collapseModule(module); }, header);
    close->setObjectName(QStringLiteral("closeExpandedButton"));
    row->addWidget(close);
    if (module == DesktopModule::documents) {
        auto* full = new DesktopIconButton(
            QStringLiteral("rectangle.inset.filled"), localized("Open Documents in Dera Dovodov"), buttonInk,
            [&model] { model.showFullDesktopModule(DesktopModule::documents); }, header);
        full->setObjectName(QStringLiteral("fullDesktopButton"));
        row->addWidget(full);
    }
    column->addWidget(header);

    // The image editor, the documents workspace and the moon's workspace fill the panel below the header:
    // their canvas, their own scrolling list and the moon's column take whatever height the user gives
    // the panel.
    QWidget* filling = nullptr;
    if (module == DesktopModule::imageEditor || module == DesktopModule::documents || module == DesktopModule::moon) {
        // The 52 is the body's left and right margins, 26 each. A panel 900 wide gives content 848
        // wide; one 400 wide would give 348 and is held at 358. The card branch below uses the
        // same sum.
        const DesktopModuleContentContext context{
            m_model, palette, scale, DesktopDisplayContext::primary, true, std::max(double(width()) - 52, 358.0)};
        filling = makeDesktopModuleContent(module, context, m_body);
    }
    // When no content was made, whether the module is not a filling one or the factory returned
    // null, the module is shown as a card instead.
    if (filling != nullptr) {
        filling->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(filling, 1);
        // A module shown without its card carries no card's usage marker: the panel's stands behind it.
        m_usageRegion = makeUsageRegion(module, this);
        if (m_usageRegion != nullptr) {
            // The region is not in the layout, so its geometry is set by hand here and again in
            // resizeEvent. Lowering it keeps it beneath m_body.
            m_usageRegion->setGeometry(rect());
            m_usageRegion->lower();
            m_usageRegion->show();
        }
    } else {
        // The module's card at the panel's width.
        auto* scroll = new QScrollArea(m_body);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Hiding the bars does not stop the wheel from scrolling a card taller than the panel.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        DesktopDashboardView::Configuration configuration;
        configuration.side = DesktopSide::left;
        configuration.displayContext = DesktopDisplayContext::primary;
        configuration.displayID = "expanded-module";
        configuration.maximumPanelHeight = 2000;
        configuration.expandedModule = module;
        configuration.expandedPresentationWidth = std::max(static_cast<double>(width()) - 52, 358.0);
        // Made without a parent because setWidget hands it to the scroll area, which then owns it.
        m_presentation = new DesktopDashboardView(m_model, configuration);
        scroll->setWidget(m_presentation);
        // The scroll area asks its content to fill its background with the see-through palette, which clears
        // the panel's opaque ground to black where no compositor runs: the ground shows through instead.
        m_presentation->setAutoFillBackground(false);
        column->addWidget(scroll, 1);
    }

    // The grip resizes the top-level window, so a drag that changes the width comes back through
    // resizeEvent and rebuilds the body.
    auto* grip = new QSizeGrip(m_body);
    column->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
    layout()->addWidget(m_body);
}

void DesktopExpandedModuleRoot::paintEvent(QPaintEvent*)
{
    if (!m_shown || !hasOpaqueBacking(*m_shown)) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 18, 18);
    // An alpha of 204 out of 255 is 80 percent, so a little of what lies behind the panel still
    // shows through.
    painter.fillPath(
        shape, m_model.usesDarkDesktopAppearance.peek() ? QColor(0, 0, 0, 204) : QColor(255, 255, 255, 204));
}

DesktopExpandedModulePanelController::DesktopExpandedModulePanelController(
    const ScreenProvider& screens, QObject* parent)
    : DesktopModulePanelController(screens,
        {.objectName = QStringLiteral("expandedModulePanel"),
            .windowTitle = QCoreApplication::translate("DesktopExpandedModulePanel", "Expanded Zentrova module"),
            .initialSize = {initialWidth, initialHeight},
            .minimumSize = {minimumWidth, minimumHeight},
            .frameKey = expandedModulePanelFrameKey,
            // The panel serves every module: the usage marker is each card's own.
            .usageRegion = false},
        parent)
{
}

void DesktopExpandedModulePanelController::buildContent(
    AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout)
{
    m_root = new DesktopExpandedModuleRoot(model, &panel);
    layout.addWidget(m_root);
    // The largest size leaves 48 pixels of the main screen's visible frame free in each direction
    // but never drops below the initial size: a frame 1440 wide allows 1392. It is worked out
    // once, when the content is built, and without a main screen no maximum is set here.
    if (const auto main = screens().mainScreen()) {
        panel.setMaximumSize(static_cast<int>(std::max(main->visibleFrame.width() - 48, double(initialWidth))),
            static_cast<int>(std::max(main->visibleFrame.height() - 48, double(initialHeight))));
    }
}

// Looks at the expanded module alone, so the panel still counts as open while a full desktop
// module makes the root present nothing.
bool DesktopExpandedModulePanelController::isOpen(const AppModel& model) const
{
    return model.expandedDesktopModule.peek().has_value();
}

void DesktopExpandedModulePanelController::followOpening(AppModel& model, const std::function<void()>& follow)
{
    // isOpen reads only this value, so watching it covers every change of its answer.
    model.expandedDesktopModule.observe(this, follow);
}

void DesktopExpandedModulePanelController::collapse()
{
    // Does nothing while there is no model. It names no module, unlike the close button, which
    // passes the one it was built for.
    if (AppModel* model = this->model())
        model->collapseModule(std::nullopt);
}

} // namespace quillfen
