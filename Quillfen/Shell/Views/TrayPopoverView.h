#pragma once

#include "Quillfen/Shell/TrayPopoverSessionLength.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quillfen {

class AppModel;
class DesktopUpdateButton;
class BatteryThermalCard;
class HalvaneBrandIcon;

// What the popover content asks of the program around it.
struct TrayPopoverActions {
    // Opens a window by its identifier (one of `WindowIdentifiers`).
    std::function<void(const QString& identifier)> openWindow;
    // Opens the Settings window.
    std::function<void()> openSettings;
    // Ends the program (after the model has prepared for it).
    std::function<void()> terminate;
};

// The content of the status item's popover and of the main window: the session state, the battery
// and thermal card, starting, extending and ending a keep-awake session, the options for the next
// session, and Settings, the desktop monitor switch and Quit. It keeps no session state of its own:
// every action calls the model and every readout is read from it. Its own state is the chosen length.
class TrayPopoverView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 390;

    TrayPopoverView(AppModel& model, TrayPopoverActions actions, QWidget* parent = nullptr);
    ~TrayPopoverView() override;

    // The start button's action: a session of the chosen length.
    void startSession();
    // The end button's action: stop the power state, then end the session (or leave the model
    // retrying when the stop fails).
    void endCurrentSession();

    const TrayPopoverSessionLength& length() const { return m_length; }
    void setSessionLength(SessionLengthChoice choice);
    // Types `text` into the custom length field and leaves it.
    void enterCustomDuration(const QString& text);
    void setCustomUnit(CustomUnit unit);

    // Controls and readouts, for the windows that host the view and for tests. Those of a running
    // session (the extend and end buttons, the remaining and end times, the option rows) exist once a
    // session has been shown: null or empty before.
    QAbstractButton* segmentButton(SessionLengthChoice choice) const;
    QPushButton* startButton() const { return m_startButton; }
    QPushButton* extendHalfHourButton() const { return m_extend30; }
    QPushButton* extendHourButton() const { return m_extend60; }
    QPushButton* endButton() const { return m_endButton; }
    QPushButton* monitorButton() const { return m_monitorButton; }
    QPushButton* settingsButton() const { return m_settingsButton; }
    // Opens the "AI Memory" sheet (window "ai-memory").
    QToolButton* aiMemoryButton() const { return m_aiMemoryButton; }
    QPushButton* quitButton() const { return m_quitButton; }
    QCheckBox* closedLidSwitch() const { return m_closedLidSwitch; }
    QCheckBox* displaySleepSwitch() const { return m_displaySleepSwitch; }
    QLineEdit* customDurationField() const { return m_customField; }
    QWidget* customRow() const { return m_customRow; }
    BatteryThermalCard* batteryCard() const { return m_batteryCard; }
    QString headerStatusText() const;
    QString summaryText() const;
    QString remainingText() const;
    // "Ends at …", empty for a session without an end.
    QString endTimeText() const;
    // The two option rows of a running session, as "title: On" or "title: Off".
    QStringList sessionOptionTexts() const;
    bool showsRunningSession() const;
    // The error alert while the model has a message (null otherwise).
    QMessageBox* errorAlert() const { return m_alert; }

    // The width for the text size the view was given (its "appFontScale"), else the model's, or more
    // where the start button's title and the chosen length need it and the screen holds it.
    void followTextSize();
    // The start button's title (its text is whole; it is cut in painting only where it has no room).
    QLabel* startTitle() const { return m_startTitle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildStartContent();
    QWidget* buildRunningContent();
    QWidget* runningContent();
    QWidget* buildFooter();
    void refresh();
    // Takes the desktop's light or dark appearance.
    void followAppearance();
    void refreshSessionTimes();
    void refreshLengthControls();
    void refreshAlert();
    void commitCustomField();

    // The margins between the view's edges and the start button's title.
    static constexpr int bodyMargin = 12;
    static constexpr int cardMargin = 14;
    static constexpr int startButtonPadding = 12;
    static constexpr int startButtonSpacing = 8;

    AppModel& m_model;
    TrayPopoverActions m_actions;
    TrayPopoverSessionLength m_length;

    HalvaneBrandIcon* m_icon = nullptr;
    QLabel* m_headerStatus = nullptr;
    QWidget* m_statusDot = nullptr;
    BatteryThermalCard* m_batteryCard = nullptr;
    DesktopUpdateButton* m_updateButton = nullptr;
    QStackedWidget* m_sessionStack = nullptr;
    QWidget* m_startContent = nullptr;
    QWidget* m_runningContent = nullptr;
    QButtonGroup* m_segments = nullptr;
    std::map<SessionLengthChoice, QAbstractButton*> m_segmentButtons;
    QWidget* m_customRow = nullptr;
    QLineEdit* m_customField = nullptr;
    QComboBox* m_unitPicker = nullptr;
    QPushButton* m_startButton = nullptr;
    QLabel* m_startTitle = nullptr;
    QLabel* m_summary = nullptr;
    QCheckBox* m_closedLidSwitch = nullptr;
    QCheckBox* m_displaySleepSwitch = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_endsAt = nullptr;
    QLabel* m_closedLidRow = nullptr;
    QLabel* m_displaySleepRow = nullptr;
    QPushButton* m_extend30 = nullptr;
    QPushButton* m_extend60 = nullptr;
    QPushButton* m_endButton = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QToolButton* m_aiMemoryButton = nullptr;
    QPushButton* m_monitorButton = nullptr;
    QPushButton* m_quitButton = nullptr;
    QPointer<QMessageBox> m_alert;
    bool m_refreshingLength = false;
    // The colours of the style sheets last set (dot and accent).
    QString m_appliedColours;
    QWidget* m_footer = nullptr;
    std::optional<bool> m_followsDarkAppearance;
};

} // namespace quillfen
