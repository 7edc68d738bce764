#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/ModuleDocumentation.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Onboarding/DesktopTour.h"

#include <QFrame>
#include <QPointer>

#include <cstdint>
#include <optional>

class QLabel;
class QVBoxLayout;
class QTimer;

namespace quillfen {

class DesktopOnboardingController;

// The first-run setup card: introduction (with the installed size), modules, backdrop, keep-awake and
// the review of what personalizing applied. It moves between stages through the controller's setup
// stage and never writes the application model itself: only the controller's personalization does.
class DesktopSetupView final : public QFrame {
    Q_OBJECT

public:
    explicit DesktopSetupView(DesktopOnboardingController& tour, QWidget* parent = nullptr);
    ~DesktopSetupView() override;

    // The stage shown: the controller's, with none taken as the modules stage.
    DesktopSetupStage effectiveStage() const;
    // Presses the footer's default button (Return) when it is enabled.
    void pressDefaultButton(const char* name = "forward");

    ModuleDocumentationCategory category() const { return m_category.peek(); }
    DesktopModule preview() const { return m_preview.peek(); }
    int revealed() const { return m_revealed.peek(); }
    bool isReady() const { return m_ready.peek(); }
    std::optional<std::int64_t> installedBytes() const { return m_installedBytes.peek(); }

private:
    void showStage(DesktopSetupStage stage);
    QWidget* makeIntro();
    QWidget* makeModules();
    QWidget* makePreviewCard(DesktopModule module, QWidget* parent);
    QWidget* makeBackdrop();
    QWidget* makeKeepAwake();
    QWidget* makeReview();
    QWidget* makeFooter(DesktopSetupStage stage);
    void startReveal(QWidget* owner);

    DesktopOnboardingController& m_tour;
    Observable<std::optional<std::int64_t>> m_installedBytes;
    Observable<ModuleDocumentationCategory> m_category{ModuleDocumentationCategory::system};
    Observable<DesktopModule> m_preview{DesktopModule::clock};
    Observable<int> m_revealed{0};
    Observable<bool> m_ready{false};
    std::optional<DesktopSetupStage> m_shownStage;
    QLabel* m_title = nullptr;
    QWidget* m_headerLabels[5] = {};
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_footer;
    TaskHandle m_sizeTask;
};

} // namespace quillfen
