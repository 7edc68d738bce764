/*
 * Shows the turntable panel and turns strokes on the record and moves of the crossfader into calls
 * on the deck coordinator and its players. The widgets are built by makeContent, which m_resources
 * calls back, and are looked up in the current content when needed rather than kept as members.
 * Input callbacks push changes towards the decks; refresh carries model and playhead values back
 * into the widgets and runs again when a value it read changes. The two directions meet at the
 * slider, so refresh blocks its signals while writing to it.
 */
#include "Quillfen/DJDeck/Views/ExpandedDJDeckRoot.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/DJDeck/DJDeckCardText.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/DJDeck/Views/DJDeckViewStyle.h"
#include "Quillfen/DJDeck/Views/DJTrackpadCaptureView.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/ModuleVisualResources.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"
#include "Quillfen/Foundation/AppFontSize.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quillfen {

namespace {

QString text(const char* english)
{
    // The source text is decoded as UTF-8 when no translation exists, so the dots and arrows in
    // the hints survive.
    return QCoreApplication::translate("DJDeck", english);
}

// The slider holds integers while the model's position is a fraction, so 0.375 becomes slider
// value 375.
constexpr int crossfaderSteps = 1000;
constexpr int recordSide = 390;

QLabel* label(const QString& content, const QFont& font, const QColor& color, QWidget* parent)
{
    // Plain text keeps a track title with markup characters from being read as rich text, also
    // after later setText calls.
    auto* result = new QLabel(content, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    result->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(styleSheetColor(color)));
    return result;
}

// The control hints in centred lines, as many to a line as the width takes, so that none is cut.
class DJHintRows final : public QWidget {
public:
    DJHintRows(std::vector<QLabel*> hints, int spacing, QWidget* parent)
        : QWidget(parent)
        , m_hints(std::move(hints))
        , m_spacing(spacing)
    {
        for (QLabel* hint : m_hints)
            hint->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int lines = static_cast<int>(linesFor(width).size());
        return lines * lineHeight() + (lines - 1) * lineSpacing;
    }
    QSize sizeHint() const override
    {
        // The preferred width puts all hints on one line. Spacing is added from the second hint
        // on, so widths 50, 60 and 40 with spacing 16 give 182.
        int width = 0;
        for (const QLabel* hint : m_hints)
            width += hint->sizeHint().width() + (width > 0 ? m_spacing : 0);
        return {width, lineHeight()};
    }
    QSize minimumSizeHint() const override
    {
        // At the width of the widest hint no label is cut, and the height is taken for that same
        // width, where wrapping needs the most lines.
        int widest = 0;
        for (const QLabel* hint : m_hints)
            widest = std::max(widest, hint->sizeHint().width());
        return {widest, heightForWidth(widest)};
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        int y = 0;
        for (const std::vector<QLabel*>& line : linesFor(width())) {
            // Starting one spacing below zero cancels the extra one the loop adds: hints of 50 and
            // 60 with spacing 16 give 126. In a width of 200 the line then starts at x = 37 and
            // its second hint at 103.
            int lineWidth = -m_spacing;
            for (const QLabel* hint : line)
                lineWidth += hint->sizeHint().width() + m_spacing;
            int x = std::max((width() - lineWidth) / 2, 0);
            for (QLabel* hint : line) {
                hint->setGeometry(x, y, hint->sizeHint().width(), lineHeight());
                x += hint->sizeHint().width() + m_spacing;
            }
            y += lineHeight() + lineSpacing;
        }
    }

private:
    static constexpr int lineSpacing = 6;

    int lineHeight() const
    {
        int height = 0;
        for (const QLabel* hint : m_hints)
            height = std::max(height, hint->sizeHint().height());
        return height;
    }
    std::vector<std::vector<QLabel*>> linesFor(int width) const
    {
        // Lines are filled greedily in the given order. With width 130, spacing 16 and hints of
        // 50, 60 and 40, the first two take 126 and the third, which would make 182, starts a new
        // line. A hint wider than the widget still gets a line of its own.
        std::vector<std::vector<QLabel*>> lines;
        int used = 0;
        for (QLabel* hint : m_hints) {
            const int hintWidth = hint->sizeHint().width();
            if (lines.empty() || used + m_spacing + hintWidth > width) {
                lines.push_back({hint});
                used = hintWidth;
            } else {
                lines.back().push_back(hint);
                used += m_spacing + hintWidth;
            }
        }
        return lines;
    }

    std::vector<QLabel*> m_hints;
    int m_spacing;
};

} // namespace

DJRecordView::DJRecordView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(recordSide, recordSide);
}

void DJRecordView::setAppearance(bool dark, const QColor& theme, const QColor& ink)
{
    m_dark = dark;
    m_theme = theme;
    m_ink = ink;
    update();
}

void DJRecordView::setAngle(double degrees)
{
    // refresh sets the angle whenever a tracked value changes, so an unmoved playhead must not
    // cost a repaint.
    if (degrees == m_angle)
        return;
    m_angle = degrees;
    update();
}

void DJRecordView::setCapturing(bool capturing)
{
    if (capturing == m_capturing)
        return;
    m_capturing = capturing;
    update();
}

void DJRecordView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QPointF centre(width() / 2.0, height() / 2.0);
    painter.save();
    // Moves the origin to the centre, turns, then moves it back, so the drawing below can use a
    // square from 0 to side that rotates about its middle.
    painter.translate(centre);
    // The angle grows with the playhead, so whole turns are dropped: 12000 degrees at 60 seconds
    // becomes 120.
    painter.rotate(std::fmod(m_angle, 360.0));
    painter.translate(-side / 2, -side / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, m_dark ? 0.42f : 0.78f));
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.setBrush(Qt::NoBrush);
    // Thirteen rings with insets from 10 to 130. At a side of 390 the innermost is 130 across and
    // stays clear of the 112-wide label; the opacity cycles through 0.035, 0.047 and 0.059.
    for (int i = 0; i <= 12; ++i) {
        const double inset = 10.0 * i + 10;
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(0.035 + 0.012 * (i % 3))), 1));
        painter.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.12f));
    // The marker runs from 176 above the centre down to it, its inner 56 under the label painted
    // next. The rings look the same at every angle, so this line and the lettering make the
    // turning visible.
    painter.drawRect(QRectF(side / 2 - 1, side / 2 - 176, 2, 176));
    QColor labelColor = m_theme;
    labelColor.setAlphaF(0.82f);
    painter.setBrush(labelColor);
    painter.drawEllipse(QRectF(side / 2 - 56, side / 2 - 56, 112, 112));
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.78f));
    painter.drawEllipse(QRectF(side / 2 - 5, side / 2 - 5, 10, 10));
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.82f));
    painter.setFont(djFont(9, 1, QFont::Bold, 1.1));
    painter.drawText(QRectF(0, side / 2 + 27 - 8, side, 16), Qt::AlignCenter, QStringLiteral("ZENTROVA"));
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    if (m_capturing)
        painter.setPen(QPen(withOpacity(m_theme, 0.7), 2));
    else
        painter.setPen(QPen(withOpacity(m_ink, 0.12), 1));
    // The rim is drawn after the restore, so it does not turn. The inset of 1 keeps the 2-wide
    // capture pen within the widget.
    painter.drawEllipse(QRectF(centre.x() - side / 2 + 1, centre.y() - side / 2 + 1, side - 2, side - 2));
}

ExpandedDJDeckRoot::ExpandedDJDeckRoot(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_decks(model.djCoordinator())
{
    setObjectName(QStringLiteral("expandedDJDeckRoot"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_resources = new ModuleVisualResources([this](QWidget* host) { return makeContent(host); }, this);
    layout->addWidget(m_resources);
    m_usageRegion = makeUsageRegion(DesktopModule::djDeck, this);
    // The region goes beneath the content so that it does not cover the controls. It is in no
    // layout, so resizeEvent has to size it.
    if (m_usageRegion != nullptr)
        m_usageRegion->lower();
    m_resources->followModulePanel(model, DesktopModule::djDeck);
    // A new track on either deck, or a swap of roles, gets the gains the stored crossfader prescribes.
    const auto reapply = [this] { reapplyCrossfader(); };
    // Both players are watched directly, so the reaction does not depend on which of them is Track
    // 1 or Track 2 at the moment.
    m_reapply.push_back(m_decks.djDeck().trackTitle.observe(reapply));
    m_reapply.push_back(m_decks.djScratchDeck().trackTitle.observe(reapply));
    m_reapply.push_back(model.djDeckRoleAssignment.observe(reapply));
}

DJDeckPlayer& ExpandedDJDeckRoot::controlledDeck() const
{
    // The choice is made afresh on each call, so loading Track 2 or swapping roles counts from the
    // next call. With no track on either deck the result is Track 1's player, so a caller that
    // needs a track must test hasTrack.
    DJDeckPlayer& track2 = m_decks.track2Deck();
    return track2.hasTrack() ? track2 : m_decks.track1Deck();
}

void ExpandedDJDeckRoot::reapplyCrossfader()
{
    // Goes straight to the coordinator and not through setCrossfaderManually, whose first step
    // would stop a running assisted mix on a mere track change.
    m_decks.setDJCrossfader(m_model.djCrossfaderPosition.peek());
}

void ExpandedDJDeckRoot::setCrossfaderManually(double value)
{
    if (m_model.djAIMixState.peek().isRunning())
        m_decks.stopDJAIMix();
    m_decks.setDJCrossfader(value);
}

void ExpandedDJDeckRoot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reapplyCrossfader();
}

void ExpandedDJDeckRoot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_usageRegion != nullptr)
        m_usageRegion->setGeometry(rect());
}

DJTrackpadCaptureView* ExpandedDJDeckRoot::captureView() const
{
    return m_resources->content() ? m_resources->content()->findChild<DJTrackpadCaptureView*>() : nullptr;
}

DJRecordView* ExpandedDJDeckRoot::recordView() const
{
    return m_resources->content() ? m_resources->content()->findChild<DJRecordView*>() : nullptr;
}

QSlider* ExpandedDJDeckRoot::crossfader() const
{
    return m_resources->content() ? m_resources->content()->findChild<QSlider*>() : nullptr;
}

QLabel* ExpandedDJDeckRoot::titleLabel() const
{
    // The content holds many labels, so title and status are found by object name. The names must
    // match those set in makeContent, or refresh finds no title and returns early.
    return m_resources->content() ? m_resources->content()->findChild<QLabel*>(QStringLiteral("djRecordTitle"))
                                  : nullptr;
}

QLabel* ExpandedDJDeckRoot::statusLabel() const
{
    return m_resources->content() ? m_resources->content()->findChild<QLabel*>(QStringLiteral("djRecordStatus"))
                                  : nullptr;
}

QWidget* ExpandedDJDeckRoot::makeContent(QWidget* parent)
{
    const bool dark = m_model.usesDarkDesktopAppearance.peek();
    const DesktopDashboardPalette& palette = DesktopDashboardPalette::forDarkDesktopAppearance(dark);
    const double s = scale(m_model.appFontSize.peek());
    const QColor theme = djThemeColor(m_model);
    auto* content = new QWidget(parent);
    // The panel floats over whatever wallpaper the desktop has: its own backdrop in the palette's
    // surface keeps the title, the status and the hints readable on a dark wallpaper under the light
    // palette and the other way round.
    content->setObjectName(QStringLiteral("djRecordContent"));
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet(QStringLiteral("#djRecordContent { background: %1; border-radius: 18px; }")
                               .arg(styleSheetColor(withOpacity(palette.surface, 0.9))));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    names->addWidget(
        label(text("VIRTUAL RECORD"), djFont(10, s, QFont::Bold, 1.2), withOpacity(palette.ink, 0.78), content));
    auto* title = label(QString(), djFont(11, s, QFont::Medium), withOpacity(palette.ink, 0.78), content);
    title->setObjectName(QStringLiteral("djRecordTitle"));
    names->addWidget(title);
    header->addLayout(names);
    header->addStretch(1);
    auto* status = label(QString(), djFont(8, s, QFont::Bold, 0.7), palette.ink, content);
    status->setObjectName(QStringLiteral("djRecordStatus"));
    header->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(header);

    // Record and capture view are stacked by hand in a fixed area without a layout. The capture
    // view is created second, so it lies on top and receives the pointer.
    auto* area = new QWidget(content);
    area->setFixedSize(recordSide, recordSide);
    auto* record = new DJRecordView(area);
    record->setAppearance(dark, theme, palette.ink);
    auto* capture = new DJTrackpadCaptureView(m_model.clock(), area);
    capture->setGeometry(0, 0, recordSide, recordSide);
    // The mask leaves out the corners of the square: a click at (10, 10) is about 262 from the
    // centre, beyond the radius of 195.
    capture->setMask(QRegion(0, 0, recordSide, recordSide, QRegion::Ellipse));
    // The flag is a plain bool that the tracking in refresh cannot notice, so refresh is called
    // directly.
    capture->onCaptureChanged = [this, record](bool capturing) {
        m_isCapturingTrackpad = capturing;
        record->setCapturing(capturing);
        refresh();
    };
    capture->onScratchBegan = [this] {
        m_accumulatedScratchPoints = 0;
        controlledDeck().beginScratch(m_model.clock().now());
    };
    // The deck gets the total since the gesture began, not the single step: deltas of 3, 5 and -2
    // are passed as 3, 8 and 6. Hence the reset to zero in onScratchBegan.
    capture->onScratchDelta = [this](double delta) {
        m_accumulatedScratchPoints += delta;
        controlledDeck().scratch(
            m_accumulatedScratchPoints, m_model.djScratchSensitivity.peek(), m_model.clock().now());
    };
    capture->onScratchEnded = [this] { controlledDeck().endScratch(); };
    capture->onFaderDelta
        = [this](double delta) { setCrossfaderManually(m_model.djCrossfaderPosition.peek() + delta); };
    column->addWidget(area, 0, Qt::AlignHCenter);

    auto* faderRow = new QHBoxLayout;
    faderRow->setSpacing(12);
    const QFont faderFont = djFont(8, s, QFont::Bold, 0.65);
    faderRow->addWidget(label(text("TRACK 1"), faderFont, withOpacity(palette.ink, 0.62), content));
    auto* slider = new QSlider(Qt::Horizontal, content);
    slider->setRange(0, crossfaderSteps);
    slider->setAccessibleName(text("Track crossfader"));
    // valueChanged also fires when code calls setValue, so code that moves the slider on the
    // model's behalf must block its signals.
    connect(slider, &QSlider::valueChanged, this,
        [this](int value) { setCrossfaderManually(static_cast<double>(value) / crossfaderSteps); });
    faderRow->addWidget(slider, 1);
    faderRow->addWidget(label(text("TRACK 2"), faderFont, withOpacity(palette.ink, 0.62), content));
    auto* faderHolder = new QWidget(content);
    faderHolder->setObjectName(QStringLiteral("djCrossfaderRow"));
    // The row is 330 points wide (the panel's width leaves room for it); the slider takes what the two
    // names leave.
    faderHolder->setFixedWidth(330);
    faderHolder->setLayout(faderRow);
    faderRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(faderHolder, 0, Qt::AlignHCenter);

    const QFont hintFont = djFont(7, s, QFont::Bold, 0.4);
    const std::pair<const char*, const char*> hintTexts[] = {{"UP / DOWN \u00B7 SCRATCH", "arrow.up.and.down"},
        {"LEFT EDGE \u00B7 CROSSFADER", "slider.horizontal.3"}, {"Z / X / C \u00B7 FADER", "keyboard"},
        {"\u2191 / \u2193 \u00B7 BPM", "metronome"}, {"ESC / CLICK \u00B7 RELEASE", "escape"}};
    std::vector<QLabel*> hints;
    for (const auto& [hint, symbol] : hintTexts) {
        hints.push_back(label(djSymbol(QString::fromLatin1(symbol)) + QLatin1Char(' ') + text(hint), hintFont,
            withOpacity(palette.ink, 0.62), content));
    }
    auto* hintRows = new DJHintRows(std::move(hints), 16, content);
    hintRows->setObjectName(QStringLiteral("djHintRows"));
    column->addWidget(hintRows);
    column->addStretch(1);
    // Deferred because m_resources cannot offer this content before makeContent has returned it,
    // so a direct call would miss the new widgets. With this as context, the call is dropped if
    // the panel is destroyed first.
    QTimer::singleShot(0, this, [this] { refresh(); });
    return content;
}

void ExpandedDJDeckRoot::refresh()
{
    // Each run reads its values again, so the observed set follows the deck now controlled. The
    // change callback queues the next run on the event loop, which keeps widgets from being
    // rewritten in the middle of the change itself.
    m_tracking = withObservationTracking(
        [this] {
            // Without content nothing is read and so nothing is tracked; updates resume with the
            // refresh that makeContent queues.
            QLabel* title = titleLabel();
            if (title == nullptr)
                return;
            const bool dark = m_model.usesDarkDesktopAppearance.get();
            const DesktopDashboardPalette& palette = DesktopDashboardPalette::forDarkDesktopAppearance(dark);
            // Read just to be tracked, because a role swap changes what controlledDeck returns.
            m_model.djDeckRoleAssignment.get();
            DJDeckPlayer& deck = controlledDeck();
            // Also read for tracking: while Track 1 is controlled, a title arriving on Track 2
            // must trigger a run, since that deck then takes over.
            m_decks.track2Deck().trackTitle.get();
            const std::optional<std::string>& name = deck.trackTitle.get();
            title->setText(
                deck.hasTrack() && name ? displayText(*name, DisplayTextKind::title) : text("No track loaded"));
            QLabel* status = statusLabel();
            // "Touchpad" is what the desktop calls the trackpad. The status, the hints and the fader's names
            // take the ink at 0.62, not the fainter 0.42 and 0.5 asked of them: those read too faint over
            // the wallpaper that shows through the record's backdrop.
            status->setText(m_isCapturingTrackpad ? text("TOUCHPAD ACTIVE") : text("CLICK RECORD TO CONTROL"));
            status->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                      .arg(styleSheetColor(m_isCapturingTrackpad ? djThemeColor(m_model)
                                                                                 : withOpacity(palette.ink, 0.62))));
            if (DJRecordView* record = recordView())
                record->setAngle(deck.currentTime.get() * 200);
            const double position = m_model.djCrossfaderPosition.get();
            if (QSlider* slider = crossfader()) {
                // While the handle is held the hand decides its place, and writing the model's
                // value could pull it away.
                if (!slider->isSliderDown()) {
                    // An unblocked setValue would come back through setCrossfaderManually, stop a
                    // running mix and replace the exact position with the rounded one, such as
                    // 0.3337 with 0.334.
                    const QSignalBlocker blocker(slider);
                    slider->setValue(static_cast<int>(std::lround(position * crossfaderSteps)));
                }
                slider->setAccessibleDescription(QString::fromStdString(djCrossfaderAccessibilityValue(position)));
            }
        },
        [this] { QTimer::singleShot(0, this, [this] { refresh(); }); });
}

} // namespace quillfen
