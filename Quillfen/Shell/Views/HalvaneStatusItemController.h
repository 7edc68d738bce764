#pragma once

#include "Quillfen/Shell/HalvaneStatusItemState.h"

#include "Quillfen/AppModel/AppModel.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QSystemTrayIcon;

namespace quillfen {

class AppModel;
class TrayPopoverView;
struct TrayPopoverActions;

// The tray icon and the popover that opens from it. The icon shows the brand symbol, with a cyan dot
// while a keep-awake session runs and a red one while audio is recorded; it is redrawn as soon as one
// of the two states changes (the controller follows both in the model, with no timer). Activating the icon opens the
// popover content in a frameless popup at the icon (at the pointer where the tray says nothing of its place). On a
// desktop without a tray host there is no icon and the content lives in the main window only, until a host
// appears (setTrayAvailable).
class HalvaneStatusItemController final : public QObject {
    Q_OBJECT

public:
    // `useTray` false makes a controller without a tray icon (no tray host, or tests).
    explicit HalvaneStatusItemController(bool useTray, QObject* parent = nullptr);
    ~HalvaneStatusItemController() override;

    // Binds the model (held weakly), fills the popover, draws the icon and follows the session and
    // recording states. A repeated call with the same model does nothing.
    void configure(AppModel& model, const TrayPopoverActions& actions);
    // Stops following the model and removes the popover and the icon.
    void teardown();
    // Opens the popover, or closes it when it is open.
    void togglePopover();
    // A tray host appeared, was replaced or went: with one, the icon is made (the first time) or docks
    // anew into the host; without, it is taken off and kept for the next host.
    void setTrayAvailable(bool available);
    // Redraws icon and tooltip when forced or when the session or recording state changed.
    void refreshIcon(bool force);

    bool hasTray() const { return m_tray != nullptr; }
    bool isPopoverShown() const;
    QFrame* popover() const { return m_popover; }
    TrayPopoverView* content() const { return m_content; }
    const QImage& iconImage() const { return m_iconImage; }
    const QString& toolTip() const { return m_toolTip; }
    int redrawCount() const { return m_redrawCount; }
    bool isFollowingModel() const { return !m_modelObservers.empty(); }
    // Whether the menu bar is dark (decides the drawn symbol's colour).
    static bool darkAppearance();

    // The popover's standard height; it is taller only where its content needs more.
    static constexpr int popoverStandardHeight = 650;

private:
    QSize fittedPopoverSize() const;
    // Gives the open popover its fitted size (after its content changed).
    void fitOpenPopover();

    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<QFrame> m_popover;
    QPointer<TrayPopoverView> m_content;
    QPointer<AppModel> m_model;
    std::vector<ObserverConnection> m_modelObservers;
    HalvaneStatusItemState m_state;
    QImage m_iconImage;
    QString m_toolTip;
    int m_redrawCount = 0;
    QElapsedTimer m_sincePopoverClosed;
};

} // namespace quillfen
