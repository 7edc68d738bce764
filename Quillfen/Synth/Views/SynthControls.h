#pragma once

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Synth/SynthDSPRenderer.h"

#include <QPointF>
#include <QRectF>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QSlider;

namespace quillfen {

class SynthesizerService;

// A fixed text of the synthesizer views, translated.
QString synthText(const char* english);
// The synthesizer views' text: the system font at `points` × the app's font scale, with that weight and
// letter tracking.
QFont synthFont(double points, double fontScale, QFont::Weight weight, double tracking = 0);
// The glyph standing for a named symbol of the synthesizer's controls.
QString synthSymbol(const QString& name);

// The 43 points of the signal line in a w × h box: its height follows the frame's energy, its phase the
// number of sounding notes; both ends sit on the centre line.
std::vector<QPointF> synthSignalLinePoints(const SynthVisualFrame& frame, double width, double height);

// The live signal line of the synthesizer's frame, in `color` at 0.5. It changes only when handed a new
// frame.
class SynthSignalLine final : public QWidget {
public:
    SynthSignalLine(const QColor& color, QWidget* parent = nullptr);
    void setFrame(const SynthVisualFrame& frame);
    const SynthVisualFrame& frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    SynthVisualFrame m_frame;
};

// Whether a MIDI note is a black key.
bool synthIsBlackKey(int note);

// One key of the on-screen keyboard as drawn: its note, colour and rectangle in the keyboard.
struct SynthKeyGeometry {
    int note = 0;
    bool isBlack = false;
    QRectF rect;
};
// The keys of `[low, high)` on a W × H keyboard: white keys side by side with 1-point gaps, then the black
// keys straddling the boundary after the white key below them (none when the range starts on one).
std::vector<SynthKeyGeometry> synthKeyboardLayout(int low, int high, double width, double height);

// The on-screen keyboard: a note range the host derives from the octave; keys lit while their note
// sounds; a press plays the key's note at velocity 104 until the pointer is released (moving across to
// other keys keeps it), and a key that leaves the range while held is released. While the selected
// track holds the drum kit it shows the drum pads instead, when a maker of them is set.
class SynthMiniKeyboard final : public QWidget {
public:
    SynthMiniKeyboard(
        SynthesizerService& synthesizer, std::function<std::pair<int, int>()> noteRange, QWidget* parent = nullptr);
    ~SynthMiniKeyboard() override;

    std::pair<int, int> noteRange() const { return m_range; }
    std::optional<int> pressedNote() const { return m_pressed; }
    // Whether the keys are on show (not the drum pads).
    bool showsKeys() const { return m_drumPads == nullptr; }
    // Follows the service (octave, drum kit, sounding notes) while shown; nothing while hidden.
    void setFollowing(bool following);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void releasePressed();

    SynthesizerService& m_synthesizer;
    std::function<std::pair<int, int>()> m_rangeOf;
    std::pair<int, int> m_range{60, 72};
    std::optional<int> m_pressed;
    std::vector<int> m_active;
    QWidget* m_drumPads = nullptr;
    std::vector<ObserverConnection> m_connections;
};

// The octave control: minus, "OCT n", plus; disabled at octave 1 and 7.
class SynthOctaveButton final : public QWidget {
public:
    SynthOctaveButton(SynthesizerService& synthesizer, const QColor& ink, double fontScale, QWidget* parent = nullptr);
    QToolButton* lowerButton() const { return m_lower; }
    QToolButton* raiseButton() const { return m_raise; }
    QString text() const;

private:
    void refresh();

    SynthesizerService& m_synthesizer;
    QToolButton* m_lower = nullptr;
    QLabel* m_label = nullptr;
    QToolButton* m_raise = nullptr;
};

// "PLAY · Z X C V ..." and the octave, with the arrow keys named where they change it.
class SynthComputerKeyboardHint final : public QWidget {
public:
    SynthComputerKeyboardHint(SynthesizerService& synthesizer, const QColor& ink, double fontScale,
        bool showsOctaveShortcuts, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_label = nullptr;
};

// A small labelled level slider (0…1) bound to one sound property of the service.
class SynthCompactParameter final : public QWidget {
public:
    SynthCompactParameter(const QString& title, Observable<double>& value, const QColor& color, double fontScale,
        QWidget* parent = nullptr);
    QSlider* slider() const { return m_slider; }

private:
    QSlider* m_slider = nullptr;
};

// A labelled slider with its readout: the five levels read as whole percents ("%02.0f"), the tuning as
// signed cents ("%+.0f¢") in whole-cent steps.
class SynthParameterSlider final : public QWidget {
public:
    enum class Kind { level, tuning };
    SynthParameterSlider(Kind kind, const QString& title, Observable<double>& value, const QColor& ink,
        double fontScale, QWidget* parent = nullptr);
    QSlider* slider() const { return m_slider; }
    QString readout() const;

    static QString levelReadout(double value);
    static QString tuningReadout(double cents);

private:
    Kind m_kind;
    Observable<double>& m_value;
    QSlider* m_slider = nullptr;
    QLabel* m_readout = nullptr;
};

// The six sound sliders of the large views: brightness, texture, motion; tuning, space, level.
class SynthControlGrid final : public QWidget {
public:
    SynthControlGrid(SynthesizerService& synthesizer, const QColor& ink, double fontScale, QWidget* parent = nullptr);
    const std::vector<SynthParameterSlider*>& cells() const { return m_cells; }

private:
    std::vector<SynthParameterSlider*> m_cells;
};

// The sound chooser's label for the service's state: "Drum Kit" or "Mic Texture" on such a track, else
// the first factory preset whose sound (tuning aside) equals the current one, else the instrument.
QString synthPresetMenuLabel(const SynthesizerService& synthesizer);

// The sound chooser: factory presets by category, the drum kit and every instrument.
class SynthPresetMenu final : public QToolButton {
public:
    SynthPresetMenu(SynthesizerService& synthesizer, const QColor& ink, double fontScale, bool large, bool darkScheme,
        QWidget* parent = nullptr);

    // Choosing in the menu.
    void choosePreset(const std::string& id);
    void chooseDrumKit();
    void chooseInstrument(SynthInstrument instrument);

private:
    void refresh();

    SynthesizerService& m_synthesizer;
};

} // namespace quillfen
