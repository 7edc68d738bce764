/*
 * Draws and wires the synthesizer's controls: the signal line, the mini keyboard, the octave
 * buttons, the parameter sliders and the preset menu. State lives in the SynthesizerService; a
 * control writes to it or calls it, and observes its properties to show the result, so a change
 * made elsewhere appears here by the same path. Controls keep references to the service or its
 * properties, which must therefore outlive them. The keyboard's painting, hit testing and
 * accessible parts share one layout function, so they agree on where each key lies.
 */
#include "Quillfen/Synth/Views/SynthControls.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/AccessibleParts.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Synth/Views/SynthViewSlots.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace quillfen {

namespace {

// QSlider counts in whole numbers, so a level of 0 to 1 is spread over 0 to 1000: 0.5 sits at 500,
// and the finest step is 0.001.
constexpr int sliderSteps = 1000;
// Each mouse press on the keyboard plays at this same velocity, wherever on the key it lands.
constexpr int keyVelocity = 104;
// Matched against each preset's category, so the spelling must agree exactly: a preset with a
// category not listed here gets no menu entry. The order is that of the submenus, and translation
// happens only for display.
const std::array<const char*, 7> presetCategories
    = {"Pads", "Bass", "Plucks", "Keys", "Poly & Leads", "Acoustic", "Atmospheres"};

// `text` for a menu item or a button, whose "&" would otherwise mark a shortcut letter and vanish
// ("Poly & Leads" read "Poly _Leads").
QString shownWhole(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// HexArgb keeps the alpha channel, which the default colour name would drop, so faded text stays
// faded in the style sheet.
QString foreground(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

QSlider* levelSlider(QWidget* parent, bool mini)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, sliderSteps);
    slider->setFixedHeight(mini ? 12 : 16);
    return slider;
}

// Keeps a slider and a level property in step both ways.
void bindLevel(QSlider* slider, Observable<double>& value, std::function<void()> changed = {})
{
    // Signals are blocked while the slider is set from the value; otherwise the rounded position
    // would be written back, and 0.1234 would turn into 0.123 merely by being shown.
    const auto show = [slider, &value, changed] {
        const QSignalBlocker block(slider);
        slider->setValue(static_cast<int>(std::lround(value.peek() * sliderSteps)));
        if (changed) {
            changed();
        }
    };
    // The observation is tied to the slider, but the value is captured by reference and has to
    // outlive it.
    value.observe(slider, show);
    // Called once by hand to fill in the starting position, so whatever `changed` touches must
    // already exist when bindLevel is called.
    show();
    QObject::connect(slider, &QSlider::valueChanged, slider,
        [&value](int position) { value = static_cast<double>(position) / sliderSteps; });
}

} // namespace

// Looks the text up at run time in the "SynthViews" context; a string without a translation comes
// back as the English one.
QString synthText(const char* english)
{
    return QCoreApplication::translate("SynthViews", english);
}

QFont synthFont(double points, double fontScale, QFont::Weight weight, double tracking)
{
    QFont font = QApplication::font();
    // QFont wants a pixel size above zero, hence the floor of 1. As an example, 7 points at scale
    // 1.5 give 10.5, rounded to 11 pixels.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * fontScale))));
    font.setWeight(weight);
    if (tracking != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    }
    return font;
}

QString synthSymbol(const QString& name)
{
    // Names that are not in this table, such as "plus", fall through to systemSymbolGlyph.
    static const std::map<QString, QString> glyphs{{QStringLiteral("minus"), QStringLiteral("−")},
        {QStringLiteral("keyboard"), QStringLiteral("⌨")}, {QStringLiteral("chevron.down"), QStringLiteral("▾")},
        {QStringLiteral("pianokeys"), QStringLiteral("♫")}, {QStringLiteral("rectangle.stack"), QStringLiteral("❐")},
        {QStringLiteral("waveform.path"), QStringLiteral("∿")}};
    const auto found = glyphs.find(name);
    return found != glyphs.end() ? found->second : systemSymbolGlyph(name);
}

std::vector<QPointF> synthSignalLinePoints(const SynthVisualFrame& frame, double width, double height)
{
    const double amplitude = 0.06 + 0.34 * frame.energy;
    const double phase = 0.4 * static_cast<double>(frame.activeNotes.size());
    std::vector<QPointF> points;
    points.reserve(43);
    points.emplace_back(0, height / 2);
    for (int i = 1; i <= 42; ++i) {
        const double x = width * i / 42;
        const double y
            = height / 2 + amplitude * height * std::sin(phase + 0.72 * i) * std::sin(std::numbers::pi * i / 42);
        points.emplace_back(x, y);
    }
    return points;
}

SynthSignalLine::SynthSignalLine(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    // Mouse events pass through the line to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("synthSignalLine"));
}

void SynthSignalLine::setFrame(const SynthVisualFrame& frame)
{
    // The curve depends only on the energy and the number of active notes, so a frame that differs
    // in other ways is stored without a repaint.
    if (frame.energy == m_frame.energy && frame.activeNotes.size() == m_frame.activeNotes.size()) {
        m_frame = frame;
        return;
    }
    m_frame = frame;
    update();
}

void SynthSignalLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto points = synthSignalLinePoints(m_frame, width(), height());
    // There is a first point whatever the widget's size, so front() needs no check.
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.lineTo(points[i]);
    }
    painter.setPen(QPen(withOpacity(m_color, 0.5), 1));
    painter.drawPath(path);
}

bool synthIsBlackKey(int note)
{
    // In C++ the remainder of a negative number is negative, so 12 is added before the second
    // remainder: note -2 gives -2, then 10, a black key.
    const int pitchClass = ((note % 12) + 12) % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// Lays out the notes from low up to but not including high, all white keys first and the black
// ones after them. Painting relies on that order to put black keys on top, and hit testing walks
// it backwards. For notes 60 to 72 at width 140 there are seven white keys, each with a slot of 20
// and drawn 19 wide to leave a gap. Note 61 starts at 14.2 and is 11.6 wide, centred on the border
// at 20.
std::vector<SynthKeyGeometry> synthKeyboardLayout(int low, int high, double width, double height)
{
    std::vector<int> whites;
    for (int note = low; note < high; ++note) {
        if (!synthIsBlackKey(note)) {
            whites.push_back(note);
        }
    }
    // The floor of 1 avoids dividing by zero when the range holds no white key.
    const double w = width / std::max<double>(static_cast<double>(whites.size()), 1);
    std::vector<SynthKeyGeometry> keys;
    for (std::size_t k = 0; k < whites.size(); ++k) {
        keys.push_back({whites[k], false, QRectF(k * w, 0, std::max(w - 1, 4.0), height)});
    }
    for (int note = low; note < high; ++note) {
        if (!synthIsBlackKey(note)) {
            continue;
        }
        // Searching from the top finds the nearest white key below. A black key at the very bottom
        // of the range has none and is left out, as 61 would be in a range that starts there.
        const auto below = std::find_if(whites.rbegin(), whites.rend(), [note](int white) { return white < note; });
        if (below == whites.rend()) {
            continue;
        }
        // Turns the reverse iterator into an index from the front: for the first white key the
        // distance to rend() is 1, so k is 0.
        const auto k = static_cast<double>(whites.rend() - below - 1);
        keys.push_back({note, true, QRectF(w * (k + 1) - 0.29 * w, 0, std::max(w * 0.58, 3.0), height * 0.61)});
    }
    return keys;
}

SynthMiniKeyboard::SynthMiniKeyboard(
    SynthesizerService& synthesizer, std::function<std::pair<int, int>()> noteRange, QWidget* parent)
    : QWidget(parent)
    , m_synthesizer(synthesizer)
    , m_rangeOf(std::move(noteRange))
{
    setObjectName(QStringLiteral("synthMiniKeyboard"));
    // Read once here so that there is a range to lay out before the first refresh.
    m_range = m_rangeOf();
    // Each key is a button of its own for assistive technology, named by its note, low to high; the drum
    // pads name their own pads.
    setAccessibleParts(this, [this] {
        std::vector<AccessiblePart> parts;
        if (m_drumPads != nullptr) {
            return parts;
        }
        // The layout lists white keys before black ones, so the keys are sorted to be read in
        // order of pitch.
        auto keys = synthKeyboardLayout(m_range.first, m_range.second, width(), height());
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.note < b.note; });
        for (const SynthKeyGeometry& key : keys) {
            AccessiblePart part;
            part.role = QAccessible::Button;
            part.name = synthText("MIDI note %1").arg(QLocale().toString(key.note));
            part.rect = key.rect.toAlignedRect();
            parts.push_back(std::move(part));
        }
        return parts;
    });
    // Named once its parts are set: naming it may already make its interface.
    setAccessibleName(synthText("On-screen keyboard"));
}

SynthMiniKeyboard::~SynthMiniKeyboard()
{
    // A keyboard destroyed while a key is held would otherwise leave its note without a release.
    releasePressed();
}

// Observes the service only while the keyboard is shown. Old connections are dropped first, so
// repeated calls don't stack up observers, and the closing refresh catches up on whatever changed
// while it was hidden.
void SynthMiniKeyboard::setFollowing(bool following)
{
    m_connections.clear();
    if (!following) {
        return;
    }
    const auto changed = [this] { refresh(); };
    m_connections.push_back(m_synthesizer.keyboardOctave.observe(changed));
    m_connections.push_back(m_synthesizer.visualFrame.observe(changed));
    m_connections.push_back(m_synthesizer.studioStatus.observe(changed));
    m_connections.push_back(m_synthesizer.selectedTrack.observe(changed));
    refresh();
}

void SynthMiniKeyboard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFollowing(true);
}

void SynthMiniKeyboard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    setFollowing(false);
    // The mouse release may never reach a hidden widget, so the held note is ended here.
    releasePressed();
}

// Serves all four observed properties. Each part is compared with what was last shown, so a meter
// frame that changes nothing visible here causes no repaint.
void SynthMiniKeyboard::refresh()
{
    const auto range = m_rangeOf();
    if (range != m_range) {
        // A held key that leaves the range is released.
        if (m_pressed && (*m_pressed < range.first || *m_pressed >= range.second)) {
            releasePressed();
        }
        m_range = range;
        update();
    }
    // The pads need a maker as well as a selected drum kit; without one the ordinary keys stay in
    // use.
    const bool drums = m_synthesizer.isDrumKitSelected() && synthDrumPadsMaker();
    // Mouse presses on the keys are ignored once the pads are up, so a key still held is released
    // before they replace it.
    if (drums && m_drumPads == nullptr) {
        releasePressed();
        m_drumPads = synthDrumPadsMaker()(m_synthesizer, this);
        // The maker may return null: the keys then remain, and the next refresh tries again.
        if (m_drumPads != nullptr) {
            m_drumPads->setGeometry(rect());
            m_drumPads->show();
        }
        update();
    } else if (!drums && m_drumPads != nullptr) {
        // Clearing the pointer gives painting, the mouse and the accessible parts back to the
        // keys, as each of them tests it.
        delete m_drumPads;
        m_drumPads = nullptr;
        update();
    }
    const auto& active = m_synthesizer.visualFrame.peek().activeNotes;
    if (active != m_active) {
        m_active = active;
        update();
    }
}

void SynthMiniKeyboard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pads are in no layout, so they are resized by hand along with the keyboard.
    if (m_drumPads != nullptr) {
        m_drumPads->setGeometry(rect());
    }
}

void SynthMiniKeyboard::paintEvent(QPaintEvent*)
{
    if (m_drumPads != nullptr) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    // Clips the keys to the rounded corners of the whole keyboard.
    painter.setClipPath(clip);
    const QColor accent = palette().color(QPalette::Highlight);
    for (const SynthKeyGeometry& key : synthKeyboardLayout(m_range.first, m_range.second, width(), height())) {
        // A key under the mouse lights at once, without waiting for the service to list its note
        // among the active ones.
        const bool lit = (m_pressed && *m_pressed == key.note)
            || std::find(m_active.begin(), m_active.end(), key.note) != m_active.end();
        const double radius = key.isBlack ? 2 : 3;
        // Shadow, fill, outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, key.isBlack ? 31 : 46));
        painter.drawRoundedRect(key.rect.translated(0, 1), radius, radius);
        painter.setBrush(lit ? withOpacity(accent, key.isBlack ? 0.9 : 0.78)
                             : (key.isBlack ? QColor(0, 0, 0, 199) : QColor(255, 255, 255, 173)));
        painter.setPen(key.isBlack ? QPen(QColor(255, 255, 255, 31), 0.7) : QPen(QColor(0, 0, 0, 71), 1));
        painter.drawRoundedRect(key.rect, radius, radius);
    }
}

void SynthMiniKeyboard::mousePressEvent(QMouseEvent* event)
{
    // One note is held at a time. A second press would overwrite m_pressed, and the first note
    // would then never be released.
    if (m_drumPads != nullptr || event->button() != Qt::LeftButton || m_pressed) {
        return;
    }
    const auto keys = synthKeyboardLayout(m_range.first, m_range.second, width(), height());
    // Black keys lie over the white ones: the last key that holds the point wins.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        if (key->rect.contains(event->position())) {
            // Recorded before the service is called, so that a refresh set off by the call already
            // knows which key is held.
            m_pressed = key->note;
            m_synthesizer.pressNote(key->note, keyVelocity);
            update();
            return;
        }
    }
}

void SynthMiniKeyboard::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases the note that was pressed, wherever the pointer is by now.
    if (event->button() == Qt::LeftButton) {
        releasePressed();
    }
}

void SynthMiniKeyboard::releasePressed()
{
    // m_pressed is emptied before the service is called, so a second or nested call finds nothing
    // to release. That lets hiding, destruction, range changes and the mouse all call this freely.
    if (const auto note = std::exchange(m_pressed, std::nullopt)) {
        m_synthesizer.releaseNote(*note);
        update();
    }
}

SynthOctaveButton::SynthOctaveButton(
    SynthesizerService& synthesizer, const QColor& ink, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_synthesizer(synthesizer)
{
    setObjectName(QStringLiteral("synthOctaveButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    const QColor colour = withOpacity(ink, secondaryTextOpacity);
    const QFont font = synthFont(7, fontScale, QFont::Bold, 0.55);
    // Builds either button. The help text doubles as the accessible name, since the visible text
    // is only a glyph.
    const auto button = [&](const char* symbol, const char* help, int delta) {
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        b->setText(synthSymbol(QString::fromLatin1(symbol)));
        b->setToolTip(synthText(help));
        b->setAccessibleName(synthText(help));
        b->setFixedSize(12 + 4, 14);
        b->setFont(synthFont(9, fontScale, QFont::Bold));
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; %1 }"
                                        "QToolButton:disabled { color: %2; }")
                             .arg(foreground(colour), withOpacity(colour, 0.4).name(QColor::HexArgb)));
        // A click only asks the service for a change; the label and the enabled states follow from
        // observing keyboardOctave.
        connect(b, &QToolButton::clicked, this, [this, delta] { m_synthesizer.changeKeyboardOctave(delta); });
        return b;
    };
    m_lower = button("minus", "Lower computer keyboard octave", -1);
    m_lower->setObjectName(QStringLiteral("lowerOctave"));
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(font);
    m_label->setStyleSheet(foreground(colour));
    m_raise = button("plus", "Raise computer keyboard octave", 1);
    m_raise->setObjectName(QStringLiteral("raiseOctave"));
    row->addWidget(m_lower);
    row->addWidget(m_label);
    row->addWidget(m_raise);
    synthesizer.keyboardOctave.observe(this, [this] { refresh(); });
    refresh();
}

QString SynthOctaveButton::text() const
{
    return m_label->text();
}

void SynthOctaveButton::refresh()
{
    const int octave = m_synthesizer.keyboardOctave.peek();
    m_label->setText(synthText("OCT %1").arg(QLocale().toString(octave)));
    m_label->setAccessibleName(synthText("Computer keyboard octave %1").arg(QLocale().toString(octave)));
    // Stepping stops at octaves 1 and 7: at 1 the lower button is disabled, at 7 the raise button,
    // and in between both work.
    m_lower->setEnabled(octave != 1);
    m_raise->setEnabled(octave != 7);
}

SynthComputerKeyboardHint::SynthComputerKeyboardHint(
    SynthesizerService& synthesizer, const QColor& ink, double fontScale, bool showsOctaveShortcuts, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("synthKeyboardHint"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(synthFont(7, fontScale, QFont::Bold, 0.55));
    m_label->setStyleSheet(foreground(withOpacity(ink, secondaryTextOpacity)));
    row->addWidget(m_label, 0, Qt::AlignCenter);
    setAccessibleName(showsOctaveShortcuts
            ? synthText("Use the two bottom letter rows to play and the up and down arrows to change octave")
            : synthText("Use the two bottom letter rows of the computer keyboard to play"));
    // Rebuilds the whole line on each octave change. The arrows appear only where the arrow keys
    // change the octave, which the caller decides through showsOctaveShortcuts.
    const auto refresh = [this, &synthesizer, showsOctaveShortcuts] {
        const QString octave = (showsOctaveShortcuts ? synthText("↑ ↓ · OCT %1") : synthText("OCT %1"))
                                   .arg(QLocale().toString(synthesizer.keyboardOctave.peek()));
        m_label->setText(synthSymbol(QStringLiteral("keyboard")) + QStringLiteral("   ")
            + synthText("PLAY · Z X C V B N M · S D G H J · , L . ; / '") + QStringLiteral("   ") + octave);
    };
    synthesizer.keyboardOctave.observe(this, refresh);
    refresh();
}

QString SynthComputerKeyboardHint::text() const
{
    return m_label->text();
}

// A label over a thin slider with no number beside it; bindLevel alone ties the slider to the
// value.
SynthCompactParameter::SynthCompactParameter(
    const QString& title, Observable<double>& value, const QColor& color, double fontScale, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new QLabel(title, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(synthFont(6, fontScale, QFont::Bold, 0.45));
    label->setStyleSheet(foreground(withOpacity(color, secondaryTextOpacity)));
    column->addWidget(label);
    m_slider = levelSlider(this, true);
    m_slider->setAccessibleName(title);
    column->addWidget(m_slider);
    bindLevel(m_slider, value);
}

// Handles two scales. A level runs from 0 to 1 through bindLevel, while tuning is in whole cents
// from -100 to 100 and is wired here. In both cases the readout is written from the property, not
// from the slider.
SynthParameterSlider::SynthParameterSlider(
    Kind kind, const QString& title, Observable<double>& value, const QColor& ink, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_value(value)
{
    setObjectName(QStringLiteral("synthParameter"));
    const QColor colour = withOpacity(ink, secondaryTextOpacity);
    const QFont font = synthFont(7, fontScale, QFont::Bold, 0.55);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* header = new QHBoxLayout;
    auto* label = new QLabel(title, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(foreground(colour));
    m_readout = new QLabel(this);
    m_readout->setTextFormat(Qt::PlainText);
    m_readout->setFont(font);
    m_readout->setStyleSheet(foreground(colour));
    header->addWidget(label);
    header->addStretch(1);
    header->addWidget(m_readout);
    column->addLayout(header);
    if (kind == Kind::level) {
        m_slider = levelSlider(this, false);
        m_slider->setAccessibleName(title);
        // m_readout must exist by now, as bindLevel calls this function straight away.
        bindLevel(m_slider, value, [this] { m_readout->setText(readout()); });
    } else {
        m_slider = new QSlider(Qt::Horizontal, this);
        m_slider->setRange(-100, 100);
        m_slider->setSingleStep(1);
        m_slider->setFixedHeight(16);
        m_slider->setAccessibleName(synthText("Master tuning"));
        // Signals are blocked for the same reason as in bindLevel: showing 12.4 cents must not
        // write 12 back. QSlider clamps to its range but the readout does not, so 120 cents would
        // read "+120¢" with the slider at 100.
        const auto show = [this] {
            const QSignalBlocker block(m_slider);
            m_slider->setValue(static_cast<int>(std::lround(m_value.peek())));
            m_readout->setText(readout());
        };
        value.observe(m_slider, show);
        show();
        connect(m_slider, &QSlider::valueChanged, this, [this](int cents) { m_value = static_cast<double>(cents); });
    }
    column->addWidget(m_slider);
}

QString SynthParameterSlider::levelReadout(double value)
{
    // Shows a percentage without its sign, padded to two digits: 0.05 reads "05", 0.5 reads "50"
    // and 1 reads "100".
    return QString::asprintf("%02.0f", value * 100);
}

QString SynthParameterSlider::tuningReadout(double cents)
{
    // The sign is always shown, so 7 reads "+7¢" and zero reads "+0¢".
    return QString::asprintf("%+.0f", cents) + QStringLiteral("¢");
}

QString SynthParameterSlider::readout() const
{
    return m_kind == Kind::level ? levelReadout(m_value.peek()) : tuningReadout(m_value.peek());
}

SynthControlGrid::SynthControlGrid(
    SynthesizerService& synthesizer, const QColor& ink, double fontScale, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("synthControlGrid"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(12);
    using Kind = SynthParameterSlider::Kind;
    // Listed in reading order for a grid three columns wide: index 4, SPACE, lands in the second
    // row (4 / 3 = 1) and the middle column (4 % 3 = 1).
    const std::array<std::tuple<Kind, const char*, Observable<double>*>, 6> cells{{
        {Kind::level, "BRIGHTNESS", &synthesizer.brightness},
        {Kind::level, "TEXTURE", &synthesizer.texture},
        {Kind::level, "MOTION", &synthesizer.motion},
        {Kind::tuning, "TUNING", &synthesizer.tuningCents},
        {Kind::level, "SPACE", &synthesizer.space},
        {Kind::level, "LEVEL", &synthesizer.masterGain},
    }};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto& [kind, title, value] = cells[i];
        auto* cell = new SynthParameterSlider(kind, synthText(title), *value, ink, fontScale, this);
        grid->addWidget(cell, static_cast<int>(i / 3), static_cast<int>(i % 3));
        m_cells.push_back(cell);
    }
}

// Works out the label from the present sound, as no chosen preset is remembered here. The drum kit
// and the mic sampler show their own title. Otherwise the first preset whose instrument and five
// levels are equal to the current ones gives its name, and failing that the instrument does.
QString synthPresetMenuLabel(const SynthesizerService& synthesizer)
{
    if (synthesizer.isDrumKitSelected() || synthesizer.isMicSamplerSelected()) {
        return synthText(synthesizer.currentSoundTitle().c_str());
    }
    const SynthParameters sound = synthesizer.currentSound();
    for (const SynthFactoryPreset& preset : synthFactoryPresets()) {
        const SynthParameters& p = preset.sound;
        // The comparison is exact, so moving one of these levels by a single slider step swaps the
        // preset's name for the instrument's. Tuning is not compared and leaves the name as it is.
        if (p.instrument == sound.instrument && p.brightness == sound.brightness && p.texture == sound.texture
            && p.motion == sound.motion && p.space == sound.space && p.masterGain == sound.masterGain) {
            return synthText(preset.name.c_str());
        }
    }
    const auto name = displayName(sound.instrument);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

SynthPresetMenu::SynthPresetMenu(
    SynthesizerService& synthesizer, const QColor& ink, double fontScale, bool large, bool darkScheme, QWidget* parent)
    : QToolButton(parent)
    , m_synthesizer(synthesizer)
{
    setObjectName(QStringLiteral("synthPresetMenu"));
    setAccessibleName(synthText("Factory preset"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFont(synthFont(large ? 13 : 11, fontScale, QFont::DemiBold));
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; text-align: left; %1 }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }")
                      .arg(foreground(withOpacity(ink, 0.82))));
    auto* menu = new QMenu(this);
    // The menu's colours come from darkScheme and not from the palette it inherits. The three text
    // roles share one colour, so the items look the same whichever role a style draws them with.
    QPalette scheme = menu->palette();
    scheme.setColor(QPalette::Window, darkScheme ? QColor(40, 40, 44) : QColor(246, 246, 246));
    scheme.setColor(QPalette::WindowText, darkScheme ? QColor(236, 236, 236) : QColor(24, 24, 24));
    scheme.setColor(QPalette::Text, scheme.color(QPalette::WindowText));
    scheme.setColor(QPalette::ButtonText, scheme.color(QPalette::WindowText));
    menu->setPalette(scheme);
    for (const char* category : presetCategories) {
        QMenu* submenu = menu->addMenu(shownWhole(synthText(category)));
        for (const SynthFactoryPreset& preset : synthFactoryPresets()) {
            if (preset.category == category) {
                // The action keeps its own copy of the id, and choosePreset looks the preset up
                // again when the item is picked.
                const std::string id = preset.id;
                submenu->addAction(shownWhole(synthText(preset.name.c_str())), this, [this, id] { choosePreset(id); });
            }
        }
    }
    menu->addSeparator();
    menu->addAction(synthText("Drum Kit"), this, [this] { chooseDrumKit(); });
    QMenu* instruments = menu->addMenu(synthText("Instrument"));
    for (const SynthInstrument instrument : allSynthInstruments()) {
        const auto name = displayName(instrument);
        instruments->addAction(shownWhole(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))), this,
            [this, instrument] { chooseInstrument(instrument); });
    }
    setMenu(menu);
    const auto changed = [this] { refresh(); };
    // These are the properties that can alter the label: the instrument, the five compared levels,
    // and the studio and track that decide whether a drum kit or sampler is selected.
    for (const ObservableBase* value : std::initializer_list<const ObservableBase*>{&synthesizer.instrument,
             &synthesizer.brightness, &synthesizer.texture, &synthesizer.motion, &synthesizer.space,
             &synthesizer.masterGain, &synthesizer.studioStatus, &synthesizer.selectedTrack}) {
        value->observe(this, changed);
    }
    refresh();
}

void SynthPresetMenu::refresh()
{
    // The arrow is part of the text because the style sheet hides the button's own menu indicator.
    setText(shownWhole(synthPresetMenuLabel(m_synthesizer)) + QStringLiteral("  ")
        + synthSymbol(QStringLiteral("chevron.down")));
}

// An id that matches no preset changes nothing. A track on the drum kit or the mic sampler is
// first given the preset's instrument, and only then is the preset applied, so the order of the
// two calls matters.
void SynthPresetMenu::choosePreset(const std::string& id)
{
    const SynthFactoryPreset* preset = synthFactoryPreset(id);
    if (preset == nullptr) {
        return;
    }
    if (m_synthesizer.isDrumKitSelected() || m_synthesizer.isMicSamplerSelected()) {
        m_synthesizer.setTrackInstrument(
            m_synthesizer.selectedTrack.peek(), std::string(rawValue(preset->sound.instrument)));
    }
    m_synthesizer.applyFactoryPreset(id);
}

void SynthPresetMenu::chooseDrumKit()
{
    // Changes the selected track alone, which is read at the moment of the click and not when the
    // menu was built.
    m_synthesizer.setTrackInstrument(m_synthesizer.selectedTrack.peek(), "drumKit");
}

void SynthPresetMenu::chooseInstrument(SynthInstrument instrument)
{
    // A drum kit or sampler track has to be moved to the instrument first; for other tracks
    // setting the property is enough. The levels are not touched, so the label may then fall back
    // to the instrument's name.
    if (m_synthesizer.isDrumKitSelected() || m_synthesizer.isMicSamplerSelected()) {
        m_synthesizer.setTrackInstrument(m_synthesizer.selectedTrack.peek(), std::string(rawValue(instrument)));
    }
    m_synthesizer.instrument = instrument;
}

} // namespace quillfen
