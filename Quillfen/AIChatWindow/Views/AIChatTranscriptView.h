#pragma once

#include "Quillfen/AIChatWindow/Views/AIChatTranscriptRows.h"

#include <QColor>
#include <QScrollArea>

class QFrame;
class QLabel;

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace quillfen {

class AIChatSessionModel;

struct AIChatTranscriptOptions {
    // Whether this instance sits in the detached panel (else on the dashboard card).
    bool isDetached = false;
    // Whether a connection to the assistant is usable (the empty state says so when not).
    bool chatAvailable = true;
    // The app's text size: the rows' sizes are points before it.
    double fontScale = 1.0;
    // The palette's ink and the theme colour; the widget palette's text and highlight when invalid.
    QColor ink;
    QColor theme;
    // Shows one file selected in the desktop's file manager (the attachment buttons).
    std::function<void(const std::filesystem::path&)> revealInFileManager;
};

// The scrolling conversation of the chat window: the active conversation's messages as bubbles (the
// user's on the right, the assistant's on the left) with their images and files, the loading row or
// the empty-state panel, and the "Thinking…" row while a turn runs. It keeps the newest content in view:
// after each change of what it follows (see DesktopAIChatScrollRevision) it scrolls the target's bottom
// edge to the bottom of the view at once, about 60 ms later and about 240 ms later; a newer change
// replaces pending attempts. While no connection is usable a conversation ends with a row that says why
// and how to add one, and the view follows that row. Only the visible instance (its `isDetached` equal to where the
// chat currently is) scrolls. Main thread only.
class AIChatTranscriptView final : public QScrollArea {
    Q_OBJECT

public:
    AIChatTranscriptView(AIChatSessionModel& session, AIChatTranscriptOptions options, QWidget* parent = nullptr);
    ~AIChatTranscriptView() override;

    void setChatAvailable(bool available);
    // The height a view of this width needs to show whole the row that says the chat is unavailable.
    int unavailableNoticeHeight(int width) const;
    // Whether the voice status row shows beside the transcript (a change restarts the follow).
    void setShowsVoiceStatus(bool shows);
    // Whether the chat currently lives in the detached panel.
    void setChatIsDetached(bool detached);
    // New ink and theme colours (invalid: the widget palette's): the rows it shows take them in place.
    void setColors(const QColor& ink, const QColor& theme);
    // A new app text size: the rows it shows take it in place.
    void setFontScale(double fontScale);

    DesktopAIChatScrollRevision revision() const { return m_revision; }
    // The row carrying a scroll identifier (a message id, "ai-thinking", "ai-chat-conversation-bottom").
    QWidget* rowWithScrollID(const std::string& scrollID) const;
    // Builds the rows now instead of on the next pass of the event loop.
    void rebuildNow();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A viewport narrowed by the scroll bar that appears narrows the bubbles with it.
    bool viewportEvent(QEvent* event) override;

private:
    void scheduleRebuild();
    void updateRevision();
    void followAttempt(unsigned generation);
    void settleLayout();
    // The widest a bubble may be in a viewport of this width, and every bubble and text brought to it.
    int bubbleWidthFor(int viewportWidth) const;
    void fitBubblesToTheViewport();
    QWidget* makeMessageRow(const AIChatTranscriptRow& row);
    QWidget* makeAttachment(const AIChatTranscriptAttachment& attachment, int maxWidth);
    QWidget* makeProgressRow(const QString& text, const char* scrollID);
    QWidget* makeEmptyState();
    // Below a conversation while no connection is usable: what the empty state would say, on one row.
    QWidget* makeUnavailableNotice();
    QString inkStyle(double opacity) const;
    // Paints `widget`'s text in the ink at `opacity` (then `rest` of its style sheet), a bubble in its fill,
    // a symbol in the ink, and notes how, for `setColors`.
    void paintInk(QWidget* widget, double opacity, const QString& rest = {}) const;
    void paintBubble(QFrame* bubble, bool fromUser) const;
    void paintSymbol(QLabel* symbol, const std::string& name) const;
    QFont sizedFont(int size, QFont::Weight weight) const;
    // Gives `widget` the font of `size` points (before the app's text size) and notes it, for `setFontScale`.
    void applyFont(QWidget* widget, int size, QFont::Weight weight) const;

    AIChatSessionModel& m_session;
    AIChatTranscriptOptions m_options;
    bool m_showsVoiceStatus = false;
    bool m_chatIsDetached = false;
    bool m_rebuildPending = false;
    unsigned m_followGeneration = 0;
    DesktopAIChatScrollRevision m_revision;
    QWidget* m_content = nullptr;
    // The rows of messages shown, by message, with what each shows.
    struct KeptMessageRow {
        QWidget* widget = nullptr;
        AIChatTranscriptRow row;
    };
    std::map<QUuid, KeptMessageRow> m_messageRows;
};

} // namespace quillfen
