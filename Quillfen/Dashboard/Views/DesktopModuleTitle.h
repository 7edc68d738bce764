#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillfen {

// The header line of a module card: an optional symbol and the title, in the card's ink at 0.56, 11
// points semibold (scaled), letter tracking 0.7, 7 points between the symbol and the title.
class DesktopModuleTitle : public QWidget {
    Q_OBJECT

public:
    DesktopModuleTitle(const QString& title, std::optional<QString> systemImage, const DesktopDashboardPalette& palette,
        double fontScale, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void setTitle(const QString& title);
    // The symbol before the title (none for none); a change redraws the title.
    void setSystemImage(const std::optional<QString>& systemImage);
    const QString& title() const { return m_title; }
    const std::optional<QString>& systemImage() const { return m_systemImage; }
    // The palette and text size of a restyled card.
    void setStyle(const DesktopDashboardPalette& palette, double fontScale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    QString m_title;
    std::optional<QString> m_systemImage;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
};

// Runs an action when the user presses a mouse button outside a widget: in another window of this
// application, or (while the application is active) in another application, which takes the focus.
// Presses inside the widget, releases, moves and keys never count; the observer never takes a press.
class DesktopClickAwayObserver : public QObject {
    Q_OBJECT

public:
    explicit DesktopClickAwayObserver(QWidget* area);

    // Installs or removes the watchers; installing twice installs one set.
    void setMonitoring(bool active);
    bool isMonitoring() const { return m_monitoring; }
    std::function<void()> onClickAway;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_area;
    bool m_monitoring = false;
    QMetaObject::Connection m_applicationState;
};

} // namespace quillfen
