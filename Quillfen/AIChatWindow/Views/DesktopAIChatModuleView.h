#pragma once

#include "Quillfen/AIChat/AIAppActionHandler.h"
#include "Quillfen/AIChatWindow/Views/AIChatViewStyle.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QToolButton;

namespace quillfen {

class AIChatComposerBar;
class AIChatDictationModel;
class AIChatHistoryMenuButton;
class AIChatSessionModel;
class AIChatTranscriptView;
class AppModel;
class DesktopIconButton;
class DesktopModuleTitle;
class XAIRealtimeVoiceModel;
class AIChatVoiceConversationView;
struct AIAppDataSnapshot;

// The application model for as long as it lives (its assistant router's liveness): what the tool calls
// of a turn or of a voice conversation started in a chat view reach, whatever becomes of the view.
class LiveAppModel {
public:
    explicit LiveAppModel(AppModel& model);
    // Null once the model is gone.
    AppModel* get() const { return m_alive.expired() ? nullptr : m_model; }

private:
    AppModel* m_model;
    std::weak_ptr<bool> m_alive;
};

// The busy set of the chat module: a stored conversation loads, a turn runs, the realtime voice
// conversation runs or dictation is requesting permission, listening or finishing.
struct AIChatModuleConditions {
    bool voiceActive = false;
    bool dictationActive = false;
    // Some connection serves the chat: the hosted relay, or the chosen provider with the user's key.
    bool chatAvailable = false;
    bool hostedServiceAvailable = false;
    bool providerKeyAvailable = false;
    bool busy = false;
};

// The assistant chat module: its header (title, conversation menu, delete button, the panel's drag
// area and the detach button), then either the voice conversation or the text conversation (the
// transcript, the error line, the voice and dictation status rows and the composer bar with its
// footer). The dashboard card and the detached panel each hold one; both read and change the same
// models, and which of them is visible follows `AppModel.aiChatIsDetached`. Main thread only.
class DesktopAIChatModuleView final : public QWidget {
    Q_OBJECT

public:
    struct Options : AIChatViewOptions {
        // Whether the header starts with the module's title; the dashboard's card shows the title in
        // its own title row above the content.
        bool showsTitle = true;
    };

    DesktopAIChatModuleView(AppModel& model, AIChatSessionModel& session, Options options, QWidget* parent = nullptr);
    ~DesktopAIChatModuleView() override;

    AIChatModuleConditions conditions() const;
    bool isDetached() const { return m_options.isDetached; }
    // Docks the chat back into the dashboard when it is detached, detaches it otherwise.
    void toggleDetached();
    // The palette and text size of a restyled card or panel: the widgets it has take them; the draft, the
    // transcript's scroll position and a running turn stay.
    void restyle(const DesktopDashboardPalette& palette, double fontScale);

    // The handler of the voice conversation's tool calls (the realtime connection's and the live
    // backend's), bound to the application model and its chat session for as long as the model lives,
    // whatever becomes of this view (the dashboard may make its card anew while the conversation runs);
    // once the model is gone every call fails with "Zentrova is no longer available."
    AIAppActionHandler voiceToolHandler();
    static AIAppActionHandler voiceToolHandlerFor(AppModel& model, AIChatSessionModel& session);
    // The handler of the composer's read_app_data and control_app calls, bound the same way.
    AIAppActionHandler composerToolHandler();

    // The voice button: stops a running voice conversation; otherwise, unless a stored conversation
    // loads, a turn runs, dictation is busy or a start is already under way, starts one (the microphone,
    // a managed voice session from the hosted service, or without the hosted service the user's own key
    // of the chosen voice from the keyring, then the voice model).
    void toggleRealtimeVoice();
    // From the voice button's press until the managed session or the key has been had and handed on.
    // The flag is the voice model's, not this view's: a card made anew while a start runs shows it too.
    bool voiceSessionRequestInProgress() const;
    const TaskHandle& voiceStartRequest() const { return m_voiceStartRequest; }
    // Prepares and starts the model's voice for a granted managed session (`webSocketURL` its address) or
    // on the chosen voice's own service with the user's key (`webSocketURL` empty), whatever view asked.
    static void startVoice(
        AppModel& model, AIChatSessionModel& session, const std::string& secret, const std::string& webSocketURL);
    // Prepares and starts the voice model for a granted managed session.
    void startVoiceSession(const std::string& clientSecret, const std::string& webSocketURL);
    // Prepares and starts the voice model on the chosen voice's own service with the user's key.
    void startDirectVoiceSession(const std::string& apiKey);
    // The instructions of a voice session: who the voice is and the time, module control, music and
    // playback timing, the conversation's memory and the to-do list, a blank line between them.
    static std::string voiceInstructions(
        AppModel& model, AIChatSessionModel& session, const AIAppDataSnapshot& appData);

    // The dictated text joined to the draft as it was when dictation began.
    static std::string joinDictatedText(const std::string& base, const std::string& transcript);

    AIChatTranscriptView* transcript() const { return m_transcript; }
    AIChatComposerBar* composerBar() const { return m_composer; }
    AIChatHistoryMenuButton* menuButton() const { return m_menu; }
    QToolButton* deleteButton() const { return m_delete; }
    DesktopIconButton* detachButton() const { return m_detach; }
    QLabel* errorLine() const { return m_error; }
    QWidget* voiceStatusRow() const { return m_voiceRow; }
    QLabel* voiceEchoBadge() const { return m_echoBadge; }
    QLabel* voiceLiveTranscript() const { return m_liveTranscript; }
    QToolButton* microphoneSettingsButton() const { return m_microphoneSettings; }
    QWidget* dictationStatusRow() const { return m_dictationRow; }
    QLabel* dictationStatusText() const { return m_dictationText; }
    QToolButton* privacySettingsButton() const { return m_privacy; }
    QToolButton* dismissDictationErrorButton() const { return m_dismiss; }
    AIChatVoiceConversationView* voiceConversation() const { return m_voiceConversation; }

private:
    void buildHeader(QWidget* header);
    void buildBody();
    // What of the header and the body follows the palette and the text size.
    void applyStyle();
    void refresh();
    // In a card short of room the transcript keeps at least two lines, or, while the chat is unavailable,
    // the height that says why and how to add a key.
    void updateTranscriptMinimum();
    void scheduleRefresh();
    void toggleDictation();
    QString inkCss(double opacity) const;

    AppModel& m_model;
    AIChatSessionModel& m_session;
    AIChatDictationModel& m_dictation;
    XAIRealtimeVoiceModel& m_voice;
    Options m_options;
    bool m_refreshPending = false;
    bool m_chatAvailable = true; // as the transcript was last told
    bool m_voiceWasActive = false;
    // The transcript's length when the voice control last failed: a text turn answered after it clears
    // the failure.
    std::optional<std::size_t> m_messagesAtVoiceFailure;
    TaskHandle m_voiceStartRequest;

    QWidget* m_header = nullptr;
    DesktopModuleTitle* m_title = nullptr;
    AIChatHistoryMenuButton* m_menu = nullptr;
    QToolButton* m_delete = nullptr;
    DesktopIconButton* m_detach = nullptr;
    QWidget* m_textConversation = nullptr;
    AIChatVoiceConversationView* m_voiceConversation = nullptr;
    AIChatTranscriptView* m_transcript = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_voiceRow = nullptr;
    QLabel* m_voiceDot = nullptr;
    QLabel* m_voiceText = nullptr;
    QLabel* m_echoSeparator = nullptr;
    QLabel* m_echoBadge = nullptr;
    QLabel* m_liveSeparator = nullptr;
    QLabel* m_liveTranscript = nullptr;
    QToolButton* m_microphoneSettings = nullptr;
    QWidget* m_dictationRow = nullptr;
    QLabel* m_dictationDot = nullptr;
    QLabel* m_dictationText = nullptr;
    QToolButton* m_privacy = nullptr;
    QToolButton* m_dismiss = nullptr;
    AIChatComposerBar* m_composer = nullptr;
};

} // namespace quillfen
