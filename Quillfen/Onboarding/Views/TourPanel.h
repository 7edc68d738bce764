#pragma once

#include "Quillfen/Onboarding/Views/DesktopOnboardingController.h"

#include <QWidget>

#include <functional>

namespace quillfen {

// The window of the guided tour: a frameless, transparent window over one whole screen, above the
// dashboard and the ordinary windows, hosting the tour view. It takes the keyboard, and Escape ends
// the tour through `onEscape`.
class TourPanel final : public QWidget {
    Q_OBJECT

public:
    explicit TourPanel(const QRect& screenFrame, QWidget* parent = nullptr);

    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Tour panels over the screen under the pointer (else the primary screen, else the first), each
// showing the tour view of `controller`.
TourPanelFactory desktopTourPanels();
// The process's tour with its panels installed.
DesktopOnboardingController& sharedDesktopOnboarding();

} // namespace quillfen
