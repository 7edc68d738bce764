#pragma once

#include "Quillfen/Settings/SettingsWindowState.h"
#include "Quillfen/Settings/Views/SettingsPages.h"

#include "Quillfen/Dashboard/HalvaneThemeColor.h"

#include <QColor>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QTabWidget;

namespace quillfen {

class AppModel;

// The Settings window: five tabs (General, Desktop, Thermal, Documentation, About) over the
// application model, the two confirmations and the two sheets its pages raise, and the transient
// state its pages share. Every control writes straight into the model, which stores the setting; the
// window keeps nothing once it is closed. The tint of every page follows the theme colour.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 620;
    static constexpr int contentHeight = 430;
    static constexpr int minimumContentWidth = 480;
    static constexpr int minimumContentHeight = 320;
    static constexpr int scenePadding = 20;

    SettingsView(AppModel& model, SettingsWindowServices services, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsWindowState& state() { return m_state; }
    QTabWidget* tabs() const { return m_tabs; }
    // The confirmation or sheet on screen, if it is.
    QMessageBox* clearHistoryConfirmation() const { return m_clearHistory; }
    QMessageBox* resetAIHistoryConfirmation() const { return m_resetAIHistory; }
    QDialog* apiUsageSheet() const { return m_apiUsage; }
    QDialog* aiMemorySheet() const { return m_aiMemory; }

    // What the confirmations' destructive buttons do.
    void clearTemperatureHistory();
    void resetAIHistory();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followDialogs();
    void applyTint();
    // Widens the window (up to its screen's width) where the page shown needs more width than it has
    // (larger text, a wider row), on the next turn of the event loop: once when it opens, when the text
    // size changes and when another page is shown; never while the user resizes it.
    void scheduleWidthFit();
    void fitWidthToShownPage();

    AppModel& m_model;
    SettingsWindowServices m_services;
    SettingsWindowState m_state;
    QTabWidget* m_tabs = nullptr;
    QPointer<QMessageBox> m_clearHistory;
    QPointer<QMessageBox> m_resetAIHistory;
    QPointer<QDialog> m_apiUsage;
    QPointer<QDialog> m_aiMemory;
    bool m_widthFitPending = false;
};

// The theme colour as the window's tint (components clamped to 0...1).
QColor themeAccent(const HalvaneThemeColor& color);

// The tabs' content, built with the window.
QWidget* makeGeneralSettingsTab(const SettingsPageContext& page, QWidget* parent);
QWidget* makeDesktopSettingsTab(const SettingsPageContext& page, QWidget* parent);
QWidget* makeThermalSettingsTab(const SettingsPageContext& page, QWidget* parent);
QWidget* makeAboutSettingsTab(const SettingsPageContext& page, QWidget* parent);
// A grouped form: a scrolling column of sections.
QWidget* makeSettingsForm(QWidget* parent, QWidget** column);

} // namespace quillfen
