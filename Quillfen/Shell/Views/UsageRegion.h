#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Shell/UsageAnalytics.h"

#include <QObject>
#include <QWidget>

#include <memory>

namespace quillfen {

// The invisible marker a module view places behind its content: it never takes a click, and whenever
// it is shown in a window it registers with the process's usage summary, which counts the module's
// visible minutes from it and its clicks from the clicks that land on it.
class UsageRegion final : public QWidget {
    Q_OBJECT

public:
    UsageRegion(DesktopModule module, QWidget* parent = nullptr);
    ~UsageRegion() override;

    DesktopModule module() const { return m_module; }
    // Moves the counting to another module; the marker keeps its identity.
    void setModule(DesktopModule module);
    // Shown in a visible, unminimised, exposed window, itself visible with a visible area.
    bool isVisibleOnScreen() const;

    // The marker under a click at `globalPosition` in `window`, counted as that module's input.
    static void clicked(QWidget* window, const QPoint& globalPosition);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Probe;
    DesktopModule m_module;
    std::shared_ptr<Probe> m_probe;
};

// Counts the clicks of the program's windows (left and right presses) for the markers under them.
class UsageClickMonitor final : public QObject {
    Q_OBJECT

public:
    explicit UsageClickMonitor(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    quint64 m_lastTimestamp = 0;
    QPoint m_lastPosition{-1, -1};
};

} // namespace quillfen
