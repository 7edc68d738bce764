#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <map>

class QLabel;

namespace quillfen {

// Every module's documentation page as a button, grouped under the five category headings; pressing a
// button asks `openDocumentation` for that module's window.
class ModuleDocumentationSettingsView final : public QScrollArea {
    Q_OBJECT

public:
    ModuleDocumentationSettingsView(
        QColor accent, std::function<void(DesktopModule)> openDocumentation, QWidget* parent = nullptr);

protected:
    // The texts follow the text size of the window the list is in (its font).
    void changeEvent(QEvent* event) override;
};

// One module's page as a readable article: the header with icon, title and summary, a divider, and the
// sections with their bullets. The text column is at most 780 wide.
class ModuleDocumentationView final : public QScrollArea {
    Q_OBJECT

public:
    ModuleDocumentationView(DesktopModule module, QColor accent, QWidget* parent = nullptr);
    DesktopModule module() const { return m_module; }
    // The accent of the icon badge, the bullet dots and selected text.
    void setAccent(const QColor& accent);

protected:
    // The texts follow the text size the window is given (its font).
    void changeEvent(QEvent* event) override;

private:
    DesktopModule m_module;
    QLabel* m_badge = nullptr;
};

// The documentation windows: one per module, 760 × 720 at first, titled "<page title> Documentation";
// opening a module that has a window brings that window forward.
class ModuleDocumentationWindows final : public QObject {
    Q_OBJECT

public:
    explicit ModuleDocumentationWindows(std::function<QColor()> accent, QObject* parent = nullptr);
    ~ModuleDocumentationWindows() override;

    void open(DesktopModule module);
    // The accent (the theme colour in the program) changed: every open window takes the new one.
    void accentChanged();
    // Given each new window before it is first shown (the program gives it the text size to follow).
    std::function<void(QWidget& window)> prepareWindow;
    // The module's window while it is open.
    ModuleDocumentationView* window(DesktopModule module) const;
    int openCount() const;

private:
    std::function<QColor()> m_accent;
    std::map<DesktopModule, QPointer<ModuleDocumentationView>> m_windows;
};

} // namespace quillfen
