#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace quillfen {

class ClearWindowGlass;

// The panel in which one world clock's zone is chosen: a search field over the catalogue of zones, the
// clock's zone marked. It changes nothing itself: a pressed row goes to `onSelect`. It lays the least glass
// of the palette's surface under its content that keeps its text legible on what lies behind the
// see-through window it shows in, and the whole surface in any other window.
class DesktopClockTimeZonePicker : public QWidget {
public:
    DesktopClockTimeZonePicker(const DesktopDashboardPalette& palette, double fontScale, std::string selectedIdentifier,
        std::function<void(const std::string&)> onSelect, QWidget* parent = nullptr);

    QLineEdit& searchField() const { return *m_search; }
    // The identifiers of the listed rows, in order; empty while "No time zones found" shows.
    std::vector<std::string> listedIdentifiers() const;
    bool showsNoResults() const;
    bool showsClearButton() const;
    // The row of `identifier`: its accessibility label and value; empty texts when it is not listed.
    QString rowAccessibilityLabel(const std::string& identifier) const;
    QString rowAccessibilityValue(const std::string& identifier) const;
    // Presses the row of `identifier` (as a click would); false when it is not listed.
    bool pressRow(const std::string& identifier);
    // The opacity of the palette's surface it lays under its content now.
    double glassOpacity() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    const DesktopDashboardPalette& m_palette;
    double m_fontScale;
    std::string m_selected;
    std::function<void(const std::string&)> m_onSelect;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    ClearWindowGlass* m_glass = nullptr;
    QPointer<QWidget> m_glassWindow;
};

} // namespace quillfen
