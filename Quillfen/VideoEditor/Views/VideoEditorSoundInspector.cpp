/*
 * Builds the sound controls for one clip and connects them to the editor model. An edit goes from
 * a control through change, which sends a complete VideoEditorSound to the model; refresh goes the
 * other way and sets every control from the clip's present sound. An edit does not refresh the
 * controls itself, so refresh has to be called after the model has changed.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorSoundInspector.h"

#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/EditorFineSlider.h"
#include "Quillfen/VideoEditor/Views/VideoEditorLevelAutomation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace style = videoeditorinspector;

namespace {

// Cuts the fraction off towards zero and does not round: -12.7 with " dB" reads "-12 dB".
QString whole(double value, const char* unit)
{
    return QString::number(static_cast<long long>(std::trunc(value))) + QString::fromLatin1(unit);
}

struct GateRow {
    const char* title;
    double VideoEditorSound::*field;
    double minimum;
    double maximum;
};

// A row's index is shared by this table, the cases of gateText and m_gateSliders, so a reordering
// has to be made in the first two together. The title serves both as the text to translate and, in
// lower case, as the slider's object name.
constexpr GateRow gateRows[4] = {
    {"Threshold", &VideoEditorSound::gateThreshold, -80, -10},
    {"Attack", &VideoEditorSound::gateAttack, 0.5, 50},
    {"Release", &VideoEditorSound::gateRelease, 20, 1000},
    {"Reduction", &VideoEditorSound::gateReduction, 0, 80},
};

QString gateText(int row, double value)
{
    switch (row) {
    case 0:
        return whole(value, " dB");
    case 1:
        // Attack keeps one decimal because its range starts at 0.5 ms, which whole would show as
        // 0.
        return QLocale().toString(value, 'f', 1) + QStringLiteral(" ms");
    case 2:
        return whole(value, " ms");
    default:
        return whole(value, " dB");
    }
}

} // namespace

VideoEditorSoundInspector::VideoEditorSoundInspector(
    const VideoEditorInspectorContext& context, const VideoEditorClip& clip, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_clip(clip)
{
    setObjectName(QStringLiteral("soundInspector"));
    const QColor& ink = context.ink;
    const double scale = context.fontScale;
    const QColor body = style::withOpacity(ink, 0.72);
    const QFont bodyFont = style::font(10, QFont::Medium, scale);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Connected to the commit of the pan, high-pass and gate sliders, so that the next edit does
    // not join the undo step of the finished one.
    const auto closeStep = [this] { m_context.editor.closeUndoCoalescing(); };

    m_pan = new EditorFineSlider(style::text("Pan"), -1, 1, ink, scale, this);
    m_pan->setObjectName(QStringLiteral("pan"));
    connect(m_pan, &EditorFineSlider::action, this, [this](double value) { change([&](auto& s) { s.pan = value; }); });
    connect(m_pan, &EditorFineSlider::commit, this, closeStep);
    column->addWidget(m_pan);

    const style::Disclosure automation = style::disclosure(style::text("Level automation"), bodyFont, body, this);
    automation.section->setObjectName(QStringLiteral("levelAutomationSection"));
    m_automationHeader = automation.header;
    m_automation = new VideoEditorLevelAutomation(context, clip, this);
    automation.body->addWidget(m_automation);
    column->addWidget(automation.section);

    const style::Disclosure cleanup = style::disclosure(style::text("Clean up"), bodyFont, body, this);
    cleanup.section->setObjectName(QStringLiteral("cleanup"));
    m_cleanupHeader = cleanup.header;
    cleanup.body->setSpacing(10);
    column->addWidget(cleanup.section);

    m_highPass = new EditorFineSlider(style::text("High-pass"), 0, 400, ink, scale, this);
    m_highPass->setObjectName(QStringLiteral("highPass"));
    // Values below 1 are stored as 0, in line with highPassText, which reads "Off" there: 0.6 is
    // stored as 0, while 1.4 stays 1.4 and reads "1 Hz".
    connect(m_highPass, &EditorFineSlider::action, this,
        [this](double value) { change([&](auto& s) { s.highPass = value < 1 ? 0 : value; }); });
    connect(m_highPass, &EditorFineSlider::commit, this, closeStep);
    cleanup.body->addWidget(m_highPass);

    auto* humRow = new QHBoxLayout;
    humRow->addWidget(style::label(style::text("Hum"), bodyFont, body, this));
    humRow->addStretch();
    m_hum = new QComboBox(this);
    m_hum->setObjectName(QStringLiteral("hum"));
    m_hum->setAccessibleName(style::text("Hum"));
    m_hum->setFixedWidth(100);
    m_hum->addItem(style::text("Off"), 0);
    m_hum->addItem(style::text("50 Hz"), 50);
    m_hum->addItem(style::text("60 Hz"), 60);
    // Unlike currentIndexChanged, activated comes only from the user's choice, so the
    // setCurrentIndex in refresh does not come back as an edit.
    connect(m_hum, &QComboBox::activated, this, [this](int index) {
        const int hertz = m_hum->itemData(index).toInt();
        change([&](auto& s) { s.humHz = hertz; });
    });
    humRow->addWidget(m_hum);
    cleanup.body->addLayout(humRow);

    m_gate = new QCheckBox(style::text("Gentle gate"), this);
    m_gate->setObjectName(QStringLiteral("gentleGate"));
    m_gate->setFont(bodyFont);
    m_gate->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(body.name(QColor::HexArgb)));
    // For the same reason this is clicked and not toggled: setChecked in refresh does not emit it.
    connect(m_gate, &QCheckBox::clicked, this, [this](bool on) { change([&](auto& s) { s.gateEnabled = on; }); });
    cleanup.body->addWidget(m_gate);

    // The four sliders share one parent widget, so refresh can hide or show them in one call.
    m_gateRows = new QWidget(this);
    auto* gateColumn = new QVBoxLayout(m_gateRows);
    gateColumn->setContentsMargins(0, 0, 0, 0);
    gateColumn->setSpacing(10);
    for (int row = 0; row < 4; ++row) {
        const GateRow& entry = gateRows[row];
        auto* slider = new EditorFineSlider(style::text(entry.title), entry.minimum, entry.maximum, ink, scale, this);
        slider->setObjectName(QString::fromLatin1(entry.title).toLower());
        connect(slider, &EditorFineSlider::action, this,
            [this, field = entry.field](double value) { change([&](auto& s) { s.*field = value; }); });
        connect(slider, &EditorFineSlider::commit, this, closeStep);
        gateColumn->addWidget(slider);
        m_gateSliders[row] = slider;
    }
    cleanup.body->addWidget(m_gateRows);
    refresh();
}

VideoEditorSound VideoEditorSoundInspector::sound() const
{
    // The clip is looked up anew each time, as other edits may have changed it. If it is no longer
    // among the editor's clips, the copy taken at construction stands in.
    const VideoEditorClip* live = videoeditor::findByID(m_context.editor.clips.peek(), m_clip.id);
    return live ? live->sound : m_clip.sound;
}

template <typename Change> void VideoEditorSoundInspector::change(Change&& edit)
{
    // Starts from the clip's present sound, so an edit of one field keeps the others as they are
    // now and not as the controls last showed them.
    VideoEditorSound next = sound();
    edit(next);
    m_context.editor.setSound(std::move(next), m_clip.id);
}

QString VideoEditorSoundInspector::panText(double pan)
{
    // The negated test sends NaN to "C" as well. A pan of -0.25 reads "L 25", and 0.004 counts as
    // the centre.
    if (!(std::abs(pan) >= 0.005))
        return QStringLiteral("C");
    return QString::fromLatin1(pan < 0 ? "L " : "R ") + QString::number(static_cast<int>(std::abs(pan) * 100));
}

QString VideoEditorSoundInspector::highPassText(double hertz)
{
    return hertz < 1 ? style::text("Off") : whole(hertz, " Hz");
}

void VideoEditorSoundInspector::refresh()
{
    const VideoEditorSound current = sound();
    m_pan->show(current.pan, panText(current.pan));
    m_highPass->show(current.highPass, highPassText(current.highPass));
    // For a value that is not among the items findData gives -1, and the box then shows no choice.
    const int hum = m_hum->findData(current.humHz);
    if (hum != m_hum->currentIndex())
        m_hum->setCurrentIndex(hum);
    m_gate->setChecked(current.gateEnabled);
    m_gateRows->setVisible(current.gateEnabled);
    m_automation->refresh();
    // The sliders are updated even while the gate is off and they are hidden, so they are right as
    // soon as they appear.
    for (int row = 0; row < 4; ++row)
        m_gateSliders[row]->show(current.*gateRows[row].field, gateText(row, current.*gateRows[row].field));
}

} // namespace quillfen
