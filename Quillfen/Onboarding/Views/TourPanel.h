#pragma once

#include "Quillfen/Onboarding/Views/DesktopOnboardingController.h"

#include <QWidget>

#include <functional>

namespace quillfen {

// The window of the guided tour: a frameless, transparent window over one whole screen, above the
// dashboard and the ordinary windows (also the panels its steps open), hosting the tour view. It takes
// the keyboard, and Escape ends the tour through `onEscape`.
class TourPanel final : public QWidget {
    Q_OBJECT

public:
    explicit TourPanel(const QRect& screenFrame, QWidget* parent = nullptr);

    std::function<void()> onEscape;

    // Shows the panel above the application's other windows and makes it take the keyboard.
    void bringToFront();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Tour panels over the screen under the pointer (else the primary screen, else the first), each
// showing the tour view of `controller`.
TourPanelFactory desktopTourPanels();
// The process's tour with its panels installed.
DesktopOnboardingController& sharedDesktopOnboarding();

} // namespace quillfen
