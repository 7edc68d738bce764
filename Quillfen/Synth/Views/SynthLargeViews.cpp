/*
 * Builds the widget tree for both large synthesizer presentations and tells the service when one
 * is on screen. Most observed changes go through scheduleRebuild(), which queues one rebuild()
 * that deletes the old tree and creates another from the current values; the instrument summary,
 * the signal line and the meter are updated in place instead. A rebuild, a show and a hide all end
 * in updateSurface(), which compares the present state with the remembered flags and reports only
 * differences. The destructor uses the same flags to withdraw what is still registered.
 */
#include "Quillfen/Synth/Views/SynthLargeViews.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Synth/Views/DesktopSynthesizerModule.h"
#include "Quillfen/Synth/Views/SynthControls.h"
#include "Quillfen/Synth/Views/SynthFluidBackdrop.h"
#include "Quillfen/Synth/Views/SynthViewSlots.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillfen {

namespace {

// HexArgb keeps the alpha channel, so colours faded with withOpacity stay faded in the style
// sheet: black with alpha 128 becomes "color: #80000000;".
QString colourStyle(const QColor& colour)
{
    return QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb));
}

// The colour is fixed in the style sheet when the button is made, so a change of appearance
// reaches it only through a rebuild. The parent owns the button; the caller places and connects
// it.
QToolButton* textButton(const QString& label, const QColor& colour, const QFont& font, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(label);
    button->setFont(font);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; %1 }").arg(colourStyle(colour)));
    return button;
}

QLabel* label(const QString& content, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* line = new QLabel(content, parent);
    // QLabel's default format guesses whether a string is rich text; plain text makes characters
    // such as "<" appear as written.
    line->setTextFormat(Qt::PlainText);
    line->setFont(font);
    line->setStyleSheet(colourStyle(colour));
    return line;
}

QString instrumentSummary(SynthInstrument instrument)
{
    const auto summary = soundDescription(instrument);
    // The temporary std::string supplies a null-terminated buffer and lives until the whole return
    // expression is evaluated, so the pointer stays valid during the synthText call.
    return synthText(std::string(summary).c_str());
}

// A rounded backing drawn behind a column of the large views.
class RoundedSurface final : public QWidget {
public:
    // Passing std::nullopt as the stroke gives a fill without an outline.
    RoundedSurface(QColor fill, std::optional<QColor> stroke, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_stroke(stroke)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the outline inside
        // the widget. At a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to
        // 1 and 99 to 100, unclipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 26, 26);
        painter.fillPath(shape, m_fill);
        if (m_stroke) {
            painter.setPen(QPen(*m_stroke, 1));
            painter.drawPath(shape);
        }
    }

private:
    QColor m_fill;
    std::optional<QColor> m_stroke;
};

} // namespace

// The view keeps references to the model and to the model's synthesizer and uses the latter in its
// destructor, so both must outlive it.
SynthLargeView::SynthLargeView(Kind kind, AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_model(model)
    , m_synthesizer(model.synthesizer())
{
    setObjectName(
        kind == Kind::expanded ? QStringLiteral("expandedSynthesizer") : QStringLiteral("fullDesktopSynthesizer"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The build methods read these values once with peek() and bake them into widgets, so a change
    // in one of them needs a new tree.
    const auto changed = [this] { scheduleRebuild(); };
    m_synthesizer.showsTracks.observe(this, changed);
    m_synthesizer.midiSourceNames.observe(this, changed);
    m_synthesizer.midiAvailable.observe(this, changed);
    // Another instrument (a track of another one selected) changes the sound view's summary in place;
    // the track workspace keeps its tab and scroll.
    m_synthesizer.instrument.observe(this, [this] {
        // The label exists only while the sound view is built. rebuild() resets the pointer
        // whenever it deletes the tree, so null means there is nothing to update.
        if (m_instrumentSummary != nullptr)
            m_instrumentSummary->setText(instrumentSummary(m_synthesizer.instrument.peek()));
    });
    model.usesDarkDesktopAppearance.observe(this, changed);
    model.halvaneThemeColor.observe(this, changed);
    model.appFontSize.observe(this, changed);
    model.synthesizerIsExpanded.observe(this, changed);
    model.fullDesktopModule.observe(this, changed);
    // Dark screens change no layout here, only whether the view counts as a meter viewer, so no
    // rebuild is queued.
    model.screensAreDark.observe(this, [this] { updateMeterViewer(); });
    // Escape leaves Dera Dovodov through the Dera Dovodov panel's own Escape action and menu item.
    rebuild();
}

// Either flag may still be set if the view dies while showing. The meter viewer is identified by
// this object's address, so it has to be withdrawn before the address stops being valid.
SynthLargeView::~SynthLargeView()
{
    if (m_surfaceRegistered) {
        m_synthesizer.setSurface(surfaceName(), false);
    }
    if (m_viewsMeter) {
        m_synthesizer.setMeterViewer(this, false);
    }
}

bool SynthLargeView::presents() const
{
    if (m_kind == Kind::fullDesktop) {
        return true;
    }
    // Both values are read live: if the full-desktop module ends while synthesizerIsExpanded is
    // still true, the next rebuild brings the expanded layout back.
    return m_model.synthesizerIsExpanded.peek() && !m_model.fullDesktopModule.peek();
}

// Searches the current tree recursively and returns null when the layout has no such button, for
// instance "synthCloseButton" in the full-desktop view. The result must not be kept, because the
// next rebuild deletes the button.
QToolButton* SynthLargeView::button(const QString& objectName) const
{
    return findChild<QToolButton*>(objectName);
}

// Deferring to the event loop matters because a header button can cause the change: rebuilding at
// once could delete that button while its clicked signal is still being delivered. The flag merges
// several changes into one rebuild.
void SynthLargeView::scheduleRebuild()
{
    if (m_rebuildScheduled) {
        return;
    }
    m_rebuildScheduled = true;
    // With this view as the context object, Qt drops the pending call if the view is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so a change made during the rebuild can queue another one.
        m_rebuildScheduled = false;
        rebuild();
    });
}

void SynthLargeView::rebuild()
{
    // Deleting the content also deletes its children, among them the keyboard, the workspace and
    // the summary label. The backdrop is a sibling of the content and needs its own delete.
    delete m_content;
    m_content = nullptr;
    delete m_backdrop;
    m_backdrop = nullptr;
    // These pointed into the tree just deleted and stay null if nothing is presented or the new
    // layout lacks the part.
    m_keyboard = nullptr;
    m_workspace = nullptr;
    m_instrumentSummary = nullptr;
    // One snapshot serves the whole build, so the backdrop, the toggle's text and the main area
    // agree on the mode even if the service value changes meanwhile.
    m_showsTracks = m_synthesizer.showsTracks.peek();
    if (presents()) {
        const auto& palette
            = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
        m_content = new QWidget(this);
        m_content->setGeometry(rect());
        if (!m_showsTracks) {
            m_backdrop = new SynthFluidBackdrop(m_synthesizer, palette.ink, m_model.halvaneThemeColor.peek().color(),
                m_kind == Kind::expanded ? 0.46 : 1.0, &m_model.screensAreDark, this);
            // The backdrop is in no layout, so its geometry is set by hand here and again in
            // resizeEvent().
            m_backdrop->setGeometry(rect());
        }
        auto* stack = new QVBoxLayout(m_content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(m_kind == Kind::expanded ? buildExpanded(m_content) : buildFullDesktop(m_content));
        layout()->addWidget(m_content);
        m_content->show();
        // Created after the content, the backdrop would be stacked above it without lower(). A
        // child added to an already visible parent also stays hidden until it is shown.
        if (m_backdrop != nullptr) {
            m_backdrop->lower();
            m_backdrop->show();
        }
    }
    // presents() can change without a show or hide event, for example when the synthesizer is
    // collapsed, so the registration is checked after every rebuild.
    updateSurface();
    update();
}

// Returns a widget owned by the parent and sets m_keyboard plus either m_workspace or
// m_instrumentSummary, depending on m_showsTracks, which rebuild() must have refreshed first.
QWidget* SynthLargeView::buildExpanded(QWidget* parent)
{
    const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    const double scale = textScale(m_model.appFontSize.peek());
    // The track workspace has no fluid backdrop, so it gets a translucent surface of its own; the
    // sound view uses a plain widget that lets the backdrop show.
    QWidget* front = m_showsTracks ? new RoundedSurface(withOpacity(palette.surface, 0.8), std::nullopt, parent)
                                   : new QWidget(parent);
    front->setObjectName(QStringLiteral("synthExpandedFront"));
    auto* column = new QVBoxLayout(front);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);

    // Header: dragging it moves the panel.
    auto* header = new WindowDragArea(front);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    const QColor headerInk = withOpacity(palette.ink, 0.58);
    const QFont headerFont = synthFont(10, scale, QFont::Bold, 1.3);
    row->addWidget(label(synthSymbol(QStringLiteral("pianokeys")) + QStringLiteral("  ") + synthText("ZENTROVA SYNTH"),
        headerFont, headerInk, header));
    row->addStretch(1);
    // The text names the view a click leads to, so it reads "Instrument" while the tracks are
    // showing.
    auto* tracks
        = textButton(m_showsTracks ? synthText("Instrument") : synthText("Tracks"), headerInk, headerFont, header);
    tracks->setObjectName(QStringLiteral("synthTracksToggle"));
    // The handler only flips the service value; the observer set up in the constructor then queues
    // the rebuild.
    connect(
        tracks, &QToolButton::clicked, this, [this] { m_synthesizer.showsTracks = !m_synthesizer.showsTracks.peek(); });
    row->addWidget(tracks);
    row->addWidget(new SynthOctaveButton(m_synthesizer, palette.ink, scale, header));
    auto* full = textButton(
        systemSymbolGlyph(QStringLiteral("rectangle.inset.filled")) + QStringLiteral(" ") + synthText("Dera Dovodov"),
        headerInk, headerFont, header);
    full->setObjectName(QStringLiteral("synthFullDesktopButton"));
    full->setToolTip(synthText("Temporarily hide other modules and fill the desktop"));
    connect(full, &QToolButton::clicked, this, [this] { m_model.showFullDesktopModule(DesktopModule::synthesizer); });
    row->addWidget(full);
    auto* close = textButton(systemSymbolGlyph(QStringLiteral("xmark")), headerInk, headerFont, header);
    close->setObjectName(QStringLiteral("synthCloseButton"));
    close->setAccessibleName(synthText("Close expanded synthesizer"));
    // Clearing the flag is enough: the queued rebuild finds presents() false, leaves the view
    // empty and unregisters the surface.
    connect(close, &QToolButton::clicked, this, [this] { m_model.synthesizerIsExpanded = false; });
    row->addWidget(close);
    column->addWidget(header);

    // Main area.
    if (m_showsTracks) {
        // The slot may hold no maker, and a maker may return null. An empty widget then takes the
        // place, so the calls below and workspace() have a valid pointer.
        if (const auto& maker = synthTrackWorkspaceMaker()) {
            m_workspace = maker(m_synthesizer, front);
        }
        if (m_workspace == nullptr) {
            m_workspace = new QWidget(front);
        }
        m_workspace->setObjectName(QStringLiteral("synthTrackWorkspace"));
        column->addWidget(m_workspace, 1);
    } else {
        auto* area = new QHBoxLayout;
        area->setSpacing(24);
        auto* sound = new QWidget(front);
        sound->setMaximumWidth(260);
        auto* soundColumn = new QVBoxLayout(sound);
        soundColumn->setContentsMargins(0, 0, 0, 0);
        soundColumn->setSpacing(8);
        soundColumn->addWidget(new SynthPresetMenu(
            m_synthesizer, palette.ink, scale, true, m_model.usesDarkDesktopAppearance.peek(), sound));
        auto* description = label(instrumentSummary(m_synthesizer.instrument.peek()),
            synthFont(11, scale, QFont::Medium), withOpacity(palette.ink, secondaryTextOpacity), sound);
        description->setObjectName(QStringLiteral("synthInstrumentSummary"));
        m_instrumentSummary = description;
        description->setWordWrap(true);
        soundColumn->addWidget(description);
        auto* line = new SynthSignalLine(palette.ink, sound);
        line->setFixedHeight(58);
        // Gives the new line the current frame at once; later frames arrive through the observer
        // below, without a rebuild.
        line->setFrame(m_synthesizer.visualFrame.peek());
        m_synthesizer.visualFrame.observe(line, [line, this] { line->setFrame(m_synthesizer.visualFrame.peek()); });
        soundColumn->addWidget(line);
        const auto sources = static_cast<int>(m_synthesizer.midiSourceNames.peek().size());
        // Connected sources take precedence over midiAvailable: two sources give "2 SOURCE(S)",
        // none with MIDI available gives "LISTENING FOR DEVICES", and none without it gives
        // "UNAVAILABLE".
        auto* midi = label(sources >= 1 ? synthText("OMNI MIDI · %1 SOURCE(S)").arg(QLocale().toString(sources))
                : m_synthesizer.midiAvailable.peek() ? synthText("OMNI MIDI · LISTENING FOR DEVICES")
                                                     : synthText("OMNI MIDI · UNAVAILABLE"),
            synthFont(8, scale, QFont::Bold, 0.6), withOpacity(palette.ink, secondaryTextOpacity), sound);
        midi->setObjectName(QStringLiteral("synthMIDILine"));
        soundColumn->addWidget(midi);
        soundColumn->addStretch(1);
        area->addWidget(sound, 0, Qt::AlignTop);
        // The stretch of 1 gives the sliders the width left beside the sound column, which stops
        // at 260.
        area->addWidget(new SynthControlGrid(m_synthesizer, palette.ink, scale, front), 1, Qt::AlignTop);
        column->addLayout(area);
        column->addStretch(1);
    }
    column->addWidget(new SynthComputerKeyboardHint(m_synthesizer, palette.ink, scale, false, front));
    SynthesizerService& synthesizer = m_synthesizer;
    // The range is a callback that reads keyboardOctave when called, since an octave change does
    // not trigger a rebuild. It captures the service and not this view.
    m_keyboard = new SynthMiniKeyboard(
        m_synthesizer, [&synthesizer] { return synthExpandedKeyRange(synthesizer.keyboardOctave.peek()); }, front);
    // The keyboard is lower beside the tracks, leaving the stretching workspace 34 more pixels.
    m_keyboard->setFixedHeight(m_showsTracks ? 62 : 96);
    column->addWidget(m_keyboard);
    return front;
}

// Fills the same member pointers as buildExpanded() and reuses object names such as
// "synthTracksToggle", so button() finds the shared controls in either kind. Leaving goes through
// exitFullDesktopModule() instead of the expanded flag.
QWidget* SynthLargeView::buildFullDesktop(QWidget* parent)
{
    const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    const double scale = textScale(m_model.appFontSize.peek());
    auto* front = new QWidget(parent);
    auto* column = new QVBoxLayout(front);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(front);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(34, 24, 34, 0);
    const QColor headerInk = withOpacity(palette.ink, 0.62);
    row->addWidget(
        label(synthSymbol(QStringLiteral("waveform.path")) + QStringLiteral("  ") + synthText("SYNTH · DERA DOVODOV"),
            synthFont(9, scale, QFont::Bold, 1.5), headerInk, header));
    row->addStretch(1);
    const QFont buttonFont = synthFont(10, scale, QFont::Bold);
    auto* tracks
        = textButton(m_showsTracks ? synthText("Instrument") : synthText("Tracks"), headerInk, buttonFont, header);
    tracks->setObjectName(QStringLiteral("synthTracksToggle"));
    connect(
        tracks, &QToolButton::clicked, this, [this] { m_synthesizer.showsTracks = !m_synthesizer.showsTracks.peek(); });
    row->addWidget(tracks);
    row->addWidget(new SynthOctaveButton(m_synthesizer, palette.ink, scale, header));
    const auto sources = static_cast<int>(m_synthesizer.midiSourceNames.peek().size());
    auto* midi = label(sources >= 1 ? synthText("MIDI OMNI · %1 CONNECTED").arg(QLocale().toString(sources))
            : m_synthesizer.midiAvailable.peek() ? synthText("MIDI OMNI · READY")
                                                 : synthText("MIDI OMNI · UNAVAILABLE"),
        synthFont(8, scale, QFont::Bold, 0.8), withOpacity(palette.ink, secondaryTextOpacity), header);
    midi->setObjectName(QStringLiteral("synthMIDILine"));
    row->addWidget(midi);
    auto* exit = textButton(synthSymbol(QStringLiteral("arrow.down.right.and.arrow.up.left")) + QStringLiteral(" ")
            + synthText("Exit Dera Dovodov"),
        headerInk, buttonFont, header);
    exit->setObjectName(QStringLiteral("synthExitFullDesktop"));
    connect(exit, &QToolButton::clicked, this, [this] { m_model.exitFullDesktopModule(); });
    row->addWidget(exit);
    column->addWidget(header);
    // The panel sits in the middle of the desktop.
    column->addStretch(1);

    // Panel.
    auto* panel
        = new RoundedSurface(m_showsTracks ? withOpacity(palette.surface, 0.8) : withOpacity(palette.ink, 0.035),
            withOpacity(palette.ink, 0.09), front);
    panel->setObjectName(QStringLiteral("synthFullDesktopPanel"));
    // The widest keyboard, 980, plus the 28-pixel margins on both sides: 1036. Change the three
    // numbers together.
    panel->setMaximumWidth(980 + 56);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(28, 28, 28, 28);
    rows->setSpacing(22);
    if (m_showsTracks) {
        if (const auto& maker = synthTrackWorkspaceMaker()) {
            m_workspace = maker(m_synthesizer, panel);
        }
        // Same fallback as in the expanded layout, but the size is bounded here, because the panel
        // is centred and does not fill the height.
        if (m_workspace == nullptr) {
            m_workspace = new QWidget(panel);
        }
        m_workspace->setObjectName(QStringLiteral("synthTrackWorkspace"));
        m_workspace->setMaximumWidth(800);
        m_workspace->setFixedHeight(360);
        rows->addWidget(m_workspace, 0, Qt::AlignHCenter);
    } else {
        auto* sound = new QVBoxLayout;
        sound->setSpacing(5);
        sound->addWidget(new SynthPresetMenu(
                             m_synthesizer, palette.ink, scale, true, m_model.usesDarkDesktopAppearance.peek(), panel),
            0, Qt::AlignHCenter);
        auto* description = label(instrumentSummary(m_synthesizer.instrument.peek()),
            synthFont(11, scale, QFont::Medium), withOpacity(palette.ink, secondaryTextOpacity), panel);
        description->setObjectName(QStringLiteral("synthInstrumentSummary"));
        m_instrumentSummary = description;
        description->setAlignment(Qt::AlignHCenter);
        description->setWordWrap(true);
        sound->addWidget(description);
        rows->addLayout(sound);
        auto* grid = new SynthControlGrid(m_synthesizer, palette.ink, scale, panel);
        grid->setMinimumWidth(520);
        grid->setMaximumWidth(620);
        rows->addWidget(grid, 0, Qt::AlignHCenter);
    }
    rows->addWidget(new SynthComputerKeyboardHint(m_synthesizer, palette.ink, scale, true, panel), 0, Qt::AlignHCenter);
    SynthesizerService& synthesizer = m_synthesizer;
    m_keyboard = new SynthMiniKeyboard(
        m_synthesizer, [&synthesizer] { return synthFullDesktopKeyRange(synthesizer.keyboardOctave.peek()); }, panel);
    m_keyboard->setMaximumWidth(980);
    m_keyboard->setMinimumWidth(320);
    m_keyboard->setFixedHeight(132);
    rows->addWidget(m_keyboard);
    auto* centred = new QHBoxLayout;
    // Keeps the panel 36 pixels from either side. A view 1440 wide leaves 1368, which the panel's
    // maximum cuts to 1036; a view 900 wide leaves it 828.
    centred->setContentsMargins(36, 0, 36, 0);
    centred->addWidget(panel);
    column->addLayout(centred);
    column->addStretch(1);
    return front;
}

// Needs visibility, a presented layout and lit screens together. The service is called only when
// the combined result changes, so repeated calls from events and rebuilds cost nothing there.
void SynthLargeView::updateMeterViewer()
{
    const bool views = isVisible() && presents() && !m_model.screensAreDark.peek();
    if (views != m_viewsMeter) {
        m_viewsMeter = views;
        m_synthesizer.setMeterViewer(this, views);
    }
}

void SynthLargeView::updateSurface()
{
    const bool onScreen = isVisible() && presents();
    // The registration can be unchanged while the meter state is not, since that also depends on
    // screensAreDark, so it is still checked before returning.
    if (onScreen == m_surfaceRegistered) {
        updateMeterViewer();
        return;
    }
    m_surfaceRegistered = onScreen;
    // Only the full-desktop view activates the synthesizer, and it does so before registering its
    // surface. Going off screen unregisters the surface but does not deactivate the synthesizer
    // here.
    if (onScreen && m_kind == Kind::fullDesktop) {
        m_synthesizer.setActive(true);
    }
    m_synthesizer.setSurface(surfaceName(), onScreen);
    updateMeterViewer();
}

// Qt updates the visible state before sending this event, so isVisible() is already true in
// updateSurface().
void SynthLargeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateSurface();
}

// isVisible() is already false after an explicit hide, which unregisters the surface while the
// widget tree stays built for the next show. Minimising the window leaves isVisible() true and so
// keeps the registration.
void SynthLargeView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateSurface();
}

void SynthLargeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content follows through the layout; only the backdrop has to be resized by hand, and it
    // is null in the track view.
    if (m_backdrop != nullptr) {
        m_backdrop->setGeometry(rect());
    }
}

void SynthLargeView::paintEvent(QPaintEvent*)
{
    // Nothing of its own: the backdrop and the content draw, or the desktop shows through.
}

} // namespace quillfen
