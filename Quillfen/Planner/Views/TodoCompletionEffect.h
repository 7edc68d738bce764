#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillfen {

class Clock;
class TodoCompletionOverlay;

// The burst of a ticked to-do: a picture of its row cut into 120 shards flying across the window that
// holds the row (its column or panel) for 4.4 s, in an overlay laid over that window's content that takes
// no input, one for all the bursts of that window; never a window of its own over the desktop. At most
// three bursts live at once (the oldest goes first). One timer moves them all; it runs only while a burst
// runs in a shown window (the bursts of a window that is hidden end). The bursts end at once when the
// desktop comes to ask for less motion. One per process.
class TodoCompletionEffect final : public QObject {
    Q_OBJECT

public:
    static TodoCompletionEffect& shared();
    // Shows a burst of `row` tinted with `color`; nothing when the row is not visible on a screen, has no
    // size, or the system asks for reduced motion.
    void burst(QWidget* row, const QColor& color);
    int liveBursts() const;
    // Whether the bursts' timer runs.
    bool isRunning() const;

private:
    TodoCompletionEffect();
    ~TodoCompletionEffect() override;
    void advance();
    void end(TodoCompletionOverlay* overlay);
    void endAll();

    std::vector<QPointer<TodoCompletionOverlay>> m_overlays;
    QTimer m_frames;
    std::uint64_t m_sequence = 0;
};

// Follows one row's completion: two seconds after the row was ticked, and only if it is still ticked,
// it bursts (not under reduced motion) and then calls `dismiss`. Unticking during the wait cancels it.
// The row that shows the item may change while it waits (a list that builds rows only for what is in
// sight); without one it dismisses without a burst.
class TodoCompletionAnchor final : public QObject {
    Q_OBJECT

public:
    // Owned by `parent`, else by `row`.
    TodoCompletionAnchor(QWidget* row, Clock& clock, QObject* parent = nullptr);
    ~TodoCompletionAnchor() override;

    void setRow(QWidget* row) { m_row = row; }

    void setCompleted(bool completed);
    bool completed() const { return m_completed; }
    bool isWaiting() const;

    QColor color = QColor(61, 185, 220);
    bool reduceMotion = false;
    std::function<void()> dismiss;

private:
    QPointer<QWidget> m_row;
    Clock& m_clock;
    bool m_completed = false;
    struct Wait;
    std::shared_ptr<Wait> m_pending;
};

// Whether the desktop asks for reduced motion now (GNOME's "enable-animations" switched off, KDE's
// animation speed factor of 0, or the QUILLFEN_REDUCE_MOTION override).
bool systemReducesMotion();

} // namespace quillfen
