/*
 * Builds the assistant chat module, a header above either a text or a voice conversation, and
 * keeps its widgets in step with the models. Construction has a fixed order: header, body, styling
 * that touches widgets of both, then the observers and a first refresh(). After that control goes
 * round one loop: a click calls a model, an observed value changes, scheduleRefresh() gathers such
 * changes into one later call, and refresh() writes the current state to the widgets. Work that
 * may still run when the view is replaced checks first: the tool handlers through LiveAppModel,
 * the connection and dictation callbacks through a QPointer.
 */
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/AIChatDictationModel.h"
#include "Quillfen/AIChatWindow/AIChatVoiceTools.h"
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"
#include "Quillfen/AIChatWindow/Views/AIChatHistoryMenu.h"
#include "Quillfen/AIChatWindow/Views/AIChatSymbolIcon.h"
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptView.h"
#include "Quillfen/AIChatWindow/Views/AIChatViewStyle.h"
#include "Quillfen/AIChatWindow/Views/AIChatVoiceConversationView.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Synth/SynthesizerService.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// A filled circle 6 by 6 points.
QLabel* statusDot(QWidget* parent)
{
    auto* dot = new QLabel(parent);
    dot->setTextFormat(Qt::PlainText);
    dot->setFixedSize(6, 6);
    return dot;
}

// The radius of 3 is half the label's fixed side of 6, which is what makes the square a circle;
// change both together. The call replaces the dot's whole style sheet.
void paintDot(QLabel* dot, const QColor& color)
{
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(styleSheetColor(color)));
}

// A borderless button that looks like a link.
QToolButton* linkButton(const QString& title, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Maps the dictation model's phases one to one onto the composer's. The switch has no default, so
// a compiler that checks enum switches can point out a phase added later; the return below it
// covers only a value that matches no enumerator.
AIChatComposerDictationPhase composerPhase(AIChatDictationModel::Phase phase)
{
    switch (phase) {
    case AIChatDictationModel::Phase::idle:
        return AIChatComposerDictationPhase::idle;
    case AIChatDictationModel::Phase::requestingPermission:
        return AIChatComposerDictationPhase::requestingPermission;
    case AIChatDictationModel::Phase::listening:
        return AIChatComposerDictationPhase::listening;
    case AIChatDictationModel::Phase::finishing:
        return AIChatComposerDictationPhase::finishing;
    case AIChatDictationModel::Phase::failed:
        return AIChatComposerDictationPhase::failed;
    }
    return AIChatComposerDictationPhase::idle;
}

// The error line: wrapped at its width, top first, and on the card at most `cardLines` lines, the last
// ending in "…" where the text goes on (the whole in its tooltip), so that no line of it is cut across.
class AIChatErrorLine final : public QLabel {
public:
    // The limit refresh() passes for the dashboard card; the detached panel passes 0.
    static constexpr int cardLines = 6;

    explicit AIChatErrorLine(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    // `lines` 0 shows every line.
    void show(const QString& whole, int lines)
    {
        // The uncut text is kept because each cut starts from it. Cutting the text already shown
        // would lose its end for good, and a line made wider again could not get it back. The
        // two-argument show() hides QWidget::show() in this class, so visibility is changed with
        // setVisible().
        m_whole = whole;
        m_lines = lines;
        cut();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        cut();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // A new font changes how many words fit on a line, even when the label keeps its size and
        // no resize event comes.
        if (event->type() == QEvent::FontChange) {
            cut();
        }
    }

private:
    // Works out the text for the present width and font, and sets it only when it differs.
    // setText() can ask the layout for a new size, which may come back here through resizeEvent();
    // the comparison ends that circle once the text has settled.
    void cut()
    {
        const QString shown = m_lines > 0 ? textCutToLines(m_whole, font(), contentsRect().width(), m_lines) : m_whole;
        if (shown != text()) {
            setText(shown);
        }
    }

    QString m_whole;
    int m_lines = 0;
};

// Limits a word-wrapped label to `lines` lines of its font.
void limitLines(QLabel* label, int lines)
{
    // Wrapping is off for a single line, so the label cannot grow downwards. The height is taken
    // from the label's font at the time of the call, so the font has to be set first: with a line
    // spacing of 13, two lines give 13 * 2 + 2 = 28 pixels.
    label->setWordWrap(lines > 1);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines + 2);
}

// A wrapped line that takes the width its column gives and the height its text needs there.
QSizePolicy wrappedLinePolicy()
{
    // Ignored makes the layout disregard the text's own width, so a long message cannot widen the
    // column. Height for width then lets the layout ask how tall the wrapped text is at the width
    // it was given.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    return policy;
}

} // namespace

DesktopAIChatModuleView::DesktopAIChatModuleView(
    AppModel& model, AIChatSessionModel& session, Options options, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_session(session)
    , m_dictation(model.aiChatDictation())
    , m_voice(model.xAIRealtimeVoice())
    , m_options(std::move(options))
{
    // The object name tells the panel's view from the card's, which are otherwise the same class
    // with different options.
    setObjectName(m_options.isDetached ? QStringLiteral("detachedAIChatModule") : QStringLiteral("aiChatModule"));
    setAccessibleName(QStringLiteral("AI Chat desktop module"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_header = new QWidget(this);
    buildHeader(m_header);
    layout->addWidget(m_header);
    buildBody();
    // Has to follow buildHeader() and buildBody(), since it uses the widgets both of them create.
    // Both conversations are then added to the same column, and refresh() shows one of them at a
    // time.
    applyStyle();
    layout->addWidget(m_textConversation, 1);
    layout->addWidget(m_voiceConversation, 1);

    // The card's height (252 points at the standard scale) is the dashboard's; the panel's follows
    // the panel.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    const auto changed = [this] { scheduleRefresh(); };
    // Each of these values leads to the same scheduled refresh, whichever of them changed. A new
    // value that refresh() displays belongs in this list too, or the view would show its old state
    // until something else here changed.
    for (const ObservableBase* observed : std::initializer_list<const ObservableBase*>{&m_session.messages,
             &m_session.isSending, &m_session.isLoadingHistory, &m_session.errorMessage, &m_session.draft,
             &m_dictation.phase, &m_dictation.errorMessage, &m_dictation.permissionNeedsSettings,
             &m_model.aiChatIsDetached, &m_model.halvaneThemeColor, &m_model.aiProvider, &m_model.openAIModel,
             &m_model.anthropicModel, &m_model.xAIModel, &m_model.configuredAIProviders, &m_model.localAIProviders,
             &m_model.openAIReasoningLevel, &m_model.anthropicReasoningLevel, &m_model.xAIReasoningLevel,
             &m_voice.phase, &m_voice.errorMessage, &m_voice.echoCancellationIsActive, &m_voice.liveUserTranscript,
             &m_voice.liveAssistantTranscript, &m_voice.microphoneAccessNeedsSettings}) {
        observed->observe(this, changed);
    }
    // Taken before the first refresh(), so that a view made while a voice conversation runs does
    // not see a change from idle to active, and does not cancel dictation and switch the
    // synthesizer off a second time.
    m_voiceWasActive = m_voice.isConversationRunning();
    refresh();
}

DesktopAIChatModuleView::~DesktopAIChatModuleView() = default;

// Takes no ownership of the model. The weak pointer expires when the router's liveness flag is
// released, and get() gives null from then on. Since get() does not keep the model alive, ask it
// again for each use and do not store its result.
LiveAppModel::LiveAppModel(AppModel& model)
    : m_model(&model)
    , m_alive(model.aiControl().router().liveness())
{
}

AIAppActionHandler DesktopAIChatModuleView::voiceToolHandler()
{
    return voiceToolHandlerFor(m_model, m_session);
}

AIAppActionHandler DesktopAIChatModuleView::voiceToolHandlerFor(AppModel& appModel, AIChatSessionModel& chat)
{
    // Copied into the handler in place of a pointer to a view, which is what lets a tool call go
    // on after the view that started it is gone.
    const LiveAppModel live(appModel);
    AIChatSessionModel* session = &chat; // the model's own
    // The voice session ends its own tool calls; a chat turn's stop does not reach them.
    return [live, session](const AIWorkspaceToolCall& call, const AIAppActionProgress& progress, CancellationToken) {
        // The router and the session are looked up when performVoiceTool() asks for them, not when
        // the handler is made. The session pointer is handed out only while the model lives,
        // because the model's liveness stands for the session's as well.
        return performVoiceTool(
            call, progress,
            [live]() -> AIAppControlRouter* {
                AppModel* model = live.get();
                return model ? &model->aiControl().router() : nullptr;
            },
            [live, session]() -> AIChatSessionModel* { return live.get() ? session : nullptr; });
    };
}

AIAppActionHandler DesktopAIChatModuleView::composerToolHandler()
{
    // Both lookups share this check, so the router and the file access broker become null together
    // once the model is gone.
    const LiveAppModel live(m_model);
    return makeComposerAppActionHandler(
        [live]() -> AIAppControlRouter* {
            AppModel* model = live.get();
            return model ? &model->aiControl().router() : nullptr;
        },
        [live]() -> AIFileAccessBroker* {
            AppModel* model = live.get();
            return model ? &model->aiFileAccessBroker() : nullptr;
        });
}

void DesktopAIChatModuleView::buildHeader(QWidget* header)
{
    const DesktopDashboardPalette& palette = m_options.palette;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);

    if (m_options.showsTitle) {
        // Without a title m_title stays null, which is why applyStyle() tests it before use.
        m_title = new DesktopModuleTitle(
            QStringLiteral("AI CHAT"), QStringLiteral("sparkles"), palette, m_options.fontScale, header);
        row->addWidget(m_title);
    }

    m_menu = new AIChatHistoryMenuButton(m_session, header);
    row->addWidget(m_menu);

    m_delete = new QToolButton(header);
    m_delete->setObjectName(QStringLiteral("aiChatDeleteConversation"));
    m_delete->setAutoRaise(true);
    m_delete->setFocusPolicy(Qt::NoFocus);
    // The property only names the symbol. The icon itself is drawn in applyStyle(), because its
    // colour comes from the palette and has to be drawn again after a restyle.
    m_delete->setProperty("symbolName", QStringLiteral("trash"));
    m_delete->setToolTip(QStringLiteral("Delete Current Conversation"));
    m_delete->setAccessibleName(QStringLiteral("Delete Current Conversation"));
    connect(m_delete, &QToolButton::clicked, this, [this] { m_session.deleteActiveConversation(); });
    row->addWidget(m_delete);

    if (m_options.isDetached) {
        // In the panel the drag area takes the free width between the buttons; on the card an
        // empty stretch does. Either way the detach button ends up at the right edge.
        auto* drag = new WindowDragArea(header);
        drag->setObjectName(QStringLiteral("aiChatPanelDragArea"));
        drag->setFixedHeight(18);
        drag->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        drag->setAccessibleName(QString());
        row->addWidget(drag, 1);
    } else {
        row->addStretch(1);
    }

    const bool detached = m_options.isDetached;
    // Symbol and label follow the kind of view this is, which is fixed when it is built. What a
    // click does is decided in toggleDetached() from the model's state.
    m_detach = new DesktopIconButton(
        detached ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                 : QStringLiteral("arrow.up.left.and.arrow.down.right"),
        detached ? QStringLiteral("Return chat to dashboard") : QStringLiteral("Detach and move chat"),
        withOpacity(palette.appKitInk, 0.56), [this] { toggleDetached(); }, header);
    m_detach->setFixedSize(18, 18);
    row->addWidget(m_detach);
}

void DesktopAIChatModuleView::buildBody()
{
    m_textConversation = new QWidget(this);
    auto* column = new QVBoxLayout(m_textConversation);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    AIChatTranscriptOptions transcriptOptions;
    transcriptOptions.isDetached = m_options.isDetached;
    transcriptOptions.fontScale = m_options.fontScale;
    transcriptOptions.ink = m_options.palette.ink;
    // Only the starting colour. Later changes of the theme reach the transcript through
    // setColors() in refresh().
    transcriptOptions.theme = m_model.halvaneThemeColor.peek().color();
    transcriptOptions.revealInFileManager = [this](const std::filesystem::path& file) {
        m_session.revealInFileManager({file}, "No file manager could show “" + file.string() + "”.");
    };
    m_transcript = new AIChatTranscriptView(m_session, std::move(transcriptOptions), m_textConversation);
    column->addWidget(m_transcript, 1);

    m_error = new AIChatErrorLine(m_textConversation);
    m_error->setSizePolicy(wrappedLinePolicy());
    m_error->setObjectName(QStringLiteral("aiChatErrorLine"));
    // This red does not depend on the palette, so it is set once here and a restyle changes only
    // the font of the line.
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(withOpacity(aiChatRed, 0.82))));
    column->addWidget(m_error);

    m_voiceRow = new QWidget(m_textConversation);
    m_voiceRow->setObjectName(QStringLiteral("aiChatVoiceStatusRow"));
    auto* voiceLayout = new QHBoxLayout(m_voiceRow);
    voiceLayout->setContentsMargins(0, 0, 0, 0);
    voiceLayout->setSpacing(6);
    m_voiceDot = statusDot(m_voiceRow);
    // However long the voice's status or error, it never widens the card (nor the card its column): on
    // the card one line that ends in "…" where it is cut (the whole in its tooltip), in the panel all of it,
    // wrapped.
    if (m_options.isDetached) {
        m_voiceText = new QLabel(m_voiceRow);
        m_voiceText->setTextFormat(Qt::PlainText);
        m_voiceText->setWordWrap(true);
        m_voiceText->setSizePolicy(wrappedLinePolicy());
    } else {
        m_voiceText = new DesktopEllipsisLabel(m_voiceRow);
        m_voiceText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    m_voiceText->setObjectName(QStringLiteral("aiChatVoiceStatusText"));
    voiceLayout->addWidget(m_voiceDot, 0, Qt::AlignVCenter);
    voiceLayout->addWidget(m_voiceText, 1);
    // While echo cancellation runs: "·" and the badge, never cut.
    m_echoSeparator = new QLabel(QStringLiteral("\u00B7"), m_voiceRow);
    m_echoSeparator->setTextFormat(Qt::PlainText);
    m_echoBadge = new QLabel(
        systemSymbolGlyph(QStringLiteral("checkmark.shield.fill")) + QStringLiteral(" ") + aiChatText("AEC on"),
        m_voiceRow);
    m_echoBadge->setTextFormat(Qt::PlainText);
    m_echoBadge->setObjectName(QStringLiteral("aiChatVoiceEchoBadge"));
    m_echoBadge->setProperty("symbolName", QStringLiteral("checkmark.shield.fill"));
    m_echoBadge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The words being spoken, the user's first: "·" and one line cut at its end.
    m_liveSeparator = new QLabel(QStringLiteral("\u00B7"), m_voiceRow);
    m_liveSeparator->setTextFormat(Qt::PlainText);
    m_liveTranscript = new DesktopEllipsisLabel(m_voiceRow);
    m_liveTranscript->setObjectName(QStringLiteral("aiChatVoiceLiveTranscript"));
    m_liveTranscript->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_microphoneSettings = linkButton(aiChatText("Open Microphone Settings"), m_voiceRow);
    m_microphoneSettings->setObjectName(QStringLiteral("aiChatVoiceMicrophoneSettings"));
    // The desktop's privacy settings at the microphone's page, as dictation opens them (speech recognition
    // is never refused here, so that is the page it opens).
    connect(m_microphoneSettings, &QToolButton::clicked, this, [this] { m_dictation.openPrivacySettings(); });
    // The status text and the live transcript both have a stretch of 1 and share the free width of
    // the row. The separators and the badge have 0 and keep their own width.
    for (QWidget* part :
        std::initializer_list<QWidget*>{m_echoSeparator, m_echoBadge, m_liveSeparator, m_liveTranscript}) {
        voiceLayout->addWidget(part, part == m_liveTranscript ? 1 : 0);
    }
    voiceLayout->addWidget(m_microphoneSettings);
    column->addWidget(m_voiceRow);

    m_dictationRow = new QWidget(m_textConversation);
    m_dictationRow->setObjectName(QStringLiteral("aiChatDictationStatusRow"));
    auto* dictationLayout = new QHBoxLayout(m_dictationRow);
    dictationLayout->setContentsMargins(0, 0, 0, 0);
    dictationLayout->setSpacing(6);
    m_dictationDot = statusDot(m_dictationRow);
    m_dictationText = new QLabel(m_dictationRow);
    m_dictationText->setTextFormat(Qt::PlainText);
    // The text's length has no say in the layout's width. On the card refresh() shortens the text
    // to the width the label was given, which would be circular if the text set that width.
    m_dictationText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_privacy = linkButton(QStringLiteral("Open Privacy Settings"), m_dictationRow);
    connect(m_privacy, &QToolButton::clicked, this, [this] { m_dictation.openPrivacySettings(); });
    m_dismiss = new QToolButton(m_dictationRow);
    m_dismiss->setAutoRaise(true);
    m_dismiss->setFocusPolicy(Qt::NoFocus);
    m_dismiss->setText(systemSymbolGlyph(QStringLiteral("xmark")));
    m_dismiss->setProperty("symbolName", QStringLiteral("xmark"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss dictation error"));
    connect(m_dismiss, &QToolButton::clicked, this, [this] { m_dictation.clearFailure(); });
    dictationLayout->addWidget(m_dictationDot, 0, Qt::AlignVCenter);
    dictationLayout->addWidget(m_dictationText, 1);
    dictationLayout->addWidget(m_privacy);
    dictationLayout->addWidget(m_dismiss);
    column->addWidget(m_dictationRow);

    AIChatComposerActions actions;
    // The to-do and snapshot callbacks capture the model itself, so they do not depend on this
    // view.
    AppModel* model = &m_model;
    actions.todoItems = [model] { return model->todoItems.peek(); };
    actions.appDataSnapshot = [model] { return model->aiControl().router().makeSnapshot(model->now.peek()); };
    // The turn's tools reach the model, not this view: the dashboard may make its card anew while the turn runs.
    actions.appAction = composerToolHandler();
    const QPointer<DesktopAIChatModuleView> self(this);
    // Chooses where a turn goes, in this order: a refused address fails, then the chosen provider
    // directly, then the hosted service, then an error for a key that has vanished, and last an
    // empty result when there is neither. It is worked out anew at each call, so a change of
    // settings counts from the next one.
    actions.connection = [self]() -> Result<std::optional<AIChatConnection>, std::string> {
        if (!self) {
            // With the view gone there is nothing to read the choice from, so the answer is no
            // connection and not an error.
            return std::optional<AIChatConnection>();
        }
        // A refused address given for the chosen provider sends the turn nowhere, the relay included.
        if (auto refused = AIProviderEndpoints::refusal(self->m_model.aiProvider.peek())) {
            return Failure(std::move(*refused));
        }
        const AIChatModuleConditions now = self->conditions();
        if (now.providerKeyAvailable) {
            auto direct = self->m_model.aiChatConnection();
            // A failure is returned as it is, with no fallback to the hosted service, and so is a
            // direct connection. An empty result, or one that is not direct, goes on to the checks
            // below: with the hosted service on the turn goes there, with it off the missing key
            // is reported.
            if (!direct || (direct.value() && direct.value()->isDirect())) {
                return direct;
            }
        }
        if (now.hostedServiceAvailable) {
            return std::optional<AIChatConnection>(AIChatConnection::hosted());
        }
        if (now.providerKeyAvailable) {
            // Removed from the keyring by another program since it was read.
            return Failure(std::string(
                "The API key is no longer in the keyring. Add it again in Settings \u2192 Desktop \u2192 Services "
                "\u2192 AI Chat."));
        }
        return std::optional<AIChatConnection>();
    };
    // Unlike the callbacks above, these two act on the view itself and capture it unguarded; the
    // composer that holds them is a child widget inside this view.
    actions.toggleDictation = [this] { toggleDictation(); };
    actions.toggleRealtimeVoice = [this] { toggleRealtimeVoice(); };
    m_composer = new AIChatComposerBar(m_session, std::move(actions), m_textConversation);
    column->addWidget(m_composer);

    // The voice conversation takes the place of everything below the header while voice runs.
    AIChatComposerBar* composer = m_composer;
    // Comes after the composer because its last callback reads the composer's footer label, and
    // the pointer is copied into the callback here. The label is read at each call, so the voice
    // view gets the footer's current words. Only the AIChatViewOptions part of the options is
    // passed on.
    m_voiceConversation = new AIChatVoiceConversationView(
        m_model, m_voice, static_cast<const AIChatViewOptions&>(m_options),
        [composer] { return composer->footerLabel()->text(); }, this);
}

// Reads the models afresh at each call and stores nothing, so callers such as the connection
// callback get the state of the moment and not that of the last refresh.
AIChatModuleConditions DesktopAIChatModuleView::conditions() const
{
    AIChatModuleConditions conditions;
    conditions.voiceActive = m_voice.isConversationRunning();
    conditions.dictationActive = m_dictation.isActive();
    // Says only that the service is configured. Whether it can be reached does not show before a
    // request is made.
    conditions.hostedServiceAvailable
        = m_session.managedSorrelClient().configuration().environment != HostedServiceEnvironment::disabled;
    // A server on this computer needs no key.
    conditions.providerKeyAvailable = m_model.isAIProviderUsable(m_model.aiProvider.peek());
    conditions.chatAvailable = conditions.hostedServiceAvailable || conditions.providerKeyAvailable;
    // While this is true refresh() disables the delete button and marks the conversation menu
    // busy, so the conversation is not deleted from the header during a load, a turn, dictation or
    // voice.
    conditions.busy = m_session.isLoadingHistory.peek() || m_session.isSending.peek() || conditions.voiceActive
        || conditions.dictationActive;
    return conditions;
}

void DesktopAIChatModuleView::toggleDetached()
{
    // Asks the model's shared state and not this view's own m_options.isDetached, so the card and
    // the panel act on the same answer.
    if (m_model.aiChatIsDetached.peek()) {
        m_model.collapseModule(DesktopModule::aiChat);
    } else {
        m_model.expandModule(DesktopModule::aiChat);
    }
}

void DesktopAIChatModuleView::restyle(const DesktopDashboardPalette& palette, double fontScale)
{
    // The options come first because applyStyle() and refresh() read the palette and the scale
    // from them. The voice conversation is styled separately, since applyStyle() leaves it alone,
    // and refresh() comes last to rebuild the style sheets made from the ink colour.
    m_options.palette = palette;
    m_options.fontScale = fontScale;
    applyStyle();
    m_voiceConversation->setStyle(palette, fontScale);
    refresh();
}

void DesktopAIChatModuleView::applyStyle()
{
    const DesktopDashboardPalette& palette = m_options.palette;
    const double scale = m_options.fontScale;
    m_transcript->setFontScale(scale);
    // Set on the container: Qt hands the font down to child widgets that have not set their own.
    m_header->setFont(sizedFont(font(), appScaledPointSize(11, scale), QFont::DemiBold));
    if (m_title != nullptr) {
        m_title->setStyle(palette, scale);
    }
    // The symbol, tooltip and action stay what they were; the call is made for the new ink colour.
    // The present tooltip is passed back in so that it is kept.
    m_detach->update(m_options.isDetached ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                          : QStringLiteral("arrow.up.left.and.arrow.down.right"),
        m_detach->toolTip(), withOpacity(palette.appKitInk, 0.56), [this] { toggleDetached(); });
    // Dark is recognised by the ink colour alone: a palette whose ink differs from that of the
    // dark wallpaper palette counts as light.
    m_menu->setDarkAppearance(palette.ink == DesktopDashboardPalette::darkWallpaper().ink);
    m_delete->setIcon(aiChatLineSymbol("trash", withOpacity(palette.appKitInk, 0.56)));
    // The minimum height is derived from the text scale, so a new scale needs a new minimum.
    updateTranscriptMinimum();
    m_error->setFont(sizedFont(font(), 11 * scale, QFont::Normal));
    const QFont statusFont = sizedFont(font(), 10 * scale, QFont::Medium);
    for (QWidget* status : std::initializer_list<QWidget*>{m_voiceText, m_dictationText, m_privacy, m_dismiss,
             m_echoSeparator, m_echoBadge, m_liveSeparator, m_liveTranscript, m_microphoneSettings}) {
        status->setFont(statusFont);
    }
    // Has to follow the loop above, because the height limit is measured from the font the label
    // has just been given.
    limitLines(m_dictationText, m_options.isDetached ? 2 : 1);
}

void DesktopAIChatModuleView::updateTranscriptMinimum()
{
    // The panel sets no minimum here; only the card has to share a column with other modules.
    if (m_options.isDetached) {
        return;
    }
    // A dashboard column short of room makes the card shorter: the transcript gives up its height (down
    // to two lines, or to the sentence that says the chat is unavailable) before the error line and the
    // composer do.
    const int lines = static_cast<int>(std::lround(24 * m_options.fontScale));
    // The notice is measured at a width of at least 280. Before the first layout the transcript
    // may be much narrower, and the text would wrap into many lines and claim too much height.
    const int notice
        = m_chatAvailable ? 0 : m_transcript->unavailableNoticeHeight(std::max(m_transcript->width(), 280));
    // The larger need wins: with 24 for the lines and a notice 60 high the minimum is 60, and once
    // the chat is available it drops back to 24.
    m_transcript->setMinimumHeight(std::max(lines, notice));
}

std::string DesktopAIChatModuleView::joinDictatedText(const std::string& base, const std::string& transcript)
{
    return AIChatDictationModel::joinedDraft(base, transcript);
}

void DesktopAIChatModuleView::toggleDictation()
{
    // One button serves by phase: listening ends the dictation and keeps its words, idle or failed
    // starts a new one, and a press while permission is requested or the last words are being
    // finished does nothing.
    const auto phase = m_dictation.phase.peek();
    if (phase == AIChatDictationModel::Phase::listening) {
        m_dictation.finishListening();
        return;
    }
    if (phase != AIChatDictationModel::Phase::idle && phase != AIChatDictationModel::Phase::failed) {
        return;
    }
    // Each partial transcript replaces the words dictated before it; what was typed first stays.
    const std::string base = m_session.draft.peek();
    AIChatSessionModel* session = &m_session;
    const QPointer<DesktopAIChatModuleView> self(this);
    m_dictation.start(
        [session, self, base](const std::string& transcript) {
            // The session is reached by a plain pointer, and only after this check has shown that
            // the view, which refers to the same session, still exists.
            if (self) {
                session->draft = joinDictatedText(base, transcript);
            }
        },
        [session, self, base](const std::string& transcript) {
            if (!self) {
                return;
            }
            session->draft = joinDictatedText(base, transcript);
            // The dictation phase is idle again by now; the send gate decides.
            self->refresh();
            // Relies on the direct refresh() before it, which gives the composer an environment
            // with the new phase. A scheduled refresh would run only after this call, and the
            // composer would judge the send by the old phase.
            self->m_composer->sendMessage();
        });
}

QString DesktopAIChatModuleView::inkCss(double opacity) const
{
    // Gives the colour value alone; the caller adds the "color:" property around it.
    return styleSheetColor(withOpacity(m_options.palette.ink, opacity));
}

void DesktopAIChatModuleView::scheduleRefresh()
{
    // Several changes in a row lead to one refresh: if a handler sets three observed values, the
    // first starts the timer and the other two return here. The zero delay lets the handler finish
    // first, so refresh() sees all three. With the view as its context the timer does not fire
    // once the view is destroyed.
    if (m_refreshPending) {
        return;
    }
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void DesktopAIChatModuleView::refresh()
{
    // Cleared before anything else, so that a change made by the work below can schedule a further
    // refresh and is not lost.
    m_refreshPending = false;
    const AIChatModuleConditions state = conditions();
    const DesktopDashboardPalette& palette = m_options.palette;
    const QColor theme = m_model.halvaneThemeColor.peek().color();

    // The voice reaction: dictation and the synthesizer give way to a voice conversation.
    if (state.voiceActive != m_voiceWasActive) {
        // Stored before the reaction runs, so it happens once for each start or end of a voice
        // conversation and not at every refresh while one runs.
        m_voiceWasActive = state.voiceActive;
        if (state.voiceActive) {
            m_dictation.cancel();
            m_model.synthesizer().setActive(false);
        } else {
            // Voice has ended. The synthesizer comes back only if both the panel and its module
            // are shown; otherwise it stays inactive.
            m_model.synthesizer().setActive(
                m_model.showsDesktopTemperaturePanel.peek() && m_model.showsSynthesizerModule.peek());
        }
    }

    // The header.
    m_menu->setBusy(state.busy);
    m_delete->setVisible(!m_session.messages.peek().empty());
    m_delete->setEnabled(!state.busy);

    // The body.
    m_textConversation->setVisible(!state.voiceActive);
    m_voiceConversation->setVisible(state.voiceActive);
    m_transcript->setColors(palette.ink, theme);
    m_transcript->setChatAvailable(state.chatAvailable);
    // The minimum is measured again only when availability changes. The field starts as true, so a
    // chat that is unavailable from the start gets room for its notice in the first refresh().
    if (m_chatAvailable != state.chatAvailable) {
        m_chatAvailable = state.chatAvailable;
        updateTranscriptMinimum();
    }
    m_transcript->setChatIsDetached(m_model.aiChatIsDetached.peek());
    const auto voicePhase = m_voice.phase();
    m_transcript->setShowsVoiceStatus(voicePhase != XAIRealtimeVoiceModel::Phase::idle);

    const std::optional<std::string>& error = m_session.errorMessage.peek();
    m_error->setVisible(error.has_value());
    // The cast below holds because buildBody() creates m_error as an AIChatErrorLine. It is needed
    // because the member has the type QLabel, whose show() takes no text.
    if (error) {
        // The panel has the room to show an error whole, however many lines it takes.
        static_cast<AIChatErrorLine*>(m_error)->show(
            QStringLiteral("\u26A0 ") + displayText(*error), m_options.isDetached ? 0 : AIChatErrorLine::cardLines);
        // Unlike the label, which is set to plain text, a tooltip is shown as rich text when Qt
        // takes its content for markup, so it gets the text in a form meant for that.
        m_error->setToolTip(displayTextForAutoFormat(*error));
    }

    // A voice failure stays until a later text turn is answered without an error: that turn worked, and
    // the failure no longer describes the chat.
    const auto& transcript = m_session.messages.peek();
    // Traced with four messages at the moment of failure: the count is set to 4. The user's
    // message makes it 5, but the last one is not the assistant's, so the failure stays. With the
    // answer it is 6, and once sending has ended without an error the failure is cleared. A switch
    // to a conversation with two messages sets the count to 2, so that its next answer can clear
    // the failure as well.
    if (voicePhase != XAIRealtimeVoiceModel::Phase::failed) {
        m_messagesAtVoiceFailure.reset();
    } else if (!m_messagesAtVoiceFailure || transcript.size() < *m_messagesAtVoiceFailure) {
        m_messagesAtVoiceFailure = transcript.size();
    } else if (transcript.size() > *m_messagesAtVoiceFailure && transcript.back().role == AIChatMessage::Role::assistant
        && !m_session.isSending.peek() && !error) {
        // Reset before stop(), so that a refresh caused by the change of phase finds no old count.
        // The rest of this pass is skipped because voicePhase, read above, is out of date by then.
        m_messagesAtVoiceFailure.reset();
        m_voice.stop(); // changes the phase, which refreshes the view again
        return;
    }
    const bool voiceFailed = voicePhase == XAIRealtimeVoiceModel::Phase::failed;
    m_voiceRow->setVisible(voicePhase != XAIRealtimeVoiceModel::Phase::idle);
    const QString voiceStatus = displayText(m_voice.statusText());
    m_voiceText->setText(voiceStatus);
    m_voiceText->setToolTip(displayTextForAutoFormat(voiceStatus));
    paintDot(m_voiceDot, voiceFailed ? aiChatRed : theme);
    const QString voiceCss
        = QStringLiteral("color: %1;").arg(voiceFailed ? styleSheetColor(withOpacity(aiChatRed, 0.82)) : inkCss(0.52));
    m_voiceText->setStyleSheet(voiceCss);
    const bool echoCancelling = m_voice.echoCancellationIsActive.peek();
    m_echoSeparator->setVisible(echoCancelling);
    m_echoBadge->setVisible(echoCancelling);
    // The user's words take precedence; the assistant's show only while the user's are empty. With
    // both empty the separator is hidden along with the line.
    const std::string& liveUser = m_voice.liveUserTranscript.peek();
    const std::string& live = liveUser.empty() ? m_voice.liveAssistantTranscript.peek() : liveUser;
    m_liveSeparator->setVisible(!live.empty());
    m_liveTranscript->setVisible(!live.empty());
    m_liveTranscript->setText(displayText(live));
    m_liveTranscript->setToolTip(displayTextForAutoFormat(live));
    // These parts share the status text's colour, so a voice failure turns the whole line red and
    // not only its first words.
    for (QWidget* part :
        std::initializer_list<QWidget*>{m_echoSeparator, m_echoBadge, m_liveSeparator, m_liveTranscript}) {
        part->setStyleSheet(voiceCss);
    }
    m_microphoneSettings->setVisible(m_voice.microphoneAccessNeedsSettings.peek());
    m_microphoneSettings->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
            .arg(styleSheetColor(withOpacity(theme, 0.9))));

    const auto dictationPhase = m_dictation.phase.peek();
    const bool dictationFailed = dictationPhase == AIChatDictationModel::Phase::failed;
    m_dictationRow->setVisible(dictationPhase != AIChatDictationModel::Phase::idle);
    paintDot(m_dictationDot, withOpacity(aiChatRed, dictationFailed ? 1.0 : 0.78));
    const QString statusCss = QStringLiteral("color: %1;")
                                  .arg(dictationFailed ? styleSheetColor(withOpacity(aiChatRed, 0.82)) : inkCss(0.52));
    const QString status = displayText(m_dictation.statusText());
    // In the panel the label wraps by itself within two lines. On the card the text is shortened
    // to the label's present width, taken as at least 40, because a label not yet laid out could
    // be so narrow that hardly more than the ellipsis would be left.
    if (m_options.isDetached) {
        m_dictationText->setText(status);
    } else {
        const int width = std::max(40, m_dictationText->width());
        m_dictationText->setText(QFontMetrics(m_dictationText->font()).elidedText(status, Qt::ElideRight, width));
    }
    m_dictationText->setToolTip(displayTextForAutoFormat(status));
    m_dictationText->setStyleSheet(statusCss);
    m_privacy->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                                 .arg(styleSheetColor(withOpacity(theme, 0.9))));
    m_privacy->setVisible(m_dictation.permissionNeedsSettings.peek());
    // The failed phase keeps the row visible, and this button is there to clear it; in the other
    // phases there is nothing to dismiss.
    m_dismiss->setVisible(dictationFailed);
    // statusCss is a complete declaration, "color: ...;", so it goes in whole, while the link
    // buttons' style sheets insert only a colour value.
    m_dismiss->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; %1 }").arg(statusCss));

    // The composer gets a complete set of values at each refresh, not just what changed, so a
    // field left out here would fall back to its default.
    AIChatComposerEnvironment environment;
    environment.hostedServiceAvailable = state.hostedServiceAvailable;
    environment.providerKeyAvailable = state.providerKeyAvailable;
    environment.voiceActive = state.voiceActive;
    environment.voiceFailed = voiceFailed;
    environment.voiceStartInProgress = voiceSessionRequestInProgress();
    environment.dictationPhase = composerPhase(dictationPhase);
    environment.provider = m_model.aiProvider.peek();
    // Each provider has its own chosen model and reasoning level, so a switch to another provider
    // and back finds the earlier choice again.
    switch (environment.provider) {
    case AIProvider::openAI:
        environment.chatModel = m_model.openAIModel.peek();
        environment.reasoningLevel = m_model.openAIReasoningLevel.peek();
        break;
    case AIProvider::anthropic:
        environment.chatModel = m_model.anthropicModel.peek();
        environment.reasoningLevel = m_model.anthropicReasoningLevel.peek();
        break;
    case AIProvider::xAI:
        environment.chatModel = m_model.xAIModel.peek();
        environment.reasoningLevel = m_model.xAIReasoningLevel.peek();
        break;
    }
    environment.isDetached = m_options.isDetached;
    environment.fontScale = m_options.fontScale;
    environment.themeColor = theme;
    environment.palette = palette;
    m_composer->setEnvironment(std::move(environment));
}

} // namespace quillfen
