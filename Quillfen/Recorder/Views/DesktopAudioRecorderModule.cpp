/*
 * Builds the recorder's dashboard card and keeps it in step with the recorder service. The widgets
 * are made once and held in m_parts; each update pass then writes their texts, colours and
 * visibility while tracking the observables it reads, and a change to one of those queues another
 * pass. Fast values such as peaks and elapsed time skip the pass and update their own widgets
 * through observers. Clicks change the recorder or start tasks on the model, and the card follows
 * from the state that results. The height the rows need is reported through a callback, set where
 * the card is registered.
 */
#include "Quillfen/Recorder/Views/DesktopAudioRecorderModule.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "core/CLocaleNumbers.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleCardParts.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Recorder/AudioRecorderService.h"
#include "Quillfen/Recorder/RecorderCardText.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace quillfen {

namespace {

// Looks the phrase up under one translation context for the whole card. A phrase without a
// translation comes back as it was written.
QString text(const char* english)
{
    return QCoreApplication::translate("DesktopAudioRecorderModule", english);
}

QString qs(const std::string& value)
{
    return QString::fromStdString(value);
}

// A row of widgets in a plain horizontal layout.
QHBoxLayout* rowLayout(QWidget* owner, int spacing)
{
    // Giving the owner to the constructor installs the layout on it, so the owner must not have a
    // layout yet.
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// What `make` gives, read without the card's observation: values that change many times a second
// (the elapsed time, the meters, the playback clock) update their own widgets, not the whole
// card.
template <typename Make> auto untracked(Make make)
{
    // The reads made by `make` fall to this inner tracking, whose change callback does nothing.
    // The result is filled from inside the closure, so its type must be default-constructible and
    // assignable.
    decltype(make()) result{};
    const ObservationTracking discarded = withObservationTracking([&] { result = make(); }, [] {});
    return result;
}

// The recording dot: a filled circle.
// A label or tool button showing as much of a device's name as its place allows, ending in "…": the
// layout gives it the room left in its row whatever the name's length, so a long name never widens the
// card. The whole name is its tool tip.
template <typename Base> class ElidedName final : public Base {
public:
    // The prefix and suffix are kept apart from the name, so that cutting the name leaves them
    // whole. The text starts uncut, as the widget has no width from its layout yet; the first
    // resize cuts it.
    ElidedName(const QString& text, QWidget* parent, QString prefix = {}, QString suffix = {})
        : Base(parent)
        , m_text(displayText(text, DisplayTextKind::title))
        , m_prefix(std::move(prefix))
        , m_suffix(std::move(suffix))
    {
        // A device name containing markup is to appear as it is written. A tool button has no text
        // format to set, hence the test at compile time.
        if constexpr (std::is_same_v<Base, QLabel>) {
            this->setTextFormat(Qt::PlainText);
        }
        // With Ignored the layout disregards the width of the text and gives the widget what its
        // stretch and the row leave over.
        this->setSizePolicy(QSizePolicy::Ignored, this->sizePolicy().verticalPolicy());
        // A tool tip decides for itself whether its text is rich, so it gets the form made for
        // such places while the accessible name takes the plain one.
        this->setToolTip(displayTextForAutoFormat(m_text));
        this->setAccessibleName(m_text);
        Base::setText(shownText(m_prefix + m_text + m_suffix));
    }

    // Shows `text` in place of the name shown, cut to the room the widget has.
    void setName(const QString& text)
    {
        const QString name = displayText(text, DisplayTextKind::title);
        // Compared in its cleaned form, since that is what m_text holds. An unchanged name costs
        // nothing when the card is updated.
        if (name == m_text)
            return;
        m_text = name;
        this->setToolTip(displayTextForAutoFormat(m_text));
        this->setAccessibleName(m_text);
        if (m_laidOut)
            elide();
        else
            Base::setText(shownText(m_prefix + m_text + m_suffix));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        Base::resizeEvent(event);
        // Set before eliding and kept from then on: later changes of the name can be cut to the
        // real width at once.
        m_laidOut = true;
        elide();
    }

private:
    void elide()
    {
        // Taken from the font of the moment, as the font is set after construction.
        const QFontMetrics metrics(this->font());
        // What the button's frame and the affixes take of the width.
        const int frame = std::is_same_v<Base, QToolButton> ? 8 : 0;
        // A label 100 pixels wide whose affixes take 12 leaves 88 for the name; a tool button
        // gives up a further 8 and leaves 80. A negative room is raised to 0 below.
        const int room = this->width() - frame - metrics.horizontalAdvance(m_prefix + m_suffix);
        const QString shown
            = shownText(m_prefix + metrics.elidedText(m_text, Qt::ElideRight, std::max(room, 0)) + m_suffix);
        // Setting a text asks for a new layout, so one that has not changed is left alone during a
        // resize.
        if (shown != this->text())
            Base::setText(shown);
    }

    // A button takes a '&' for the mark of its shortcut key; a name shows its own.
    static QString shownText(QString text)
    {
        // Done after the cut, so that the doubled sign is not measured and a pair is not split:
        // "R&D" becomes "R&&D" and the button draws "R&D".
        if constexpr (!std::is_same_v<Base, QLabel>) {
            text.replace(QLatin1Char('&'), QLatin1String("&&"));
        }
        return text;
    }

    QString m_text;
    QString m_prefix;
    QString m_suffix;
    // False until the first resize; before that, width() says nothing about the room in the row.
    bool m_laidOut = false;
};

// A picker that shows as much of a long name as its field allows, ending in "…" (a plain picker cuts it).
class ElidingPicker final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Paints frame and label in two steps as the standard picker does, but replaces the text
        // in the option in between. The picker's own current text stays whole, for its list and
        // for lookups.
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        option.currentText = shownPickerText(*this);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// A message line that wraps within its card and tells how many lines it takes at its width.
class WrappingLine final : public QLabel {
public:
    // `measured` receives the lines beyond the first, so a message of one line reports 0. It may
    // be empty, in which case nothing is reported.
    WrappingLine(const QString& text, QWidget* parent, std::function<void(int)> measured)
        : QLabel(displayText(text), parent)
        , m_measured(std::move(measured))
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        // The width hint is ignored so that a long message wraps within the width it gets; the
        // height still follows the text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    // Shows `text`, telling its lines again at the width it has.
    void setLine(const QString& text)
    {
        const QString shown = displayText(text);
        if (shown == this->text())
            return;
        setText(shown);
        // Before the first resize there is no width to wrap at, and that resize measures the text
        // anyway.
        if (m_laidOut)
            measure();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        m_laidOut = true;
        measure();
    }

private:
    void measure()
    {
        // Kept at 1 or more, as it divides below.
        const int line = std::max(fontMetrics().lineSpacing(), 1);
        // Half a line is added so that the division rounds to the nearest count: with a spacing of
        // 12 and a height of 25, (25 + 6) / 12 gives 2 lines, and 1 is reported as extra. The
        // count does not fall below one line.
        const int lines = std::max(1, (heightForWidth(width()) + line / 2) / line);
        if (m_measured)
            m_measured(lines - 1);
    }

    bool m_laidOut = false;
    std::function<void(int)> m_measured;
};

class RecordingDot final : public QWidget {
public:
    RecordingDot(QColor colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setFixedSize(7, 7);
    }
    void setColour(const QColor& colour)
    {
        // The card hands over a colour on each update, so the repaint is kept for a real change.
        if (colour == m_colour)
            return;
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(rect());
    }

private:
    QColor m_colour;
};

// Thirty segments from -58 to 0 dBFS, lit up to the peak.
class MeterStrip final : public QWidget {
public:
    MeterStrip(double peakDB, int height, QWidget* parent)
        : QWidget(parent)
        , m_peakDB(peakDB)
    {
        setFixedHeight(height);
    }
    void setPeak(double peakDB)
    {
        // The peak may be set many times a second; an equal value needs no repaint.
        if (peakDB == m_peakDB)
            return;
        m_peakDB = peakDB;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double gap = 2;
        // Thirty segments have 29 gaps between them: a strip of 238 pixels loses 58 to the gaps
        // and leaves 180, so each segment is 6 wide. The width is fractional otherwise, which
        // fills the strip exactly.
        const double width = (this->width() - gap * 29) / 30;
        static const QColor colours[] = {QColor(52, 199, 89), QColor(255, 149, 0), QColor(255, 59, 48)};
        for (int i = 0; i < 30; ++i) {
            const bool lit = RecorderCardText::meterSegmentLit(i, m_peakDB);
            painter.setPen(Qt::NoPen);
            // The colour index has to stay within the three entries above. Unlit segments keep
            // their colour at a low opacity, so the scale can be seen in silence.
            painter.setBrush(withOpacity(colours[RecorderCardText::meterSegmentColour(i)], lit ? 0.95 : 0.18));
            painter.drawRoundedRect(QRectF(i * (width + gap), 0, width, height()), 1, 1);
        }
    }

private:
    double m_peakDB;
};

} // namespace

DesktopAudioRecorderModule::DesktopAudioRecorderModule(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, bool isExpanded, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_recorder(model.audioRecorder())
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_isExpanded(isExpanded)
{
    setObjectName(QStringLiteral("desktopAudioRecorderModule"));
    setAccessibleName(text("Audio Recorder"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(10, 2, 10, 6);
    m_layout->setSpacing(7);
    // Held as a function object that `requestDeletion` calls through. Closing the box in another
    // way than by the delete button counts as a refusal, because the clicked button is compared
    // with that one alone.
    confirmDeletion = [this](const AudioRecordingSummary&) {
        QMessageBox box(QMessageBox::Warning, text("Delete this recording?"),
            text("This permanently deletes the recorded audio files. This cannot be undone."), QMessageBox::NoButton,
            this);
        box.setTextFormat(Qt::PlainText);
        auto* remove = box.addButton(text("Delete Recording"), QMessageBox::DestructiveRole);
        box.addButton(text("Cancel"), QMessageBox::RejectRole);
        // Runs its own event loop until the box is answered, so the recorder and the card can
        // change in the meantime. The caller therefore works with a copy of the recording, not
        // with a row.
        box.exec();
        return box.clickedButton() == remove;
    };
    showDeletionError = [this](const QString& message) {
        QMessageBox box(QMessageBox::Warning, text("Couldn’t Delete Recording"), message, QMessageBox::Ok, this);
        // The message comes from a failed operation and may hold a file name; it is shown as plain
        // text.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    // The order is fixed: `updateCard` writes through the parts that `build` makes.
    build();
    updateCard();
}

DesktopAudioRecorderModule::~DesktopAudioRecorderModule()
{
    // A header placed in the card's title row is not among this widget's children. Its click
    // handler and observer capture `this` but are tied to the header's widgets, so the header must
    // go before the card does.
    delete m_titleAccessory;
}

void DesktopAudioRecorderModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The inputs may have changed while the card was out of sight.
    m_recorder.refreshAudioInputs();
    reportHeight();
}

void DesktopAudioRecorderModule::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reportHeight();
}

// Puts the measuring off to the next turn of the event loop and joins the requests made until
// then, since a show, a resize and an update often come together. By that time the layout has
// taken in the changed texts. The timer is tied to the card, so a card deleted first is not
// measured.
void DesktopAudioRecorderModule::reportHeight()
{
    if (!heightMeasured || m_heightCheckPending)
        return;
    m_heightCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        m_heightCheckPending = false;
        measureHeight();
    });
}

void DesktopAudioRecorderModule::measureHeight()
{
    // A hidden card or one without a width would wrap its message at the wrong place. Showing or
    // resizing it asks for the height again.
    if (!heightMeasured || !isVisible() || width() <= 0)
        return;
    // What the rows need at the card's width (a status message wraps), whatever of it scales with the
    // text and whatever does not: the card ends where its last row does.
    const int needed
        = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width()) : m_layout->totalSizeHint().height();
    if (needed <= 0 || needed == m_reportedHeight)
        return;
    // Stored before the call: the listener may resize the card, which leads back here, and the
    // equal height then ends the round.
    m_reportedHeight = needed;
    heightMeasured(needed);
}

void DesktopAudioRecorderModule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A level test is there to be watched in the card, so it ends when the card is hidden. A
    // recording is left running.
    m_recorder.cancelLevelTest();
}

// `size` is in pixels before scaling: 8 at a scale of 1.25 gives a font of 10 pixels. The result
// is kept at 1 or more, because Qt refuses a pixel size of 0.
QFont DesktopAudioRecorderModule::font(double size, QFont::Weight weight) const
{
    QFont result = QApplication::font();
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(size * m_fontScale))));
    result.setWeight(weight);
    return result;
}

QColor DesktopAudioRecorderModule::ink(double opacity) const
{
    return withOpacity(m_palette.ink, opacity);
}

QString DesktopAudioRecorderModule::css(double opacity) const
{
    return styleSheetColor(ink(opacity));
}

// Raises the opacity to a legible minimum that is higher or lower according to the size drawn.
// Size 8 at scale 1 is below 10 and takes the minimum for small type; at scale 1.25 it reaches 10
// and takes the other. An opacity of 0 thus asks for the minimum itself.
QColor DesktopAudioRecorderModule::textInk(double size, double opacity) const
{
    // The thin strokes of small type reach their ink only in their cores.
    const bool small = std::lround(size * m_fontScale) < 10;
    return ink(std::max(opacity, small ? smallSecondaryTextOpacity : secondaryTextOpacity));
}

QString DesktopAudioRecorderModule::textCss(double size, double opacity) const
{
    return styleSheetColor(textInk(size, opacity));
}

// Uses the same bound of 10 scaled pixels as `textInk`, but changes the shade of the recording
// colour and not its opacity.
QColor DesktopAudioRecorderModule::recordingInk(double size) const
{
    return std::lround(size * m_fontScale) < 10 ? smallLegibleCardShade(m_recordingColor, m_palette)
                                                : legibleCardShade(m_recordingColor, m_palette);
}

// The widgets of the card, each made once: a change of the recorder updates their texts, colours,
// states and visibility in place, adds the rows of new recordings and removes those of the ones that
// went.
struct DesktopAudioRecorderModule::RecordingRow {
    // A copy that each update replaces. The click handlers read it at the time of the click, so
    // they act on what the row shows then.
    AudioRecordingSummary recording;
    // The track that the play button plays; without one the button is disabled.
    std::optional<AudioRecorderSource> source;
    QWidget* widget = nullptr;
    QHBoxLayout* layout = nullptr;
    QPushButton* play = nullptr;
    // Symbol and colour of the icon last painted, to tell whether a new one is needed.
    QString playIcon;
    QLabel* started = nullptr;
    QLabel* mark = nullptr; // an elided name
    // Place of the stretch in the row's layout, which gives its room to the mark when one is
    // shown.
    int stretchIndex = 0;
    QLabel* symbol = nullptr;
    QToolButton* menuButton = nullptr;
    std::vector<std::pair<AudioRecorderSource, QAction*>> sourceActions;
    QLabel* time = nullptr;
    QPushButton* remove = nullptr;
};

// Pointers to the widgets that updates write to. Qt's parent widgets own them, so dropping this
// struct deletes none of them.
struct DesktopAudioRecorderModule::Parts {
    struct Track {
        QWidget* tile = nullptr;
        QLabel* number = nullptr;
        QLabel* device = nullptr; // an elided name; the expanded input tiles only
        QLabel* level = nullptr;
        AudioVisualizerCanvas* canvas = nullptr; // the system audio's tile only
    };
    QWidget* header = nullptr;
    QWidget* dot = nullptr;
    QLabel* elapsed = nullptr;
    QPushButton* control = nullptr;
    QLabel* busy = nullptr;
    AudioRecorderState::Kind controlKind = AudioRecorderState::Kind::idle;

    QWidget* toggles = nullptr;
    std::vector<std::pair<AudioRecorderSource, QPushButton*>> toggleButtons;

    QWidget* firstInput = nullptr;
    QToolButton* firstInputMenu = nullptr; // an elided name
    // The device entries in the order of the menu, by device id. They stand before the separator,
    // which is the end mark for inserting them.
    std::vector<std::pair<std::string, QAction*>> deviceActions;
    QAction* refreshSeparator = nullptr;
    QLabel* voiceBadge = nullptr;

    QWidget* secondInput = nullptr;
    QComboBox* picker = nullptr;
    QLabel* secondPeak = nullptr;

    std::map<AudioRecorderSource, Track> tracks;
    // Whether the strip takes levels at present. `updateTrackTile` sets it and the observer of the
    // levels tests it.
    bool stripFollows = false;
    QLabel* hint = nullptr;

    QWidget* levelTest = nullptr;
    QPushButton* testLevels = nullptr;
    QLabel* countdown = nullptr;
    QLabel* levelMessage = nullptr;

    QWidget* statusRow = nullptr;
    QLabel* status = nullptr; // a wrapping line
    QPushButton* reveal = nullptr;

    QWidget* recent = nullptr;
    QWidget* list = nullptr;
    QVBoxLayout* rows = nullptr;
    // The owning pointers of the rows; the handlers hold weak ones, so a row dropped from here
    // stops answering clicks.
    std::vector<std::shared_ptr<RecordingRow>> recordingRows;
};

namespace {

// Sets `sheet` on `widget` unless it has it already (setting a style sheet polishes the widget again).
void restyle(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// Brings the actions of `menu` before `end` (its end when none) to `items`, in their order: the action
// of a key that stays is kept and takes its new text, one is made (by `make`) for each new key and the
// actions of the keys that went are removed. `shown` holds the keys and actions in the menu.
template <typename Key>
void updateMenuActions(QMenu* menu, std::vector<std::pair<Key, QAction*>>& shown,
    const std::vector<std::pair<Key, QString>>& items, QAction* end, const std::function<QAction*(const Key&)>& make)
{
    // Entries found again move from `shown` to `next`, so what is left in `shown` has gone. With A
    // and B in the menu and B, C wanted, B is kept, C is made and A is removed. The keys must
    // differ from each other, as a repeated one would no longer be found.
    std::vector<std::pair<Key, QAction*>> next;
    for (const auto& [key, title] : items) {
        const auto found
            = std::find_if(shown.begin(), shown.end(), [&](const auto& item) { return item.first == key; });
        QAction* action = nullptr;
        if (found != shown.end()) {
            action = found->second;
            shown.erase(found);
        } else {
            action = make(key);
        }
        if (action->text() != title)
            action->setText(title);
        next.emplace_back(key, action);
    }
    for (const auto& [key, action] : shown) {
        menu->removeAction(action);
        // Left for later, because an event of the action may still be under way.
        action->deleteLater();
    }
    const QList<QAction*> present = menu->actions();
    // The wanted actions must be the first ones in the menu, in order. A new action is not in the
    // menu yet, so its place fails the test and leads to the insertion below.
    bool inOrder = present.size() >= static_cast<qsizetype>(next.size());
    for (std::size_t i = 0; inOrder && i < next.size(); ++i)
        inOrder = present[static_cast<qsizetype>(i)] == next[i].second;
    if (!inOrder) {
        // insertAction moves an action that is already there, so inserting them one after another
        // before `end` puts them in order. Without an `end` they are appended.
        for (const auto& [key, action] : next)
            menu->insertAction(end, action);
    }
    shown = std::move(next);
}

// Brings the items of `picker` to `items` (text, data), in their order, keeping the items that stay.
void updatePickerItems(QComboBox* picker, const std::vector<std::pair<QString, QString>>& items)
{
    // After step i the first i + 1 entries match. With Off, A, B shown and Off, B wanted, B is
    // taken from place 2 and put in at 1, and A, now last, is dropped by the loop at the end. The
    // tags must be distinct. Moving the current item changes the selection, so the caller sets the
    // index afterwards.
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const auto& [title, tag] = items[static_cast<std::size_t>(i)];
        if (i < picker->count() && picker->itemData(i).toString() == tag) {
            if (picker->itemText(i) != title)
                picker->setItemText(i, title);
            continue;
        }
        for (int j = i + 1; j < picker->count(); ++j) {
            if (picker->itemData(j).toString() == tag) {
                picker->removeItem(j);
                break;
            }
        }
        picker->insertItem(i, title, tag);
    }
    while (picker->count() > static_cast<int>(items.size()))
        picker->removeItem(picker->count() - 1);
}

// The cast is unchecked: the label must have been made as an ElidedName, which the parts hold by
// its base type.
void setElidedName(QLabel* label, const QString& name)
{
    static_cast<ElidedName<QLabel>*>(label)->setName(name);
}

void setElidedName(QToolButton* button, const QString& name)
{
    static_cast<ElidedName<QToolButton>*>(button)->setName(name);
}

// The card's controls take no keyboard focus: a control that loses its use (disabled or hidden as the
// recorder changes) would hand the focus on, and the focus moving on to another widget would scroll the
// dashboard's column to it.
void takeNoFocus(QWidget* controls)
{
    // Reaches the controls that exist now, at whatever depth, but not `controls` itself. Rows made
    // later have to be passed through here on their own.
    for (QWidget* control : controls->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control))
            control->setFocusPolicy(Qt::NoFocus);
    }
}

} // namespace

// Joins the changes of one turn of the event loop into a single update, so switching several
// settings together costs one pass.
void DesktopAudioRecorderModule::scheduleUpdate()
{
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a change made during the pass can queue the next one.
        m_updateQueued = false;
        updateCard();
    });
}

void DesktopAudioRecorderModule::build()
{
    // Comes first, as the make functions below store their widgets in it.
    m_parts = std::make_unique<Parts>();
    // In a dashboard card the record control shares the card's title row.
    QWidget* head = makeHeader();
    // When the parent has a title row the header moves there and is remembered for the destructor;
    // a card without one shows it as its first row.
    if (placeInCardTitleRow(parentWidget(), head))
        m_titleAccessory = head;
    else
        m_layout->addWidget(head);
    m_layout->addWidget(makeSourceToggleRow());
    m_layout->addWidget(makeFirstInputRow());
    m_layout->addWidget(makeSecondInputRow());
    // This is the order of the tiles in the card. They are all made here, and those of sources not
    // requested stay hidden, where they take no room in the layout.
    for (AudioRecorderSource source :
        {AudioRecorderSource::audioInput, AudioRecorderSource::systemAudio, AudioRecorderSource::secondAudioInput})
        m_layout->addWidget(makeTrackTile(source));
    auto* hint = new QLabel(text("Enable a source to add a track."), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setFont(font(10, QFont::Medium));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(10)));
    m_parts->hint = hint;
    m_layout->addWidget(hint);
    m_layout->addWidget(makeLevelTestSection());
    m_layout->addWidget(makeStatusRow());
    m_layout->addWidget(makeRecentRecordingsSection());
    // Spare height collects below the last row and does not pull the rows apart.
    m_layout->addStretch(1);
    takeNoFocus(this);
    // The call above works on the children of the card, and a header in the title row is not one
    // of them.
    if (m_titleAccessory)
        takeNoFocus(m_titleAccessory);
}

// Reads made with `get` inside the first function decide what brings the next pass; values read
// with `peek` do not. The set is gathered anew on each pass, so a section that is skipped adds
// nothing to it.
void DesktopAudioRecorderModule::updateCard()
{
    m_tracking = withObservationTracking(
        [this] {
            updateHeader();
            updateSourceToggleRow();
            // The setting is read with `get` even while the row is hidden, so switching the input
            // on brings the pass that fills and shows it.
            m_parts->firstInput->setVisible(m_recorder.capturesAudioInput.get());
            if (m_recorder.capturesAudioInput.get())
                updateFirstInputRow();
            updateSecondInputRow();
            const auto sources = m_recorder.requestedSources();
            for (auto& [source, track] : m_parts->tracks) {
                // The number of a tile is its place among the requested sources, counted from 1.
                // The second one has number 2 and becomes 1 when the first is switched off.
                const auto place = std::find(sources.begin(), sources.end(), source);
                if (place != sources.end())
                    updateTrackTile(source, static_cast<int>(place - sources.begin()) + 1);
                track.tile->setVisible(place != sources.end());
            }
            m_parts->hint->setVisible(sources.empty());
            m_parts->levelTest->setVisible(m_recorder.capturesAudioInput.get());
            if (m_recorder.capturesAudioInput.get())
                updateLevelTestSection();
            updateStatusRow();
            m_parts->recent->setVisible(!m_recorder.recordings.get().empty());
            updateRecentRecordingsSection();
        },
        [this] { scheduleUpdate(); });
    // Texts, rows and visibility may have changed the height that is needed, so it is measured
    // after the pass.
    reportHeight();
}

QWidget* DesktopAudioRecorderModule::makeHeader()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("recorderHeader"));
    m_parts->header = row;
    auto* layout = rowLayout(row, 7);
    m_parts->dot = new RecordingDot(ink(0.24), row);
    layout->addWidget(m_parts->dot);
    layout->addStretch(1);
    auto* elapsed = new QLabel(qs(RecorderCardText::elapsedText(m_recorder.elapsedSeconds.peek())), row);
    elapsed->setTextFormat(Qt::PlainText);
    // The clock runs through this observer and not through `updateHeader`, which would otherwise
    // redo the card as the time runs. The label is the observer's owner.
    m_recorder.elapsedSeconds.observe(elapsed,
        [this, elapsed] { elapsed->setText(qs(RecorderCardText::elapsedText(m_recorder.elapsedSeconds.peek()))); });
    elapsed->setObjectName(QStringLiteral("recorderElapsed"));
    elapsed->setFont(font(10, QFont::DemiBold));
    m_parts->elapsed = elapsed;
    layout->addWidget(elapsed);

    auto* control = new QPushButton(row);
    control->setObjectName(QStringLiteral("recorderRecordControl"));
    control->setFlat(true);
    control->setCursor(Qt::PointingHandCursor);
    control->setFont(font(10, QFont::DemiBold));
    connect(control, &QPushButton::clicked, row, [this] { pressRecordControl(); });
    m_parts->control = control;
    layout->addWidget(control);
    // Stands in the place of the record control while the recorder starts or stops; `updateHeader`
    // shows one of the two.
    auto* busy = new QLabel(row);
    busy->setTextFormat(Qt::PlainText);
    busy->setFont(font(10, QFont::DemiBold));
    busy->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(10)));
    busy->hide();
    m_parts->busy = busy;
    layout->addWidget(busy);
    // The compact card opens the expanded panel, which shows the card without this button.
    if (!m_isExpanded) {
        // The handler holds a guarded pointer to the model and nothing of the card, so it does not
        // depend on the card's life.
        QPointer<AppModel> model(&m_model);
        auto* expand = new DesktopIconButton(
            QStringLiteral("arrow.up.left.and.arrow.down.right"), text("Expand Audio Recorder"), ink(0.58),
            [model] {
                if (model)
                    model->expandModule(DesktopModule::audioRecorder);
            },
            row);
        expand->setObjectName(QStringLiteral("recorderExpandButton"));
        expand->setFixedSize(16, 16);
        layout->addWidget(expand);
    }
    return row;
}

void DesktopAudioRecorderModule::updateHeader()
{
    const AudioRecorderState::Kind state = m_recorder.state.get().kind;
    const bool recording = state == AudioRecorderState::Kind::recording;
    static_cast<RecordingDot*>(m_parts->dot)->setColour(recording ? m_recordingColor : ink(0.24));
    restyle(m_parts->elapsed,
        QStringLiteral("color: %1;").arg(recording ? styleSheetColor(recordingInk(10)) : textCss(10)));
    // Kept together with what the control shows, because `pressRecordControl` acts on this value.
    // The service may already be in another state when the click arrives.
    m_parts->controlKind = state;
    // Shows the button and hides the busy label; the last case of the switch does the opposite.
    // The two must change together, or the header would show both.
    const auto showControl = [&](const QString& title, const QColor& colour) {
        m_parts->control->setText(title);
        restyle(m_parts->control,
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; }")
                .arg(styleSheetColor(colour)));
        m_parts->control->show();
        m_parts->busy->hide();
    };
    switch (state) {
    case AudioRecorderState::Kind::idle:
    // A failed take can be followed by a new try, so it offers the same control as idle.
    case AudioRecorderState::Kind::failed:
        showControl(text("RECORD"), recordingInk(10));
        break;
    case AudioRecorderState::Kind::recording:
        showControl(text("STOP"), recordingInk(10));
        break;
    case AudioRecorderState::Kind::permissionDenied:
        // The sound server grants recording to every program; what remains is to try again.
        showControl(text("ALLOW"), textInk(10));
        break;
    case AudioRecorderState::Kind::preparing:
    // With the button hidden, no click can ask for another change before this one has finished.
    case AudioRecorderState::Kind::stopping:
        m_parts->busy->setText(state == AudioRecorderState::Kind::preparing
                ? QStringLiteral("\u25CC ") + text("STARTING")
                : QStringLiteral("\u25CC"));
        m_parts->control->hide();
        m_parts->busy->show();
        break;
    }
}

void DesktopAudioRecorderModule::pressRecordControl()
{
    // The tasks below may outlive the card, so they hold a guarded pointer to the model and not
    // `this`. It is tested again after an await.
    QPointer<AppModel> model(&m_model);
    // What the control shows it does: the state it was last updated for.
    switch (m_parts->controlKind) {
    case AudioRecorderState::Kind::idle:
    case AudioRecorderState::Kind::failed:
        // RECORD took STOP's place when the take stopped itself: a click just after was meant for STOP.
        if (m_recorder.stoppedItselfJustNow())
            return;
        TaskHandle::start([model](CancellationToken) -> QCoro::Task<> {
            if (model)
                co_await model->setAudioRecording(true);
        });
        break;
    case AudioRecorderState::Kind::recording:
        TaskHandle::start([model](CancellationToken) -> QCoro::Task<> {
            if (!model)
                co_return;
            // Stops the recorder first and settles the system-audio capture afterwards, so that
            // the user's take is closed before the capture is touched.
            co_await model->audioRecorder().stop();
            if (!model)
                co_return;
            // Asked after the stop, so the answer tells whether capture is needed now that the
            // take has ended. A task of its own then applies it, and the task of the click can
            // end.
            const bool needed = model->needsSystemAudioCapture();
            TaskHandle::start([model, needed](CancellationToken) -> QCoro::Task<> {
                if (model)
                    co_await model->setSystemAudioCaptureActive(needed);
            });
        });
        break;
    case AudioRecorderState::Kind::permissionDenied:
        TaskHandle::start([model](CancellationToken) -> QCoro::Task<> {
            if (model)
                co_await model->setAudioRecording(true);
        });
        break;
    case AudioRecorderState::Kind::preparing:
    case AudioRecorderState::Kind::stopping:
        break;
    }
}

QWidget* DesktopAudioRecorderModule::makeSourceToggleRow()
{
    auto* row = new QWidget(this);
    m_parts->toggles = row;
    auto* layout = rowLayout(row, 6);
    // `bound` is a setting of the recorder, so the reference kept in the click handler is good as
    // long as the recorder lives. The click flips the setting and leaves the look of the button to
    // the update that follows.
    const auto toggle = [&](AudioRecorderSource source, Observable<bool>& bound, const QString& glyph) {
        QString title = qs(displayName(source)).toUpper();
        auto* control = new QPushButton(glyph + QStringLiteral(" ") + title, row);
        control->setObjectName(QStringLiteral("recorderSourceToggle"));
        control->setFont(font(8, QFont::DemiBold));
        control->setFixedHeight(static_cast<int>(std::lround(20 * m_fontScale)));
        connect(control, &QPushButton::clicked, row, [&bound] { bound = !bound.peek(); });
        m_parts->toggleButtons.emplace_back(source, control);
        layout->addWidget(control);
    };
    toggle(AudioRecorderSource::systemAudio, m_recorder.capturesSystemAudio, QStringLiteral("\u25AD"));
    toggle(AudioRecorderSource::audioInput, m_recorder.capturesAudioInput, QStringLiteral("\u25CF"));
    layout->addStretch(1);
    return row;
}

void DesktopAudioRecorderModule::updateSourceToggleRow()
{
    // The sources are fixed during a take and during a level test, the same rule that the input
    // menus follow.
    const bool enabled = !m_recorder.isTestingLevels.get() && !m_recorder.isActive();
    for (const auto& [source, control] : m_parts->toggleButtons) {
        // The row holds two sources, so the one that is not system audio is the audio input.
        const bool on = (source == AudioRecorderSource::systemAudio ? m_recorder.capturesSystemAudio
                                                                    : m_recorder.capturesAudioInput)
                            .get();
        control->setEnabled(enabled);
        control->setAccessibleDescription(on ? text("On") : text("Off"));
        // An opacity of 0 for the text of a source that is off does not hide it: `textCss` raises
        // it to the legible minimum. On and off differ in the background and the border as well.
        // The radius is half the scaled height, which gives round ends.
        restyle(control,
            QStringLiteral("QPushButton { color: %1; background: %2; border: 0.7px solid %3; "
                           "border-radius: %4px; padding: 0 6px; }")
                .arg(textCss(8, on ? 1.0 : 0), css(on ? 0.13 : 0.045), css(on ? 0.24 : 0.09))
                .arg(static_cast<int>(std::lround(10 * m_fontScale))));
    }
}

QWidget* DesktopAudioRecorderModule::makeFirstInputRow()
{
    auto* row = new QWidget(this);
    m_parts->firstInput = row;
    row->setFixedHeight(static_cast<int>(std::lround(20 * m_fontScale)));
    auto* layout = rowLayout(row, 6);
    auto* title = new QLabel(text("INPUT 1"), row);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = font(8, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8)));
    layout->addWidget(title);

    const std::string name
        = RecorderCardText::deviceName(m_recorder, m_recorder.selectedAudioInputUID.peek(), "No audio input");
    // The circle and the arrow are affixes, so they remain visible when a long device name is cut.
    auto* menuButton
        = new ElidedName<QToolButton>(qs(name), row, QStringLiteral("\u25CF "), QStringLiteral("  \u21D5"));
    menuButton->setObjectName(QStringLiteral("recorderFirstInputMenu"));
    menuButton->setFont(font(m_isExpanded ? 12 : 9, QFont::Medium));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; "
                                             "text-align: left; } QToolButton::menu-indicator { image: none; }")
                                  .arg(textCss(m_isExpanded ? 12 : 9, 0.7)));
    auto* menu = new QMenu(menuButton);
    // The separator goes in first. Devices are inserted before it later, which keeps the refresh
    // entry at the end of the menu.
    m_parts->refreshSeparator = menu->addSeparator();
    connect(menu->addAction(text("Refresh Audio Inputs")), &QAction::triggered, this,
        [this] { m_recorder.refreshAudioInputs(); });
    menuButton->setMenu(menu);
    m_parts->firstInputMenu = menuButton;
    layout->addWidget(menuButton, 1);

    auto* badge = new QLabel(row);
    badge->setTextFormat(Qt::PlainText);
    badge->setObjectName(QStringLiteral("recorderVoiceBadge"));
    QFont badgeFont = font(7, QFont::Bold);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
    badge->setFont(badgeFont);
    badge->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(7)));
    m_parts->voiceBadge = badge;
    layout->addWidget(badge);
    return row;
}

void DesktopAudioRecorderModule::updateFirstInputRow()
{
    const std::string& selected = m_recorder.selectedAudioInputUID.get();
    QToolButton* menuButton = m_parts->firstInputMenu;
    setElidedName(menuButton, qs(RecorderCardText::deviceName(m_recorder, selected, "No audio input")));
    // Disabled under the same rule as the source buttons, and also while no input is listed.
    menuButton->setEnabled(
        !m_recorder.isTestingLevels.get() && !m_recorder.isActive() && !m_recorder.availableAudioInputs.get().empty());
    std::vector<std::pair<std::string, QString>> items;
    // The check mark is part of the title. Choosing another device therefore changes two titles
    // and keeps the actions, and their handlers, as they are.
    for (const AudioInputDevice& device : RecorderCardText::firstInputMenuDevices(m_recorder))
        items.emplace_back(device.id,
            (device.id == selected ? QStringLiteral("\u2713 ") : QString()) + displayButtonText(device.name));
    QMenu* menu = menuButton->menu();
    // The handler of an entry captures the device id and not its position, so it stays right when
    // the list changes its order.
    updateMenuActions<std::string>(
        menu, m_parts->deviceActions, items, m_parts->refreshSeparator, [this, menu](const std::string& id) {
            auto* action = new QAction(menu);
            connect(action, &QAction::triggered, this, [this, id] { m_recorder.selectedAudioInputUID = id; });
            return action;
        });
    // An empty uid means that no second input is chosen. With two inputs the badge says raw, in
    // line with the tool tip of the second row.
    const bool natural = m_recorder.selectedSecondAudioInputUID.get().empty();
    m_parts->voiceBadge->setText(
        natural ? QStringLiteral("\u2713 ") + text("NATURAL VOICE") : QStringLiteral("\u223F ") + text("RAW INPUTS"));
}

QWidget* DesktopAudioRecorderModule::makeSecondInputRow()
{
    auto* row = new QWidget(this);
    m_parts->secondInput = row;
    row->setFixedHeight(static_cast<int>(std::lround(20 * m_fontScale)));
    row->setToolTip(text("Each source saves a separate WAV track. Two inputs use raw audio without voice processing."));
    auto* layout = rowLayout(row, 6);
    auto* title = new QLabel(text("INPUT 2"), row);
    title->setTextFormat(Qt::PlainText);
    title->setFont(font(8, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8)));
    layout->addWidget(title);
    auto* picker = new ElidingPicker(row);
    picker->setObjectName(QStringLiteral("recorderSecondInputPicker"));
    picker->setAccessibleName(text("Input 2"));
    picker->setFont(font(9, QFont::Normal));
    // The picker shows as much of a long name as its place allows; its list shows them whole.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The size hint is counted from six characters, so that it does not come from the longest
    // device name in the list.
    picker->setMinimumContentsLength(6);
    picker->setSizePolicy(QSizePolicy::Ignored, picker->sizePolicy().verticalPolicy());
    // `activated` follows a choice by the user and not a call of setCurrentIndex. An update can
    // thus set the index without writing the setting back. The item data is the uid, and it is
    // empty for Off.
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        m_recorder.selectedSecondAudioInputUID = picker->itemData(index).toString().toStdString();
    });
    m_parts->picker = picker;
    layout->addWidget(picker, 1);
    auto* peak = new QLabel(qs(RecorderCardText::peakText(m_recorder.secondAudioInputPeakDB.peek())), row);
    peak->setTextFormat(Qt::PlainText);
    // Follows the peak on its own, as the level changes too often for a pass over the card.
    m_recorder.secondAudioInputPeakDB.observe(peak,
        [this, peak] { peak->setText(qs(RecorderCardText::peakText(m_recorder.secondAudioInputPeakDB.peek()))); });
    peak->setFont(font(8, QFont::Medium));
    peak->setAccessibleName(text("Input 2 peak level"));
    peak->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8, 0.7)));
    m_parts->secondPeak = peak;
    layout->addWidget(peak);
    return row;
}

void DesktopAudioRecorderModule::updateSecondInputRow()
{
    const std::string& selected = m_recorder.selectedSecondAudioInputUID.get();
    std::vector<std::pair<QString, QString>> items;
    // The names arrive in English. An empty tag stands for Off, and "Unavailable" is translated
    // only when its tag is the selected one; other names are taken as device names and shown as
    // they are, cleaned for display.
    for (const auto& [name, tag] : RecorderCardText::secondInputPickerItems(m_recorder))
        items.emplace_back(tag.empty()
                ? text("Off")
                : (name == "Unavailable" && tag == selected ? text("Unavailable")
                                                            : displayText(name, DisplayTextKind::title)),
            qs(tag));
    QComboBox* picker = m_parts->picker;
    updatePickerItems(picker, items);
    // findData gives -1 for a uid that is not among the items, which is raised to 0 to show the
    // first one. This comes after the items are brought up to date, since that may shift the
    // selection.
    picker->setCurrentIndex(std::max(0, picker->findData(qs(selected))));
    picker->setEnabled(!m_recorder.isActive() && !m_recorder.isTestingLevels.get());
    m_parts->secondPeak->setText(qs(RecorderCardText::peakText(m_recorder.secondAudioInputPeakDB.peek())));
    // Without a second input there is no level to show.
    m_parts->secondPeak->setVisible(!selected.empty());
}

QWidget* DesktopAudioRecorderModule::makeTrackTile(AudioRecorderSource source)
{
    // Creates the entry for this source. `updateCard` walks over the entries made here, so a
    // source without a tile is not shown at all.
    Parts::Track& track = m_parts->tracks[source];
    auto* tile = new QWidget(this);
    track.tile = tile;
    tile->setObjectName(QStringLiteral("recorderTrackTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(
        QStringLiteral("QWidget#recorderTrackTile { background: %1; border-radius: 8px; }").arg(css(0.045)));
    tile->setFixedHeight(static_cast<int>(std::lround((m_isExpanded ? 88 : 44) * m_fontScale)));
    auto* column = new QVBoxLayout(tile);
    const int margin = m_isExpanded ? 14 : 8;
    column->setContentsMargins(margin, 0, margin, 0);
    column->setSpacing(m_isExpanded ? 10 : 4);
    column->addStretch(1);

    // System audio falls to the last branch too, but its tile shows a strip and fixed words, so
    // the peak chosen here goes unused there. The reference is to a member of the recorder, which
    // the observer below relies on.
    const Observable<double>& peakSource = source == AudioRecorderSource::secondAudioInput
        ? m_recorder.secondAudioInputPeakDB
        : m_recorder.audioInputPeakDB;
    const double peakDB = peakSource.peek();
    auto* header = new QWidget(tile);
    auto* row = rowLayout(header, 6);
    const double headerSize = m_isExpanded ? 12 : 8;
    const QFont headerFont = font(headerSize, QFont::DemiBold);
    const auto label = [&](const QString& value, const QString& colour) {
        auto* item = new QLabel(value, header);
        item->setTextFormat(Qt::PlainText);
        item->setFont(headerFont);
        item->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
        row->addWidget(item);
        return item;
    };
    track.number = label(QString(), styleSheetColor(recordingInk(headerSize)));
    track.number->setObjectName(QStringLiteral("recorderTrackNumber"));
    label(qs(displayName(source)), textCss(headerSize, 0.85));
    // The compact tile has no room for the device and leaves `track.device` null, which
    // `updateTrackTile` tests. The stretch then keeps the level at the right edge, as the elided
    // name does here.
    if (m_isExpanded && source != AudioRecorderSource::systemAudio) {
        auto* name = new ElidedName<QLabel>(QString(), header);
        name->setFont(headerFont);
        name->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(headerSize)));
        track.device = name;
        row->addWidget(name, 1);
    } else {
        row->addStretch(1);
    }
    QLabel* level = label(
        source == AudioRecorderSource::systemAudio ? QStringLiteral("READY") : qs(RecorderCardText::peakText(peakDB)),
        textCss(headerSize));
    track.level = level;
    column->addWidget(header);
    if (source == AudioRecorderSource::systemAudio) {
        track.canvas = makeSystemAudioStrip(tile);
        column->addWidget(track.canvas);
    } else {
        auto* meter = new MeterStrip(peakDB, m_isExpanded ? 20 : 10, tile);
        meter->setAccessibleName(text("%1 peak level").arg(qs(displayName(source))));
        // Sets the text, the bar and the spoken description together, for the first value and for
        // later ones, so the three agree. It captures the widgets by value because the observer
        // keeps it after this function returns.
        const auto show = [level, meter](double peak) {
            level->setText(qs(RecorderCardText::peakText(peak)));
            meter->setPeak(peak);
            char value[32];
            // The description gives whole decibels: a peak of -12.4 reads "-12 dBFS".
            formatCNumbers(value, sizeof value, "%.0f dBFS", peak);
            meter->setAccessibleDescription(QString::fromLatin1(value));
        };
        show(peakDB);
        // The meter owns the observer, so the level moves without an update of the card.
        peakSource.observe(meter, [show, &peakSource] { show(peakSource.peek()); });
        column->addWidget(meter);
    }
    column->addStretch(1);
    // Hidden until an update finds the source among the requested ones and gives the tile its
    // number.
    tile->hide();
    return tile;
}

void DesktopAudioRecorderModule::updateTrackTile(AudioRecorderSource source, int number)
{
    Parts::Track& track = m_parts->tracks[source];
    track.number->setText(QLocale().toString(number));
    track.tile->setAccessibleName(text("Track %1, %2").arg(QLocale().toString(number), qs(displayName(source))));
    if (track.device) {
        // Read with `get`, so that choosing another device renames the tile. The two inputs differ
        // in the words used when the device is not found.
        setElidedName(track.device,
            qs(source == AudioRecorderSource::audioInput
                    ? RecorderCardText::deviceName(m_recorder, m_recorder.selectedAudioInputUID.get(), "No audio input")
                    : RecorderCardText::deviceName(
                        m_recorder, m_recorder.selectedSecondAudioInputUID.get(), "Unavailable")));
    }
    if (source == AudioRecorderSource::systemAudio) {
        const bool recording = m_recorder.state.get().kind == AudioRecorderState::Kind::recording;
        track.level->setText(recording ? QStringLiteral("REC") : QStringLiteral("READY"));
        // Acts at the start and the end of a recording only. At the start the strip takes the
        // levels of the moment, at the end an empty list; in between the observer feeds it.
        // Without the test, other updates of the card would reset it needlessly.
        if (recording != m_parts->stripFollows) {
            m_parts->stripFollows = recording;
            track.canvas->setLevels(recording ? m_model.systemAudioVisualizer().levels.peek() : std::vector<double>{});
        }
    }
}

AudioVisualizerCanvas* DesktopAudioRecorderModule::makeSystemAudioStrip(QWidget* tile)
{
    // The strip follows the system audio's band levels only while a recording runs and it is seen,
    // redrawing itself as they change (nothing is drawn while the screens are dark), and rests on the flat
    // line otherwise.
    AppModel& model = m_model;
    // The capture refers to the model itself and not to the local name for it, so it stays valid
    // after this function returns.
    auto* canvas = new AudioVisualizerCanvas([&model] { return model.clock().now().sinceReference; }, tile);
    canvas->setObjectName(QStringLiteral("recorderSystemAudioStrip"));
    canvas->setFixedHeight(m_isExpanded ? 36 : 12);
    canvas->setPreset(AudioVisualizerPreset::oscilloscope);
    canvas->setColors({withOpacity(m_recordingColor, 0.8), AudioVisualizerColorMode::monochrome, m_recordingColor});
    // Set once by hand, as the observer below reports later changes.
    canvas->setScreensAreDark(model.screensAreDark.peek());
    model.screensAreDark.observe(canvas, [canvas, &model] { canvas->setScreensAreDark(model.screensAreDark.peek()); });
    canvas->setLevels({});
    SystemAudioVisualizerService& systemAudio = model.systemAudioVisualizer();
    systemAudio.levels.observe(canvas, [this, canvas, &systemAudio] {
        // Levels that arrive while the strip is hidden are passed over; the next one after it is
        // shown brings it up to date.
        if (m_parts->stripFollows && canvas->isVisible())
            canvas->setLevels(systemAudio.levels.peek());
    });
    return canvas;
}

QWidget* DesktopAudioRecorderModule::makeLevelTestSection()
{
    auto* section = new QWidget(this);
    m_parts->levelTest = section;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* rowWidget = new QWidget(section);
    auto* row = rowLayout(rowWidget, 6);
    auto* test = new QPushButton(text("Test levels"), rowWidget);
    test->setObjectName(QStringLiteral("recorderTestLevels"));
    test->setFlat(true);
    test->setFont(font(8, QFont::DemiBold));
    test->setToolTip(text("Speak normally for five seconds. Test audio is not saved."));
    // The disabled colour comes from `css`, so it may be fainter than the legible minimum that
    // `textCss` keeps for the enabled one.
    test->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; } "
                                       "QPushButton:disabled { color: %2; }")
                            .arg(textCss(8, 0.7), css(0.3)));
    // The task holds the recorder and not the card, which may go away during the test.
    connect(test, &QPushButton::clicked, this, [this] {
        TaskHandle::start(
            [recorder = &m_recorder](CancellationToken) -> QCoro::Task<> { co_await recorder->startLevelTest(); });
    });
    m_parts->testLevels = test;
    row->addWidget(test);
    row->addStretch(1);
    // Shared by the first text and the observer, so that both give the same wording. `peek` keeps
    // the ticking seconds from updating the whole card.
    const auto countdownText = [this] {
        return text("Speak normally… %1 s").arg(QLocale().toString(m_recorder.levelTestSecondsRemaining.peek()));
    };
    auto* countdown = new QLabel(countdownText(), rowWidget);
    countdown->setTextFormat(Qt::PlainText);
    m_recorder.levelTestSecondsRemaining.observe(
        countdown, [countdown, countdownText] { countdown->setText(countdownText()); });
    countdown->setObjectName(QStringLiteral("recorderLevelCountdown"));
    countdown->setFont(font(8, QFont::DemiBold));
    countdown->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8, 0.7)));
    countdown->hide();
    m_parts->countdown = countdown;
    row->addWidget(countdown);
    column->addWidget(rowWidget);
    auto* line = new QLabel(section);
    line->setTextFormat(Qt::PlainText);
    line->setObjectName(QStringLiteral("recorderLevelMessage"));
    line->setWordWrap(true);
    line->setFont(font(8, QFont::Medium));
    line->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8)));
    m_parts->levelMessage = line;
    column->addWidget(line);
    return section;
}

void DesktopAudioRecorderModule::updateLevelTestSection()
{
    const bool testing = m_recorder.isTestingLevels.get();
    // A test cannot start during a take or while another test runs.
    m_parts->testLevels->setEnabled(!m_recorder.isActive() && !testing);
    if (testing) {
        // Set before the label is shown, so it does not appear with the seconds left from an
        // earlier test.
        m_parts->countdown->setText(
            text("Speak normally… %1 s").arg(QLocale().toString(m_recorder.levelTestSecondsRemaining.peek())));
    }
    m_parts->countdown->setVisible(testing);
    const auto& message = m_recorder.levelTestMessage.get();
    // An absent message brings back the invitation to test.
    m_parts->levelMessage->setText(
        message ? displayText(*message) : text("Test your speaking level before recording."));
}

QWidget* DesktopAudioRecorderModule::makeStatusRow()
{
    auto* row = new QWidget(this);
    m_parts->statusRow = row;
    auto* layout = rowLayout(row, 7);
    // A message (an error, a folder's name) wraps within the card rather than widening it; the card
    // takes the height its lines need.
    auto* status = new WrappingLine(
        QString(), row, [recorder = &m_recorder](int extraLines) { recorder->statusExtraLines = extraLines; });
    status->setObjectName(QStringLiteral("recorderStatus"));
    status->setFont(font(8, QFont::Medium));
    status->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8)));
    m_parts->status = status;
    layout->addWidget(status, 1);
    auto* reveal = new QPushButton(text("SHOW LAST"), row);
    reveal->setFlat(true);
    reveal->setFont(font(8, QFont::DemiBold));
    reveal->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; }")
            .arg(textCss(8)));
    connect(reveal, &QPushButton::clicked, this, [this] { m_recorder.revealLatestRecording(); });
    reveal->hide();
    m_parts->reveal = reveal;
    layout->addWidget(reveal);
    return row;
}

void DesktopAudioRecorderModule::updateStatusRow()
{
    // The line ignores a text it already shows and otherwise reports its extra lines to the
    // recorder again.
    static_cast<WrappingLine*>(m_parts->status)->setLine(qs(RecorderCardText::statusText(m_recorder)));
    m_parts->reveal->setVisible(!m_recorder.recordings.get().empty());
}

QWidget* DesktopAudioRecorderModule::makeRecentRecordingsSection()
{
    auto* section = new QWidget(this);
    m_parts->recent = section;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* heading = new QLabel(text("RECENT RECORDINGS"), section);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = font(7, QFont::Bold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.55);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(7)));
    column->addWidget(heading);
    auto* list = new QWidget(section);
    m_parts->list = list;
    m_parts->rows = new QVBoxLayout(list);
    m_parts->rows->setContentsMargins(0, 0, 0, 0);
    m_parts->rows->setSpacing(3);
    // Ends the list. The rows are inserted by index before it and so gather at the top.
    m_parts->rows->addStretch(1);
    column->addWidget(list);
    section->hide();
    return section;
}

void DesktopAudioRecorderModule::updateRecentRecordingsSection()
{
    const auto& recordings = m_recorder.recordings.get();
    auto& shown = m_parts->recordingRows;
    std::vector<std::shared_ptr<RecordingRow>> next;
    // Shows the first three recordings and keeps a row by the id of its recording. With A, B, C
    // shown and D, A, B wanted, D is made, A and B move down one place, and C is left in `shown`
    // to be retired.
    for (std::size_t i = 0; i < recordings.size() && i < 3; ++i) {
        const auto found = std::find_if(
            shown.begin(), shown.end(), [&](const auto& row) { return row->recording.id == recordings[i].id; });
        std::shared_ptr<RecordingRow> row;
        if (found != shown.end()) {
            row = *found;
            shown.erase(found);
        } else {
            row = makeRecordingRow();
        }
        updateRecordingRow(row, recordings[i]);
        // indexOf gives -1 for a row that is not in the layout yet, so a new row takes the same
        // way in as one that moved.
        if (m_parts->rows->indexOf(row->widget) != static_cast<int>(i)) {
            m_parts->rows->removeWidget(row->widget);
            m_parts->rows->insertWidget(static_cast<int>(i), row->widget);
        }
        row->widget->show();
        next.push_back(std::move(row));
    }
    // The rows of the recordings that went (deleted once the events under way have been handled).
    for (const auto& row : shown) {
        retireFromLayout(*m_parts->rows, *row->widget);
    }
    shown = std::move(next);
    // The height is worked out from the number of recordings and scaled afterwards. It is given
    // the full count, not the number of rows made above.
    m_parts->list->setFixedHeight(static_cast<int>(
        std::lround(RecorderCardText::recentListHeight(static_cast<int>(recordings.size())) * m_fontScale)));
}

void DesktopAudioRecorderModule::choosePlaybackSource(
    const AudioRecordingSummary& recording, AudioRecorderSource source)
{
    // Both values are read before the calls below, which may change them.
    const bool loadedHere = m_recorder.playbackRecordingID.peek() == recording.id;
    const bool running = m_recorder.isPlaybackPlaying.peek();
    // Remembered by recording id, so the choice lasts when the row is removed and made again.
    m_selectedPlaybackSources[recording.id] = source;
    if (loadedHere) {
        // A recording that plays goes on through togglePlayback with the chosen track. One that is
        // loaded but paused is stopped, so the next press of play takes up the new choice. For a
        // recording that is not loaded, remembering the choice is enough.
        if (running)
            m_recorder.togglePlayback(recording, source);
        else
            m_recorder.stopPlayback();
    }
    // The remembered choices are not observable, so the change has to ask for the update itself.
    scheduleUpdate();
}

void DesktopAudioRecorderModule::requestDeletion(const AudioRecordingSummary& recording)
{
    // Without a way to ask, nothing is deleted.
    if (!confirmDeletion || !confirmDeletion(recording))
        return;
    const auto deleted = m_recorder.deleteRecording(recording.id);
    if (deleted.ok()) {
        // The remembered track goes with its recording. After a failed deletion the recording is
        // still there and keeps its choice.
        m_selectedPlaybackSources.erase(recording.id);
    } else if (showDeletionError) {
        showDeletionError(qs(deleted.error().message()));
    }
}

std::shared_ptr<DesktopAudioRecorderModule::RecordingRow> DesktopAudioRecorderModule::makeRecordingRow()
{
    auto shared = std::make_shared<RecordingRow>();
    RecordingRow& parts = *shared;
    // The widgets' handlers hold this weak pointer, since a strong one would keep the record alive
    // as long as its widgets. Once a row has left the card's list, lock gives null and a late
    // click does nothing.
    const std::weak_ptr<RecordingRow> weak = shared;
    auto* row = new QWidget(m_parts->list);
    parts.widget = row;
    row->setObjectName(QStringLiteral("recorderRecordingRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setFixedHeight(static_cast<int>(std::lround(20 * m_fontScale)));
    auto* layout = rowLayout(row, 6);
    parts.layout = layout;
    layout->setContentsMargins(6, 0, 6, 0);
    // These buttons show a symbol without words, so the help text serves as tool tip and as
    // accessible name.
    const auto plainButton = [&](const QString& help) {
        auto* button = new QPushButton(row);
        button->setFlat(true);
        button->setFixedSize(14, 14);
        button->setToolTip(help);
        button->setAccessibleName(help);
        return button;
    };
    auto* play = plainButton(QString());
    play->setObjectName(QStringLiteral("recorderPlayButton"));
    // The symbol is painted, whatever fonts the machine has.
    play->setIconSize(QSize(9, 9));
    play->setFont(font(8, QFont::Bold));
    connect(play, &QPushButton::clicked, this, [this, weak] {
        // The recording and its track are read at the time of the click, as the row may have been
        // updated since it was made.
        if (const auto shown = weak.lock(); shown && shown->source)
            m_recorder.togglePlayback(shown->recording, *shown->source);
    });
    parts.play = play;
    layout->addWidget(play);

    auto* started = new QLabel(row);
    started->setTextFormat(Qt::PlainText);
    started->setFont(font(8, QFont::Medium));
    started->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8)));
    parts.started = started;
    layout->addWidget(started);
    // A take that stopped itself says so in its row, as far as the row has room (all of it in the tip);
    // the stretch takes the room of a row without the mark.
    auto* mark = new ElidedName<QLabel>(QString(), row, QStringLiteral("\u26A0 "));
    mark->setObjectName(QStringLiteral("recorderCutShortMark"));
    mark->setFont(font(7, QFont::DemiBold));
    mark->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(recordingInk(7))));
    mark->hide();
    parts.mark = mark;
    layout->addWidget(mark, 1);
    // Noted just before the stretch is added, so it is the index of the stretch itself.
    parts.stretchIndex = layout->count();
    layout->addStretch(1);

    // The symbol is for a recording with one track and the menu button after it for several. Both
    // start hidden, and `updateRecordingRow` shows the one that fits.
    auto* symbol = new QLabel(row);
    symbol->setTextFormat(Qt::PlainText);
    symbol->setFont(font(8, QFont::DemiBold));
    symbol->setStyleSheet(QStringLiteral("color: %1;").arg(css(0.36)));
    symbol->hide();
    parts.symbol = symbol;
    layout->addWidget(symbol);
    auto* menuButton = new QToolButton(row);
    menuButton->setObjectName(QStringLiteral("recorderSourceMenu"));
    menuButton->setFont(font(8, QFont::DemiBold));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; } "
                                             "QToolButton::menu-indicator { image: none; }")
                                  .arg(css(0.7)));
    menuButton->setMenu(new QMenu(menuButton));
    menuButton->hide();
    parts.menuButton = menuButton;
    layout->addWidget(menuButton);

    const auto timeText = [this, weak] {
        // Gives an empty text once the row has left the list, as its label may live a little
        // longer.
        const auto shown = weak.lock();
        return shown ? qs(RecorderCardText::recordingTimeText(m_recorder, shown->recording, shown->source)) : QString();
    };
    auto* time = new QLabel(row);
    time->setTextFormat(Qt::PlainText);
    // The text depends on the playback clock and on the duration, so either one renews it. Reading
    // it untracked keeps the clock from updating the whole card, even if the observer runs within
    // a pass.
    m_recorder.playbackElapsedSeconds.observe(time, [time, timeText] { time->setText(untracked(timeText)); });
    m_recorder.playbackDuration.observe(time, [time, timeText] { time->setText(untracked(timeText)); });
    time->setObjectName(QStringLiteral("recorderRecordingTime"));
    time->setFont(font(7, QFont::Medium));
    time->setMinimumWidth(30);
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(7)));
    parts.time = time;
    layout->addWidget(time);

    auto* remove = plainButton(text("Delete recording"));
    remove->setObjectName(QStringLiteral("recorderDeleteButton"));
    remove->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; } "
                       "QPushButton:disabled { color: %2; }")
            .arg(styleSheetColor(ink(0.38)), css(0.2)));
    remove->setIcon(paintedSymbolIcon(QStringLiteral("trash"), ink(0.38), 12));
    remove->setIconSize(QSize(12, 12));
    connect(remove, &QPushButton::clicked, this, [this, weak] {
        const auto shown = weak.lock();
        if (!shown)
            return;
        // After this click has been handled: the dialog may outlive the row.
        QTimer::singleShot(0, this, [this, recording = shown->recording] { requestDeletion(recording); });
    });
    parts.remove = remove;
    layout->addWidget(remove);
    // The call in `build` ran before this row existed.
    takeNoFocus(row);
    return shared;
}

void DesktopAudioRecorderModule::updateRecordingRow(
    const std::shared_ptr<RecordingRow>& shared, const AudioRecordingSummary& recording)
{
    RecordingRow& parts = *shared;
    // Stored first, so that the handlers and the time text work with the new summary.
    parts.recording = recording;
    const auto remembered = m_selectedPlaybackSources.find(recording.id);
    // A track remembered for this recording is passed as the preference; without one the choice is
    // left to `playbackSource`, which may also find none.
    const auto source = RecorderCardText::playbackSource(
        recording, remembered == m_selectedPlaybackSources.end() ? std::nullopt : std::optional(remembered->second));
    parts.source = source;
    // A row counts as loaded when the recording and the track both match, so the row with another
    // track chosen looks at rest.
    const bool loaded
        = source && m_recorder.playbackRecordingID.get() == recording.id && m_recorder.playbackSource.get() == source;
    const bool playing = loaded && m_recorder.isPlaybackPlaying.get();
    const bool active = m_recorder.isActive();
    const bool testing = m_recorder.isTestingLevels.get();

    restyle(parts.widget,
        QStringLiteral("QWidget#recorderRecordingRow { background: %1; border-radius: 6px; }")
            .arg(css(loaded ? 0.075 : 0.035)));
    const QColor playColour = loaded ? m_recordingColor : ink(0.54);
    const QString help = playing ? text("Pause recording") : text("Play recording");
    QPushButton* play = parts.play;
    play->setToolTip(help);
    play->setAccessibleName(help);
    restyle(play,
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; } "
                       "QPushButton:disabled { color: %2; }")
            .arg(styleSheetColor(playColour), css(0.2)));
    const QString symbolName = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    const QString iconKey = symbolName + playColour.name(QColor::HexArgb);
    // The icon is painted again only when its symbol or its colour has changed. The colour in the
    // key includes the opacity, which sets the resting ink apart from the recording colour.
    if (iconKey != parts.playIcon) {
        parts.playIcon = iconKey;
        play->setIcon(paintedSymbolIcon(symbolName, playColour, 9));
    }
    // Playback cannot be started while the recorder is active, or without a track.
    play->setEnabled(source.has_value() && !active);

    parts.started->setText(qs(RecorderCardText::startTimeText(recording.startedAt)));
    const auto cutShort = RecorderCardText::cutShortText(recording);
    if (cutShort)
        setElidedName(parts.mark, qs(*cutShort));
    parts.mark->setVisible(cutShort.has_value());
    // With a mark the stretch gets 0 and the mark takes the free room; without one the stretch
    // gets 1 and pushes the time to the right.
    parts.layout->setStretch(parts.stretchIndex, cutShort ? 0 : 1);

    // Both are false when there is no track to play, and then neither the symbol nor the menu is
    // shown.
    const bool single = source && recording.sources.size() < 2;
    const bool several = source && recording.sources.size() >= 2;
    if (source) {
        const QString glyph
            = *source == AudioRecorderSource::systemAudio ? QStringLiteral("\u25AD") : QStringLiteral("\u25CF");
        const QString tip = displayTextForAutoFormat(displayName(*source));
        if (single) {
            parts.symbol->setText(glyph);
            parts.symbol->setToolTip(tip);
        } else {
            parts.menuButton->setText(glyph);
            parts.menuButton->setToolTip(tip);
            parts.menuButton->setEnabled(!active && !testing);
            std::vector<std::pair<AudioRecorderSource, QString>> items;
            // The check mark belongs to the title, so a new choice changes titles and keeps the
            // actions.
            for (AudioRecorderSource item : recording.sources)
                items.emplace_back(item,
                    (item == *source ? QStringLiteral("\u2713 ") : QString()) + displayButtonText(displayName(item)));
            QMenu* menu = parts.menuButton->menu();
            const std::weak_ptr<RecordingRow> weak = shared;
            // An action captures its source and a weak pointer to the row, and takes the recording
            // from the row when it is triggered. No end mark is given, because this menu holds
            // nothing but the tracks.
            updateMenuActions<AudioRecorderSource>(
                menu, parts.sourceActions, items, nullptr, [this, menu, weak](const AudioRecorderSource& item) {
                    auto* action = new QAction(menu);
                    connect(action, &QAction::triggered, this, [this, weak, item] {
                        if (const auto row = weak.lock())
                            choosePlaybackSource(row->recording, item);
                    });
                    return action;
                });
        }
    }
    parts.symbol->setVisible(single);
    parts.menuButton->setVisible(several);
    // The time text reads the playback clock. Tracked, it would bring an update of the card on
    // each tick, while the observers of the label already follow it.
    parts.time->setText(
        untracked([&] { return qs(RecorderCardText::recordingTimeText(m_recorder, recording, source)); }));
    // Recordings cannot be deleted during a take or a level test.
    parts.remove->setEnabled(!active && !testing);
}

// Gives the text the picker draws, cut to its edit field, without painting. The option is filled
// by hand because initStyleOption is protected. The style names the field's rectangle, so its
// frame and arrow are left out of the room, and a negative width counts as 0.
QString shownPickerText(const QComboBox& picker)
{
    QStyleOptionComboBox option;
    option.initFrom(&picker);
    option.editable = picker.isEditable();
    option.frame = picker.hasFrame();
    const QRect field
        = picker.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &picker);
    return picker.fontMetrics().elidedText(picker.currentText(), Qt::ElideRight, std::max(field.width(), 0));
}

void registerRecorderCards()
{
    registerDesktopModuleContent(
        DesktopModule::audioRecorder, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            // The parent given here owns the card.
            auto* card = new DesktopAudioRecorderModule(
                context.model, context.palette, context.fontScale, context.expanded, parent);
            // The card in a column tells the column its height; the one presented expanded tells its own
            // view.
            if (context.expanded) {
                card->heightMeasured = context.expandedHeightChanged;
            } else {
                // The context may not outlive this call, so the callback keeps the recorder's
                // address and a copy of the scale. The scale is stored with the height, as a
                // height holds for the scale it was measured at.
                AudioRecorderService* recorder = &context.model.audioRecorder();
                card->heightMeasured = [recorder, scale = context.fontScale](double height) {
                    recorder->measuredCardHeight = AudioRecorderService::MeasuredCardHeight{scale, height};
                };
            }
            return card;
        });
}

} // namespace quillfen
