// The keyframes section of the clip inspector.

#include "Quillfen/VideoEditor/Views/VideoEditorKeyframeInspector.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInk.h"
#include "Quillfen/VideoEditor/Views/VideoEditorKeyframeGraph.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

// Strings are looked up under a fixed context name, so translations must be filed under that same
// name; text with no translation comes back unchanged.
QString localized(const char* text)
{
    return QCoreApplication::translate("VideoEditorKeyframeInspector", text);
}

QString speedText(double rate)
{
    return videoEditorDecimal(rate, 2) + QStringLiteral("\u00d7");
}

} // namespace

// Ink and font scale are read once here, so a later change of appearance or font size does not
// reach an inspector already built.
VideoEditorKeyframeInspector::VideoEditorKeyframeInspector(AppModel& model, QWidget* parent)
    : VideoEditorKeyframeInspector(model.videoEditor(),
        DesktopDashboardPalette::forDarkDesktopAppearance(model.usesDarkDesktopAppearance.peek()).ink,
        QColor(10, 132, 255), scale(model.appFontSize.peek()), parent)
{
}

// Builds all the widgets once. Afterwards follow() carries the model's state into them, while the
// slider and the pitch switch write back through setPlaybackRate. Connections and observers come
// after the widgets exist, because their handlers dereference them.
VideoEditorKeyframeInspector::VideoEditorKeyframeInspector(
    VideoEditorModel& editor, QColor ink, QColor accent, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_ink(ink)
    , m_accent(accent)
{
    setObjectName(QStringLiteral("keyframeInspector"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    outer->addStretch(1);

    QFont font = QApplication::font();
    font.setPointSizeF(appScaledPointSize(10, fontScale));
    font.setWeight(QFont::Medium);
    m_content->setFont(font);
    setVideoEditorTextColour(m_content, ink);

    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* divider = new QWidget(m_content);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, videoEditorInk(ink, 0.25));
    divider->setPalette(dividerPalette);
    stack->addWidget(divider);

    auto* title = new QLabel(localized("KEYFRAMES"), m_content);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = font;
    titleFont.setPointSizeF(appScaledPointSize(9, fontScale));
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    setVideoEditorTextColour(title, videoEditorInk(ink, 0.55));
    stack->addWidget(title);

    // The graphs start on an empty clip; `follow` gives them the selected one.
    const VideoEditorClip none;
    m_cropPanGraph
        = new VideoEditorKeyframeGraph(editor, none, VideoEditorKeyframeProperty::cropPan, ink, accent, m_content);
    stack->addWidget(m_cropPanGraph);
    m_speedGraph = new VideoEditorKeyframeGraph(
        editor, none, VideoEditorKeyframeProperty::speed, ink, QColor(255, 149, 0), m_content);
    stack->addWidget(m_speedGraph);

    m_speedRow = new QWidget(m_content);
    auto* row = new QHBoxLayout(m_speedRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_speedReadout = new QLabel(m_speedRow);
    m_speedReadout->setTextFormat(Qt::PlainText);
    m_speedReadout->setObjectName(QStringLiteral("speedReadout"));
    m_speedReadout->setFixedWidth(48);
    m_speedReadout->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setVideoEditorTextColour(m_speedReadout, ink);
    row->addWidget(m_speedReadout);
    m_speedSlider = new QSlider(Qt::Horizontal, m_speedRow);
    m_speedSlider->setObjectName(QStringLiteral("speedSlider"));
    // Positions are rates multiplied by sliderScale, so the handle spans rates from 0.1 to 4, and
    // a rate of 1.5 sits at 1.5 * sliderScale.
    m_speedSlider->setRange(sliderScale / 10, 4 * sliderScale);
    m_speedSlider->setAccessibleName(localized("Playback speed"));
    // The filter sees a double click before the slider does, which lets eventFilter take it over.
    m_speedSlider->installEventFilter(this);
    row->addWidget(m_speedSlider, 1);
    stack->addWidget(m_speedRow);

    // Dragging only fills the draft and the readout. The model is left alone until release, so one
    // drag makes one edit.
    connect(m_speedSlider, &QSlider::sliderMoved, this, [this](int position) {
        m_rateDraft = static_cast<double>(position) / sliderScale;
        showRate();
    });
    connect(m_speedSlider, &QSlider::sliderReleased, this, [this] {
        if (!m_rateDraft) {
            // Released without a pending value (not moved, or reset meanwhile): the handle goes back
            // to the clip's speed.
            showRate();
            return;
        }
        const double rate = *m_rateDraft;
        // The draft must be cleared before the commit: commitRate ends in showRate, which prefers
        // a draft to the stored rate and would hide what the model actually kept.
        m_rateDraft.reset();
        commitRate(rate);
    });
    // A step from the keyboard or a click beside the handle is an edit of its own, ended at once.
    connect(m_speedSlider, &QSlider::valueChanged, this, [this](int position) {
        // This signal also fires for setValue in showRate and during a drag. Without the first
        // test, merely showing a clip could write its rate back rounded to a slider step; without
        // the second, every drag movement would be an edit.
        if (m_showingRate || m_speedSlider->isSliderDown())
            return;
        m_rateDraft.reset();
        commitRate(static_cast<double>(position) / sliderScale);
    });

    auto* pitch = new QCheckBox(localized("Keep audio pitch"), m_content);
    pitch->setObjectName(QStringLiteral("pitchSwitch"));
    pitch->setToolTip(localized("Off: audio pitch follows playback speed."));
    QFont mini = font;
    mini.setPointSizeF(appScaledPointSize(9, fontScale));
    pitch->setFont(mini);
    // Connected to clicked, which setChecked does not emit, so only the user's action gets here.
    // The clip's stored rate is passed along with the new choice, so a speed still being dragged
    // is not committed by it.
    connect(pitch, &QCheckBox::clicked, this, [this](bool keep) {
        if (!m_clipID)
            return;
        for (const auto& clip : m_editor.clips.peek()) {
            if (clip.id == *m_clipID) {
                m_editor.setPlaybackRate(clip.animation.rate, keep, clip.id);
                return;
            }
        }
    });
    m_pitchSwitch = pitch;
    stack->addWidget(pitch);

    const auto followNow = [this] { follow(); };
    m_editor.clips.observe(this, followNow);
    m_editor.selectedClipID.observe(this, followNow);
    m_editor.isAudioMode.observe(this, followNow);
    follow();
}

VideoEditorKeyframeInspector::~VideoEditorKeyframeInspector() = default;

// Brings the whole section in line with the selected clip. It runs on every observed change,
// including those this inspector causes, so it must not write to the model. With no selection it
// forgets the clip and the draft and hides the content.
void VideoEditorKeyframeInspector::follow()
{
    const VideoEditorClip* clip = m_editor.selectedClip();
    if (!clip) {
        m_clipID.reset();
        m_rateDraft.reset();
        m_content->hide();
        return;
    }
    if (m_clipID != clip->id) {
        // A pending speed never carries over to another clip.
        m_rateDraft.reset();
        m_clipID = clip->id;
    }
    // A copy keeps the rest of the update independent of the model's own storage.
    const VideoEditorClip shown = *clip;
    m_content->show();
    m_cropPanGraph->setClip(shown);
    m_cropPanGraph->setVisible(shown.kind == VideoEditorMediaKind::video && !m_editor.isAudioMode.peek());
    m_speedGraph->setClip(shown);
    // The single-rate slider is offered only while the clip has no speed keyframes.
    m_speedRow->setVisible(shown.animation.speed.empty());
    {
        const QSignalBlocker blocker(m_pitchSwitch);
        m_pitchSwitch->setChecked(shown.animation.preservesPitch);
    }
    m_pitchSwitch->setVisible(shown.hasAudio && shown.includesAudio);
    showRate();
}

// The draft wins over the selected clip's rate, and 1 stands in when there is neither: with 2
// pending over a stored 1, the readout shows 2.
void VideoEditorKeyframeInspector::showRate()
{
    double rate = 1;
    if (m_rateDraft) {
        rate = *m_rateDraft;
    } else if (const VideoEditorClip* clip = m_editor.selectedClip()) {
        rate = clip->animation.rate;
    }
    m_speedReadout->setText(speedText(rate));
    // During a drag the handle belongs to the pointer, so only the readout changes.
    if (m_speedSlider->isSliderDown())
        return;
    m_showingRate = true;
    // setValue clamps to the slider's range, so for a rate beyond it the handle stops at the end
    // while the readout still gives the true figure.
    m_speedSlider->setValue(static_cast<int>(std::lround(rate * sliderScale)));
    m_showingRate = false;
}

// Passes no pitch choice along with the rate. The refresh runs even without a clip or a change,
// putting the handle back on the rate the model holds.
void VideoEditorKeyframeInspector::commitRate(double rate)
{
    if (m_clipID)
        m_editor.setPlaybackRate(rate, std::nullopt, *m_clipID);
    showRate();
}

// Returning true keeps the double click from the slider, which would otherwise treat it as another
// press. Other events go on as usual.
bool VideoEditorKeyframeInspector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_speedSlider && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The second press of a double click returns the speed to normal and starts no drag.
        m_rateDraft.reset();
        commitRate(1.0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillfen
