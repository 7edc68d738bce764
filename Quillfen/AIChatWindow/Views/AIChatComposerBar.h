#pragma once

#include "Quillfen/AIChat/AIAppActionHandler.h"
#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/AIChatWindow/AIChatComposer.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Planner/DesktopTodoItem.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QToolButton;

namespace quillfen {

class AIChatSessionModel;
class PersistentAIChatComposer;

// Where dictation into the composer stands; the microphone button shows it.
enum class AIChatComposerDictationPhase { idle, requestingPermission, listening, finishing, failed };

// The state of the chat window the composer reads besides the session. The holder sets it again
// whenever any of it changes.
struct AIChatComposerEnvironment {
    // The hosted relay is configured; the chosen provider has the user's key (its turns go direct).
    bool hostedServiceAvailable = false;
    bool providerKeyAvailable = false;
    // The realtime voice conversation runs (neither idle nor failed), or ended in failure.
    bool voiceActive = false;
    bool voiceFailed = false;
    bool voiceStartInProgress = false;
    AIChatComposerDictationPhase dictationPhase = AIChatComposerDictationPhase::idle;
    // The chosen provider, its chat model and reasoning level (the footer without the hosted service).
    AIProvider provider = AIProvider::openAI;
    std::string chatModel;
    AIReasoningLevel reasoningLevel = AIReasoningLevel::low;
    // The detached panel shows larger text and more lines.
    bool isDetached = false;
    double fontScale = 1.0;
    QColor themeColor{61, 185, 220};
    DesktopDashboardPalette palette = DesktopDashboardPalette::defaultPalette();
};

// What the composer asks of the chat window.
struct AIChatComposerActions {
    // The to-do items and a snapshot of all the application's data (now), read at each send.
    std::function<std::vector<DesktopTodoItem>()> todoItems;
    std::function<AIAppDataSnapshot()> appDataSnapshot;
    // Runs the turn's read_app_data and control_app calls.
    AIAppActionHandler appAction;
    // The connection of the turn, read at each send (the key from the keyring): none when the
    // assistant cannot be reached, the keyring's error text when it failed. Without it, the relay's.
    std::function<Result<std::optional<AIChatConnection>, std::string>()> connection;
    // The microphone and voice buttons.
    std::function<void()> toggleDictation;
    std::function<void()> toggleRealtimeVoice;
};

// The composer bar of the assistant chat and its footer: the message capsule (message field and
// microphone), the voice and send buttons, and below them the character counter, the assistant's name
// and reasoning level, the capability icon and, without the hosted service, the context gauge.
class AIChatComposerBar : public QWidget {
    Q_OBJECT

public:
    AIChatComposerBar(AIChatSessionModel& session, AIChatComposerActions actions, QWidget* parent = nullptr);

    void setEnvironment(AIChatComposerEnvironment environment);
    const AIChatComposerEnvironment& environment() const { return m_environment; }

    bool canSend() const;
    // Sends the draft when the gate allows it and then asks the message field for the focus.
    void sendMessage();
    int composerFocusRequest() const { return m_composerFocusRequest; }

    PersistentAIChatComposer* messageField() const { return m_field; }
    QToolButton* microphoneButton() const { return m_microphone; }
    QToolButton* voiceButton() const { return m_voice; }
    QToolButton* sendButton() const { return m_send; }
    QLabel* counterLabel() const { return m_counter; }
    QLabel* footerLabel() const { return m_footer; }
    QLabel* capabilityLabel() const { return m_capability; }
    QLabel* gaugeLabel() const { return m_gauge; }

private:
    AIChatComposerInputs gateInputs() const;
    void refresh();

    AIChatSessionModel& m_session;
    AIChatComposerActions m_actions;
    AIChatComposerEnvironment m_environment;
    int m_composerFocusRequest = 0;
    QWidget* m_capsule = nullptr;
    PersistentAIChatComposer* m_field = nullptr;
    QToolButton* m_microphone = nullptr;
    QToolButton* m_voice = nullptr;
    QToolButton* m_send = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_counterDot = nullptr;
    QLabel* m_footer = nullptr;
    QLabel* m_capability = nullptr;
    QLabel* m_gauge = nullptr;
};

} // namespace quillfen
