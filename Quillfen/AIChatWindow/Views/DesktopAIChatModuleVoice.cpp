// The chat module's realtime voice start: the voice button's start branch, the managed session request
// (or, without the hosted service, the user's key of the chosen voice) and the configuration the voice
// model is started with.

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChat/AIContextWindows.h"
#include "Quillfen/AIChatWindow/AIChatDictationModel.h"
#include "Quillfen/AIChatWindow/Views/AIChatSymbolIcon.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/AIControl/AIAppControlInstructions.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/RealtimeVoice/OpenAILiveVoiceBackend.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Recorder/AudioRecorderService.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"

#include <QPointer>

#include <map>

namespace quillfen {

namespace {

// The labels a voice session's tool calls are logged under, by the chosen voice.
std::pair<std::string, std::string> voiceLabels(AIRealtimeVoiceSelection selection)
{
    switch (selection) {
    case AIRealtimeVoiceSelection::xAI:
        return {"xAI", "grok-voice-latest"};
    case AIRealtimeVoiceSelection::openAI:
        return {"openAI", "gpt-realtime-2.1-mini"};
    case AIRealtimeVoiceSelection::openAILive:
        return {"openAI", "gpt-live-1"};
    }
    return {"openAI", "gpt-realtime-2.1-mini"};
}

AIAppDataSnapshot freshSnapshot(AppModel& model)
{
    return model.aiControl().router().makeSnapshot(model.now.peek());
}

// Where the user adds the keys of the assistant and its voices.
constexpr const char* keySettingsPlace = "Settings \u2192 Desktop \u2192 Services \u2192 AI Chat";

// The key of the chosen voice's own service, or the text that says which key to add and where.
Result<std::string, std::string> directVoiceKey(AppModel& model)
{
    const AIRealtimeVoiceSelection selection = model.aiRealtimeVoiceSelection.peek();
    if (selection == AIRealtimeVoiceSelection::openAILive) {
        return Failure("Voice 3 requires a managed session. Choose Voice 1 (OpenAI) or Voice 2 (xAI) in "
            + std::string(keySettingsPlace) + ".");
    }
    const bool isXAI = selection == AIRealtimeVoiceSelection::xAI;
    const AIProvider provider = isXAI ? AIProvider::xAI : AIProvider::openAI;
    if (model.localAIProviders.peek().count(provider) > 0) {
        return Failure(std::string("Realtime voice needs the provider's own service, not a server on this "
                                   "computer. Clear the server address in ")
            + keySettingsPlace + ".");
    }
    auto key = model.providerAPIKey(provider);
    if (!key) {
        return Failure(key.error());
    }
    if (!key.value()) {
        return Failure(std::string("Realtime voice needs an ") + (isXAI ? "xAI" : "OpenAI") + " API key. Add one in "
            + keySettingsPlace + ".");
    }
    return std::move(*key.value());
}

// The voice models whose start the voice button has asked for and not yet handed on, whichever card or
// panel asked: a card made anew while a start runs shows it running and refuses a second.
// Each is held with its application model's liveness: a model gone counts as asking nothing.
std::map<const XAIRealtimeVoiceModel*, LiveAppModel>& pendingVoiceStarts()
{
    static std::map<const XAIRealtimeVoiceModel*, LiveAppModel> pending;
    return pending;
}

// The voice button's request, from the microphone check to the hand-over of a granted session. It works
// on the models, not on the view that asked: a session granted after the dashboard made its card anew
// starts all the same. Once the model is gone after a wait, nothing more is done.
QCoro::Task<> requestRealtimeVoice(LiveAppModel live, AIChatSessionModel* session)
{
    AppModel* model = live.get();
    if (model == nullptr) {
        co_return;
    }
    const XAIRealtimeVoiceModel::MicrophoneAccess access = co_await model->xAIRealtimeVoice().requestMicrophoneAccess();
    if ((model = live.get()) == nullptr) {
        co_return;
    }
    XAIRealtimeVoiceModel& voice = model->xAIRealtimeVoice();
    if (access == XAIRealtimeVoiceModel::MicrophoneAccess::denied) {
        voice.fail(aiChatText(XAIRealtimeVoiceModel::microphoneDeniedMessage).toStdString());
        co_return;
    }
    if (access == XAIRealtimeVoiceModel::MicrophoneAccess::restricted) {
        voice.fail(aiChatText(XAIRealtimeVoiceModel::microphoneRestrictedMessage).toStdString());
        co_return;
    }
    if (!model->isHostedServiceAvailable()) {
        // No hosted service: the chosen voice's own service, with the user's key from the keyring,
        // once the conversation the transcripts go into has loaded.
        co_await model->aiChatSession().waitForHistoryLoad();
        if ((model = live.get()) == nullptr) {
            co_return;
        }
        auto key = directVoiceKey(*model);
        if (!key) {
            model->xAIRealtimeVoice().fail(key.error());
        } else {
            DesktopAIChatModuleView::startVoice(*model, *session, key.value(), std::string());
        }
        co_return;
    }
    const CancellationToken uncancelled;
    const HostedServiceResult<HalvaneManagedVoiceSession> granted
        = co_await model->requestManagedVoiceSession(uncancelled);
    if ((model = live.get()) == nullptr) {
        co_return;
    }
    if (!granted.ok()) {
        model->xAIRealtimeVoice().fail(errorDescription(granted.error()));
        co_return;
    }
    const HalvaneManagedVoiceSession& managed = granted.value();
    if (!(managed.expiresAt > model->clock().now())) {
        model->xAIRealtimeVoice().fail("Voice session authorization expired. Please try again.");
        co_return;
    }
    DesktopAIChatModuleView::startVoice(*model, *session, managed.clientSecret, managed.webSocketURL);
}

} // namespace

bool DesktopAIChatModuleView::voiceSessionRequestInProgress() const
{
    const auto found = pendingVoiceStarts().find(&m_voice);
    return found != pendingVoiceStarts().end() && found->second.get() != nullptr;
}

void DesktopAIChatModuleView::toggleRealtimeVoice()
{
    if (m_voice.isConversationRunning()) {
        m_voice.stop();
        return;
    }
    if (m_session.isLoadingHistory.peek() || m_session.isSending.peek() || m_dictation.isActive()
        || voiceSessionRequestInProgress()) {
        return;
    }
    const XAIRealtimeVoiceModel* voice = &m_voice;
    const LiveAppModel live(m_model);
    pendingVoiceStarts().insert_or_assign(voice, live);
    refresh();
    AIChatSessionModel* session = &m_session; // the model's own
    const QPointer<DesktopAIChatModuleView> self(this);
    m_voiceStartRequest = TaskHandle::start([live, session, voice, self](CancellationToken) -> QCoro::Task<> {
        // Copied out of the closure before the first wait: the closure may go while this waits.
        const LiveAppModel model = live;
        AIChatSessionModel* chat = session;
        const XAIRealtimeVoiceModel* asked = voice;
        const QPointer<DesktopAIChatModuleView> view = self;
        co_await requestRealtimeVoice(model, chat);
        if (model.get() != nullptr) {
            pendingVoiceStarts().erase(asked);
        }
        if (view) {
            view->refresh();
        }
    });
}

std::string DesktopAIChatModuleView::voiceInstructions(
    AppModel& model, AIChatSessionModel& session, const AIAppDataSnapshot& appData)
{
    std::string text = appData.realtimeVoiceInstructions();
    for (const std::string& part : {aiVoiceModuleControlInstructions(), aiVoiceMusicGuidance(),
             session.buildMemoryContext(), todoListContextBlock(model.todoItems.peek())}) {
        text += "\n\n";
        text += part;
    }
    return text;
}

void DesktopAIChatModuleView::startVoiceSession(const std::string& clientSecret, const std::string& webSocketURL)
{
    startVoice(m_model, m_session, clientSecret, webSocketURL);
}

void DesktopAIChatModuleView::startDirectVoiceSession(const std::string& apiKey)
{
    startVoice(m_model, m_session, apiKey, std::string());
}

void DesktopAIChatModuleView::startVoice(
    AppModel& owner, AIChatSessionModel& chatSession, const std::string& secret, const std::string& webSocketURL)
{
    const bool managed = !webSocketURL.empty();
    const AIRealtimeVoiceSelection selection = owner.aiRealtimeVoiceSelection.peek();
    owner.synthesizer().setActive(false);
    const AIAppDataSnapshot started = freshSnapshot(owner);
    const auto [provider, voiceModel] = voiceLabels(selection);
    chatSession.setActiveVoiceSession(provider, voiceModel);
    const auto backend = std::make_shared<OpenAILiveVoiceBackend>();
    const std::string instructions = voiceInstructions(owner, chatSession, started);

    // The closures hold the models through the model's own liveness, not this view's (the dashboard may
    // make its card anew while the conversation runs): once the model is gone, the app data is the
    // snapshot of the start, tools fail and the audio preparation does nothing.
    const LiveAppModel live(owner);
    AIChatSessionModel* session = &chatSession; // the model's own
    XAIRealtimeVoiceModel::StartRequest request;
    // A managed session names its provider once connected; a direct one is the chosen voice's.
    request.credential = managed ? XAIRealtimeVoiceModel::ConnectionCredential::clientSecret(secret, webSocketURL)
                                 : XAIRealtimeVoiceModel::ConnectionCredential::apiKey(secret);
    request.selection = managed ? AIRealtimeVoiceSelection::openAI : selection;
    request.instructions = instructions;
    const auto appData = [live, started] {
        AppModel* model = live.get();
        return model ? freshSnapshot(*model) : started;
    };
    request.appDataProvider = appData;
    const AIAppActionHandler tools = voiceToolHandlerFor(owner, chatSession);
    request.appToolHandler = [tools](AIWorkspaceToolCall call, std::function<void(const std::string&)> progress) {
        return tools(call, progress, {});
    };
    request.liveDelegation = backend->delegation(
        [live, session] { return live.get() ? session->buildMemoryContext() : std::string(); }, appData,
        [tools](AIWorkspaceToolCall call, std::function<void(const std::string&)> progress) {
            return tools(call, progress, {});
        });
    // Only a managed session runs out and is renewed.
    request.managedRenewal = !managed
        ? XAIRealtimeVoiceConnection::ManagedRenewal()
        : [live, session]() -> QCoro::Task<Result<XAIRealtimeVoiceConnection::Renewal, std::string>> {
        // Copied out of the closure before the first wait: the closure may go while this waits.
        const LiveAppModel liveModel = live;
        AIChatSessionModel* chat = session;
        AppModel* appModel = liveModel.get();
        if (appModel == nullptr) {
            co_return Failure(std::string("Zentrova is no longer available."));
        }
        const CancellationToken uncancelled;
        const HostedServiceResult<HalvaneManagedVoiceSession> renewed
            = co_await appModel->requestManagedVoiceSession(uncancelled);
        if (!renewed.ok()) {
            co_return Failure(errorDescription(renewed.error()));
        }
        appModel = liveModel.get();
        if (appModel == nullptr) {
            co_return Failure(std::string("Zentrova is no longer available."));
        }
        const AIAppDataSnapshot now = freshSnapshot(*appModel);
        co_return XAIRealtimeVoiceConnection::Renewal{renewed.value(), voiceInstructions(*appModel, *chat, now)};
    };
    request.prepareAudio = [live]() -> QCoro::Task<std::optional<std::string>> {
        AppModel* appModel = live.get();
        if (appModel == nullptr) {
            co_return std::nullopt;
        }
        if (appModel->audioRecorder().isActive()) {
            co_return aiChatText("Stop Audio Recorder before starting AI Chat Voice Mode.").toStdString();
        }
        co_await appModel->systemAudioVisualizer().stop();
        co_return std::nullopt;
    };
    request.onFinalTranscript
        = [session](AIChatMessage::Role role, const std::string& text) { session->appendVoiceTranscript(role, text); };
    owner.xAIRealtimeVoice().start(std::move(request));
}

} // namespace quillfen
