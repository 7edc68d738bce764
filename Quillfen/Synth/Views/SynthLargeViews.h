#pragma once

#include <QWidget>

#include <optional>

class QToolButton;

class QLabel;

namespace quillfen {

class AppModel;
class SynthFluidBackdrop;
class SynthMiniKeyboard;
class SynthesizerService;

// The two large presentations of the synthesizer: the sound view (sound menu, description, the six
// sliders) over the fluid backdrop, or the track workspace, then the keyboard hint and an on-screen
// keyboard. While on screen they register their surface with the service (its faster meter and the
// large-surface features).
class SynthLargeView : public QWidget {
    Q_OBJECT

public:
    enum class Kind { expanded, fullDesktop };

    SynthLargeView(Kind kind, AppModel& model, QWidget* parent = nullptr);
    ~SynthLargeView() override;

    // Whether the layout is shown (the expanded view shows nothing while the synthesizer is not expanded
    // or a module fills the desktop).
    bool presents() const;
    SynthFluidBackdrop* backdrop() const { return m_backdrop; }
    SynthMiniKeyboard* keyboard() const { return m_keyboard; }
    QWidget* workspace() const { return m_workspace; }
    QToolButton* button(const QString& objectName) const;
    const char* surfaceName() const { return m_kind == Kind::expanded ? "workspace" : "fullDesktop"; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void updateSurface();
    // On screen with the screens lit: keeps the synthesizer's meter running.
    void updateMeterViewer();
    QWidget* buildExpanded(QWidget* parent);
    QWidget* buildFullDesktop(QWidget* parent);

    Kind m_kind;
    AppModel& m_model;
    SynthesizerService& m_synthesizer;
    QWidget* m_content = nullptr;
    SynthFluidBackdrop* m_backdrop = nullptr;
    SynthMiniKeyboard* m_keyboard = nullptr;
    QWidget* m_workspace = nullptr;
    QLabel* m_instrumentSummary = nullptr; // in the sound view only
    bool m_surfaceRegistered = false;
    bool m_viewsMeter = false;
    bool m_rebuildScheduled = false;
    bool m_showsTracks = false;
};

// The content of the synthesizer's own panel, while the synthesizer is expanded.
class ExpandedSynthesizerRoot final : public SynthLargeView {
public:
    explicit ExpandedSynthesizerRoot(AppModel& model, QWidget* parent = nullptr)
        : SynthLargeView(Kind::expanded, model, parent)
    {
    }
};

// The synthesizer over the whole desktop.
class FullDesktopSynthesizerView final : public SynthLargeView {
public:
    explicit FullDesktopSynthesizerView(AppModel& model, QWidget* parent = nullptr)
        : SynthLargeView(Kind::fullDesktop, model, parent)
    {
    }
};

} // namespace quillfen
