/*
 * Covers the desktop with a translucent dimming and shows on it either the setup card or the step
 * card, whichever the controller's state calls for. The constructor builds the fixed texts and
 * subscribes to the controller, whose changes lead to showCard, which fills a card and then places
 * it. Buttons only call the controller, so a click comes back as a state change rather than
 * altering the card directly. A second path keeps the fixed texts readable: moves, resizes and
 * changes behind the view start a short timer, measureGlass works out how much glass each text
 * needs, and paintEvent draws it from the stored values.
 */
#include "Quillfen/Onboarding/Views/DesktopTourView.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/DesktopGround.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Onboarding/Views/DesktopOnboardingController.h"
#include "Quillfen/Onboarding/Views/DesktopSetupView.h"
#include "Quillfen/Onboarding/Views/OnboardingStyle.h"
#include "Quillfen/Settings/Views/SettingsControls.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfen {

namespace {

// The step card's margin, and the location chip's padding on each side.
constexpr int stepCardMargin = 34;
// Used both in the chip's style sheet and in fitLocationHint's width sum, so the two stay in step
// when it changes.
constexpr int locationHintPadding = 16;

// The dimming over the desktop, and the glass under the texts that lie on it, in its colour.
const QColor dimmingColour = QColor::fromRgbF(0.025f, 0.035f, 0.065f);
// paintEvent draws with this value and measureGlass calculates with it; the glass fits the picture
// only while both use the same one.
constexpr double dimmingOpacity = 0.78;

} // namespace

DesktopTourView::DesktopTourView(DesktopOnboardingController& tour, QWidget* parent)
    : QWidget(parent)
    , m_tour(tour)
{
    setObjectName(QStringLiteral("desktopTourView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 36, 36, 36);
    auto* header = new QHBoxLayout;
    auto* wordmark = tourLabel(QStringLiteral("ZENTROVA"), this, 11, 500);
    QFont spaced = wordmark->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    wordmark->setFont(spaced);
    header->addWidget(wordmark);
    header->addStretch(1);
    m_endButton = new QPushButton(this);
    m_endButton->setObjectName(QStringLiteral("endTour"));
    m_endButton->setFlat(true);
    m_endButton->setStyleSheet(QStringLiteral("color: white; border: none; padding: 4px;"));
    connect(m_endButton, &QPushButton::clicked, this, [this] { m_tour.finishTour(); });
    header->addWidget(m_endButton);
    column->addLayout(header);
    m_cardArea = new QWidget(this);
    // The cards lie in this area without a layout, so nothing moves them when it resizes. The
    // filter catches the resize and calls placeCard.
    m_cardArea->installEventFilter(this);
    column->addWidget(m_cardArea, 1);
    auto* footnote = tourLabel(onboardingText("Replay anytime in Settings → General"), this, 11, 400, 0.5);
    footnote->setObjectName(QStringLiteral("tourFootnote"));
    column->addWidget(footnote, 0, Qt::AlignHCenter);

    // The texts on the dimming, measured again a moment after one of them or what lies behind them moves.
    m_onDimming = {{wordmark, 1.0}, {m_endButton, 1.0}, {footnote, 0.5}};
    for (const TextOnDimming& each : m_onDimming) {
        each.text->installEventFilter(this);
    }
    // Starting a running timer restarts it, so a burst of moves or resizes ends in one
    // measurement, 120 ms after the last.
    m_glassCheck = new QTimer(this);
    m_glassCheck->setObjectName(QStringLiteral("tourGlassCheck"));
    m_glassCheck->setSingleShot(true);
    m_glassCheck->setInterval(120);
    connect(m_glassCheck, &QTimer::timeout, this, [this] { measureGlass(); });
    // A hidden view skips the timer because showEvent measures afresh anyway.
    const auto later = [this] {
        if (isVisible()) {
            m_glassCheck->start();
        }
    };
    connect(&DesktopGround::shared(), &DesktopGround::groundChanged, this, later);
    connect(&DesktopGround::shared(), &DesktopGround::clearWindowsChanged, this, later);
    connect(&CompositorWatcher::shared(), &CompositorWatcher::compositingChanged, this, later);

    // The step card's keys: Return goes forward, the left arrow goes back (not at the first step).
    auto* forward = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // Return on the main keys and Enter on the keypad are different key codes in Qt, so each needs
    // its own shortcut.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    auto* back = new QShortcut(QKeySequence(Qt::Key_Left), this);
    // Window context lets the keys work whichever widget in the window has the focus, for instance
    // the step title that showCard focuses.
    for (QShortcut* shortcut : {forward, enter, back}) {
        shortcut->setContext(Qt::WindowShortcut);
    }
    const auto press = [this](const char* name) {
        if (m_stepCard) {
            if (auto* button = m_stepCard->findChild<QPushButton*>(QLatin1String(name))) {
                button->click();
            }
        } else if (m_setup) {
            m_setup->pressDefaultButton(name);
        }
    };
    connect(forward, &QShortcut::activated, this, [press] { press("forward"); });
    connect(enter, &QShortcut::activated, this, [press] { press("forward"); });
    connect(back, &QShortcut::activated, this, [this] {
        if (m_stepCard) {
            if (auto* button = m_stepCard->findChild<QPushButton*>(QStringLiteral("back"))) {
                button->click();
            }
        }
    });

    // A new caption changes the button's size, which the event filter sees as a resize, so its
    // glass is measured again without a call here.
    keepUpdated(this, [this] {
        m_endButton->setText(
            m_tour.didPersonalize.get() ? onboardingText("Go to my desktop") : onboardingText("Skip tour"));
    });
    // The two reads only register what this update depends on. showCard itself uses peek, which
    // leaves no dependency, so dropping a read here would stop the card from following that value.
    keepUpdated(this, [this] {
        (void)m_tour.setupStage.get().has_value();
        (void)m_tour.step.get();
        showCard();
    });
}

// Brings the cards in line with the controller's present state and can be called repeatedly: a
// setup stage means the setup card, none means the step card. The step card is hidden and kept for
// reuse, while the setup card is discarded and built anew.
void DesktopTourView::showCard()
{
    const bool setup = m_tour.setupStage.peek().has_value();
    // Taken before anything is shown or hidden, since afterwards the step card would count as
    // visible even on its first appearance. On the first call both cards are null, so nothing is
    // eased in.
    const bool replacing = (m_stepCard && m_stepCard->isVisible()) || m_setup;
    if (setup) {
        if (m_stepCard) {
            m_stepCard->hide();
        }
        if (!m_setup) {
            m_setup = new DesktopSetupView(m_tour, m_cardArea);
            m_setup->show();
        }
    } else {
        if (m_setup) {
            // The stage may change from within one of the setup card's own handlers, so it is
            // hidden at once but deleted later from the event loop. Clearing the pointer keeps
            // placeCard from touching it meanwhile.
            m_setup->hide();
            m_setup->deleteLater();
            m_setup = nullptr;
        }
        // One step card for the whole tour: a step changes its texts, not the card.
        if (!m_stepCard) {
            m_stepCard = makeStepCard();
        }
        // The texts go in before placeCard runs, because the card's height depends on how they
        // wrap.
        showStep(m_tour.step.peek());
        m_stepCard->show();
        if (auto* title = m_stepCard->findChild<QLabel*>(QStringLiteral("stepTitle"))) {
            title->setFocus(); // focus follows the step, so assistive technology reads its title
        }
    }
    placeCard();
    if (replacing && m_stepCard && m_stepCard->isVisible()) {
        animateEntrance(m_stepCard, 180, QEasingCurve::InOutQuad); // a change of step eases in
    }
}

// The object names set here are how showStep, showCard, fitLocationHint and the shortcuts find the
// parts. showStep casts and uses most of them without a null check, so a name must be changed in
// both places.
QWidget* DesktopTourView::makeStepCard()
{
    auto* card = new QWidget(m_cardArea);
    card->setObjectName(QStringLiteral("stepCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border and rounded background on the card itself; without it the
    // child labels would inherit the rule.
    card->setStyleSheet(QStringLiteral("#stepCard { background: rgba(15,18,26,0.96); border-radius: 28px; border: 1px "
                                       "solid rgba(255,255,255,0.1); }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(stepCardMargin, stepCardMargin, stepCardMargin, stepCardMargin);
    column->setSpacing(23);
    auto* symbol = tourLabel(QString(), card, 30);
    symbol->setObjectName(QStringLiteral("stepSymbol"));
    symbol->setStyleSheet(QStringLiteral("color: rgb(186,207,255); background: transparent;"));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* title = tourLabel(QString(), card, 32, 300);
    title->setObjectName(QStringLiteral("stepTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    // A label takes no focus by default. This policy also lets Tab and a click reach the title.
    title->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(title);
    auto* message = tourLabel(QString(), card, 15, 400, 0.76);
    message->setObjectName(QStringLiteral("stepMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    auto* hint = tourLabel(QString(), card, 12, 500);
    hint->setObjectName(QStringLiteral("locationHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: white; background: rgba(255,255,255,0.08); border-radius: 12px; "
                                       "padding: 12px %1px;")
                            .arg(locationHintPadding));
    column->addWidget(hint, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(18);
    buttons->addStretch(1);
    auto* back = new QPushButton(onboardingText("Back"), card);
    back->setObjectName(QStringLiteral("back"));
    back->setFlat(true);
    back->setStyleSheet(QStringLiteral("color: white; border: none;"));
    connect(back, &QPushButton::clicked, this, [this] { m_tour.goBack(); });
    buttons->addWidget(back);
    auto* forward = new QPushButton(card);
    forward->setObjectName(QStringLiteral("forward"));
    forward->setStyleSheet(QStringLiteral("QPushButton { color: rgba(0,0,0,0.85); background: white; border-radius: "
                                          "18px; padding: 12px 22px; font-weight: 600; font-size: 13pt; }"));
    connect(forward, &QPushButton::clicked, this, [this] { m_tour.advance(); });
    buttons->addWidget(forward);
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* progress = new QWidget(card);
    progress->setObjectName(QStringLiteral("progress"));
    auto* dots = new QHBoxLayout(progress);
    dots->setSpacing(6);
    dots->setContentsMargins(0, 0, 0, 0);
    for (const DesktopTourStep each : allDesktopTourSteps) {
        auto* dot = new QWidget(progress);
        // The name carries the step's raw value, by which showStep finds the dot again.
        dot->setObjectName(QStringLiteral("dot%1").arg(rawValue(each)));
        dots->addWidget(dot);
    }
    column->addWidget(progress, 0, Qt::AlignHCenter);
    return card;
}

// Rewrites the existing card for the given step. The card must exist already, which showCard sees
// to.
void DesktopTourView::showStep(DesktopTourStep step)
{
    const DesktopTourStepContent& text = content(step);
    const auto named = [this](const char* name) {
        return m_stepCard->findChild<QWidget*>(QLatin1String(name), Qt::FindChildrenRecursively);
    };
    auto* symbol = static_cast<QLabel*>(named("stepSymbol"));
    symbol->setText(symbolGlyph(text.symbol));
    symbol->setProperty("symbol", QString::fromLatin1(text.symbol));
    auto* title = static_cast<QLabel*>(named("stepTitle"));
    title->setText(onboardingText(text.title));
    title->setAccessibleName(title->text());
    static_cast<QLabel*>(named("stepMessage"))->setText(onboardingText(text.message));
    auto* hint = static_cast<QLabel*>(named("locationHint"));
    hint->setText(symbolGlyph(text.symbol) + QStringLiteral("  ") + onboardingText(text.locationHint));
    hint->setVisible(step != DesktopTourStep::welcome);
    named("back")->setVisible(step != DesktopTourStep::welcome);
    const QString forwardTitle = step == DesktopTourStep::welcome ? onboardingText("Show me around")
        : step == DesktopTourStep::voice                          ? onboardingText("Go to my desktop")
                                                                  : onboardingText("Next");
    auto* forward = static_cast<QPushButton*>(named("forward"));
    // The arrow is only in the visible caption; the accessible name keeps the plain words.
    forward->setText(forwardTitle + QStringLiteral("   \u2192"));
    forward->setAccessibleName(forwardTitle);
    named("progress")
        ->setAccessibleName(
            onboardingText("Step %d of %d", rawValue(step) + 1).replace(QStringLiteral("%d"), QLocale().toString(9)));
    for (const DesktopTourStep each : allDesktopTourSteps) {
        QWidget* dot = m_stepCard->findChild<QWidget*>(QStringLiteral("dot%1").arg(rawValue(each)));
        // The current step gets an 18 by 4 bar, the others 4 by 4. A radius of 2 is half the
        // height, so the small ones come out as circles.
        dot->setFixedSize(each == step ? 18 : 4, 4);
        setRoundedFill(dot, 2, each == step ? 0.9 : 0.22);
    }
}

void DesktopTourView::fitLocationHint(int room)
{
    auto* hint = m_stepCard->findChild<QLabel*>(QStringLiteral("locationHint"));
    // isHidden tests the chip's own flag, set by showStep. isVisible would also be false while the
    // card itself is not yet shown, and the chip would go unfitted on first placement.
    if (hint == nullptr || hint->isHidden() || room <= 0) {
        return;
    }
    // The chip is as wide as its words on one line where the card has the room, and wraps them in the
    // card's width where it has not: its text is never cut.
    const int oneLine = hint->fontMetrics().horizontalAdvance(hint->text()) + 2 * locationHintPadding + 2;
    // With the card at its full 530, room is 530 - 68 = 462. Words 300 wide need 300 + 32 + 2 =
    // 334 and stay on one line; words 480 wide need 514, so they wrap at 462.
    hint->setWordWrap(oneLine > room);
    hint->setFixedWidth(std::min(oneLine, room));
}

// Sizes come from the whole view, positions from the card area. In a 1200 by 900 view the setup
// card gets its full 800 by 610, and with the area 1200 - 72 = 1128 wide it starts at x = 164.
void DesktopTourView::placeCard()
{
    const QSize area = m_cardArea->size();
    const QSize full = size();
    if (m_setup) {
        const int width = std::min(full.width() - 48, 800);
        const int height = std::min(full.height() - 150, 610);
        m_setup->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    }
    if (m_stepCard) {
        const int width = std::min(full.width() - 48, 530);
        // Must come before the height is asked for, since a wrapped chip makes the card taller.
        fitLocationHint(width - 2 * stepCardMargin);
        // heightForWidth is negative when the layout has no height depending on width; the size
        // hint then serves instead.
        const int height = std::min(
            m_stepCard->heightForWidth(width) > 0 ? m_stepCard->heightForWidth(width) : m_stepCard->sizeHint().height(),
            area.height());
        m_stepCard->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    }
}

bool DesktopTourView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cardArea && event->type() == QEvent::Resize) {
        // Show and Hide count as well as movement, because a hidden text needs no glass and no
        // cleared area.
        placeCard();
    } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show
        || event->type() == QEvent::Hide) {
        const bool onDimming = std::any_of(m_onDimming.begin(), m_onDimming.end(),
            [watched](const TextOnDimming& each) { return each.text == watched; });
        if (onDimming && isVisible()) {
            m_glassCheck->start();
        }
    }
    // The base class returns false, so the watched widgets still receive their events.
    return QWidget::eventFilter(watched, event);
}

void DesktopTourView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    measureGlass(); // before the first frame: the tour shows at once with its glass
}

void DesktopTourView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Drops a pending measurement, then gives back each text's area as an empty rectangle, so the
    // ground no longer makes way for texts that are off screen.
    m_glassCheck->stop();
    for (const TextOnDimming& each : m_onDimming) {
        DesktopGround::shared().setClearWindowArea(each.text, QRect());
    }
}

// The texts are direct children of this view, so the result is in its coordinates. A text at (36,
// 36) sized 100 by 20 gives (22, 30) sized 128 by 32. Measuring and painting share this shape.
QRect DesktopTourView::glassShape(const QWidget& text) const
{
    return text.geometry().adjusted(-14, -6, 14, 6);
}

// Matches by address and gives 0 for a widget that is not one of the texts on the dimming.
double DesktopTourView::textGlassOpacity(const QWidget& text) const
{
    for (const TextOnDimming& each : m_onDimming) {
        if (each.text == &text) {
            return each.glass;
        }
    }
    return 0;
}

void DesktopTourView::measureGlass()
{
    // Without a compositing manager the see-through window shows black under the dimming.
    const bool seeThrough = window()->testAttribute(Qt::WA_TranslucentBackground) && isVisible()
        && CompositorWatcher::shared().compositing();
    bool changed = false;
    for (TextOnDimming& each : m_onDimming) {
        const QRect shape = glassShape(*each.text);
        // Moved from view to screen coordinates, since the ground and the other windows lie
        // outside this view.
        const QRect area(mapToGlobal(shape.topLeft()), shape.size());
        const bool shown = seeThrough && each.text->isVisible();
        // The wallpaper's legend and labels give way under the text, as under the program's clear windows.
        DesktopGround::shared().setClearWindowArea(each.text, shown ? area : QRect());
        double glass = 0;
        if (shown) {
            // Under another of the program's windows lies what that window shows, texts and all: taken at
            // its lightest, as is a ground that cannot be read.
            const QColor ground = DesktopGround::shared().clearWindowsArea(each.text).intersects(area)
                ? QColor(Qt::white)
                : hardestGroundBehind(area, DesktopDashboardPalette::darkWallpaper());
            // The ground is first mixed with the dimming: white under 0.78 comes out at roughly
            // 0.24 red, 0.25 green and 0.27 blue. The footnote's ink is only half opaque, so its
            // own opacity goes into the sum.
            glass = legibleVeilOpacity(
                blendedOver(dimmingColour, dimmingOpacity, ground), dimmingColour, Qt::white, each.inkOpacity);
        }
        // Repaints only when a value really differs, so repeated measurements of an unchanged
        // scene cost no drawing.
        if (glass != each.glass) {
            each.glass = glass;
            changed = true;
        }
    }
    if (changed) {
        update();
    }
}

// Glass goes over the dimming in the same colour, so it deepens it locally. Glass of 0.5 leaves
// half of the remaining 0.22, covering the desktop by 0.89 in all. The child widgets paint
// afterwards, on top.
void DesktopTourView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor dimming = dimmingColour;
    dimming.setAlphaF(static_cast<float>(dimmingOpacity));
    painter.fillRect(rect(), dimming);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const TextOnDimming& each : m_onDimming) {
        if (each.glass > 0 && each.text->isVisible()) {
            QColor glass = dimmingColour;
            glass.setAlphaF(static_cast<float>(each.glass));
            painter.setBrush(glass);
            const QRectF shape = glassShape(*each.text);
            // Half the height as radius makes the ends full semicircles, 16 for a shape 32 high.
            painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        }
    }
}

} // namespace quillfen
