#pragma once

#include "Quillfen/AIWorkspace/AIConversationRecord.h"

#include <QFrame>
#include <QToolButton>
#include <QUuid>

#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace quillfen {

class AIChatSessionModel;

// One row of the conversation history menu.
struct AIChatHistoryMenuEntry {
    enum class Action { newConversation, revealWorkspace, exportDebugReport, revealDiagnosticLogs, selectConversation };

    std::string symbol;
    std::string title; // the English text, looked up in the translations when shown
    Action action = Action::newConversation;
    std::optional<QUuid> conversationID; // conversation rows only

    bool operator==(const AIChatHistoryMenuEntry&) const = default;
};

// The most conversations the menu lists.
inline constexpr std::size_t aiChatHistoryMenuConversationLimit = 12;

// The menu's rows: the four fixed actions, then the first conversations of `history` (newest first),
// the active one marked with "checkmark".
std::vector<AIChatHistoryMenuEntry> aiChatHistoryMenuEntries(
    const std::vector<AIConversationSummary>& history, const QUuid& activeConversationID);

// Carries out a row's action on the session.
void performAIChatHistoryMenuAction(AIChatSessionModel& session, const AIChatHistoryMenuEntry& entry);

// The popover: the rows as flat buttons in a scrolling list 260 wide and at most 380 high, rebuilt from
// the session each time it opens. A click closes it first, then runs the row's action.
class AIChatHistoryMenuPopup final : public QFrame {
    Q_OBJECT

public:
    explicit AIChatHistoryMenuPopup(AIChatSessionModel& session, QWidget* parent = nullptr);

    void setDarkAppearance(bool dark);
    // Rebuilds the rows from the session's current state.
    void rebuild();
    // Opens below `anchor`, rebuilt.
    void popUpBelow(QWidget* anchor);

private:
    AIChatSessionModel& m_session;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<AIChatHistoryMenuEntry> m_entries;
    std::vector<QPushButton*> m_rowButtons;
    QFrame* m_divider = nullptr;
    bool m_dark = false;
};

// The header's menu button (a clock and a chevron): toggles the popover; disabled while busy.
class AIChatHistoryMenuButton final : public QToolButton {
    Q_OBJECT

public:
    explicit AIChatHistoryMenuButton(AIChatSessionModel& session, QWidget* parent = nullptr);

    void setBusy(bool busy) { setEnabled(!busy); }
    // The popup's colours and the button's symbols in the ink of a dark (or light) wallpaper.
    void setDarkAppearance(bool dark);
    bool showsConversationMenu() const;
    AIChatHistoryMenuPopup* popup() const { return m_popup; }

private:
    void toggleMenu();

    AIChatHistoryMenuPopup* m_popup = nullptr;
};

} // namespace quillfen
