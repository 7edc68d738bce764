#pragma once

#include "Quillfen/Onboarding/Views/DesktopSetupView.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace quillfen {

class DesktopOnboardingController;

// The content of the tour panel: the dimmed desktop, the first-run setup card while the controller's
// setup stage is set or else the card of the current tour step, and a thin header with the wordmark,
// the button that ends the tour and a footnote. Every action goes to the controller. The header's and
// the footnote's texts lie on the dimmed desktop: where a compositing manager shows the desktop through
// the dimming, each gets the least glass of the dimming's colour under it that keeps it legible over
// what lies behind it there.
class DesktopTourView final : public QWidget {
    Q_OBJECT

public:
    DesktopTourView(DesktopOnboardingController& tour, QWidget* parent = nullptr);

    DesktopSetupView* setupView() const { return m_setup; }
    QWidget* stepCard() const { return m_stepCard; }
    // The opacity of the glass under `text`, one of the texts on the dimming; 0 for any other widget.
    double textGlassOpacity(const QWidget& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A text that lies on the dimming, in white at `inkOpacity`, and the glass under it.
    struct TextOnDimming {
        QWidget* text;
        double inkOpacity;
        double glass = 0;
    };
    void measureGlass();
    QRect glassShape(const QWidget& text) const;

    void showCard();
    QWidget* makeStepCard();
    // Shows `step`'s symbol, texts, buttons and progress on the step card.
    void showStep(DesktopTourStep step);
    void placeCard();
    // Sizes the step card's location chip for `room` points of the card's width.
    void fitLocationHint(int room);

    DesktopOnboardingController& m_tour;
    QPushButton* m_endButton = nullptr;
    QWidget* m_cardArea = nullptr;
    QPointer<DesktopSetupView> m_setup;
    QPointer<QWidget> m_stepCard;
    std::vector<TextOnDimming> m_onDimming;
    QTimer* m_glassCheck = nullptr;
};

} // namespace quillfen
