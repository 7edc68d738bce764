/*
 * Builds the chat's input row and footer once, then redraws all of it through a single refresh.
 * Changes arrive from two sides, the session's observed values and the environment the holder
 * sets, and both end in that refresh. The gate inputs are gathered in one place for drawing and
 * sending alike, so the send button and the send itself follow the same rule. Typed text goes into
 * the session's draft and comes back to the field from there. The window's own work, such as
 * finding the connection or starting voice, is reached through optional callbacks.
 */
#include "Quillfen/AIChatWindow/Views/AIChatComposerBar.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/AIChatContextGauge.h"
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptRows.h"
#include "Quillfen/AIChatWindow/Views/AIChatViewStyle.h"
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"
#include "Quillfen/Foundation/DisplayText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace quillfen {

namespace {

const QColor orange(255, 149, 0);

// The least opacity of the ink for the footer's secondary texts.
constexpr double readableSecondaryInkOpacity = 0.5;

// Stand-in glyphs for the composer's symbols.
QString symbolGlyph(const QString& name)
{
    // Built at the first call and shared by the later ones.
    static const std::map<QString, QString> glyphs{
        {QStringLiteral("mic"), QStringLiteral("\u25CE")},
        {QStringLiteral("mic.fill"), QStringLiteral("\u25C9")},
        {QStringLiteral("waveform.circle.fill"), QStringLiteral("\u223F")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("\u25A0")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("\u2B06")},
        {QStringLiteral("text.bubble"), QStringLiteral("\u2709")},
        {QStringLiteral("doc.text"), QStringLiteral("\u2630")},
        {QStringLiteral("photo.badge.plus"), QStringLiteral("\u2295")},
        {QStringLiteral("progress"), QStringLiteral("\u22EF")},
    };
    const auto found = glyphs.find(name);
    // A name without a glyph shows as a bullet, so a button or label is not left blank.
    return found == glyphs.end() ? QStringLiteral("\u2022") : found->second;
}

// Draws a symbol as a text glyph. Its name is kept in the "symbolName" property, because the glyph
// alone does not tell which symbol was asked for.
void showSymbol(QToolButton* button, const QString& symbol, const QColor& color, double size, bool semibold)
{
    button->setProperty("symbolName", symbol);
    button->setText(symbolGlyph(symbol));
    QFont font = button->font();
    // Font sizes are whole pixels of at least 1, since Qt rejects a pixel size of zero or less. A
    // size of 15 at scale 1.1 is 16.5 and rounds to 17.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                              .arg(styleSheetColor(color)));
}

QToolButton* plainButton(QWidget* parent, int side)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // A click must not take the keyboard focus away from the message field.
    button->setFocusPolicy(Qt::NoFocus);
    // Only a minimum, so the button can grow when the font scale enlarges its glyph.
    button->setMinimumSize(side, side);
    return button;
}

// The message capsule's background: a rounded rectangle in the ink at 0.07.
class ComposerCapsule : public QWidget {
public:
    explicit ComposerCapsule(QWidget* parent)
        : QWidget(parent)
    {
    }
    // Written directly by refresh, which must then call update() for the new colour to be painted.
    QColor ink = DesktopDashboardPalette::defaultPalette().ink;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(ink, 0.07));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

// Creates the widgets, connects them, and only then observes the session and refreshes. That order
// matters because refresh uses each of the widgets without a null check.
AIChatComposerBar::AIChatComposerBar(AIChatSessionModel& session, AIChatComposerActions actions, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_actions(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(7);
    bar->setAlignment(Qt::AlignBottom);
    m_capsule = new ComposerCapsule(this);
    auto* capsuleRow = new QHBoxLayout(m_capsule);
    capsuleRow->setContentsMargins(10, 8, 10, 8);
    capsuleRow->setSpacing(5);
    // The field starts from the same focus request number as the bar, so only a later, raised
    // number asks for the focus.
    m_field = new PersistentAIChatComposer(m_composerFocusRequest, m_capsule);
    m_field->setPlaceholderText(QStringLiteral("Message"));
    m_microphone = plainButton(m_capsule, 18);
    m_microphone->setProperty("tourAnchor", QStringLiteral("voice"));
    capsuleRow->addWidget(m_field, 1, Qt::AlignBottom);
    capsuleRow->addWidget(m_microphone, 0, Qt::AlignBottom);
    m_voice = plainButton(this, 23);
    m_send = plainButton(this, 23);
    m_send->setAccessibleName(QStringLiteral("Send Message"));
    bar->addWidget(m_capsule, 1, Qt::AlignBottom);
    bar->addWidget(m_voice, 0, Qt::AlignBottom);
    bar->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(bar);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(5);
    footer->setAlignment(Qt::AlignVCenter);
    m_counter = new QLabel(this);
    m_counter->setTextFormat(Qt::PlainText);
    m_counterDot = new QLabel(QStringLiteral("\u00B7"), this);
    m_counterDot->setTextFormat(Qt::PlainText);
    m_footer = new QLabel(this);
    m_footer->setTextFormat(Qt::PlainText);
    m_capability = new QLabel(this);
    m_capability->setTextFormat(Qt::PlainText);
    m_gauge = new QLabel(this);
    m_gauge->setTextFormat(Qt::PlainText);
    footer->addWidget(m_counter);
    footer->addWidget(m_counterDot);
    footer->addWidget(m_footer);
    footer->addWidget(m_capability);
    footer->addStretch(1);
    footer->addWidget(m_gauge);
    column->addLayout(footer);

    // Editing writes only to the session. The observer of the draft then runs refresh, which
    // updates the counter and the send button.
    connect(m_field, &PersistentAIChatComposer::draftEdited, this,
        [this](const std::string& draft) { m_session.draft = draft; });
    connect(m_field, &PersistentAIChatComposer::submitted, this, [this] { sendMessage(); });
    connect(m_send, &QToolButton::clicked, this, [this] { sendMessage(); });
    connect(m_microphone, &QToolButton::clicked, this, [this] {
        // Each action is optional; without one the click does nothing.
        if (m_actions.toggleDictation) {
            m_actions.toggleDictation();
        }
    });
    connect(m_voice, &QToolButton::clicked, this, [this] {
        if (m_actions.toggleRealtimeVoice) {
            m_actions.toggleRealtimeVoice();
        }
    });

    // The first three values feed the gate that decides on sending, the last three the context
    // gauge. A new session value that refresh reads has to be added here, or the bar will not
    // follow its changes.
    for (const ObservableBase* observed :
        std::initializer_list<const ObservableBase*>{&session.draft, &session.isSending, &session.isLoadingHistory,
            &session.messages, &session.compactedSummary, &session.contextUsage}) {
        observed->observe(this, [this] { refresh(); });
    }
    // Gives the buttons their glyphs and the labels their texts, which the code above leaves
    // unset.
    refresh();
}

void AIChatComposerBar::setEnvironment(AIChatComposerEnvironment environment)
{
    // Replaces the environment as a whole, so the holder must pass a complete one; a field left
    // out falls back to its default.
    m_environment = std::move(environment);
    refresh();
}

// Joins the session's values and the environment into the one set of inputs that canSend,
// sendMessage and refresh all judge by.
AIChatComposerInputs AIChatComposerBar::gateInputs() const
{
    const auto phase = m_environment.dictationPhase;
    AIChatComposerInputs inputs;
    inputs.hostedServiceAvailable = m_environment.hostedServiceAvailable;
    inputs.providerKeyAvailable = m_environment.providerKeyAvailable;
    inputs.isLoadingHistory = m_session.isLoadingHistory.peek();
    inputs.isSending = m_session.isSending.peek();
    inputs.voiceActive = m_environment.voiceActive;
    // Covers dictation from the permission request to its finish. A failed attempt counts as
    // inactive, so it does not keep the message field locked.
    inputs.dictationActive = phase == AIChatComposerDictationPhase::requestingPermission
        || phase == AIChatComposerDictationPhase::listening || phase == AIChatComposerDictationPhase::finishing;
    inputs.draft = m_session.draft.peek();
    return inputs;
}

bool AIChatComposerBar::canSend() const
{
    return canSendComposerDraft(gateInputs());
}

void AIChatComposerBar::sendMessage()
{
    // The gate is checked here as well as on the button, because the field's submitted signal
    // arrives whether or not the button is enabled.
    const AIChatComposerInputs inputs = gateInputs();
    if (!canSendComposerDraft(inputs)) {
        return;
    }
    AIChatConnection connection = AIChatConnection::hosted();
    // The callback has three outcomes: an error goes to the session's errorMessage, an empty value
    // ends the send without a message, and a connection is used for the turn. The first two return
    // before sendComposerDraft, so nothing is sent.
    if (m_actions.connection) {
        auto resolved = m_actions.connection();
        if (!resolved) {
            m_session.errorMessage = std::optional<std::string>(resolved.error());
            return;
        }
        if (!resolved.value()) {
            return;
        }
        connection = std::move(*resolved.value());
    }
    // Gathered only once the connection is known, so an attempt that stops above does not build
    // the lists. A missing callback gives an empty list or a default snapshot.
    std::vector<DesktopTodoItem> todos = m_actions.todoItems ? m_actions.todoItems() : std::vector<DesktopTodoItem>{};
    const AIAppDataSnapshot snapshot = m_actions.appDataSnapshot ? m_actions.appDataSnapshot() : AIAppDataSnapshot{};
    if (sendComposerDraft(m_session, inputs, connection, std::move(todos), snapshot, m_actions.appAction)) {
        // The number is raised before it is passed on, so each accepted message gives the field a
        // value it has not seen: 1 after the first, 2 after the second. A refused send leaves the
        // focus alone.
        m_field->setFocusRequest(++m_composerFocusRequest);
    }
}

// Sets the whole bar from the current state without regard to what changed. Since any earlier
// state may be on screen, whatever one branch hides or recolours has to be set again by the
// others.
void AIChatComposerBar::refresh()
{
    const AIChatComposerEnvironment& env = m_environment;
    const DesktopDashboardPalette& palette = env.palette;
    const AIChatComposerInputs inputs = gateInputs();
    const bool sendable = canSendComposerDraft(inputs);
    const bool loadingOrSending = inputs.isLoadingHistory || inputs.isSending;
    const auto phase = env.dictationPhase;
    // Unlike dictationActive, this leaves out listening: the microphone must stay clickable then,
    // as that click is what stops the dictation.
    const bool dictationBusy = phase == AIChatComposerDictationPhase::requestingPermission
        || phase == AIChatComposerDictationPhase::finishing;
    const double scale = env.fontScale;

    // The cast holds because the constructor only ever stores a ComposerCapsule here; the member
    // is a plain QWidget because that class is local to this source.
    static_cast<ComposerCapsule*>(m_capsule)->ink = palette.ink;
    m_capsule->update();

    // The message field.
    m_field->setDraftText(inputs.draft);
    m_field->setFontSize((env.isDetached ? 14 : 12) * scale);
    m_field->setMaximumLines(env.isDetached ? 6 : 4);
    // Either way of reaching an assistant is enough, the relay or a stored key.
    const bool chatAvailable = env.hostedServiceAvailable || env.providerKeyAvailable;
    m_field->setEditable(chatAvailable && !env.voiceActive && !inputs.dictationActive);
    // A field that takes no typing says why in a few words; the transcript says how to mend it (its empty
    // state, or the row after a conversation), and the tooltip says both.
    const AIChatEmptyStateText unavailable = aiChatEmptyStateText(false);
    const QString placeholder = chatAvailable ? QStringLiteral("Message") : QString::fromStdString(unavailable.title);
    // The placeholder also stands for the tooltip's state: the two change together, so both are
    // left alone while the line stays the same.
    if (m_field->placeholderLine() != placeholder) {
        m_field->setPlaceholderLine(placeholder);
        m_field->setToolTip(
            chatAvailable ? QString() : QString::fromStdString(unavailable.title + ". " + unavailable.subtitle));
    }
    // Starts from the field's own palette, so only the two text roles change.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Text, withOpacity(palette.appKitInk, 0.8));
    fieldPalette.setColor(QPalette::PlaceholderText, withOpacity(palette.appKitInk, 0.34));
    m_field->setPalette(fieldPalette);

    // The microphone.
    const bool micEnabled = chatAvailable && !loadingOrSending && !env.voiceActive && !dictationBusy;
    QColor micColor = withOpacity(palette.ink, 0.25);
    if (micEnabled) {
        // Listening is red, a failed attempt orange, and the remaining enabled states use the ink
        // at 0.5, twice the opacity of the disabled colour.
        micColor = phase == AIChatComposerDictationPhase::listening ? withOpacity(aiChatRed, 0.86)
            : phase == AIChatComposerDictationPhase::failed         ? withOpacity(orange, 0.82)
                                                                    : withOpacity(palette.ink, 0.5);
    }
    showSymbol(m_microphone,
        dictationBusy                                          ? QStringLiteral("progress")
            : phase == AIChatComposerDictationPhase::listening ? QStringLiteral("mic.fill")
                                                               : QStringLiteral("mic"),
        micColor, 15 * scale, true);
    m_microphone->setEnabled(micEnabled);
    const QString micHelp = phase == AIChatComposerDictationPhase::listening
        ? QStringLiteral("Stop dictation and send message")
        : phase == AIChatComposerDictationPhase::failed ? QStringLiteral("Try dictation again")
                                                        : QStringLiteral("Dictate and send a text message");
    m_microphone->setToolTip(micHelp);
    m_microphone->setAccessibleName(micHelp);

    // The voice button stays enabled while voice runs, so it can always stop it.
    const bool voiceEnabled = !loadingOrSending && !inputs.dictationActive && !env.voiceStartInProgress;
    QColor voiceColor = withOpacity(palette.ink, 0.25);
    if (!inputs.isSending && !inputs.dictationActive && !env.voiceStartInProgress) {
        // Running voice comes before an earlier failure: with both flags set the button is red,
        // not orange.
        voiceColor = withOpacity(env.voiceActive ? aiChatRed : env.voiceFailed ? orange : env.themeColor, 0.82);
    }
    // A start in progress comes first, so the stop glyph appears only once the start is over.
    showSymbol(m_voice,
        env.voiceStartInProgress ? QStringLiteral("progress")
            : env.voiceActive    ? QStringLiteral("stop.circle.fill")
                                 : QStringLiteral("waveform.circle.fill"),
        voiceColor, 23 * scale, false);
    m_voice->setEnabled(voiceEnabled);
    m_voice->setAccessibleName(
        env.voiceActive ? QStringLiteral("Stop realtime voice") : QStringLiteral("Start realtime voice"));

    // The send button.
    showSymbol(m_send, QStringLiteral("arrow.up.circle.fill"),
        sendable ? withOpacity(env.themeColor, 0.82) : withOpacity(palette.ink, 0.25), 23 * scale, false);
    // Uses the gate's answer from the top of this pass, the same test sendMessage makes.
    m_send->setEnabled(sendable);

    // The footer.
    QFont footerFont = font();
    // A scale of 1.5 gives 13.5, which rounds to 14 pixels.
    footerFont.setPixelSize(std::max(1, static_cast<int>(std::lround(9 * scale))));
    footerFont.setWeight(QFont::Medium);
    // The footer's texts are at least half the ink: fainter, they fall below a readable contrast on the
    // light ground a panel draws without a compositor.
    const QString footerStyle
        = QStringLiteral("color: %1;").arg(styleSheetColor(withOpacity(palette.ink, readableSecondaryInkOpacity)));
    // Must run before the counter and gauge colours are set below, since it gives these labels the
    // common style and would overwrite them. It also clears a warning colour left by an earlier
    // pass.
    for (QLabel* label : {m_counterDot, m_footer, m_capability, m_gauge, m_counter}) {
        label->setFont(footerFont);
        label->setStyleSheet(footerStyle);
    }
    const auto counter = composerCounter(inputs.draft);
    // The dot only separates the counter from the footer text, so the two are shown and hidden
    // together.
    m_counter->setVisible(counter.has_value());
    m_counterDot->setVisible(counter.has_value());
    if (counter) {
        m_counter->setText(QString::fromStdString(counter->text));
        m_counter->setStyleSheet(
            QStringLiteral("color: %1;")
                .arg(styleSheetColor(withOpacity(counter->isOverLimit ? aiChatRed : orange, 0.82))));
    }
    // During voice the footer is reduced to one word. The counter was settled above, so a long
    // draft still shows its count.
    if (env.voiceActive) {
        m_footer->setText(QStringLiteral("Voice"));
        m_capability->hide();
        m_gauge->hide();
        return;
    }
    // A stored key takes the turns to the provider; the relay serves only without one.
    const bool relayed = env.hostedServiceAvailable && !env.providerKeyAvailable;
    const AIReasoningLevel level = composerFooterReasoningLevel(relayed, env.reasoningLevel);
    // The footer names where the turns go: the hosted service, the server on this computer, or the
    // provider; its tooltip adds the model that answers.
    const bool local = !relayed && AIProviderEndpoints::isOnThisComputer(env.provider);
    const QString server = relayed ? QStringLiteral("Zentrova AI")
        : local                    ? QStringLiteral("Server on this computer")
                                   : QString::fromStdString(aiProviderDisplayName(env.provider));
    m_footer->setText(QStringLiteral("%1 \u00B7 %2").arg(server, QString::fromStdString(displayName(level))));
    const QString model = QString::fromStdString(env.chatModel);
    // The model's name is the user's own text (a custom model): a tooltip shows it as written.
    m_footer->setToolTip(relayed ? QStringLiteral("Zentrova\u2019s hosted service")
            : local ? displayTextForAutoFormat(QStringLiteral("%1 on the server on this computer").arg(model))
                    : displayTextForAutoFormat(QStringLiteral("%1 \u00B7 %2").arg(server, model)));
    // The icon's name is kept as a property, its glyph becomes the label's text, and the
    // explanation is left to the tooltip.
    const AIChatComposerCapability capability = composerCapability(relayed, env.provider);
    m_capability->setProperty("symbolName", QString::fromStdString(capability.icon));
    m_capability->setText(symbolGlyph(QString::fromStdString(capability.icon)));
    m_capability->setToolTip(QString::fromStdString(capability.description));
    // Needed after a voice conversation, during which the label was hidden.
    m_capability->show();
    // No gauge for relayed turns; it must be hidden here because an earlier pass with a provider
    // key may have shown it.
    if (relayed) {
        m_gauge->hide();
        return;
    }
    // Reads the same session values the constructor observes, so new messages, a new summary or
    // new usage figures redraw the gauge.
    const AIContextGauge gauge = contextGauge(displayedContextUsage(m_session.contextUsage.peek(), env.provider,
        env.chatModel, m_session.messages.peek(), m_session.compactedSummary.peek()));
    // A tone other than red or orange takes the footer's ordinary ink, so the gauge stands out
    // only as a warning.
    const QColor gaugeColor = gauge.tone == AIContextGaugeTone::red ? withOpacity(aiChatRed, 0.82)
        : gauge.tone == AIContextGaugeTone::orange                  ? withOpacity(orange, 0.82)
                                                   : withOpacity(palette.ink, readableSecondaryInkOpacity);
    m_gauge->setText(QString::fromStdString(gauge.label));
    m_gauge->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(gaugeColor)));
    // The tooltip and the accessible description carry the same help text, each prepared by its
    // own function: a tooltip may take text for rich text, hence the variant for automatic
    // formatting.
    m_gauge->setToolTip(displayTextForAutoFormat(gauge.help));
    m_gauge->setAccessibleDescription(displayText(gauge.help));
    // Undoes the hiding by an earlier voice or relayed pass.
    m_gauge->show();
}

} // namespace quillfen
