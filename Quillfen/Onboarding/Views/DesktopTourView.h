#pragma once

#include "Quillfen/Onboarding/Views/DesktopSetupView.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillfen {

class DesktopOnboardingController;

// The content of the tour panel: the dimmed desktop, the first-run setup card while the controller's
// setup stage is set or else the card of the current tour step, and a thin header with the wordmark,
// the button that ends the tour and a footnote. Every action goes to the controller.
class DesktopTourView final : public QWidget {
    Q_OBJECT

public:
    DesktopTourView(DesktopOnboardingController& tour, QWidget* parent = nullptr);

    DesktopSetupView* setupView() const { return m_setup; }
    QWidget* stepCard() const { return m_stepCard; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCard();
    QWidget* makeStepCard();
    void placeCard();

    DesktopOnboardingController& m_tour;
    QPushButton* m_endButton = nullptr;
    QWidget* m_cardArea = nullptr;
    QPointer<DesktopSetupView> m_setup;
    QPointer<QWidget> m_stepCard;
};

} // namespace quillfen
