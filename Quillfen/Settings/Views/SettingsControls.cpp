/*
 * Builds the widgets of the settings pages and ties them to the model. The bound controls share
 * one path: keepUpdated fills the control from `read` and repeats this whenever an observable read
 * there changes, while the user's action goes out through `write`. Symbols are looked up by name,
 * then drawn into a label's margin or turned into an icon; the name also stays on the widget as a
 * property, which applyTabSymbols reads later, so setSymbol must come first. Text for widgets that
 * treat an ampersand as a mnemonic goes through plainText. An application-wide event filter keeps
 * the wheel from changing values.
 */
#include "Quillfen/Settings/Views/SettingsControls.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Settings/SettingsText.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace quillfen {

namespace {

// Holds the observation of one refresh; destroyed with its owner.
class RefreshTracker final : public QObject {
public:
    RefreshTracker(QObject* owner, std::function<void()> refresh)
        : QObject(owner)
        , m_refresh(std::move(refresh))
    {
    }

    // The refresh runs inside the tracking, so the observables it reads this time are the ones
    // watched next; one read only in a branch not taken is not watched until a later run takes
    // that branch. Each announced change calls run again, which replaces the old tracking.
    void run()
    {
        // A change announced while the refresh runs is seen by the next tracking.
        QPointer<RefreshTracker> self(this);
        // The callback holds a guarded pointer because it could be called after the owner, and
        // this tracker with it, has been destroyed.
        m_tracking = withObservationTracking(m_refresh, [self] {
            if (self) {
                self->run();
            }
        });
    }

private:
    std::function<void()> m_refresh;
    ObservationTracking m_tracking;
};

// A control whose value the wheel would change (the page's own scroll bars are not among them).
bool takesValueFromWheel(const QWidget* widget)
{
    // This test must come first: a scroll bar is itself a QAbstractSlider and would be caught by
    // the test below.
    if (qobject_cast<const QScrollBar*>(widget) != nullptr) {
        return false;
    }
    return qobject_cast<const QComboBox*>(widget) != nullptr || qobject_cast<const QAbstractSpinBox*>(widget) != nullptr
        || qobject_cast<const QAbstractSlider*>(widget) != nullptr;
}

// Watches the application's events for the controls of one window: a wheel over one of them goes to the
// scroll area that holds it, and none takes focus from the wheel.
class WheelScrollsPage final : public QObject {
public:
    explicit WheelScrollsPage(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        // Installed on the application, not on the window, because a filter on the window would
        // not see events sent to its children. It therefore sees the events of all widgets, and
        // must return false quickly for those that do not concern it.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Wheel && type != QEvent::Polish) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf stops at window borders, so controls in a separate window opened from this
        // one, such as a dialog or a popup, keep their own wheel behaviour.
        if (widget == nullptr || !takesValueFromWheel(widget) || !m_window || !m_window->isAncestorOf(widget)) {
            return false;
        }
        // Polish reaches a widget before it is first shown, which also covers controls added to
        // the window later. StrongFocus still takes focus by click and Tab, just not by the wheel.
        // False lets the control finish its own polishing.
        if (type == QEvent::Polish) {
            if (widget->focusPolicy() == Qt::WheelFocus) {
                widget->setFocusPolicy(Qt::StrongFocus);
            }
            return false;
        }
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The walk starts at the control's parent and takes the nearest scroll area, so an inner
        // list scrolls before the page around it. It ends after the window itself has been looked
        // at.
        for (QWidget* up = widget->parentWidget(); up != nullptr && up != m_window->parentWidget();
             up = up->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                QWidget* viewport = area->viewport();
                QWheelEvent passed(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                    wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                    wheel->inverted(), wheel->source());
                // The copy carries a position in the viewport's coordinates. It passes through
                // this filter again, but a viewport is no value control, so it is let through.
                QCoreApplication::sendEvent(viewport, &passed);
                break;
            }
        }
        // Reached with or without a scroll area: the control never sees the wheel, and its value
        // stays as it is.
        wheel->accept();
        return true;
    }

private:
    // Turns null when the window is being destroyed, while this filter, a child of it, may still
    // receive events.
    QPointer<QWidget> m_window;
};

// The side of a symbol beside text of `font`.
int symbolSide(const QFont& font)
{
    return QFontMetrics(font).height();
}

} // namespace

// Finds a glyph in two steps: the dashboard's table first, then the words below. The dashboard's
// table answers a bullet for a name it does not know, so a bullet here means "look further"; if no
// word fits either, that bullet is returned.
QString settingsSymbolGlyph(const QString& name)
{
    const QString known = systemSymbolGlyph(name);
    if (known != QStringLiteral("\u2022")) {
        return known;
    }
    // The symbols of the Settings window that the dashboard's table lacks, by what they show; the more
    // particular words first.
    static const std::pair<const char*, const char*> byWord[] = {{"plus.forwardslash.minus", "\u00B1"},
        {"checkmark.shield", "\u2714"}, {"checklist", "\u2611"}, {"checkmark", "\u2713"}, {"xmark", "\u2715"},
        {"plus", "\u2295"}, {"minus", "\u2296"}, {"clock", "\u25F7"}, {"cloud", "\u2601"}, {"sparkles", "\u2726"},
        {"book", "\u2761"}, {"note", "\u270E"}, {"doc", "\u25A4"}, {"airplane", "\u2708"}, {"calendar", "\u25A6"},
        {"thermometer", "\u2668"}, {"gauge", "\u25D4"}, {"ecg", "\u2665"}, {"waveform", "\u223F"}, {"record", "\u25C9"},
        {"pianokeys", "\u266A"}, {"scissors", "\u2702"}, {"moon", "\u263E"}, {"water", "\u2248"}, {"grid", "\u25A6"},
        {"radiowaves", "\u25CE"}, {"eye", "\u25C9"}, {"globe", "\u25CD"}, {"network", "\u21C4"}, {"hand", "\u270D"},
        {"key", "\u26B7"}, {"location", "\u27A4"}, {"paintpalette", "\u2740"}, {"paintbrush", "\u2710"},
        {"photo", "\u25A3"}, {"display", "\u25AD"}, {"rectangle", "\u25AD"}, {"slider", "\u2630"},
        {"speaker", "\u266B"}, {"switch", "\u21C6"}, {"dice", "\u2684"}, {"circle.lefthalf", "\u25D0"},
        {"circle.righthalf", "\u25D1"}, {"circle.dotted", "\u25CC"}, {"gear", "\u2699"}, {"info", "\u2139"},
        {"aqi", "\u224B"}, {"branch", "\u2325"}, {"up.and.down", "\u2195"}, {"hurricane", "\u21BB"},
        {"tornado", "\u2263"}, {"line.diagonal", "\u2571"}, {"mountain", "\u25B2"}, {"rotate", "\u21BB"},
        {"mic", "\u25C9"}, {"bell", "\u266A"}, {"lock", "\u26BF"}};
    // The first word contained in the name wins, so order matters. "checkmark.shield" must stand
    // before "checkmark", and "pianokeys" before "key", which it contains; a new entry belongs
    // above any shorter word found inside it.
    for (const auto& [word, glyph] : byWord) {
        if (name.contains(QLatin1String(word))) {
            return QString::fromUtf8(glyph);
        }
    }
    return known;
}

namespace {

// Paints the symbol `name` in `colour` centred in `box`: the program's own drawing where it has one,
// else its glyph from the carried fonts.
void paintSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& colour, const QFont& font)
{
    if (paintNamedSymbol(painter, name, box, colour)) {
        return;
    }
    painter.setPen(colour);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, settingsSymbolGlyph(name));
}

QIcon symbolIcon(const QString& name, const QColor& colour, int side, const QFont& font)
{
    // The picture has twice the pixels per side, to stay sharp on dense screens: a side of 16
    // gives 32 by 32 pixels, while the painter still works in a box of 16 by 16.
    constexpr qreal ratio = 2;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, name, QRectF(0, 0, side, side), colour, font);
    return QIcon(pixmap);
}

// Draws a label's symbol in the room its left margin gives, in the label's own colour, before the label
// draws its text.
class LabelSymbol final : public QObject {
public:
    LabelSymbol(QLabel* label, QString name)
        : QObject(label)
        , m_label(label)
        , m_name(std::move(name))
    {
        // Room is made before the filter is installed; later font changes reach makeRoom through
        // the filter.
        makeRoom();
        label->installEventFilter(this);
    }

    void setName(const QString& name)
    {
        m_name = name;
        m_label->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::FontChange) {
            makeRoom();
        }
        // Colour and font are read from the label at each paint, so a new palette or a disabled
        // label needs no call here. The filter returns false below, and the label then paints its
        // text over the same surface.
        if (watched == m_label && event->type() == QEvent::Paint) {
            const int side = symbolSide(m_label->font());
            const QRect inside = m_label->contentsRect();
            // Beside the first line: centred on the label where it holds one line.
            const int lineHeight = QFontMetrics(m_label->font()).lineSpacing();
            // With a line spacing of 16, a height of 24 counts as one line, and a symbol of side
            // 16 is put 4 below the top. From a height of 32 on, the symbol stays at the top,
            // beside the first line.
            const bool oneLine = inside.height() < 2 * lineHeight;
            const int top = oneLine ? inside.top() + (inside.height() - side) / 2 : inside.top();
            QPainter painter(m_label);
            painter.setRenderHint(QPainter::Antialiasing);
            paintSymbol(painter, m_name, QRectF(inside.left() - room(), top, side, side),
                m_label->palette().color(
                    m_label->isEnabled() ? QPalette::Active : QPalette::Disabled, m_label->foregroundRole()),
                m_label->font());
        }
        return false;
    }

private:
    // The symbol's side and a gap of 6 before the text. Painting and margin both use this, so the
    // symbol lands exactly in the room that was made.
    int room() const { return symbolSide(m_label->font()) + 6; }
    // The left margin grows by the symbol's room (again after a change of font).
    void makeRoom()
    {
        const QMargins margins = m_label->contentsMargins();
        const int wanted = room();
        if (wanted != m_room) {
            // Only the symbol's own share of the margin is exchanged, so a margin the label had
            // before is kept: with 4 at first and a room of 22 the left margin is 26, and when the
            // room grows to 26 it becomes 4 + 22 - 22 + 26 = 30.
            m_label->setContentsMargins(
                margins.left() - m_room + wanted, margins.top(), margins.right(), margins.bottom());
            m_room = wanted;
        }
    }

    QLabel* m_label;
    QString m_name;
    // The share of the left margin taken so far; 0 until makeRoom has run once.
    int m_room = 0;
};

} // namespace

// Call this before the window is first shown: controls already polished by then would keep taking
// focus from the wheel. The filter belongs to the window and goes with it.
void scrollPagesWithTheWheel(QWidget* window)
{
    new WheelScrollsPage(window);
}

// Runs `refresh` once at once, then after each change of an observable it has read. What it
// captures must be ready before this call and live as long as `owner`, which owns the tracker.
// State that is not observable brings no new run.
void keepUpdated(QObject* owner, std::function<void()> refresh)
{
    auto* tracker = new RefreshTracker(owner, std::move(refresh));
    tracker->run();
}

SegmentedPicker::SegmentedPicker(const QStringList& options, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    restyle();
    // idClicked comes from clicks and not from setChecked, so `activated` reports the user's
    // choice and setCurrentIndex stays silent.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::activated);
    setOptions(options);
}

void SegmentedPicker::restyle()
{
    // The chosen segment in the window's tint, shaded where its text would not read on it.
    const QColor text = palette().color(QPalette::HighlightedText);
    const QColor tint = legibleBackdropShade(palette().color(QPalette::Highlight), text);
    const QString style = QStringLiteral("QToolButton { padding: 3px 10px; } QToolButton:checked { background: %1; "
                                         "color: %2; border: 1px solid %1; }")
                              .arg(tint.name(), text.name());
    // Setting a style sheet restyles the widget and can bring further change events, so an
    // unchanged style is not set again from changeEvent.
    if (style != styleSheet()) {
        setStyleSheet(style);
    }
}

void SegmentedPicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        restyle();
    }
}

// Replaces all the buttons, giving each its position as id, which the other methods rely on. The
// chosen index survives the change, not the chosen text: with index 2 chosen and only two new
// options, no segment is checked.
void SegmentedPicker::setOptions(const QStringList& options)
{
    // A refresh may pass the same list again; returning here keeps the buttons, and with them the
    // keyboard focus.
    if (options == this->options()) {
        return;
    }
    const int current = currentIndex();
    for (QAbstractButton* old : m_group->buttons()) {
        m_group->removeButton(old);
        delete old;
    }
    for (int i = 0; i < options.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(plainText(options[i]));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(button, i);
        layout()->addWidget(button);
    }
    setCurrentIndex(current);
}

QStringList SegmentedPicker::options() const
{
    QStringList texts;
    for (int i = 0; i < count(); ++i) {
        // Undoes the doubling done by plainText, so that setOptions can compare with the texts it
        // was given: "R&D" is stored as "R&&D" and read back as "R&D".
        texts << m_group->button(i)->text().replace(QLatin1String("&&"), QLatin1String("&"));
    }
    return texts;
}

int SegmentedPicker::currentIndex() const
{
    return m_group->checkedId();
}

// An index without a button, such as -1, clears the choice. An exclusive group does not let its
// checked button be unchecked, so exclusivity is lifted for the loop and put back after it.
void SegmentedPicker::setCurrentIndex(int index)
{
    if (QAbstractButton* button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // No option: none is checked.
    m_group->setExclusive(false);
    for (QAbstractButton* each : m_group->buttons()) {
        each->setChecked(false);
    }
    m_group->setExclusive(true);
}

QAbstractButton* SegmentedPicker::button(int index) const
{
    return m_group->button(index);
}

int SegmentedPicker::count() const
{
    return int(m_group->buttons().size());
}

// Doubles each ampersand for widgets that would take a single one as the mark of a mnemonic: "R&D"
// becomes "R&&D" and shows as "R&D".
QString plainText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The full text is kept apart from the shown one, which elide derives anew from it at each change
// of text or width.
void MiddleElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setToolTip(displayTextForAutoFormat(text));
    elide();
    updateGeometry();
}

// Asks for the width of the full text, not of the shortened one; otherwise a label once shortened
// would never ask for its room back.
QSize MiddleElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_fullText) + margins.left() + margins.right() + 2,
        QLabel::sizeHint().height()};
}

QSize MiddleElidedLabel::minimumSizeHint() const
{
    // Room for a beginning and an end that say something (260 points), or for the whole text.
    const QMargins margins = contentsMargins();
    // A text 100 wide asks for 102, one 400 wide for 260, each plus the margins.
    const int room = std::min(260, fontMetrics().horizontalAdvance(displayText(m_fullText)) + 2);
    return {room + margins.left() + margins.right(), QLabel::minimumSizeHint().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::elide()
{
    const QString whole = displayText(m_fullText);
    const QString shown = fontMetrics().elidedText(whole, Qt::ElideMiddle, std::max(0, contentsRect().width()));
    m_shortened = shown != whole;
    // Setting an equal text again would drop the user's selection and ask for a new layout during
    // a resize.
    if (shown != text()) {
        setText(shown);
    }
}

void MiddleElidedLabel::keyPressEvent(QKeyEvent* event)
{
    // A part of a shortened text is no part of the whole: what is copied is the whole text.
    if (event->matches(QKeySequence::Copy) && m_shortened && hasSelectedText()) {
        QGuiApplication::clipboard()->setText(m_fullText);
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void MiddleElidedLabel::contextMenuEvent(QContextMenuEvent* event)
{
    // QLabel's own menu would copy from the shortened text, so a shortened label gets a menu whose
    // one action copies the whole.
    if (!m_shortened) {
        QLabel::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addAction(settingsText("Copy"), this, [this] { QGuiApplication::clipboard()->setText(m_fullText); });
    menu.exec(event->globalPos());
}

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("settingsCaption", true);
    QFont font = label->font();
    // A font of 10 points becomes 8.5. The size is taken from the label's font at this moment, so
    // a later change of the parent's font size does not scale the caption.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
    label->setPalette(colours);
    return label;
}

QLabel* headerLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QGroupBox* formSection(const QString& title, QWidget* parent)
{
    auto* section = new QGroupBox(plainText(title), parent);
    // The group box holds the title with doubled ampersands; the property keeps it as it was
    // given.
    section->setProperty("plainTitle", title);
    auto* column = new QVBoxLayout(section);
    column->setSpacing(8);
    return section;
}

QVBoxLayout* sectionColumn(QGroupBox* section)
{
    // The cast is not checked: the section must come from formSection or have a QVBoxLayout of its
    // own. The same holds for the overload below.
    return static_cast<QVBoxLayout*>(section->layout());
}

QVBoxLayout* sectionColumn(QWidget* section)
{
    return static_cast<QVBoxLayout*>(section->layout());
}

// The form must have a QVBoxLayout whose last item is a stretch. With two sections and the stretch
// the count is 3, and the new section goes in at index 2.
QGroupBox* addFormSection(QWidget* form, const QString& title)
{
    auto* section = formSection(title, form);
    auto* layout = static_cast<QVBoxLayout*>(form->layout());
    // Before the form's closing stretch.
    layout->insertWidget(layout->count() - 1, section);
    return section;
}

void addSectionCaption(QWidget* section, const char* english)
{
    sectionColumn(section)->addWidget(captionLabel(settingsText(english), section));
}

QWidget* labelledRow(const QString& label, QWidget* content, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(plainText(label), row);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    layout->addStretch(1);
    content->setParent(row);
    layout->addWidget(content);
    // A label with a buddy reads a single ampersand as a mnemonic, which is why the title went
    // through plainText.
    title->setBuddy(content);
    return row;
}

// Takes a button, a label or a row. A button gets a finished picture in its present font and
// colour, so it needs another call after either changes; a label draws its symbol live.
void setSymbol(QWidget* widget, const char* symbol)
{
    const QString name = QString::fromLatin1(symbol);
    // Set before anything can return, so that even a page without a label of its own carries the
    // name for applyTabSymbols.
    widget->setProperty("symbolName", name);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // A button or toggle shows the symbol as its icon, before its text.
        const int side = symbolSide(button->font());
        button->setIcon(symbolIcon(name, button->palette().color(QPalette::ButtonText), side, button->font()));
        button->setIconSize(QSize(side, side));
        // A text-only tool button would not show its icon at all.
        if (auto* tool = qobject_cast<QToolButton*>(button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonTextOnly) {
            tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        return;
    }
    auto* label = qobject_cast<QLabel*>(widget);
    if (label == nullptr) {
        // A row: its title, the first label it holds.
        label = widget->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        if (label == nullptr) {
            return;
        }
        label->setProperty("symbolName", name);
    }
    // A symbol given again (a status that changed) replaces the one drawn.
    for (QObject* child : label->children()) {
        // LabelSymbol declares no Q_OBJECT, so qobject_cast cannot find it. A second LabelSymbol
        // on the same label would widen the margin again and paint over the first.
        if (auto* drawn = dynamic_cast<LabelSymbol*>(child)) {
            drawn->setName(name);
            return;
        }
    }
    new LabelSymbol(label, name);
    label->update();
}

// Run this once the pages are in the tab widget and have been given their symbols; a page without
// a name keeps the tab as it is.
void applyTabSymbols(QTabWidget* tabs)
{
    QTabBar* bar = tabs->tabBar();
    const int side = symbolSide(bar->font());
    for (int index = 0; index < tabs->count(); ++index) {
        const QString name = tabs->widget(index)->property("symbolName").toString();
        if (!name.isEmpty()) {
            tabs->setTabIcon(index, symbolIcon(name, bar->palette().color(QPalette::WindowText), side, bar->font()));
        }
    }
    bar->setIconSize(QSize(side, side));
}

void addSymbolItem(QComboBox* picker, const QString& text, const char* symbol)
{
    const QString name = QString::fromLatin1(symbol);
    const int side = symbolSide(picker->font());
    // The name is stored as the item's data, so an item can be recognised by its symbol.
    picker->addItem(symbolIcon(name, picker->palette().color(QPalette::Text), side, picker->font()), text, name);
    picker->setIconSize(QSize(side, side));
}

QCheckBox* boundToggle(
    const QString& text, std::function<bool()> read, std::function<void(bool)> write, QWidget* parent)
{
    auto* toggle = new QCheckBox(plainText(text), parent);
    keepUpdated(toggle, [toggle, read] {
        // The model's value is shown without a `toggled` signal, which would send it back through
        // `write`.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(read());
    });
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [toggle, read, write](bool on) {
        write(on);
        // The model may refuse or change the value: show what it holds.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(read());
    });
    return toggle;
}

// Needs no signal blocker: setCurrentIndex does not emit `activated`. After a choice the picker
// reads the model again, so a refused index jumps back to the one the model holds.
SegmentedPicker* boundSegmented(
    const QStringList& options, std::function<int()> read, std::function<void(int)> write, QWidget* parent)
{
    auto* picker = new SegmentedPicker(options, parent);
    keepUpdated(picker, [picker, read] { picker->setCurrentIndex(read()); });
    QObject::connect(picker, &SegmentedPicker::activated, picker, [picker, read, write](int index) {
        write(index);
        picker->setCurrentIndex(read());
    });
    return picker;
}

QComboBox* boundPicker(
    const QStringList& options, std::function<int()> read, std::function<void(int)> write, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    picker->addItems(options);
    keepUpdated(picker, [picker, read] {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(read());
    });
    // `activated` comes only from the user, unlike currentIndexChanged; the blockers keep the
    // latter quiet for other listeners.
    QObject::connect(picker, &QComboBox::activated, picker, [picker, read, write](int index) {
        write(index);
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(read());
    });
    return picker;
}

QLineEdit* boundTextField(std::function<QString()> read, std::function<void(const QString&)> write, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    keepUpdated(field, [field, read] {
        const QString value = read();
        // While the user types, the model usually holds the same text already; setting it again
        // would move the cursor and clear the undo history.
        if (field->text() != value) {
            const QSignalBlocker quiet(field);
            const int cursor = field->cursorPosition();
            field->setText(value);
            // The cursor stays where it was, or goes to the end of a shorter text: at 8, with a
            // new value of 5 characters, it lands at 5.
            field->setCursorPosition(std::min(cursor, int(value.size())));
        }
    });
    QObject::connect(field, &QLineEdit::textEdited, field, [write](const QString& text) { write(text); });
    return field;
}

// `condition` must read observables; it is asked again only when one of them changes.
void enableWhile(QWidget* widget, std::function<bool()> condition)
{
    keepUpdated(widget, [widget, condition] { widget->setEnabled(condition()); });
}

// Give the widget its parent first: making a parentless widget visible opens it as a window of its
// own.
void showWhile(QWidget* widget, std::function<bool()> condition)
{
    keepUpdated(widget, [widget, condition] { widget->setVisible(condition()); });
}

} // namespace quillfen
