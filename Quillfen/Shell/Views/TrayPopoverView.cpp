/*
 * Builds the tray popover: a header, an update row, a battery card, a card that swaps between
 * start controls and a running session, and a footer. Clicks change the model or call a supplied
 * action, and observers on the model bring the result back through refresh(),
 * refreshSessionTimes() or refreshAlert(). The chosen session length is kept in m_length, and the
 * methods that change it redraw through refreshLengthControls(). The running page is built on
 * first need, so code that reads its labels must check for them or call runningContent() first.
 */
#include "Quillfen/Shell/Views/TrayPopoverView.h"

#include "Quillfen/Dashboard/Views/PaintedSymbols.h"

#include "Quillfen/Shell/AppUpdateController.h"
#include "Quillfen/Shell/Views/DesktopUpdateButton.h"

#include "Quillfen/AIWorkspace/Views/AIMemoryManagerSymbols.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Shell/ShellText.h"
#include "Quillfen/Shell/UpdateButtonStyle.h"
#include "Quillfen/Shell/Views/BatteryThermalCard.h"
#include "Quillfen/Shell/Views/HalvaneBrandIcon.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "Quillfen/Shell/WindowIdentifiers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

// The fill of the running session's options card.
constexpr double optionsCardFill = 0.06;

// Sets a colour without recording an opacity, so followInk passes these widgets by and refresh()
// has to colour them itself.
void setLabelColor(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

QLabel* secondaryCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps characters such as "<" from being read as markup.
    label->setTextFormat(Qt::PlainText);
    setScaledFont(*label, 10);
    label->setWordWrap(true);
    setInkOpacity(*label, 0.55);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    // A plain frame draws its line in the WindowText colour, which is why setInkOpacity can colour
    // it like a text.
    line->setFrameShadow(QFrame::Plain);
    setInkOpacity(*line, 0.12);
    return line;
}

void setTextIfChanged(QLabel& label, const QString& text)
{
    if (label.text() != text) {
        label.setText(text);
    }
}

void setAccessibleNameIfChanged(QWidget& widget, const QString& name)
{
    // refresh() runs for many reasons. Comparing first means that a name that stayed the same is
    // not announced to assistive technology again.
    if (widget.accessibleName() != name) {
        widget.setAccessibleName(name);
    }
}

// The ink of a text on `accent` (the theme colour, the end button's red): black or white, whichever
// reads better there, as on the update button.
QString inkOnAccent(const QColor& accent)
{
    return updateButtonUsesBlackText(accent.redF(), accent.greenF(), accent.blueF()) ? QStringLiteral("black")
                                                                                     : QStringLiteral("white");
}

// `colour` (the theme colour), shaded toward the text ink just far enough to read on the ground of `card`
// (a card's fill over the popover's ground).
QColor inkOnGround(const QColor& colour, const QWidget* card)
{
    const QPalette& palette = card->palette();
    const QColor ink = palette.color(QPalette::WindowText);
    // The ground is worked out with the same fill constant that buildRunningContent gives the
    // options card. If the card were filled differently, the contrast below would be measured
    // against the wrong colour.
    const QColor ground = blendedOver(ink, optionsCardFill, palette.color(QPalette::Window));
    // The first try is the colour itself, so one that already reads well is returned unchanged.
    // Each further try mixes in 5 % more ink, and the extra 0.2 keeps the result a little above
    // the minimum. If no step reaches it, the plain ink is used.
    for (double toward = 0; toward < 1; toward += 0.05) {
        const QColor shade = blendedOver(ink, toward, colour);
        if (contrastRatio(shade, ground) >= minimumTextContrast + 0.2) {
            return shade;
        }
    }
    return ink;
}

QString onOff(bool value)
{
    return value ? shellText("On") : shellText("Off");
}

} // namespace

TrayPopoverView::TrayPopoverView(AppModel& model, TrayPopoverActions actions, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("MenuBarContentView"));
    // The content grows with larger text, so that no text is cut; smaller text keeps the standard width.
    // It follows the text size its window gives it (see changeEvent), which a minimised window gives only
    // when it comes back.
    followTextSize();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());

    auto* body = new QWidget(this);
    auto* bodyStack = new QVBoxLayout(body);
    bodyStack->setContentsMargins(bodyMargin, 0, bodyMargin, bodyMargin);
    bodyStack->setSpacing(12);
    // The update row, while an update is on offer.
    if (AppUpdateController* updates = AppUpdateController::shared()) {
        m_updateButton = new DesktopUpdateButton(
            *updates, m_model.halvaneThemeColor.peek(), QStringLiteral("Update Available"), body);
        bodyStack->addWidget(m_updateButton);
        // One function handles both the row's visibility and its colour. It is also called once by
        // hand below, so that the row starts in the right state.
        const auto follow = [this, updates] {
            m_updateButton->setVisible(updates->availableVersion.peek().has_value());
            m_updateButton->setThemeColor(m_model.halvaneThemeColor.peek());
        };
        updates->availableVersion.observe(m_updateButton, follow);
        m_model.halvaneThemeColor.observe(m_updateButton, follow);
        follow();
    }
    auto* batteryFrame = new ShellCard(body);
    auto* batteryLayout = new QVBoxLayout(batteryFrame);
    batteryLayout->setContentsMargins(14, 14, 14, 14);
    m_batteryCard = new BatteryThermalCard(m_model, m_actions.openWindow, batteryFrame);
    batteryLayout->addWidget(m_batteryCard);
    bodyStack->addWidget(batteryFrame);

    auto* sessionFrame = new ShellCard(body);
    auto* sessionLayout = new QVBoxLayout(sessionFrame);
    sessionLayout->setContentsMargins(cardMargin, cardMargin, cardMargin, cardMargin);
    m_sessionStack = new QStackedWidget(sessionFrame);
    // Built after the header but before the footer, and made current as the first page of the
    // stack. refresh() later compares against this pointer to decide whether the page has to
    // change.
    m_startContent = buildStartContent();
    m_sessionStack->addWidget(m_startContent);
    sessionLayout->addWidget(m_sessionStack);
    bodyStack->addWidget(sessionFrame);
    // Room the popover has beyond what the cards need stays below them: a card is never taller than its
    // content, with an empty band above a running session's heading.
    bodyStack->addStretch(1);
    root->addWidget(body, 1);

    root->addWidget(divider(this));
    root->addWidget(buildFooter());

    const auto redraw = [this] { refresh(); };
    m_model.session.observe(this, redraw);
    // A tick changes only the session's times.
    m_model.now.observe(this, [this] { refreshSessionTimes(); });
    m_model.halvaneThemeColor.observe(this, redraw);
    m_model.showsDesktopTemperaturePanel.observe(this, redraw);
    m_model.closedLidByDefault.observe(this, redraw);
    m_model.allowsDisplaySleepByDefault.observe(this, redraw);
    m_model.errorMessage.observe(this, [this] { refreshAlert(); });
    // Dark where the desktop prefers dark, as the dashboard's cards are.
    m_model.usesDarkDesktopAppearance.observe(this, [this] { followAppearance(); });
    // Needs the icon, the footer and the memory button, so it comes after the three builders. It
    // ends in refresh() itself; the calls after it fill the length controls and show an error that
    // is already waiting.
    followAppearance();
    refresh();
    refreshLengthControls();
    refreshAlert();
}

TrayPopoverView::~TrayPopoverView() = default;

void TrayPopoverView::followTextSize()
{
    // A factor given to this view directly wins over the model's text size, which is the fallback
    // until one has been set.
    const QVariant given = property("appFontScale");
    const double factor = given.isValid() ? given.toDouble() : scale(m_model.appFontSize.peek());
    // Factors below 1 are raised to 1: at 0.9 the width stays contentWidth, at 1.25 it grows by a
    // quarter.
    int width = static_cast<int>(std::lround(contentWidth * std::max(1.0, factor)));
    // Wider where the start button's title and the length beside it need more, as far as the screen
    // holds: the title is cut only where the screen cannot hold it.
    if (m_startTitle != nullptr) {
        // Both sides of the body and card margins and of the button's padding, plus the gap, the
        // full title and the length beside it. The title is measured from its text, because its
        // size policy ignores its own hint.
        const int needed = 2 * (bodyMargin + cardMargin) + 2 * startButtonPadding + startButtonSpacing
            + m_startTitle->fontMetrics().horizontalAdvance(m_startTitle->text()) + m_summary->sizeHint().width()
            + 2; // the ends of antialiased glyphs
        // Stays at the full need when no screen is known. With a screen it is capped at the
        // available width, but the final width does not drop below the one worked out from the
        // text size.
        int room = needed;
        if (const QScreen* shown = screen()) {
            room = std::min(needed, shown->availableGeometry().width());
        }
        width = std::max(width, room);
    }
    // setFixedWidth sets the minimum and the maximum together, so both are compared. Skipping an
    // equal width avoids a needless layout pass, as this runs from several events.
    if (width != minimumWidth() || width != maximumWidth()) {
        setFixedWidth(width);
    }
}

bool TrayPopoverView::eventFilter(QObject* watched, QEvent* event)
{
    // The start button's texts take their size after the view's own font changed.
    if ((watched == m_startTitle || watched == m_summary) && event->type() == QEvent::FontChange) {
        followTextSize();
    }
    // The base class does not consume the event, so the label still handles its font change
    // itself.
    return QWidget::eventFilter(watched, event);
}

void TrayPopoverView::followAppearance()
{
    const bool dark = m_model.usesDarkDesktopAppearance.peek();
    // An empty stored value equals neither true nor false, so a first call goes through for a
    // light desktop too.
    if (m_followsDarkAppearance == dark) {
        return;
    }
    m_followsDarkAppearance = dark;
    setAutoFillBackground(true);
    // Comes before the steps below, since they all read the view's palette. followInk recolours
    // the captions and dividers from it.
    setPalette(shellPalette(dark));
    followInk(*this);
    m_icon->setColor(inkColor(palette(), 0.55 * 0.82));
    // The footer has a Window colour of its own and would not follow the view's new ground. It is
    // derived again here; darker(102) divides the brightness by 1.02.
    QPalette footerPalette = m_footer->palette();
    footerPalette.setColor(QPalette::Window, palette().color(QPalette::Window).darker(102));
    m_footer->setPalette(footerPalette);
    // The symbol is drawn in a fixed colour when it is made, so a new palette needs a new icon.
    m_aiMemoryButton->setIcon(
        QIcon(memoryManagerSymbol(QStringLiteral("brain"), palette().color(QPalette::ButtonText), 18)));
    // The key holds just the dot's colour and the accent. While a session runs neither depends on
    // the appearance, yet the style of the unchecked lengths does, so the key is emptied to make
    // refresh() set the style sheets again.
    m_appliedColours.clear(); // the status dot's ink
    refresh();
}

void TrayPopoverView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // When applyAppFontSize is given this view, it stores "appFontScale" before it sets the font,
    // so the new factor can already be read when this event arrives.
    if (event->type() == QEvent::FontChange) {
        followTextSize();
    }
}

void TrayPopoverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An error that came while the popover was hidden was left in the model by refreshAlert() and
    // is presented now.
    refreshAlert();
}

QWidget* TrayPopoverView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 13, 14, 13);
    row->setSpacing(11);

    // A stroke opacity of 0 makes ShellCard skip the outline.
    auto* badge = new ShellCard(header, 11, 0.06, 0);
    badge->setFixedSize(40, 40);
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(8, 8, 8, 8);
    m_icon = new HalvaneBrandIcon(badge);
    m_icon->setFixedSize(23, 23);
    m_icon->setColor(inkColor(palette(), 0.55 * 0.82));
    badgeLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    row->addWidget(badge);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title = new QLabel(shellText("ZENTROVA"), header);
    title->setTextFormat(Qt::PlainText);
    setScaledFont(*title, 14, QFont::DemiBold, 1.05);
    // Starts empty and gets its text from refresh(). Wrapping, which secondaryCaption turns on, is
    // turned off again to keep the status on one line.
    m_headerStatus = secondaryCaption(QString(), header);
    m_headerStatus->setObjectName(QStringLiteral("headerStatus"));
    m_headerStatus->setWordWrap(false);
    titles->addWidget(title);
    titles->addWidget(m_headerStatus);
    row->addLayout(titles);
    row->addStretch();

    // A bare widget: refresh() gives it its round shape and colour through a style sheet, and its
    // state in words as an accessible name.
    m_statusDot = new QWidget(header);
    m_statusDot->setFixedSize(9, 9);
    row->addWidget(m_statusDot);
    return header;
}

QWidget* TrayPopoverView::buildStartContent()
{
    auto* content = new QWidget(this);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(13);

    auto* intro = new QVBoxLayout;
    intro->setSpacing(3);
    auto* heading = new QLabel(QStringLiteral("☾ ") + shellText("Keep This Computer Awake"), content);
    heading->setTextFormat(Qt::PlainText);
    setScaledFont(*heading, 13, QFont::DemiBold);
    intro->addWidget(heading);
    intro->addWidget(secondaryCaption(shellText("Prevent system sleep for a chosen amount of time."), content));
    stack->addLayout(intro);

    auto* picker = new QWidget(content);
    picker->setAccessibleName(shellText("Keep-awake session duration"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_segments = new QButtonGroup(this);
    // Checking one length unchecks the others, which refreshLengthControls() relies on: it checks
    // the chosen button and does not touch the rest.
    m_segments->setExclusive(true);
    for (const SessionLengthChoice choice : allSessionLengthChoices) {
        auto* button = new QToolButton(picker);
        button->setText(segmentLabel(choice));
        button->setObjectName(QStringLiteral("segment.") + rawValue(choice));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segments->addWidget(button);
        m_segments->addButton(button);
        m_segmentButtons[choice] = button;
        // `clicked` comes from the user and not from setChecked, so refreshLengthControls() can
        // check a button without coming back here.
        connect(button, &QToolButton::clicked, this, [this, choice] { setSessionLength(choice); });
    }
    stack->addWidget(picker);

    m_customRow = new QWidget(content);
    auto* customLayout = new QHBoxLayout(m_customRow);
    customLayout->setContentsMargins(10, 8, 10, 8);
    customLayout->setSpacing(10);
    auto* durationLabel = new QLabel(shellText("Duration"), m_customRow);
    durationLabel->setTextFormat(Qt::PlainText);
    customLayout->addWidget(durationLabel);
    customLayout->addStretch();
    m_customField = new QLineEdit(m_customRow);
    m_customField->setObjectName(QStringLiteral("customDuration"));
    m_customField->setAccessibleName(shellText("Custom session length"));
    m_customField->setPlaceholderText(shellText("Length"));
    m_customField->setFixedWidth(58);
    // `textEdited` is not sent for setText, so rewriting the field from code does not return here.
    // Text that is not accepted is left standing while the user types; commitCustomField() deals
    // with it when editing ends.
    connect(m_customField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_length.setCustomDurationText(text)) {
            refreshLengthControls();
        }
    });
    connect(m_customField, &QLineEdit::editingFinished, this, [this] { commitCustomField(); });
    customLayout->addWidget(m_customField);
    m_unitPicker = new QComboBox(m_customRow);
    m_unitPicker->setObjectName(QStringLiteral("customUnit"));
    m_unitPicker->setFixedWidth(105);
    // The items must keep the order of allCustomUnits: the handler below uses the index to look up
    // the unit, and refreshLengthControls() selects 0 for minutes and 1 otherwise.
    for (const CustomUnit unit : allCustomUnits) {
        m_unitPicker->addItem(unitLabel(unit), rawValue(unit));
    }
    connect(m_unitPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // currentIndexChanged is also sent when code selects an item, hence the flag. An index of
        // -1 means no selection and would not be a valid array position.
        if (!m_refreshingLength && index >= 0) {
            setCustomUnit(allCustomUnits[static_cast<std::size_t>(index)]);
        }
    });
    customLayout->addWidget(m_unitPicker);
    stack->addWidget(m_customRow);

    m_startButton = new QPushButton(content);
    m_startButton->setObjectName(QStringLiteral("startSession"));
    m_startButton->setMinimumHeight(30);
    // The title and the length are labels laid out inside the button, which has no text of its
    // own. It therefore needs the explicit accessible name below, and its style sheet in refresh()
    // has a rule for QLabel.
    auto* startLabel = new QHBoxLayout(m_startButton);
    startLabel->setContentsMargins(startButtonPadding, 0, startButtonPadding, 0);
    startLabel->setSpacing(startButtonSpacing);
    // The view is as wide as the title and the length beside it need (see followTextSize); only where the
    // screen cannot hold them does the title give way, cut with an ellipsis.
    auto* startTitle
        = new DesktopEllipsisLabel(QStringLiteral("☾  ") + shellText("Start Keep-Awake Session"), m_startButton);
    m_startTitle = startTitle;
    startTitle->setObjectName(QStringLiteral("startSessionTitle"));
    // Ignoring the title's own width lets it shrink below its text, and the stretch of 1 gives it
    // the room that the fixed length leaves.
    startTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setScaledFont(*startTitle, 12, QFont::DemiBold);
    // Without this the label would take the mouse press, and a click on the text would not press
    // the button. The length label needs the same.
    startTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_summary = new QLabel(m_startButton);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setObjectName(QStringLiteral("lengthSummary"));
    setScaledFont(*m_summary, 10);
    m_summary->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_summary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    startLabel->addWidget(startTitle, 1);
    startLabel->addWidget(m_summary);
    // Installed last, when both labels exist: their font changes call followTextSize(), which
    // reads m_summary as soon as m_startTitle is set.
    startTitle->installEventFilter(this);
    m_summary->installEventFilter(this);
    m_startButton->setAccessibleName(shellText("Start Keep-Awake Session"));
    connect(m_startButton, &QPushButton::clicked, this, [this] { startSession(); });
    stack->addWidget(m_startButton);

    auto* options = new ShellCard(content, 10, 0.04, 0);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(10, 0, 10, 0);
    optionsLayout->setSpacing(0);
    // A switch row: the title on the left, the switch (with no title of its own) on the right.
    const auto switchRow = [options](const char* title, const QString& objectName) {
        auto* row = new QWidget(options);
        row->setMinimumHeight(40);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto* label = new QLabel(shellText(title), row);
        label->setTextFormat(Qt::PlainText);
        auto* toggle = new QCheckBox(row);
        toggle->setObjectName(objectName);
        toggle->setAccessibleName(shellText(title));
        layout->addWidget(label);
        layout->addStretch();
        layout->addWidget(toggle);
        return std::pair{row, toggle};
    };
    auto [closedLidRow, closedLidSwitch] = switchRow("Run with lid closed", QStringLiteral("runWithLidClosed"));
    auto [displaySleepRow, displaySleepSwitch] = switchRow("Let the display sleep", QStringLiteral("letDisplaySleep"));
    m_closedLidSwitch = closedLidSwitch;
    m_displaySleepSwitch = displaySleepSwitch;
    connect(m_closedLidSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // Writes just a real difference, so the observer that redraws the view is not set off by a
        // value the model already holds.
        if (m_model.closedLidByDefault.peek() != on) {
            m_model.closedLidByDefault.set(on);
        }
    });
    connect(m_displaySleepSwitch, &QCheckBox::toggled, this, [this](bool on) {
        if (m_model.allowsDisplaySleepByDefault.peek() != on) {
            m_model.allowsDisplaySleepByDefault.set(on);
        }
    });
    optionsLayout->addWidget(closedLidRow);
    auto* line = divider(options);
    line->setContentsMargins(30, 0, 0, 0);
    optionsLayout->addWidget(line);
    optionsLayout->addWidget(displaySleepRow);
    stack->addWidget(options);

    stack->addWidget(secondaryCaption(
        shellText("With the lid closed, keep the carrying case's fans running and the computer's vents clear."),
        content));
    return content;
}

QWidget* TrayPopoverView::buildRunningContent()
{
    // The view is the parent from the start, because setScaledFont and setInkOpacity take the text
    // factor and the ink from the ancestors while the labels are made. This page may be built long
    // after both were applied to the view.
    auto* content = new QWidget(this);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("☾ ") + shellText("Current Session"), content);
    heading->setTextFormat(Qt::PlainText);
    setScaledFont(*heading, 13, QFont::DemiBold);
    stack->addWidget(heading);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_remaining = new QLabel(content);
    m_remaining->setTextFormat(Qt::PlainText);
    m_remaining->setObjectName(QStringLiteral("sessionStatus"));
    setScaledFont(*m_remaining, 17, QFont::DemiBold);
    m_endsAt = secondaryCaption(QString(), content);
    m_endsAt->setObjectName(QStringLiteral("sessionEndTime"));
    lines->addWidget(m_remaining);
    lines->addWidget(m_endsAt);
    stack->addLayout(lines);

    auto* options = new ShellCard(content, 9, optionsCardFill, 0);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(10, 10, 10, 10);
    optionsLayout->setSpacing(8);
    // A status row: the title on the left, "On" or "Off" on the right; one element for accessibility.
    const auto statusRow = [options, optionsLayout](const char* title, QLabel*& value) {
        auto* row = new QWidget(options);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* titleLabel = new QLabel(shellText(title), row);
        titleLabel->setTextFormat(Qt::PlainText);
        layout->addWidget(titleLabel);
        layout->addStretch();
        value = new QLabel(row);
        value->setTextFormat(Qt::PlainText);
        setScaledFont(*value, 10, QFont::DemiBold);
        layout->addWidget(value);
        optionsLayout->addWidget(row);
    };
    statusRow("Keep running with lid closed", m_closedLidRow);
    statusRow("Allow display sleep", m_displaySleepRow);
    stack->addWidget(options);

    auto* extendRow = new QHBoxLayout;
    m_extend30 = new QPushButton(shellText("+ 30 min"), content);
    m_extend30->setObjectName(QStringLiteral("extend30"));
    m_extend60 = new QPushButton(shellText("+ 1 hour"), content);
    m_extend60->setObjectName(QStringLiteral("extend60"));
    connect(m_extend30, &QPushButton::clicked, this, [this] { m_model.extendSession(30); });
    connect(m_extend60, &QPushButton::clicked, this, [this] { m_model.extendSession(60); });
    extendRow->addWidget(m_extend30);
    extendRow->addWidget(m_extend60);
    extendRow->addStretch();
    stack->addLayout(extendRow);

    m_endButton = new QPushButton(shellText("End Current Session"), content);
    m_endButton->setObjectName(QStringLiteral("endSession"));
    setScaledFont(*m_endButton, 12, QFont::DemiBold);
    const QColor red(255, 59, 48);
    // Set once here and not in refresh(), since neither colour depends on the theme or the
    // appearance.
    m_endButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; padding: 6px; }")
            .arg(red.name(QColor::HexRgb), inkOnAccent(red)));
    connect(m_endButton, &QPushButton::clicked, this, [this] { endCurrentSession(); });
    stack->addWidget(m_endButton);
    return content;
}

QWidget* TrayPopoverView::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setAutoFillBackground(true); // its ground, a shade below the popover's: see followAppearance
    m_footer = footer;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 12, 16, 12);
    m_settingsButton = new QPushButton(QStringLiteral("⚙ ") + shellText("Settings"), footer);
    m_settingsButton->setObjectName(QStringLiteral("settings"));
    // The assistant's memories, as a symbol beside Settings: the row has no room for a fourth label.
    m_aiMemoryButton = new QToolButton(footer);
    m_aiMemoryButton->setObjectName(QStringLiteral("aiMemory"));
    m_aiMemoryButton->setAutoRaise(true);
    m_aiMemoryButton->setIcon(
        QIcon(memoryManagerSymbol(QStringLiteral("brain"), footer->palette().color(QPalette::ButtonText), 18)));
    m_aiMemoryButton->setIconSize(QSize(18, 18));
    m_aiMemoryButton->setToolTip(shellText("AI Memory"));
    m_aiMemoryButton->setAccessibleName(shellText("AI Memory"));
    // Has no text yet: refresh() sets its text and icon together, according to whether the panel
    // is shown.
    m_monitorButton = new QPushButton(footer);
    m_monitorButton->setObjectName(QStringLiteral("monitor"));
    m_quitButton = new QPushButton(shellText("Quit"), footer);
    m_quitButton->setObjectName(QStringLiteral("quit"));
    for (QPushButton* button : {m_settingsButton, m_monitorButton, m_quitButton}) {
        button->setFlat(true);
        setScaledFont(*button, 12);
    }
    connect(m_settingsButton, &QPushButton::clicked, this, [this] {
        // The actions are optional, and calling an empty std::function would throw.
        if (m_actions.openSettings) {
            m_actions.openSettings();
        }
    });
    connect(m_aiMemoryButton, &QToolButton::clicked, this, [this] {
        if (m_actions.openWindow) {
            m_actions.openWindow(QString::fromLatin1(WindowIdentifiers::aiMemory));
        }
    });
    connect(m_monitorButton, &QPushButton::clicked, this,
        [this] { m_model.showsDesktopTemperaturePanel.set(!m_model.showsDesktopTemperaturePanel.peek()); });
    connect(m_quitButton, &QPushButton::clicked, this, [this] {
        // The model is prepared before the program is told to end, and also when no terminate
        // action was given.
        m_model.prepareForTermination();
        if (m_actions.terminate) {
            m_actions.terminate();
        }
    });
    row->addWidget(m_settingsButton);
    row->addWidget(m_aiMemoryButton);
    row->addStretch();
    row->addWidget(m_monitorButton);
    row->addStretch();
    row->addWidget(m_quitButton);
    return footer;
}

void TrayPopoverView::startSession()
{
    // Takes over what still stands in the field, or puts the kept number back, so that the minutes
    // used below match what the user sees.
    commitCustomField();
    m_model.startSession(m_length.startMinutes());
}

void TrayPopoverView::endCurrentSession()
{
    const auto stopped = m_model.powerController().stop();
    // When stopping fails, the session is not ended here: the error goes to the model's power
    // restoration and the method leaves. The session ends on the path below, after a pending
    // restoration has been cleared.
    if (!stopped) {
        m_model.beginPowerRestoration(stopped.error(), true, std::nullopt);
        return;
    }
    if (m_model.powerRestorationIsPending()) {
        m_model.clearPowerRestoration();
    }
    m_model.endSession(std::nullopt);
}

void TrayPopoverView::setSessionLength(SessionLengthChoice choice)
{
    m_length.sessionLength = choice;
    refreshLengthControls();
}

void TrayPopoverView::enterCustomDuration(const QString& text)
{
    // setText does not send `textEdited`, so the text has to be passed on by hand, as typing would
    // do.
    m_customField->setText(text);
    m_length.setCustomDurationText(text);
    commitCustomField();
}

void TrayPopoverView::setCustomUnit(CustomUnit unit)
{
    m_length.customUnit = unit;
    refreshLengthControls();
}

void TrayPopoverView::commitCustomField()
{
    // Text that is not a whole number leaves the kept value, which the field shows again.
    if (!m_length.setCustomDurationText(m_customField->text())) {
        // Shown in the user's number format, the same way refreshLengthControls() writes it.
        m_customField->setText(QLocale().toString(qlonglong(m_length.customDuration)));
    }
    refreshLengthControls();
}

QAbstractButton* TrayPopoverView::segmentButton(SessionLengthChoice choice) const
{
    // `at` throws for a length without a button; buildStartContent makes one for each entry of
    // allSessionLengthChoices.
    return m_segmentButtons.at(choice);
}

QString TrayPopoverView::headerStatusText() const
{
    return m_headerStatus->text();
}

QString TrayPopoverView::summaryText() const
{
    return m_summary->text();
}

QString TrayPopoverView::remainingText() const
{
    // Empty until a first session has made the label. After that it returns the last text, even
    // when the session is over.
    return m_remaining ? m_remaining->text() : QString();
}

QString TrayPopoverView::endTimeText() const
{
    // isHidden tells whether the label itself was hidden, not whether it is on screen, so the text
    // can be read while the popover is closed.
    return !m_endsAt || m_endsAt->isHidden() ? QString() : m_endsAt->text();
}

QStringList TrayPopoverView::sessionOptionTexts() const
{
    if (!m_runningContent) {
        return {};
    }
    // These names are put on the rows by refresh(), for example "Allow display sleep: On".
    return {m_closedLidRow->parentWidget()->accessibleName(), m_displaySleepRow->parentWidget()->accessibleName()};
}

bool TrayPopoverView::showsRunningSession() const
{
    return m_runningContent && m_sessionStack->currentWidget() == m_runningContent;
}

QWidget* TrayPopoverView::runningContent()
{
    // Made with the first session: the window starts without it.
    if (!m_runningContent) {
        m_runningContent = buildRunningContent();
        // The stack takes ownership of the page but does not switch to it; refresh() makes it
        // current.
        m_sessionStack->addWidget(m_runningContent);
    }
    return m_runningContent;
}

void TrayPopoverView::refreshLengthControls()
{
    // Selecting the unit below sends currentIndexChanged. Without the flag its handler would call
    // setCustomUnit(), which leads straight back here.
    m_refreshingLength = true;
    m_segmentButtons.at(m_length.sessionLength)->setChecked(true);
    m_customRow->setVisible(m_length.sessionLength == SessionLengthChoice::custom);
    // A field the user is typing in is left alone, or the number would be rewritten under the
    // cursor.
    if (!m_customField->hasFocus()) {
        m_customField->setText(QLocale().toString(qlonglong(m_length.customDuration)));
    }
    m_unitPicker->setCurrentIndex(m_length.customUnit == CustomUnit::minutes ? 0 : 1);
    // The length's text has a share in the needed width, so the view is measured again when it
    // changes.
    if (m_summary->text() != m_length.selectedLengthSummary()) {
        m_summary->setText(m_length.selectedLengthSummary());
        followTextSize();
    }
    m_refreshingLength = false;
}

void TrayPopoverView::refresh()
{
    const bool active = m_model.isSessionActive();
    const QColor theme = themeColor(m_model.halvaneThemeColor.peek());
    setTextIfChanged(
        *m_headerStatus, active ? shellText("Keep-awake session active") : shellText("No keep-awake session active"));
    // Idle, the dot is ink at 0.55 × 0.35 = 0.1925. On the dark palette that is an alpha of 49 of
    // 255 and gives the name "#31f2f2f4", so the alpha has to be part of the name.
    const QColor dot = active ? theme : inkColor(palette(), 0.55 * 0.35);
    setAccessibleNameIfChanged(*m_statusDot, active ? shellText("Session active") : shellText("Session inactive"));

    // A style sheet polishes its widget again when it is set, even to the same text: set them only
    // when the colours they carry change.
    const QString accent = theme.name(QColor::HexRgb);
    const QString colours = dot.name(QColor::HexArgb) + accent;
    if (colours != m_appliedColours) {
        m_appliedColours = colours;
        m_statusDot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 4px;").arg(dot.name(QColor::HexArgb)));
        const QString onAccent = inkOnAccent(theme);
        m_startButton->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; } QLabel { color: %2; }")
                .arg(accent, onAccent));
        // On a dark ground the unchecked lengths take its field and ink; on a light one the style's own.
        const QString unchecked = m_followsDarkAppearance.value_or(false)
            ? QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; } ")
                  .arg(palette().color(QPalette::Base).name(QColor::HexRgb),
                      palette().color(QPalette::ButtonText).name(QColor::HexRgb),
                      palette().color(QPalette::Mid).name(QColor::HexRgb))
            : QString();
        for (const auto& [choice, button] : m_segmentButtons) {
            button->setStyleSheet(
                unchecked + QStringLiteral("QToolButton:checked { background: %1; color: %2; }").arg(accent, onAccent));
        }
    }

    // Builds the running page if this is the first session, which also makes the labels used
    // further down.
    QWidget* const content = active ? runningContent() : m_startContent;
    if (m_sessionStack->currentWidget() != content) {
        m_sessionStack->setCurrentWidget(content);
    }
    // A stacked widget asks for the height of its tallest page. Fixing it to the current page's
    // hint keeps the shorter page from getting an empty band.
    const int height = content->sizeHint().height();
    if (m_sessionStack->minimumHeight() != height || m_sessionStack->maximumHeight() != height) {
        m_sessionStack->setFixedHeight(height);
    }
    if (active) {
        // Dereferenced without a test, on the rule that an active session means the model holds
        // one.
        const Session& session = *m_model.session.peek();
        refreshSessionTimes();
        const auto row = [&](QLabel& label, const char* title, bool value) {
            const QString valueText = onOff(value);
            setTextIfChanged(label, (value ? QStringLiteral("✔ ") : QStringLiteral("− ")) + valueText);
            // Label, row, card: two steps up lead to the options card, whose palette gives the
            // ground to read on. Both rows sit in the same card, so one label serves for both.
            const QColor colour = value ? inkOnGround(theme, m_closedLidRow->parentWidget()->parentWidget())
                                        : inkColor(palette(), 0.55);
            if (label.palette().color(QPalette::WindowText) != colour) {
                setLabelColor(label, colour);
            }
            setAccessibleNameIfChanged(*label.parentWidget(), shellText("%1: %2").arg(shellText(title), valueText));
        };
        row(*m_closedLidRow, "Keep running with lid closed", session.closedLidEnabled);
        row(*m_displaySleepRow, "Allow display sleep", session.allowsDisplaySleep);
    }

    // Held to the end of the method, so that setting the switches from the model does not send
    // `toggled` and write the values back.
    const QSignalBlocker lidBlocker(m_closedLidSwitch);
    const QSignalBlocker displayBlocker(m_displaySleepSwitch);
    m_closedLidSwitch->setChecked(m_model.closedLidByDefault.peek());
    m_displaySleepSwitch->setChecked(m_model.allowsDisplaySleepByDefault.peek());

    const QString monitor
        = m_model.showsDesktopTemperaturePanel.peek() ? shellText("Hide Monitor") : shellText("Show Monitor");
    // The text stands for the state last shown, so the icon is painted again just when the state
    // flips.
    if (m_monitorButton->text() != monitor) {
        m_monitorButton->setText(monitor);
        // "eye.slash" while the dashboard shows, "eye" while it is hidden.
        const int side = m_monitorButton->fontMetrics().height();
        m_monitorButton->setIcon(paintedSymbolIcon(
            m_model.showsDesktopTemperaturePanel.peek() ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
            m_monitorButton->palette().color(QPalette::ButtonText), side));
        m_monitorButton->setIconSize(QSize(side, side));
    }
}

void TrayPopoverView::refreshSessionTimes()
{
    if (!m_model.isSessionActive()) {
        return;
    }
    // A tick of the clock may arrive before refresh() has handled the new session, so the page and
    // its labels are made here if needed.
    runningContent();
    setTextIfChanged(*m_remaining, QString::fromStdString(m_model.sessionStatusText()));
    const auto endTime = m_model.sessionEndTimeText();
    setTextIfChanged(*m_endsAt, endTime ? shellText("Ends at %1").arg(QString::fromStdString(*endTime)) : QString());
    // True when the label's state is wrong: hidden with an end time to show, or shown without one.
    // A session without an end time hides the line.
    if (m_endsAt->isHidden() == endTime.has_value()) {
        m_endsAt->setVisible(endTime.has_value());
    }
}

void TrayPopoverView::refreshAlert()
{
    const auto& message = m_model.errorMessage.peek();
    if (!message) {
        if (m_alert) {
            // The member is emptied and the handler disconnected before close(), because closing
            // sends `finished`. The handler would otherwise set the model's message again while
            // its change is still being handled.
            QMessageBox* alert = m_alert;
            m_alert = nullptr;
            alert->disconnect(this);
            alert->close();
            alert->deleteLater();
        }
        return;
    }
    if (!isVisible()) {
        return; // presented when the view is shown
    }
    // An empty message is still an error and gets a general text; the absence of an error is the
    // missing value tested above.
    const QString text = message->empty() ? shellText("Unknown error") : QString::fromStdString(*message);
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Information, shellText("Zentrova"), text, QMessageBox::Ok, this);
        m_alert->setObjectName(QStringLiteral("errorAlert"));
        m_alert->setTextFormat(Qt::PlainText);
        m_alert->button(QMessageBox::Ok)->setText(shellText("OK"));
        // However the alert goes away, the message is cleared.
        connect(m_alert, &QMessageBox::finished, this, [this] {
            if (m_alert) {
                // Deferred because the alert is still sending its signal. The pointer is emptied
                // before the message is cleared, since clearing it runs refreshAlert() again,
                // which then finds no alert to close.
                m_alert->deleteLater();
                m_alert = nullptr;
            }
            m_model.errorMessage.set(std::nullopt);
        });
        // open() returns at once, so the observer that led here is not held up until the user
        // answers.
        m_alert->open();
    } else {
        // A further error while the alert is open replaces its text, so there is at most one alert
        // at a time.
        m_alert->setText(text);
    }
}

} // namespace quillfen
