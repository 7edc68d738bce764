#include "Quillfen/Recorder/Views/DesktopAudioRecorderModule.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "core/CLocaleNumbers.h"

#include "Quillfen/AppModel/AppModel.h"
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

#include <cmath>
#include <type_traits>

namespace quillfen {

namespace {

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
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// What `make` gives, read without the card's observation: values that change many times a second
// (the elapsed time, the meters, the playback clock) update their own widgets instead of rebuilding
// the card.
template <typename Make> auto untracked(Make make)
{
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
    ElidedName(const QString& text, QWidget* parent, QString prefix = {}, QString suffix = {})
        : Base(parent)
        , m_text(displayText(text, DisplayTextKind::title))
        , m_prefix(std::move(prefix))
        , m_suffix(std::move(suffix))
    {
        if constexpr (std::is_same_v<Base, QLabel>) {
            this->setTextFormat(Qt::PlainText);
        }
        this->setSizePolicy(QSizePolicy::Ignored, this->sizePolicy().verticalPolicy());
        this->setToolTip(displayTextForAutoFormat(m_text));
        this->setAccessibleName(m_text);
        Base::setText(shownText(m_prefix + m_text + m_suffix));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        Base::resizeEvent(event);
        const QFontMetrics metrics(this->font());
        // What the button's frame and the affixes take of the width.
        const int frame = std::is_same_v<Base, QToolButton> ? 8 : 0;
        const int room = this->width() - frame - metrics.horizontalAdvance(m_prefix + m_suffix);
        const QString shown
            = shownText(m_prefix + metrics.elidedText(m_text, Qt::ElideRight, std::max(room, 0)) + m_suffix);
        if (shown != this->text())
            Base::setText(shown);
    }

private:
    // A button takes a '&' for the mark of its shortcut key; a name shows its own.
    static QString shownText(QString text)
    {
        if constexpr (!std::is_same_v<Base, QLabel>) {
            text.replace(QLatin1Char('&'), QLatin1String("&&"));
        }
        return text;
    }

private:
    QString m_text;
    QString m_prefix;
    QString m_suffix;
};

// A picker that shows as much of a long name as its field allows, ending in "…" (a plain picker cuts it).
class ElidingPicker final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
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
    WrappingLine(const QString& text, QWidget* parent, std::function<void(int)> measured)
        : QLabel(displayText(text), parent)
        , m_measured(std::move(measured))
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const int line = std::max(fontMetrics().lineSpacing(), 1);
        const int lines = std::max(1, (heightForWidth(width()) + line / 2) / line);
        if (m_measured)
            m_measured(lines - 1);
    }

private:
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
        const double width = (this->width() - gap * 29) / 30;
        static const QColor colours[] = {QColor(52, 199, 89), QColor(255, 149, 0), QColor(255, 59, 48)};
        for (int i = 0; i < 30; ++i) {
            const bool lit = RecorderCardText::meterSegmentLit(i, m_peakDB);
            painter.setPen(Qt::NoPen);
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
    confirmDeletion = [this](const AudioRecordingSummary&) {
        QMessageBox box(QMessageBox::Warning, text("Delete this recording?"),
            text("This permanently deletes the recorded audio files. This cannot be undone."), QMessageBox::NoButton,
            this);
        box.setTextFormat(Qt::PlainText);
        auto* remove = box.addButton(text("Delete Recording"), QMessageBox::DestructiveRole);
        box.addButton(text("Cancel"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == remove;
    };
    showDeletionError = [this](const QString& message) {
        QMessageBox box(QMessageBox::Warning, text("Couldn’t Delete Recording"), message, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    rebuild();
}

DesktopAudioRecorderModule::~DesktopAudioRecorderModule()
{
    delete m_titleAccessory;
}

void DesktopAudioRecorderModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_recorder.refreshAudioInputs();
    reportHeight();
}

void DesktopAudioRecorderModule::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reportHeight();
}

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
    if (!heightMeasured || !isVisible() || width() <= 0)
        return;
    // What the rows need at the card's width (a status message wraps), whatever of it scales with the
    // text and whatever does not: the card ends where its last row does.
    const int needed
        = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width()) : m_layout->totalSizeHint().height();
    if (needed <= 0 || needed == m_reportedHeight)
        return;
    m_reportedHeight = needed;
    heightMeasured(needed);
}

void DesktopAudioRecorderModule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_recorder.cancelLevelTest();
}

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

QColor DesktopAudioRecorderModule::recordingInk(double size) const
{
    return std::lround(size * m_fontScale) < 10 ? smallLegibleCardShade(m_recordingColor, m_palette)
                                                : legibleCardShade(m_recordingColor, m_palette);
}

void DesktopAudioRecorderModule::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        if (QApplication::activePopupWidget()) {
            // A menu of the card is open: redraw once it has closed.
            QTimer::singleShot(150, this, [this] { scheduleRebuild(); });
            return;
        }
        rebuild();
    });
}

void DesktopAudioRecorderModule::rebuild()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (m_titleAccessory) {
        m_titleAccessory->hide();
        m_titleAccessory->deleteLater();
        m_titleAccessory = nullptr;
    }
    m_tracking = withObservationTracking(
        [this] {
            // In a dashboard card the record control shares the card's title row.
            QWidget* head = header();
            if (placeInCardTitleRow(parentWidget(), head))
                m_titleAccessory = head;
            else
                m_layout->addWidget(head);
            m_layout->addWidget(sourceToggleRow());
            if (m_recorder.capturesAudioInput.get())
                m_layout->addWidget(firstInputRow());
            m_layout->addWidget(secondInputRow());
            const auto sources = m_recorder.requestedSources();
            for (std::size_t i = 0; i < sources.size(); ++i)
                m_layout->addWidget(trackTile(sources[i], static_cast<int>(i) + 1));
            if (sources.empty()) {
                auto* hint = new QLabel(text("Enable a source to add a track."), this);
                hint->setTextFormat(Qt::PlainText);
                hint->setFont(font(10, QFont::Medium));
                hint->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(10)));
                m_layout->addWidget(hint);
            }
            if (m_recorder.capturesAudioInput.get())
                m_layout->addWidget(levelTestSection());
            m_layout->addWidget(statusRow());
            if (!m_recorder.recordings.get().empty())
                m_layout->addWidget(recentRecordingsSection());
            m_layout->addStretch(1);
        },
        [this] { scheduleRebuild(); });
    reportHeight();
    // The card's controls take no keyboard focus: a rebuild deletes the one clicked last, and the focus
    // moving on to another widget would scroll the dashboard's column to it.
    for (QWidget* controls : {static_cast<QWidget*>(this), m_titleAccessory.data()}) {
        if (!controls)
            continue;
        for (QWidget* control : controls->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control))
                control->setFocusPolicy(Qt::NoFocus);
        }
    }
}

QWidget* DesktopAudioRecorderModule::header()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("recorderHeader"));
    auto* layout = rowLayout(row, 7);
    const AudioRecorderState::Kind state = m_recorder.state.get().kind;
    const bool recording = state == AudioRecorderState::Kind::recording;
    layout->addWidget(new RecordingDot(recording ? m_recordingColor : ink(0.24), row));
    layout->addStretch(1);
    auto* elapsed = new QLabel(qs(RecorderCardText::elapsedText(m_recorder.elapsedSeconds.peek())), row);
    elapsed->setTextFormat(Qt::PlainText);
    m_recorder.elapsedSeconds.observe(elapsed,
        [this, elapsed] { elapsed->setText(qs(RecorderCardText::elapsedText(m_recorder.elapsedSeconds.peek()))); });
    elapsed->setObjectName(QStringLiteral("recorderElapsed"));
    elapsed->setFont(font(10, QFont::DemiBold));
    elapsed->setStyleSheet(
        QStringLiteral("color: %1;").arg(recording ? styleSheetColor(recordingInk(10)) : textCss(10)));
    layout->addWidget(elapsed);

    const auto button = [&](const QString& title, QColor colour, std::function<void()> action) {
        auto* control = new QPushButton(title, row);
        control->setObjectName(QStringLiteral("recorderRecordControl"));
        control->setFlat(true);
        control->setCursor(Qt::PointingHandCursor);
        control->setFont(font(10, QFont::DemiBold));
        control->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; }")
                .arg(styleSheetColor(colour)));
        connect(control, &QPushButton::clicked, row, std::move(action));
        layout->addWidget(control);
    };
    QPointer<AppModel> model(&m_model);
    switch (state) {
    case AudioRecorderState::Kind::idle:
    case AudioRecorderState::Kind::failed:
        button(text("RECORD"), recordingInk(10), [model] {
            // RECORD took STOP's place when the take stopped itself: a click just after was meant for STOP.
            if (!model || model->audioRecorder().stoppedItselfJustNow())
                return;
            TaskHandle::start([model](CancellationToken) -> QCoro::Task<> {
                if (model)
                    co_await model->setAudioRecording(true);
            });
        });
        break;
    case AudioRecorderState::Kind::recording:
        button(text("STOP"), recordingInk(10), [model] {
            TaskHandle::start([model](CancellationToken) -> QCoro::Task<> {
                if (!model)
                    co_return;
                co_await model->audioRecorder().stop();
                if (!model)
                    co_return;
                const bool needed = model->needsSystemAudioCapture();
                TaskHandle::start([model, needed](CancellationToken) -> QCoro::Task<> {
                    if (model)
                        co_await model->setSystemAudioCaptureActive(needed);
                });
            });
        });
        break;
    case AudioRecorderState::Kind::permissionDenied:
        // The sound server grants recording to every program; what remains is to try again.
        button(text("ALLOW"), textInk(10), [model] {
            TaskHandle::start([model](CancellationToken) -> QCoro::Task<> {
                if (model)
                    co_await model->setAudioRecording(true);
            });
        });
        break;
    case AudioRecorderState::Kind::preparing:
    case AudioRecorderState::Kind::stopping: {
        auto* busy
            = new QLabel(state == AudioRecorderState::Kind::preparing ? QStringLiteral("\u25CC ") + text("STARTING")
                                                                      : QStringLiteral("\u25CC"),
                row);
        busy->setTextFormat(Qt::PlainText);
        busy->setFont(font(10, QFont::DemiBold));
        busy->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(10)));
        layout->addWidget(busy);
        break;
    }
    }
    // The compact card opens the expanded panel, which shows the card without this button.
    if (!m_isExpanded) {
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

QWidget* DesktopAudioRecorderModule::sourceToggleRow()
{
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row, 6);
    const bool enabled = !m_recorder.isTestingLevels.get() && !m_recorder.isActive();
    const auto toggle = [&](AudioRecorderSource source, Observable<bool>& bound, const QString& glyph) {
        const bool on = bound.get();
        QString title = qs(displayName(source)).toUpper();
        auto* control = new QPushButton(glyph + QStringLiteral(" ") + title, row);
        control->setObjectName(QStringLiteral("recorderSourceToggle"));
        control->setFont(font(8, QFont::DemiBold));
        control->setFixedHeight(static_cast<int>(std::lround(20 * m_fontScale)));
        control->setEnabled(enabled);
        control->setAccessibleDescription(on ? text("On") : text("Off"));
        control->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 0.7px solid %3; "
                                              "border-radius: %4px; padding: 0 6px; }")
                                   .arg(textCss(8, on ? 1.0 : 0), css(on ? 0.13 : 0.045), css(on ? 0.24 : 0.09))
                                   .arg(static_cast<int>(std::lround(10 * m_fontScale))));
        connect(control, &QPushButton::clicked, row, [&bound] { bound = !bound.peek(); });
        layout->addWidget(control);
    };
    toggle(AudioRecorderSource::systemAudio, m_recorder.capturesSystemAudio, QStringLiteral("\u25AD"));
    toggle(AudioRecorderSource::audioInput, m_recorder.capturesAudioInput, QStringLiteral("\u25CF"));
    layout->addStretch(1);
    return row;
}

QWidget* DesktopAudioRecorderModule::firstInputRow()
{
    auto* row = new QWidget(this);
    row->setFixedHeight(static_cast<int>(std::lround(20 * m_fontScale)));
    auto* layout = rowLayout(row, 6);
    auto* title = new QLabel(text("INPUT 1"), row);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = font(8, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8)));
    layout->addWidget(title);

    const auto devices = RecorderCardText::firstInputMenuDevices(m_recorder);
    const std::string name
        = RecorderCardText::deviceName(m_recorder, m_recorder.selectedAudioInputUID.get(), "No audio input");
    auto* menuButton
        = new ElidedName<QToolButton>(qs(name), row, QStringLiteral("\u25CF "), QStringLiteral("  \u21D5"));
    menuButton->setObjectName(QStringLiteral("recorderFirstInputMenu"));
    menuButton->setFont(font(m_isExpanded ? 12 : 9, QFont::Medium));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; "
                                             "text-align: left; } QToolButton::menu-indicator { image: none; }")
                                  .arg(textCss(m_isExpanded ? 12 : 9, 0.7)));
    menuButton->setEnabled(
        !m_recorder.isTestingLevels.get() && !m_recorder.isActive() && !m_recorder.availableAudioInputs.get().empty());
    auto* menu = new QMenu(menuButton);
    for (const AudioInputDevice& device : devices) {
        const bool chosen = device.id == m_recorder.selectedAudioInputUID.get();
        QAction* item
            = menu->addAction((chosen ? QStringLiteral("\u2713 ") : QString()) + displayButtonText(device.name));
        connect(item, &QAction::triggered, this, [this, id = device.id] { m_recorder.selectedAudioInputUID = id; });
    }
    menu->addSeparator();
    connect(menu->addAction(text("Refresh Audio Inputs")), &QAction::triggered, this,
        [this] { m_recorder.refreshAudioInputs(); });
    menuButton->setMenu(menu);
    layout->addWidget(menuButton, 1);

    const bool natural = m_recorder.selectedSecondAudioInputUID.get().empty();
    auto* badge = new QLabel(
        natural ? QStringLiteral("\u2713 ") + text("NATURAL VOICE") : QStringLiteral("\u223F ") + text("RAW INPUTS"),
        row);
    badge->setTextFormat(Qt::PlainText);
    badge->setObjectName(QStringLiteral("recorderVoiceBadge"));
    QFont badgeFont = font(7, QFont::Bold);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
    badge->setFont(badgeFont);
    badge->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(7)));
    layout->addWidget(badge);
    return row;
}

QWidget* DesktopAudioRecorderModule::secondInputRow()
{
    auto* row = new QWidget(this);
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
    picker->setMinimumContentsLength(6);
    picker->setSizePolicy(QSizePolicy::Ignored, picker->sizePolicy().verticalPolicy());
    const auto items = RecorderCardText::secondInputPickerItems(m_recorder);
    for (const auto& [name, tag] : items)
        picker->addItem(tag.empty() ? text("Off")
                                    : (name == "Unavailable" && tag == m_recorder.selectedSecondAudioInputUID.get()
                                            ? text("Unavailable")
                                            : displayText(name, DisplayTextKind::title)),
            qs(tag));
    picker->setCurrentIndex(std::max(0, picker->findData(qs(m_recorder.selectedSecondAudioInputUID.get()))));
    picker->setEnabled(!m_recorder.isActive() && !m_recorder.isTestingLevels.get());
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        m_recorder.selectedSecondAudioInputUID = picker->itemData(index).toString().toStdString();
    });
    layout->addWidget(picker, 1);
    if (!m_recorder.selectedSecondAudioInputUID.get().empty()) {
        auto* peak = new QLabel(qs(RecorderCardText::peakText(m_recorder.secondAudioInputPeakDB.peek())), row);
        peak->setTextFormat(Qt::PlainText);
        m_recorder.secondAudioInputPeakDB.observe(peak,
            [this, peak] { peak->setText(qs(RecorderCardText::peakText(m_recorder.secondAudioInputPeakDB.peek()))); });
        peak->setFont(font(8, QFont::Medium));
        peak->setAccessibleName(text("Input 2 peak level"));
        peak->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8, 0.7)));
        layout->addWidget(peak);
    }
    return row;
}

QWidget* DesktopAudioRecorderModule::trackTile(AudioRecorderSource source, int number)
{
    auto* tile = new QWidget(this);
    tile->setObjectName(QStringLiteral("recorderTrackTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(
        QStringLiteral("QWidget#recorderTrackTile { background: %1; border-radius: 8px; }").arg(css(0.045)));
    tile->setFixedHeight(static_cast<int>(std::lround((m_isExpanded ? 88 : 44) * m_fontScale)));
    tile->setAccessibleName(text("Track %1, %2").arg(QLocale().toString(number), qs(displayName(source))));
    auto* column = new QVBoxLayout(tile);
    const int margin = m_isExpanded ? 14 : 8;
    column->setContentsMargins(margin, 0, margin, 0);
    column->setSpacing(m_isExpanded ? 10 : 4);
    column->addStretch(1);

    const Observable<double>& peakSource = source == AudioRecorderSource::secondAudioInput
        ? m_recorder.secondAudioInputPeakDB
        : m_recorder.audioInputPeakDB;
    const double peakDB = peakSource.peek();
    const bool recording = m_recorder.state.get().kind == AudioRecorderState::Kind::recording;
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
    label(QLocale().toString(number), styleSheetColor(recordingInk(headerSize)))
        ->setObjectName(QStringLiteral("recorderTrackNumber"));
    label(qs(displayName(source)), textCss(headerSize, 0.85));
    if (m_isExpanded && source != AudioRecorderSource::systemAudio) {
        const std::string device = source == AudioRecorderSource::audioInput
            ? RecorderCardText::deviceName(m_recorder, m_recorder.selectedAudioInputUID.get(), "No audio input")
            : RecorderCardText::deviceName(m_recorder, m_recorder.selectedSecondAudioInputUID.get(), "Unavailable");
        auto* name = new ElidedName<QLabel>(qs(device), header);
        name->setFont(headerFont);
        name->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(headerSize)));
        row->addWidget(name, 1);
    } else {
        row->addStretch(1);
    }
    QLabel* level = label(source == AudioRecorderSource::systemAudio
            ? (recording ? QStringLiteral("REC") : QStringLiteral("READY"))
            : qs(RecorderCardText::peakText(peakDB)),
        textCss(headerSize));
    column->addWidget(header);
    if (source == AudioRecorderSource::systemAudio) {
        column->addWidget(systemAudioStrip(recording, tile));
    } else {
        auto* meter = new MeterStrip(peakDB, m_isExpanded ? 20 : 10, tile);
        meter->setAccessibleName(text("%1 peak level").arg(qs(displayName(source))));
        const auto show = [level, meter](double peak) {
            level->setText(qs(RecorderCardText::peakText(peak)));
            meter->setPeak(peak);
            char value[32];
            formatCNumbers(value, sizeof value, "%.0f dBFS", peak);
            meter->setAccessibleDescription(QString::fromLatin1(value));
        };
        show(peakDB);
        peakSource.observe(meter, [show, &peakSource] { show(peakSource.peek()); });
        column->addWidget(meter);
    }
    column->addStretch(1);
    return tile;
}

QWidget* DesktopAudioRecorderModule::systemAudioStrip(bool recording, QWidget* tile)
{
    // A fresh canvas with every rebuild; it follows the system audio's band levels only while a
    // recording runs and it is seen, redrawing itself as they change (nothing is drawn while the
    // screens are dark), and rests on the flat line otherwise.
    AppModel& model = m_model;
    auto* canvas = new AudioVisualizerCanvas([&model] { return model.clock().now().sinceReference; }, tile);
    canvas->setObjectName(QStringLiteral("recorderSystemAudioStrip"));
    canvas->setFixedHeight(m_isExpanded ? 36 : 12);
    canvas->setPreset(AudioVisualizerPreset::oscilloscope);
    canvas->setColors({withOpacity(m_recordingColor, 0.8), AudioVisualizerColorMode::monochrome, m_recordingColor});
    canvas->setScreensAreDark(model.screensAreDark.peek());
    model.screensAreDark.observe(canvas, [canvas, &model] { canvas->setScreensAreDark(model.screensAreDark.peek()); });
    if (recording) {
        SystemAudioVisualizerService& systemAudio = model.systemAudioVisualizer();
        canvas->setLevels(systemAudio.levels.peek());
        systemAudio.levels.observe(canvas, [canvas, &systemAudio] {
            if (canvas->isVisible())
                canvas->setLevels(systemAudio.levels.peek());
        });
    } else {
        canvas->setLevels({});
    }
    return canvas;
}

QWidget* DesktopAudioRecorderModule::levelTestSection()
{
    auto* section = new QWidget(this);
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
    test->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; } "
                                       "QPushButton:disabled { color: %2; }")
                            .arg(textCss(8, 0.7), css(0.3)));
    test->setEnabled(!m_recorder.isActive() && !m_recorder.isTestingLevels.get());
    connect(test, &QPushButton::clicked, this, [this] {
        TaskHandle::start(
            [recorder = &m_recorder](CancellationToken) -> QCoro::Task<> { co_await recorder->startLevelTest(); });
    });
    row->addWidget(test);
    row->addStretch(1);
    if (m_recorder.isTestingLevels.get()) {
        auto* countdown = new QLabel(
            text("Speak normally… %1 s").arg(QLocale().toString(m_recorder.levelTestSecondsRemaining.peek())),
            rowWidget);
        countdown->setTextFormat(Qt::PlainText);
        m_recorder.levelTestSecondsRemaining.observe(countdown, [this, countdown] {
            countdown->setText(
                text("Speak normally… %1 s").arg(QLocale().toString(m_recorder.levelTestSecondsRemaining.peek())));
        });
        countdown->setObjectName(QStringLiteral("recorderLevelCountdown"));
        countdown->setFont(font(8, QFont::DemiBold));
        countdown->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8, 0.7)));
        row->addWidget(countdown);
    }
    column->addWidget(rowWidget);
    const auto& message = m_recorder.levelTestMessage.get();
    auto* line
        = new QLabel(message ? displayText(*message) : text("Test your speaking level before recording."), section);
    line->setTextFormat(Qt::PlainText);
    line->setObjectName(QStringLiteral("recorderLevelMessage"));
    line->setWordWrap(true);
    line->setFont(font(8, QFont::Medium));
    line->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8)));
    column->addWidget(line);
    return section;
}

QWidget* DesktopAudioRecorderModule::statusRow()
{
    auto* row = new QWidget(this);
    auto* layout = rowLayout(row, 7);
    // A message (an error, a folder's name) wraps within the card rather than widening it; the card
    // takes the height its lines need.
    auto* status = new WrappingLine(qs(RecorderCardText::statusText(m_recorder)), row,
        [recorder = &m_recorder](int extraLines) { recorder->statusExtraLines = extraLines; });
    status->setObjectName(QStringLiteral("recorderStatus"));
    status->setFont(font(8, QFont::Medium));
    status->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8)));
    layout->addWidget(status, 1);
    if (!m_recorder.recordings.get().empty()) {
        auto* reveal = new QPushButton(text("SHOW LAST"), row);
        reveal->setFlat(true);
        reveal->setFont(font(8, QFont::DemiBold));
        reveal->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; }")
                .arg(textCss(8)));
        connect(reveal, &QPushButton::clicked, this, [this] { m_recorder.revealLatestRecording(); });
        layout->addWidget(reveal);
    }
    return row;
}

QWidget* DesktopAudioRecorderModule::recentRecordingsSection()
{
    auto* section = new QWidget(this);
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
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(3);
    const auto& recordings = m_recorder.recordings.get();
    for (std::size_t i = 0; i < recordings.size() && i < 3; ++i)
        rows->addWidget(recordingRow(recordings[i]));
    rows->addStretch(1);
    list->setFixedHeight(static_cast<int>(
        std::lround(RecorderCardText::recentListHeight(static_cast<int>(recordings.size())) * m_fontScale)));
    column->addWidget(list);
    return section;
}

void DesktopAudioRecorderModule::choosePlaybackSource(
    const AudioRecordingSummary& recording, AudioRecorderSource source)
{
    const bool loadedHere = m_recorder.playbackRecordingID.peek() == recording.id;
    const bool running = m_recorder.isPlaybackPlaying.peek();
    m_selectedPlaybackSources[recording.id] = source;
    if (loadedHere) {
        if (running)
            m_recorder.togglePlayback(recording, source);
        else
            m_recorder.stopPlayback();
    }
    scheduleRebuild();
}

void DesktopAudioRecorderModule::requestDeletion(const AudioRecordingSummary& recording)
{
    if (!confirmDeletion || !confirmDeletion(recording))
        return;
    const auto deleted = m_recorder.deleteRecording(recording.id);
    if (deleted.ok()) {
        m_selectedPlaybackSources.erase(recording.id);
    } else if (showDeletionError) {
        showDeletionError(qs(deleted.error().message()));
    }
}

QWidget* DesktopAudioRecorderModule::recordingRow(const AudioRecordingSummary& recording)
{
    const auto remembered = m_selectedPlaybackSources.find(recording.id);
    const auto source = RecorderCardText::playbackSource(
        recording, remembered == m_selectedPlaybackSources.end() ? std::nullopt : std::optional(remembered->second));
    const bool loaded
        = source && m_recorder.playbackRecordingID.get() == recording.id && m_recorder.playbackSource.get() == source;
    const bool playing = loaded && m_recorder.isPlaybackPlaying.get();
    const bool active = m_recorder.isActive();
    const bool testing = m_recorder.isTestingLevels.get();

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("recorderRecordingRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("QWidget#recorderRecordingRow { background: %1; border-radius: 6px; }")
                           .arg(css(loaded ? 0.075 : 0.035)));
    row->setFixedHeight(static_cast<int>(std::lround(20 * m_fontScale)));
    auto* layout = rowLayout(row, 6);
    layout->setContentsMargins(6, 0, 6, 0);
    const auto plainButton = [&](const QString& glyph, const QColor& colour, const QString& help) {
        auto* button = new QPushButton(glyph, row);
        button->setFlat(true);
        button->setFixedSize(14, 14);
        button->setToolTip(help);
        button->setAccessibleName(help);
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; } "
                           "QPushButton:disabled { color: %2; }")
                .arg(styleSheetColor(colour), css(0.2)));
        return button;
    };
    auto* play = plainButton(playing ? QStringLiteral("\u275A\u275A") : QStringLiteral("\u25B6"),
        loaded ? m_recordingColor : ink(0.54), playing ? text("Pause recording") : text("Play recording"));
    play->setObjectName(QStringLiteral("recorderPlayButton"));
    // The symbol is painted, whatever fonts the machine has.
    play->setText(QString());
    play->setIcon(paintedSymbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
        loaded ? m_recordingColor : ink(0.54), 9));
    play->setIconSize(QSize(9, 9));
    play->setFont(font(8, QFont::Bold));
    play->setEnabled(source.has_value() && !active);
    connect(play, &QPushButton::clicked, this, [this, recording, source] {
        if (source)
            m_recorder.togglePlayback(recording, *source);
    });
    layout->addWidget(play);

    auto* started = new QLabel(qs(RecorderCardText::startTimeText(recording.startedAt)), row);
    started->setTextFormat(Qt::PlainText);
    started->setFont(font(8, QFont::Medium));
    started->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(8)));
    layout->addWidget(started);
    if (const auto cutShort = RecorderCardText::cutShortText(recording)) {
        // A take that stopped itself says so in its row, as far as the row has room (all of it in the tip).
        auto* mark = new ElidedName<QLabel>(qs(*cutShort), row, QStringLiteral("\u26A0 "));
        mark->setObjectName(QStringLiteral("recorderCutShortMark"));
        mark->setFont(font(7, QFont::DemiBold));
        mark->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(recordingInk(7))));
        layout->addWidget(mark, 1);
    } else {
        layout->addStretch(1);
    }

    if (source) {
        const auto glyph = [](AudioRecorderSource s) {
            return s == AudioRecorderSource::systemAudio ? QStringLiteral("\u25AD") : QStringLiteral("\u25CF");
        };
        if (recording.sources.size() < 2) {
            auto* symbol = new QLabel(glyph(*source), row);
            symbol->setTextFormat(Qt::PlainText);
            symbol->setFont(font(8, QFont::DemiBold));
            symbol->setToolTip(displayTextForAutoFormat(displayName(*source)));
            symbol->setStyleSheet(QStringLiteral("color: %1;").arg(css(0.36)));
            layout->addWidget(symbol);
        } else {
            auto* menuButton = new QToolButton(row);
            menuButton->setObjectName(QStringLiteral("recorderSourceMenu"));
            menuButton->setText(glyph(*source));
            menuButton->setFont(font(8, QFont::DemiBold));
            menuButton->setToolTip(displayTextForAutoFormat(displayName(*source)));
            menuButton->setPopupMode(QToolButton::InstantPopup);
            menuButton->setStyleSheet(
                QStringLiteral("QToolButton { color: %1; background: transparent; border: none; } "
                               "QToolButton::menu-indicator { image: none; }")
                    .arg(css(0.7)));
            menuButton->setEnabled(!active && !testing);
            auto* menu = new QMenu(menuButton);
            for (AudioRecorderSource item : recording.sources) {
                QAction* action = menu->addAction(
                    (item == *source ? QStringLiteral("\u2713 ") : QString()) + displayButtonText(displayName(item)));
                connect(action, &QAction::triggered, this,
                    [this, recording, item] { choosePlaybackSource(recording, item); });
            }
            menuButton->setMenu(menu);
            layout->addWidget(menuButton);
        }
    }
    const auto timeText
        = [this, recording, source] { return qs(RecorderCardText::recordingTimeText(m_recorder, recording, source)); };
    auto* time = new QLabel(untracked(timeText), row);
    time->setTextFormat(Qt::PlainText);
    m_recorder.playbackElapsedSeconds.observe(time, [time, timeText] { time->setText(untracked(timeText)); });
    m_recorder.playbackDuration.observe(time, [time, timeText] { time->setText(untracked(timeText)); });
    time->setObjectName(QStringLiteral("recorderRecordingTime"));
    time->setFont(font(7, QFont::Medium));
    time->setMinimumWidth(30);
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time->setStyleSheet(QStringLiteral("color: %1;").arg(textCss(7)));
    layout->addWidget(time);

    auto* remove = plainButton(QString(), ink(0.38), text("Delete recording"));
    remove->setObjectName(QStringLiteral("recorderDeleteButton"));
    remove->setIcon(paintedSymbolIcon(QStringLiteral("trash"), ink(0.38), 12));
    remove->setIconSize(QSize(12, 12));
    remove->setEnabled(!active && !testing);
    connect(remove, &QPushButton::clicked, this, [this, recording] {
        // After this click has been handled: the dialog may outlive the row's rebuild.
        QTimer::singleShot(0, this, [this, recording] { requestDeletion(recording); });
    });
    layout->addWidget(remove);
    return row;
}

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
            auto* card = new DesktopAudioRecorderModule(
                context.model, context.palette, context.fontScale, context.expanded, parent);
            // The card in a column tells the column its height; the one presented expanded tells its own
            // view.
            if (context.expanded) {
                card->heightMeasured = context.expandedHeightChanged;
            } else {
                AudioRecorderService* recorder = &context.model.audioRecorder();
                card->heightMeasured = [recorder, scale = context.fontScale](double height) {
                    recorder->measuredCardHeight = AudioRecorderService::MeasuredCardHeight{scale, height};
                };
            }
            return card;
        });
}

} // namespace quillfen
