/*
 * Builds the widgets of a running voice conversation once, in the constructor, and from then on
 * only rewrites what they show. Changes of the observed voice and settings values go through
 * scheduleRefresh, which folds a burst of them into one refresh on a later pass of the event loop,
 * while audio levels skip that path and go straight to the canvas. applyStyle sets fonts, text
 * colours and heights, and runs before refresh because the status text is cut with the font it has
 * then. User choices travel the other way: a picker writes the app model's setting, and observing
 * that setting brings the choice back through refresh.
 */
#include "Quillfen/AIChatWindow/Views/AIChatVoiceConversationView.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AIChatWindow/Views/AIChatSymbolIcon.h"
#include "Quillfen/AIChatWindow/Views/AIChatViewStyle.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerPickers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// One utterance line's text: at most `lines` lines, cut at the end (one line is cut by its label as it is
// painted, in whatever width the line gives it).
void showUtterance(QLabel* label, const std::string& live, const std::string& last, int lines)
{
    // Text still being spoken wins over the last utterance. With live empty and last "Hello" the
    // label shows "Hello"; with both empty it shows a lone ellipsis, so the line is not blank.
    const std::string& chosen = !live.empty() ? live : last;
    QString text = chosen.empty() ? QStringLiteral("\u2026") : displayText(chosen);
    if (lines == 1) {
        // Line breaks and runs of white space become single spaces, so "Hi\n  there" is shown as
        // "Hi there"; a break left in would put the rest of the words outside the label's single
        // line.
        text = text.simplified();
    }
    label->setText(text);
    // The tool tip is made from the whole chosen text, so words cut off in the label can still be
    // read there. It goes through the auto-format variant because a tool tip, unlike these
    // plain-text labels, detects rich text by itself.
    label->setToolTip(displayTextForAutoFormat(chosen));
}

} // namespace

AIChatVoiceConversationView::AIChatVoiceConversationView(AppModel& model, XAIRealtimeVoiceModel& voice, Options options,
    std::function<QString()> footerText, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_voice(voice)
    , m_options(std::move(options))
    , m_footerText(std::move(footerText))
{
    setObjectName(QStringLiteral("aiChatVoiceConversation"));
    setAccessibleName(aiChatText("AI voice conversation"));
    const QColor theme = m_model.halvaneThemeColor.peek().color();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The header: status, colour choice and the stop button.
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    m_dot = new QLabel(this);
    m_dot->setTextFormat(Qt::PlainText);
    m_dot->setFixedSize(6, 6);
    header->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setObjectName(QStringLiteral("aiChatVoiceStatus"));
    // Ignored keeps the length of the status from setting the header's width: the label gets what
    // the other header widgets leave, and refresh cuts the text to that. Otherwise a long status
    // would ask for a wider view, and each cut would change the width it was measured against.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_status, 1);
    header->addSpacing(8);
    m_colorModes = new AudioVisualizerColorModePicker(m_options.palette, m_options.palette.ink, theme, this);
    m_colorModes->onSelect = [this](AudioVisualizerColorMode mode) { m_model.audioVisualizerColorMode = mode; };
    header->addWidget(m_colorModes, 0, Qt::AlignVCenter);
    m_stop = new QToolButton(this);
    m_stop->setObjectName(QStringLiteral("aiChatVoiceStop"));
    m_stop->setAutoRaise(true);
    // A click here leaves the keyboard focus where it was.
    m_stop->setFocusPolicy(Qt::NoFocus);
    m_stop->setProperty("symbolName", QStringLiteral("stop.circle.fill"));
    m_stop->setText(QStringLiteral("\u25A0"));
    m_stop->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                              .arg(styleSheetColor(withOpacity(aiChatRed, 0.82))));
    m_stop->setToolTip(aiChatText("Stop realtime voice"));
    m_stop->setAccessibleName(aiChatText("Stop realtime voice"));
    connect(m_stop, &QToolButton::clicked, this, [this] { m_voice.stop(); });
    header->addWidget(m_stop, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The visualizer takes the height the other rows leave: on the card 72 points where it has them, down
    // to a strip in a short card, so that the header, the picker and both utterances keep their heights.
    m_canvas = new AudioVisualizerCanvas([&model] { return model.clock().now().sinceReference; }, this);
    m_canvas->setObjectName(QStringLiteral("aiChatVoiceVisualizer"));
    // In the panel the canvas has at least 130 pixels and no upper limit. On the card it stays
    // between 24 and 72: with 50 pixels left over it takes 50, with 200 it takes 72 and the rest
    // falls to the stretch at the end of the column.
    if (m_options.isDetached) {
        m_canvas->setMinimumHeight(130);
        m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        m_canvas->setMinimumHeight(24);
        m_canvas->setMaximumHeight(72);
        m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    column->addWidget(m_canvas, 1);

    m_presets = new AudioVisualizerPresetPicker(m_options.palette, m_options.fontScale, m_options.isDetached, this);
    m_presets->onSelect = [this](AudioVisualizerPreset preset) { m_model.audioVisualizerPreset = preset; };
    column->addWidget(m_presets, 0, Qt::AlignLeft);

    // The utterances: the user's to the right, the assistant's to the left. On the card each is one line
    // as wide as its words, up to all the line has beside the inset and the label, and cut with "…" past
    // that; in the panel each wraps in the line's width.
    const double inset = m_options.isDetached ? 60 : 28;
    const bool oneLine = !m_options.isDetached;
    // Builds one utterance line and stores its two labels in the members passed by reference, so
    // applyStyle and refresh can reach them later. Inset and stretch stand before the labels for
    // the user and after them for the assistant, which pushes short card texts to opposite sides;
    // within both lines the name comes before the text.
    const auto makeLine = [&](const char* label, QLabel*& name, QLabel*& text, bool userSide) {
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        if (userSide) {
            line->addSpacing(static_cast<int>(inset));
            line->addStretch(oneLine ? 1 : 0);
        }
        name = new QLabel(aiChatText(label).toUpper(), this);
        name->setTextFormat(Qt::PlainText);
        line->addWidget(name, 0, Qt::AlignTop);
        text = oneLine ? new DesktopEllipsisLabel(this) : new QLabel(this);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(!oneLine);
        // On the card the text asks for the width of its words, and the line's stretch takes the
        // rest. In the panel its own width wish is ignored and its stretch of 1 claims the line,
        // so the text wraps at the width available.
        text->setSizePolicy(oneLine ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(text, oneLine ? 0 : 1);
        if (!userSide) {
            line->addStretch(oneLine ? 1 : 0);
            line->addSpacing(static_cast<int>(inset));
        }
        return line;
    };
    auto* utterances = new QVBoxLayout();
    utterances->setSpacing(6);
    utterances->addLayout(makeLine("You", m_userName, m_userText, true));
    utterances->addLayout(makeLine("Voice", m_assistantName, m_assistantText, false));
    m_userText->setObjectName(QStringLiteral("aiChatVoiceUserText"));
    m_userText->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_assistantText->setObjectName(QStringLiteral("aiChatVoiceAssistantText"));
    column->addLayout(utterances);

    m_footer = new QLabel(this);
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setObjectName(QStringLiteral("aiChatVoiceFooter"));
    m_footer->setAlignment(Qt::AlignCenter);
    column->addWidget(m_footer);
    if (!m_options.isDetached) {
        // What the visualizer cannot take goes below the rows.
        column->addStretch(0);
    }
    // Every widget above must exist by now, since applyStyle uses them without a null check.
    applyStyle();

    // Each of these changes only asks for a refresh, so a transcript and a phase that change
    // together cost one pass over the widgets, not two.
    const auto changed = [this] { scheduleRefresh(); };
    for (const ObservableBase* observed : std::initializer_list<const ObservableBase*>{&m_voice.phase,
             &m_voice.errorMessage, &m_voice.liveUserTranscript, &m_voice.lastUserTranscript,
             &m_voice.liveAssistantTranscript, &m_voice.lastAssistantTranscript, &m_model.audioVisualizerPreset,
             &m_model.audioVisualizerColorMode, &m_model.halvaneThemeColor, &m_model.screensAreDark}) {
        observed->observe(this, changed);
    }
    // The levels change many times a second: they go to the canvas alone.
    for (const ObservableBase* observed :
        std::initializer_list<const ObservableBase*>{&m_voice.inputAudioLevels, &m_voice.outputAudioLevels}) {
        observed->observe(this, [this] { updateLevels(); });
    }
    // Called directly, so the view has its contents before the event loop runs again.
    refresh();
}

void AIChatVoiceConversationView::setStyle(const DesktopDashboardPalette& palette, double fontScale)
{
    // Only palette and scale are replaced; isDetached stays as constructed, because the column's
    // structure was chosen from it. The refresh after applyStyle is needed too: it gives the
    // canvas the new ink and cuts the status again with the new font.
    m_options.palette = palette;
    m_options.fontScale = fontScale;
    applyStyle();
    refresh();
}

void AIChatVoiceConversationView::applyStyle()
{
    const double scale = m_options.fontScale;
    const DesktopDashboardPalette& palette = m_options.palette;
    const QColor theme = m_model.halvaneThemeColor.peek().color();
    const auto colour = [](QLabel* label, const QColor& color) {
        label->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(color)));
    };
    m_status->setFont(sizedFont(font(), appScaledPointSize(10, scale), QFont::Medium));
    colour(m_status, withOpacity(palette.ink, 0.54));
    m_colorModes->setStyle(palette, palette.ink);
    QFont stopFont = m_stop->font();
    stopFont.setPixelSize(static_cast<int>(std::lround(appScaledPointSize(18, scale))));
    m_stop->setFont(stopFont);
    m_presets->setStyle(palette, scale);
    QFont labelFont = sizedFont(font(), appScaledPointSize(8, scale), QFont::DemiBold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    const QFont textFont = sizedFont(font(), appScaledPointSize(m_options.isDetached ? 14 : 11, scale), QFont::Normal);
    const int lines = m_options.isDetached ? 3 : 1;
    for (QLabel* name : {m_userName, m_assistantName}) {
        name->setFont(labelFont);
        name->setFixedHeight(QFontMetrics(labelFont).height() + 2);
        colour(name, withOpacity(palette.ink, 0.38));
    }
    // Each utterance keeps its lines whole: a short card takes its height from the visualizer instead.
    for (QLabel* text : {m_userText, m_assistantText}) {
        text->setFont(textFont);
        // Height for whole lines plus 2 pixels: with a line spacing of 14, three lines give 44 and
        // one gives 16. In the panel this is only a maximum, so short utterances may take less; on
        // the card it is fixed, so the rows do not move as text comes and goes.
        const int height = QFontMetrics(textFont).lineSpacing() * lines + 2;
        if (m_options.isDetached) {
            text->setMaximumHeight(height);
        } else {
            text->setFixedHeight(height);
        }
    }
    colour(m_userText, withOpacity(theme, 0.76));
    colour(m_assistantText, withOpacity(palette.ink, 0.74));
    m_footer->setFont(sizedFont(font(), appScaledPointSize(9, scale), QFont::Medium));
    colour(m_footer, withOpacity(palette.ink, 0.36));
}

void AIChatVoiceConversationView::scheduleRefresh()
{
    if (m_refreshPending) {
        return;
    }
    m_refreshPending = true;
    // A zero timer fires once control is back in the event loop. With this view as its context it
    // is dropped if the view is destroyed first. A direct refresh in between clears the flag but
    // not the timer, so one extra refresh may follow.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void AIChatVoiceConversationView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The status text was cut for the old width and has to be measured again. Going through the
    // pending flag keeps a stream of resize events from refreshing once per event.
    scheduleRefresh();
}

void AIChatVoiceConversationView::updateLevels()
{
    // Both level observers end here, and the voice model decides which levels are displayed.
    m_canvas->setLevels(m_voice.displayedAudioLevels());
}

void AIChatVoiceConversationView::refresh()
{
    // Cleared before any work, so a change that arrives while the widgets are being updated can
    // schedule another refresh instead of being lost.
    m_refreshPending = false;
    const QColor theme = m_model.halvaneThemeColor.peek().color();
    m_dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(styleSheetColor(theme)));
    const QString status = displayText(m_voice.statusText());
    // The text is cut for at least 40 pixels: a label only 25 wide is still given text measured
    // for 40. The full status stays in the tool tip.
    m_status->setText(
        QFontMetrics(m_status->font()).elidedText(status, Qt::ElideRight, std::max(40, m_status->width())));
    m_status->setToolTip(displayTextForAutoFormat(status));
    m_colorModes->setThemeColor(theme);
    // Selections are read from the settings, not from the last click, so a choice made elsewhere
    // shows here as well.
    m_colorModes->setSelection(m_model.audioVisualizerColorMode.peek());
    m_presets->setSelection(m_model.audioVisualizerPreset.peek());
    m_canvas->setPreset(m_model.audioVisualizerPreset.peek());
    m_canvas->setColors({withOpacity(m_options.palette.ink, 0.72), m_model.audioVisualizerColorMode.peek(), theme});
    m_canvas->setScreensAreDark(m_model.screensAreDark.peek());
    updateLevels();
    // Must agree with the line count from which applyStyle derives the label heights.
    const int lines = m_options.isDetached ? 3 : 1;
    showUtterance(m_userText, m_voice.liveUserTranscript.peek(), m_voice.lastUserTranscript.peek(), lines);
    showUtterance(
        m_assistantText, m_voice.liveAssistantTranscript.peek(), m_voice.lastAssistantTranscript.peek(), lines);
    // The footer is asked for anew on each refresh. What it depends on is not observed by itself,
    // so a new text appears with the next refresh; an empty function gives an empty line.
    m_footer->setText(m_footerText ? m_footerText() : QString());
}

} // namespace quillfen
