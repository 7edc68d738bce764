/*
 * Draws an editable grid of notes with a bar ruler and pushes the user's actions to the
 * synthesizer service. The service holds the bar window, the notes and the playback status; the
 * view itself keeps the selection, the pitch ranges and a record of what it last saw. A refresh
 * compares the service's state with that record, then copies it into the controls, the ruler and
 * the canvas. Edits run the other way: a canvas gesture, stepper or text field builds a changed
 * note, hands it to the service and schedules another refresh. Calls that would alter the state
 * being read are queued until the refresh has ended.
 */
#include "Quillfen/SynthStudio/Views/SynthPianoRollView.h"
#include "Quillfen/Foundation/Formatting.h"

#include "Quillfen/Synth/SynthesizerService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quillfen {

namespace {

// Bounds both the typed first bar and the zoom-out button. At four beats a bar it comes to
// 1,000,000,000 beats, which still fits a 32-bit int.
constexpr int maximumBars = 250000000;

// The icon comes from the parent's style, and the fallback text stands in when that style has
// none. Since an icon alone says nothing to a screen reader, the accessible text serves as both
// name and tooltip.
QToolButton* symbolButton(
    QStyle::StandardPixmap symbol, const QString& fallback, const char* accessible, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    const QIcon icon = parent->style()->standardIcon(symbol);
    if (icon.isNull())
        button->setText(fallback);
    else
        button->setIcon(icon);
    button->setAccessibleName(studioText(accessible));
    button->setToolTip(studioText(accessible));
    return button;
}

// Uses the same default locale that commitNoteField() parses with, so the decimal sign survives
// the round trip. Group separators are left out: in an English locale 1234.5 reads "1234.5", not
// "1,234.5". Ten significant digits can round the value, which is one reason unmodified fields are
// not committed.
QString plainNumber(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 10);
}

} // namespace

// The bar labels above the canvas: at most four, each on its bar's line.
class SynthPianoRollRuler final : public QWidget {
public:
    SynthPianoRollRuler(const SynthStudioStyle& style, QWidget* parent)
        : QWidget(parent)
        , m_style(style)
    {
        setFixedHeight(14);
    }
    void present(int startBar, int visibleBars)
    {
        m_startBar = startBar;
        m_visibleBars = visibleBars;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(m_style.caption());
        painter.setPen(m_style.secondary());
        const double area = std::max(width() - SynthPianoRollFrame::keyGutter, 1.0);
        // Rounds a quarter of the bars up, which caps the labels at four: 4 bars give step 1, 16
        // give step 4, and 17 give step 5 with labels at offsets 0, 5, 10 and 15. With no bars the
        // loop does not run, so the division by the count is not reached.
        const int step = std::max(1, (m_visibleBars + 3) / 4);
        for (int n = 0; n < m_visibleBars; n += step) {
            // The 45 added here is taken off again for the box, so the left-aligned text begins
            // exactly on the bar's line.
            const double centre = SynthPianoRollFrame::keyGutter + area * n / m_visibleBars + 45;
            const QRectF box(centre - 45, 0, 90, 14);
            // Widened before the addition so that a large first bar plus the offset is not summed
            // in int.
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                studioText("Bar %1").arg(QLocale().toString(static_cast<qlonglong>(n) + m_startBar)));
        }
    }

private:
    SynthStudioStyle m_style;
    int m_startBar = 1;
    int m_visibleBars = 4;
};

// The grid, the overview columns, the notes and the playhead, drawn in one pass; a press and release
// on it is handed to the view as one gesture.
class SynthPianoRollCanvas final : public QWidget {
public:
    // A snapshot that render() fills and paintEvent() reads, so painting does not go back to the
    // service. The beat is absolute, like the frame's start.
    struct Content {
        SynthPianoRollFrame frame;
        int visibleBars = 4;
        std::vector<SynthTrackNote> notes;
        std::vector<SynthMIDIOverviewColumn> overview;
        std::optional<std::uint32_t> selected;
        bool playing = false;
        double beat = 0;
    };

    SynthPianoRollCanvas(const SynthStudioStyle& style, QWidget* parent)
        : QWidget(parent)
        , m_style(style)
    {
        setFixedHeight(168);
        setAccessibleName(studioText("MIDI piano roll"));
        setMouseTracking(false);
    }

    void setContent(Content content)
    {
        m_content = std::move(content);
        update();
    }

    // Gets the press and release points in canvas coordinates. The end can lie outside the canvas,
    // because Qt keeps sending mouse events to the widget that took the press.
    std::function<void(QPointF start, QPointF end)> onGesture;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_start = event->position();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release counts only if a left press was recorded here before it.
        if (event->button() != Qt::LeftButton || !m_start)
            return;
        const QPointF start = *m_start;
        // Cleared before the callback runs, so the gesture is already over if the handler causes
        // further events.
        m_start.reset();
        if (onGesture)
            onGesture(start, event->position());
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.ink(0.025));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipRect(rect());

        const SynthPianoRollFrame& f = m_content.frame;
        const int rows = f.rowCount;
        // Rows, with the C labels in the key gutter.
        QFont labelFont = m_style.font(9);
        painter.setFont(labelFont);
        // Draws one line more than there are rows, to close the last row at the bottom; the labels
        // stop one step earlier.
        for (int i = 0; i <= rows; ++i) {
            const double y = h * i / rows;
            painter.setPen(QPen(m_style.ink(0.08), 0.5));
            painter.drawLine(QPointF(SynthPianoRollFrame::keyGutter, y), QPointF(w, y));
            if (i < rows) {
                // Counts down from the top: with lowest pitch 48 and 24 rows, row 0 is 71 and row
                // 23 is 48. Multiples of 12 are the Cs, and 60 / 12 - 1 labels pitch 60 as C4.
                const int pitch = f.lowestPitch + rows - 1 - i;
                if (pitch % 12 == 0) {
                    painter.setPen(m_style.secondary());
                    const double centreY = y + h / (2.0 * rows);
                    painter.drawText(
                        QRectF(0, centreY - 8, 30, 16), Qt::AlignCenter, QStringLiteral("C%1").arg(pitch / 12 - 1));
                }
            }
        }
        // Beat and bar lines.
        const double step = m_content.visibleBars <= 16 ? 1.0 : std::ceil(m_content.visibleBars / 16.0) * 4;
        // Up to 16 bars there is a line for each beat. Beyond that the step is a whole number of
        // bars, keeping the count near 16: 17 bars step by 8 beats, 64 bars by 16. The small
        // tolerance keeps the closing line at the right edge.
        for (double c = 0; c <= f.length + 1e-9; c += step) {
            const double x = SynthPianoRollFrame::keyGutter + f.beatArea() * c / f.length;
            // The offset from the window's start is enough to find bar lines, because frame()
            // starts the window on a multiple of four beats.
            const bool bar = std::fmod(c, 4.0) == 0;
            painter.setPen(QPen(m_style.ink(bar ? 0.25 : 0.08), 0.5));
            painter.drawLine(QPointF(x, 0), QPointF(x, h));
        }
        // Overview columns.
        painter.setPen(Qt::NoPen);
        QColor columnColor = SynthStudioStyle::accent();
        columnColor.setAlphaF(0.45f);
        painter.setBrush(columnColor);
        for (const auto& column : m_content.overview) {
            // The window is split into 256 overview columns whatever its length, so index 128
            // begins halfway across the beat area.
            const double x = SynthPianoRollFrame::keyGutter + f.beatArea() * column.index / 256.0;
            const double y = h * (f.lowestPitch + rows - 1 - column.highestPitch) / rows;
            // Both pitches are included, hence the 1: a column from 60 to 60 is one row high. The
            // minimum of one point keeps it visible when many rows share the canvas.
            const double height = std::max(h * (column.highestPitch - column.lowestPitch + 1) / rows, 1.0);
            painter.drawRect(QRectF(x, y, std::max(f.beatArea() / 256.0, 1.0), height));
        }
        // Notes.
        for (const auto& note : m_content.notes) {
            // The frame places the note at its quantized beat, so the drawn position can differ
            // from the stored one. Notes wholly above or below the shown rows are skipped;
            // sideways overhang is left to the clip rectangle.
            const SynthRollRect r = f.noteRect(note);
            if (r.bottom() < 0 || r.y > h)
                continue;
            QColor fill = SynthStudioStyle::accent();
            // An empty selection compares unequal to any id, so without one all notes get the
            // paler fill.
            fill.setAlphaF(m_content.selected == note.id ? 0.95f : 0.48f);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(r.x, r.y, r.width, r.height), 2, 2);
        }
        // Playhead.
        if (m_content.playing) {
            // Drawn only while the playing beat is inside the window, both ends included. In a
            // window from 16 of length 16, beat 24 gives 8 and lands halfway across.
            const double p = m_content.beat - f.start;
            if (p >= 0 && p <= f.length) {
                QColor red = SynthStudioStyle::red();
                red.setAlphaF(0.7f);
                const double x = SynthPianoRollFrame::keyGutter + f.beatArea() * p / f.length;
                painter.setPen(QPen(red, 1));
                painter.drawLine(QPointF(x, 0), QPointF(x, h));
            }
        }
    }

private:
    SynthStudioStyle m_style;
    Content m_content;
    // The left press waiting for its release; empty between gestures.
    std::optional<QPointF> m_start;
};

SynthPianoRollView::SynthPianoRollView(SynthesizerService& synthesizer, const SynthStudioStyle& style, QWidget* parent)
    : QWidget(parent)
    , m_synth(synthesizer)
    , m_style(style)
    , m_refresher(this, [this] { refresh(); })
{
    m_style.apply(this);
    auto* column = studioColumn(this, 8);

    // Navigation.
    auto* navigation = new QHBoxLayout;
    m_previous = symbolButton(QStyle::SP_ArrowLeft, QStringLiteral("‹"), "Previous timeline page", this);
    m_previous->setObjectName(QStringLiteral("previousPage"));
    navigation->addWidget(m_previous);
    auto* barLabel = new QLabel(studioText("Bar"), this);
    barLabel->setTextFormat(Qt::PlainText);
    navigation->addWidget(barLabel);
    m_barField = new QLineEdit(this);
    m_barField->setObjectName(QStringLiteral("firstBarField"));
    m_barField->setPlaceholderText(QStringLiteral("1"));
    m_barField->setFixedWidth(65);
    m_barField->setAccessibleName(studioText("First visible bar"));
    navigation->addWidget(m_barField);
    m_next = symbolButton(QStyle::SP_ArrowRight, QStringLiteral("›"), "Next timeline page", this);
    m_next->setObjectName(QStringLiteral("nextPage"));
    navigation->addWidget(m_next);
    m_startHere = new QPushButton(studioText("Start here"), this);
    m_startHere->setObjectName(QStringLiteral("startHere"));
    navigation->addWidget(m_startHere);
    navigation->addStretch(1);
    m_follow = new QToolButton(this);
    m_follow->setObjectName(QStringLiteral("followPlayback"));
    m_follow->setText(studioText("Follow playback"));
    m_follow->setCheckable(true);
    showCheckedInAccent(m_follow);
    m_follow->setToolTip(studioText("Keep the playing notes in view. Turn off to browse other bars."));
    navigation->addWidget(m_follow);
    column->addLayout(navigation);

    // Zoom.
    auto* zoom = new QHBoxLayout;
    m_zoomOut = symbolButton(QStyle::SP_ArrowDown, QStringLiteral("−"), "Zoom out timeline", this);
    // The helper may have set an arrow icon, and a tool button in its default style shows its text
    // only without an icon. Clearing the icon makes the sign appear, while the helper's name and
    // tooltip stay.
    m_zoomOut->setText(QStringLiteral("−"));
    m_zoomOut->setIcon(QIcon());
    m_zoomOut->setObjectName(QStringLiteral("zoomOut"));
    m_zoomIn = symbolButton(QStyle::SP_ArrowUp, QStringLiteral("+"), "Zoom in timeline", this);
    m_zoomIn->setText(QStringLiteral("+"));
    m_zoomIn->setIcon(QIcon());
    m_zoomIn->setObjectName(QStringLiteral("zoomIn"));
    m_barsText = studioLabel(this, "visibleBarsText");
    m_fit = new QPushButton(studioText("Fit song"), this);
    m_fit->setObjectName(QStringLiteral("fitSong"));
    zoom->addWidget(m_zoomOut);
    zoom->addWidget(m_zoomIn);
    zoom->addWidget(m_barsText);
    zoom->addStretch(1);
    zoom->addWidget(m_fit);
    column->addLayout(zoom);

    // Pitch range and hint.
    auto* pitch = new QHBoxLayout;
    // The unfitted view has 24 rows, so a lowest pitch of 104 puts the top row on 127, the highest
    // MIDI pitch. A step of 12 is an octave.
    m_pitchStepper = new StudioStepper(0, 104, 12, this);
    m_pitchStepper->setObjectName(QStringLiteral("pitchStepper"));
    m_hint = studioLabel(this, "pianoRollHint");
    m_hint->setWordWrap(true);
    m_style.makeSecondary(m_hint);
    pitch->addWidget(m_pitchStepper);
    pitch->addStretch(1);
    pitch->addWidget(m_hint);
    column->addLayout(pitch);

    m_ruler = new SynthPianoRollRuler(m_style, this);
    column->addWidget(m_ruler);
    m_canvas = new SynthPianoRollCanvas(m_style, this);
    m_canvas->setObjectName(QStringLiteral("pianoRollCanvas"));
    column->addWidget(m_canvas);

    // Editing.
    m_editRow = new QWidget(this);
    auto* edit = studioRow(m_editRow);
    m_addNote = new QPushButton(studioText("Add note"), m_editRow);
    m_addNote->setObjectName(QStringLiteral("addNote"));
    m_noteStepper = new StudioStepper(0, 127, 1, m_editRow);
    m_noteStepper->setObjectName(QStringLiteral("noteStepper"));
    // Velocity begins at 1 because MIDI treats a note-on with velocity 0 as a note-off.
    m_velocityStepper = new StudioStepper(1, 127, 1, m_editRow);
    m_velocityStepper->setObjectName(QStringLiteral("velocityStepper"));
    m_deleteNote = new QPushButton(studioText("Delete note"), m_editRow);
    m_deleteNote->setObjectName(QStringLiteral("deleteNote"));
    edit->addWidget(m_addNote);
    edit->addWidget(m_noteStepper);
    edit->addWidget(m_velocityStepper);
    edit->addWidget(m_deleteNote);
    edit->addStretch(1);
    column->addWidget(m_editRow);

    // Kept apart from the edit row so that render() can hide these fields when nothing is selected
    // while "Add note" stays in place.
    m_noteRow = new QWidget(this);
    auto* noteRow = studioRow(m_noteRow);
    auto* startBeatLabel = new QLabel(studioText("Start beat"), m_noteRow);
    startBeatLabel->setTextFormat(Qt::PlainText);
    noteRow->addWidget(startBeatLabel);
    m_startField = new QLineEdit(m_noteRow);
    m_startField->setObjectName(QStringLiteral("startBeatField"));
    m_startField->setPlaceholderText(QStringLiteral("0"));
    m_startField->setFixedWidth(80);
    noteRow->addWidget(m_startField);
    auto* durationLabel = new QLabel(studioText("Duration"), m_noteRow);
    durationLabel->setTextFormat(Qt::PlainText);
    noteRow->addWidget(durationLabel);
    m_durationField = new QLineEdit(m_noteRow);
    m_durationField->setObjectName(QStringLiteral("durationField"));
    m_durationField->setPlaceholderText(QStringLiteral("1"));
    m_durationField->setFixedWidth(80);
    noteRow->addWidget(m_durationField);
    auto* beats = new QLabel(studioText("beats"), m_noteRow);
    beats->setTextFormat(Qt::PlainText);
    m_style.makeSecondary(beats);
    noteRow->addWidget(beats);
    noteRow->addStretch(1);
    column->addWidget(m_noteRow);

    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("notePicker"));
    m_picker->setMaximumWidth(220);
    m_picker->setAccessibleName(studioText("Select note"));
    m_picker->setAccessibleDescription(studioText("Select a note to change pitch or velocity, or delete it."));
    column->addWidget(m_picker);

    // A page is as long as the window: with 4 visible bars, bar 9 goes back to 5 or, with the
    // other button, on to 13.
    connect(m_previous, &QToolButton::clicked, this, [this] { shiftWindow(-m_synth.editorVisibleBars.peek()); });
    connect(m_next, &QToolButton::clicked, this, [this] { shiftWindow(m_synth.editorVisibleBars.peek()); });
    connect(m_barField, &QLineEdit::editingFinished, this, [this] { commitStartBar(); });
    connect(m_startHere, &QPushButton::clicked, this, [this] { m_synth.moveStudio(m_synth.editorStartBar.peek()); });
    // The clicked signal comes from the user and not from setChecked(), so render() can set the
    // button's state without landing here.
    connect(m_follow, &QToolButton::clicked, this, [this](bool on) {
        m_synth.editorFollowsPlayback = on;
        // Turning it on during playback jumps to the playing page at once.
        if (on)
            m_synth.followPlaybackInEditor();
    });
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { m_synth.zoomEditor(true); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { m_synth.zoomEditor(false); });
    connect(m_fit, &QPushButton::clicked, this, [this] { m_synth.fitEditorToSong(); });
    m_pitchStepper->onStep = [this](int value) {
        m_lowestPitch = value;
        m_refresher.schedule();
    };
    m_canvas->onGesture = [this](QPointF start, QPointF end) {
        // Checked at release rather than at press, since playback may have started or the service
        // become busy in between.
        if (isEditingBlocked())
            return;
        const auto gesture
            = synthCanvasGesture(m_synth.editorNotes.peek(), frame(), start.x(), start.y(), end.x(), end.y());
        // A gesture that selects nothing leaves the present selection alone.
        if (gesture.select)
            m_selectedID = gesture.select;
        if (gesture.edit)
            m_synth.editNote(std::nullopt, gesture.edit);
        m_refresher.schedule();
    };
    connect(m_addNote, &QPushButton::clicked, this,
        [this] { m_synth.editNote(std::nullopt, synthAddButtonNote(frame())); });
    m_noteStepper->onStep = [this](int value) {
        // The selection may be gone from the notes by the time a step arrives, so it is looked up
        // afresh and the step is dropped if there is no note.
        if (const auto* note = selectedNote()) {
            SynthTrackNote changed = *note;
            changed.pitch = static_cast<std::uint8_t>(value);
            applyEdit(changed);
        }
    };
    m_velocityStepper->onStep = [this](int value) {
        if (const auto* note = selectedNote()) {
            SynthTrackNote changed = *note;
            changed.velocity = static_cast<std::uint8_t>(value);
            applyEdit(changed);
        }
    };
    connect(m_deleteNote, &QPushButton::clicked, this, [this] {
        if (const auto* note = selectedNote()) {
            // The first argument names a note to remove, the second one to add or change. The note
            // pointer is not used after this call, because it leads into the very list being
            // edited.
            m_synth.editNote(note->id, std::nullopt);
            m_selectedID.reset();
            m_refresher.schedule();
        }
    });
    connect(m_startField, &QLineEdit::editingFinished, this, [this] { commitNoteField(false); });
    connect(m_durationField, &QLineEdit::editingFinished, this, [this] { commitNoteField(true); });
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        // Entry 0 is "None", so entry n stands for the id at n - 1: choosing entry 3 selects the
        // third id.
        if (index <= 0 || index > static_cast<int>(m_pickerIDs.size()))
            m_selectedID.reset();
        else
            m_selectedID = m_pickerIDs[static_cast<std::size_t>(index - 1)];
        m_refresher.schedule();
    });

    // Has to stay last: render() uses the child widgets, whose pointers have no value until the
    // lines above have set them.
    m_refresher.refreshNow();
}

QWidget* SynthPianoRollView::canvas() const
{
    return m_canvas;
}

void SynthPianoRollView::setSelectedID(std::optional<std::uint32_t> id)
{
    // The id is not checked against the notes. If none has it, selectedNote() returns null and the
    // note controls stay hidden.
    m_selectedID = id;
    m_refresher.schedule();
}

bool SynthPianoRollView::usesFittedPitchRange() const
{
    // The limit of five bars pairs with the hand-over in react(), which acts on a change from five
    // or more bars to four or fewer.
    return m_synth.editorFitsSong.get() || m_synth.editorVisibleBars.get() >= 5
        || !m_synth.editorOverview.get().empty();
}

bool SynthPianoRollView::showsOverview() const
{
    // Counts an overview still being built as shown, so editing is already blocked before its
    // columns arrive.
    return m_synth.editorOverviewBuilding.get() || !m_synth.editorOverview.get().empty();
}

bool SynthPianoRollView::isNavigationLocked() const
{
    // Following locks the navigation only during playback; with the transport stopped the user can
    // page even while follow is on.
    return (m_synth.editorFollowsPlayback.get() && m_synth.studioStatus.get().playing) || m_synth.editorFitsSong.get();
}

bool SynthPianoRollView::isEditingBlocked() const
{
    return showsOverview() || m_synth.studioStatus.get().playing || m_synth.studioBusy.get();
}

SynthPianoRollFrame SynthPianoRollView::frame() const
{
    SynthPianoRollFrame f;
    // Turns the one-based bar into beats at four a bar: bar 1 starts at 0, bar 5 at 16. The lower
    // limit matters because commitStartBar() can store 0 or -1, which are then shown like bar 1.
    f.start = std::max(m_synth.editorStartBar.get() - 1, 0) * 4.0;
    f.length = m_synth.editorVisibleBars.get() * 4.0;
    const bool fitted = usesFittedPitchRange();
    f.lowestPitch = fitted ? m_fittedLowestPitch : m_lowestPitch;
    f.rowCount = fitted ? m_fittedPitchCount : 24;
    f.width = m_canvas->width();
    f.height = m_canvas->height();
    const auto& tracks = m_synth.studioStatus.get().tracks;
    // A negative track index becomes a huge value in this cast and fails the size check, leaving
    // the default quantization.
    const auto index = static_cast<std::size_t>(m_synth.selectedTrack.get());
    if (index < tracks.size())
        f.quantization = tracks[index].quantization;
    return f;
}

// Searches by id each time, as the service may have replaced its notes since the selection was
// made. The result points into the service's list, so use it at once, and copy the note before
// changing it.
const SynthTrackNote* SynthPianoRollView::selectedNote() const
{
    if (!m_selectedID)
        return nullptr;
    for (const auto& note : m_synth.editorNotes.peek())
        if (note.id == *m_selectedID)
            return &note;
    return nullptr;
}

void SynthPianoRollView::shiftWindow(int delta)
{
    // Going back 4 from bar 3 gives -1 and is held at 1, so the last step back can be shorter than
    // a page.
    m_synth.editorStartBar = std::max(1, m_synth.editorStartBar.peek() + delta);
}

void SynthPianoRollView::fitPitchRange()
{
    // With nothing to fit the previous range stays, so an emptied window does not jump to other
    // pitches.
    if (const auto range = synthFitPitchRange(m_synth.editorNotes.peek(), m_synth.editorOverview.peek())) {
        m_fittedLowestPitch = range->lowest;
        m_fittedPitchCount = range->count;
    }
}

void SynthPianoRollView::applyEdit(const SynthTrackNote& replacement)
{
    // No id to remove is passed, since the replacement carries the id of the note it changes. The
    // refresh then refills the controls from what the service holds.
    m_synth.editNote(std::nullopt, replacement);
    m_refresher.schedule();
}

void SynthPianoRollView::commitStartBar()
{
    bool ok = false;
    const qlonglong bar = QLocale().toLongLong(m_barField->text().trimmed(), &ok);
    // Clamped as a 64-bit number before the narrowing cast: typing 3000000000 stores 250000001
    // instead of a wrapped value. Text that is not a whole number leaves the bar as it was.
    if (ok)
        m_synth.editorStartBar = static_cast<int>(std::clamp<qlonglong>(bar, -1, maximumBars + 1LL));
    // Written here because render() skips this field while it has focus, which it keeps after
    // Return. Rejected text is thereby replaced with the bar in force.
    m_barField->setText(QString::number(m_synth.editorStartBar.peek()));
}

void SynthPianoRollView::commitNoteField(bool duration)
{
    const auto* note = selectedNote();
    QLineEdit* field = duration ? m_durationField : m_startField;
    // The signal also comes when focus leaves an untouched field. Without this test the rounded
    // text from plainNumber() could overwrite the note's exact value.
    if (!note || !field->isModified())
        return;
    // Clearing the flag lets render() rewrite the field even while it has focus, and keeps a later
    // loss of focus from committing the same text again.
    field->setModified(false);
    bool ok = false;
    const double value = QLocale().toDouble(field->text().trimmed(), &ok);
    if (!ok) {
        // The refresh puts the note's own value back in place of the unreadable text.
        m_refresher.schedule();
        return;
    }
    SynthTrackNote changed = *note;
    (duration ? changed.duration : changed.beat) = value;
    applyEdit(changed);
}

void SynthPianoRollView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The setup below belongs to the first showing; later ones keep the user's pitch range.
    if (m_shown)
        return;
    m_shown = true;
    // Needed here because the first pass of react() just records the track and does not treat it
    // as a change.
    if (m_synth.isDrumKitSelected())
        m_lowestPitch = 36;
    // Following may move the window, so it precedes the reload, and the fit comes last because it
    // reads the notes and overview. If those change later, the new revision makes react() fit
    // again.
    m_synth.followPlaybackInEditor();
    m_synth.refreshEditor();
    fitPitchRange();
    m_refresher.refreshNow();
}

void SynthPianoRollView::refresh()
{
    // Runs before render() so that a new pitch range or a cleared selection already shows in this
    // pass.
    react();
    render();
}

// The view's answers to changes of what the service publishes.
void SynthPianoRollView::react()
{
    Seen now;
    now.revision = m_synth.editorRevision.get();
    now.visibleBars = m_synth.editorVisibleBars.get();
    now.fitsSong = m_synth.editorFitsSong.get();
    const auto& status = m_synth.studioStatus.get();
    now.lengthBeats = status.lengthBeats;
    now.beat = status.beat;
    now.playing = status.playing;
    now.expanded = m_synth.expandedFeaturesActive.get();
    now.selectedTrack = m_synth.selectedTrack.get();
    // The first pass has nothing to compare with, so it stores the state and triggers no reaction.
    if (!m_seen) {
        m_seen = now;
        return;
    }
    const Seen before = *m_seen;
    m_seen = now;
    if (now.revision != before.revision || now.fitsSong != before.fitsSong)
        fitPitchRange();
    // Leaving the fitted view for four bars or fewer carries its lowest pitch over, so zooming in
    // stays near the same notes. It follows the fit above in order to take the newest range.
    if (before.visibleBars >= 5 && now.visibleBars <= 4)
        m_lowestPitch = m_fittedLowestPitch;
    bool reload = false;
    if (now.selectedTrack != before.selectedTrack) {
        // The selection belonged to the previous track's notes. The rows restart at 36 (C2) for a
        // drum kit and at 48 (C3) otherwise, overriding the value carried over above.
        m_selectedID.reset();
        m_lowestPitch = m_synth.isDrumKitSelected() ? 36 : 48;
        reload = true;
    }
    // A new length matters only if it changes the number of bars: 33 beats need ceil(8.25) = 9, so
    // a window already showing 9 is left alone.
    const bool refit = now.lengthBeats != before.lengthBeats && now.fitsSong
        && std::ceil(now.lengthBeats / 4) != static_cast<double>(now.visibleBars);
    const bool follow = now.beat != before.beat || now.playing != before.playing || (now.expanded && !before.expanded);
    // A moving beat by itself asks for following but not for a reload, which spares one at each
    // playback update.
    reload = reload || now.playing != before.playing || (now.expanded && !before.expanded);
    if (!refit && !follow && !reload)
        return;
    // The service's answers change what this refresh reads: they run after it.
    QMetaObject::invokeMethod(
        this,
        [this, refit, follow, reload] {
            // Window changes come before the reload so that it works on the final window. The
            // flags are captured by value, and with this view as context Qt drops the call if the
            // view is destroyed first.
            if (refit)
                m_synth.fitEditorToSong();
            if (follow)
                m_synth.followPlaybackInEditor();
            if (reload)
                m_synth.refreshEditor();
        },
        Qt::QueuedConnection);
}

void SynthPianoRollView::render()
{
    const SynthPianoRollFrame f = frame();
    const auto& status = m_synth.studioStatus.get();
    const int startBar = m_synth.editorStartBar.get();
    const int visibleBars = m_synth.editorVisibleBars.get();
    const bool locked = isNavigationLocked();
    const bool overview = showsOverview();
    QLocale locale;

    m_previous->setEnabled(!locked);
    m_next->setEnabled(!locked);
    m_barField->setEnabled(!locked);
    // A bar number being typed is not overwritten by refreshes that arrive meanwhile.
    if (!m_barField->hasFocus())
        m_barField->setText(QString::number(startBar));
    m_startHere->setEnabled(!status.playing && status.songMode);
    m_follow->setChecked(m_synth.editorFollowsPlayback.get());
    m_zoomOut->setEnabled(visibleBars < maximumBars);
    m_zoomIn->setEnabled(visibleBars >= 2);
    m_barsText->setText(studioText("%1 bars").arg(locale.toString(visibleBars)));
    m_pitchStepper->setValue(m_lowestPitch);
    // The text shows the range in use, fitted or not, while the stepper's value stays the manual
    // one. The last row counts too: 48 with 24 rows reads 48–71.
    m_pitchStepper->setText(studioText("Pitch %1–%2")
                                .arg(locale.toString(f.lowestPitch))
                                .arg(locale.toString(f.lowestPitch + f.rowCount - 1)));
    m_pitchStepper->setEnabled(!usesFittedPitchRange());
    m_hint->setText(overview ? studioText("Overview · zoom in to edit notes")
                             : studioText("Click to add · Drag to move · Drag right edge to resize"));
    m_ruler->present(startBar, visibleBars);

    const auto& notes = m_synth.editorNotes.get();
    SynthPianoRollCanvas::Content content;
    content.frame = f;
    content.visibleBars = visibleBars;
    content.notes = notes;
    content.overview = m_synth.editorOverview.get();
    content.selected = m_selectedID;
    content.playing = status.playing;
    content.beat = status.beat;
    // The canvas gets its own copy of the notes and can repaint later without the service.
    m_canvas->setContent(std::move(content));

    const bool blocked = isEditingBlocked();
    const SynthTrackNote* selected = selectedNote();
    m_editRow->setEnabled(!blocked);
    m_noteStepper->setVisible(selected != nullptr);
    m_velocityStepper->setVisible(selected != nullptr);
    m_deleteNote->setVisible(selected != nullptr);
    m_noteRow->setVisible(selected != nullptr);
    m_noteRow->setEnabled(!blocked);
    if (selected) {
        m_noteStepper->setValue(selected->pitch);
        m_noteStepper->setText(studioText("Note %1").arg(locale.toString(selected->pitch)));
        m_velocityStepper->setValue(selected->velocity);
        m_velocityStepper->setText(studioText("Velocity %1").arg(locale.toString(selected->velocity)));
        // Protects text the user is in the middle of changing. In other cases the note's value is
        // written, and setText() also clears the modified flag that commitNoteField() tests.
        if (!m_startField->hasFocus() || !m_startField->isModified())
            m_startField->setText(plainNumber(selected->beat));
        if (!m_durationField->hasFocus() || !m_durationField->isModified())
            m_durationField->setText(plainNumber(selected->duration));
    }

    m_picker->setVisible(!notes.empty());
    // Clearing and refilling moves the current index several times; blocking keeps those steps
    // from being signalled as changes.
    m_picker->blockSignals(true);
    m_picker->clear();
    m_pickerIDs.clear();
    m_picker->addItem(studioText("None"));
    int current = 0;
    for (const auto& note : notes) {
        m_picker->addItem(QStringLiteral("%1 · %2").arg(note.pitch).arg(QString::asprintf("%.2f", note.beat)));
        // Pushed in step with the items, which keeps each id one place before its entry, as the
        // picker's handler expects.
        m_pickerIDs.push_back(note.id);
        // The item just added is the last one, so its index is the count less one. If no note
        // matches the selection, the index stays at 0, "None".
        if (m_selectedID == note.id)
            current = m_picker->count() - 1;
    }
    m_picker->setCurrentIndex(current);
    m_picker->blockSignals(false);
}

} // namespace quillfen
