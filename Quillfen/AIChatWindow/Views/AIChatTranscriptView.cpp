/*
 * Shows a chat session as a scrolling column of rows inside a scroll area and keeps the end of the
 * conversation in view. Changes observed in the session lead to one deferred rebuild, which turns
 * the messages into rows, reuses message widgets whose look is unchanged and makes the others
 * anew. Widgets carry what they were painted with as dynamic properties, so new colours, text
 * sizes and viewport widths are applied in place. A compared snapshot of the chat's state, or a
 * direct call, starts a follow: a few timed scroll attempts tied to a generation number, which a
 * newer follow cancels.
 */
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptView.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/Views/AIChatSymbolIcon.h"
#include "Quillfen/AIChatWindow/Views/AIChatViewStyle.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Foundation/DisplayText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>

namespace quillfen {

namespace {

// The follow's waits: the first attempt after one pass of the event loop, then 60 ms and a further
// 180 ms later.
constexpr int followDelays[] = {0, 60, 240};

// What a row's widget was painted with, so that new colours reach it in place.
constexpr const char* inkOpacityProperty = "aiChatInkOpacity";
// The rest of the widget's style sheet after its colour. It is kept because `paintInk` replaces
// the whole sheet and would otherwise lose it on a change of colours.
constexpr const char* inkRestProperty = "aiChatInkRest";
constexpr const char* bubbleFromUserProperty = "aiChatBubbleFromUser";
// Set on the labels `paintSymbol` draws; `setColors` relies on that when it casts the widget to a
// QLabel.
constexpr const char* inkSymbolProperty = "aiChatInkSymbol";
// The size (points before the app's text size) and weight a row's text was given, for `setFontScale`.
constexpr const char* fontSizeProperty = "aiChatFontSize";
constexpr const char* fontWeightProperty = "aiChatFontWeight";

// A style sheet colour whose alpha is the colour's own alpha times `opacity`: an opaque colour at
// 0.14 ends in 0.140, a half transparent one in about 0.070.
QString rgba(const QColor& colour, double opacity)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF() * opacity, 'f', 3));
}

// The widest a bubble is, and the room kept beside it on the other side.
int bubbleWidthLimit(bool detached)
{
    return detached ? 330 : 240;
}

int bubbleGutter(bool detached)
{
    return detached ? 70 : 34;
}

// The bubble's padding on each side.
constexpr int bubblePadding = 9;

// What an attachment was made from, so that it follows the width of its bubble.
constexpr const char* attachmentNameProperty = "aiChatAttachmentName";
// Needed again at each fit, because the room left for the name depends on the symbol beside it.
constexpr const char* attachmentSymbolSizeProperty = "aiChatAttachmentSymbolSize";
// The image as it was handed over, not as shown, so that each new fit scales from the full picture
// and widening a bubble again loses no detail.
constexpr const char* attachmentImageProperty = "aiChatAttachmentImage";

// An attachment button's name, cut in the middle where it is wider than the bubble's inside.
void fitAttachmentName(QToolButton* button, int maxWidth)
{
    // The name, the symbol size and the button's font must be set before this is called: the text
    // is measured with that font.
    const int size = button->property(attachmentSymbolSizeProperty).toInt();
    const QString name = button->property(attachmentNameProperty).toString();
    // The symbol is drawn `size + 2` wide, so 10 beyond `size` covers it and a gap: 208 inside a
    // bubble with size 9 leaves 189 for the name. Ampersands are doubled after the cut, as a tool
    // button takes a single one for a shortcut mark; doubled earlier, they would be measured twice
    // or split.
    button->setText(QFontMetrics(button->font())
                        .elidedText(name, Qt::ElideMiddle, std::max(maxWidth - size - 10, 0))
                        .replace(QLatin1Char('&'), QLatin1String("&&")));
}

// A generated image fitted into the bubble's inside and `maxHeight`, its corners rounded.
void fitAttachmentImage(QLabel* label, int maxWidth, int maxHeight)
{
    const QImage image = label->property(attachmentImageProperty).value<QImage>();
    // The largest size of the same proportions within both limits: 1024 x 512 in 208 x 120 becomes
    // 208 x 104. A smaller image is enlarged in the same way.
    const QSize shown = image.size().scaled(std::max(maxWidth, 1), maxHeight, Qt::KeepAspectRatio);
    // Resizing calls this often, and the same size means the same picture: a label's image does
    // not change, since a message with another image gets a new row.
    if (!label->pixmap().isNull() && label->pixmap().size() == shown) {
        return;
    }
    QPixmap picture(shown);
    picture.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // label receives it.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(shown)), 7, 7);
        painter.setClipPath(clip);
        painter.drawImage(QRect(QPoint(0, 0), shown), image);
    }
    label->setPixmap(picture);
}

// Whether two message rows look the same: the same words, mark and attachments as they were found on disk.
bool showsTheSame(const AIChatTranscriptRow& shown, const AIChatTranscriptRow& next)
{
    // The ids are not compared, because the caller has already found the shown row by its message
    // id. Equal attachment counts are established here, so the loop below can index both lists.
    if (shown.role != next.role || shown.text != next.text || shown.unanswered != next.unanswered
        || shown.attachments.size() != next.attachments.size()) {
        return false;
    }
    for (std::size_t index = 0; index < shown.attachments.size(); ++index) {
        const AIChatTranscriptAttachment& a = shown.attachments[index];
        const AIChatTranscriptAttachment& b = next.attachments[index];
        // The image is compared last, so that a difference in the name or file settles the matter
        // before pixels are looked at.
        if (a.display != b.display || a.displayName != b.displayName || a.file != b.file || a.image != b.image) {
            return false;
        }
    }
    return true;
}

// A message's text: selectable, wrapped at word boundaries and, where one word is wider than the bubble
// (a line of code, an address), anywhere inside it, so that nothing is cut at the bubble's edge. It is
// as wide as its longest line needs, up to the width it is given, and as tall as its wrapped text; the
// wheel scrolls the transcript, never the text.
// The accessible form of a message's text (below).
QAccessibleInterface* messageTextAccessible(const QString& className, QObject* object);

// Its width and height are worked out in two steps: `measureLines` finds the longest unwrapped
// line, and `setWidthLimit` turns that into a minimum width, from which the size hints and the
// wrapped height follow. Whoever places it must therefore call `setWidthLimit` again after a
// change of font or of bubble width.
class AIChatMessageText final : public QTextEdit {
public:
    AIChatMessageText(const QString& text, const QFont& font, const QString& style, QWidget* parent)
        : QTextEdit(parent)
    {
        setObjectName(QStringLiteral("ai-message-text"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setFont(font);
        // Without a margin the document's size is that of the text alone, which is what
        // `measureLines` and `heightForWidth` count on.
        document()->setDocumentMargin(0);
        setPlainText(text);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; %1 }").arg(style));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        measureLines();
        // A function's static is initialised once, so the factory is installed with the first
        // message and not again for later ones. Qt asks the most recently installed factory first,
        // which puts it ahead of the built-in one for text edits.
        static const bool accessible = (QAccessible::installFactory(messageTextAccessible), true);
        static_cast<void>(accessible);
    }

    // The widest the text may be (the bubble's inside).
    void setWidthLimit(int limit)
    {
        // A longest line of 150 with a limit of 208 gives 150, and one of 500 gives 208 and wraps.
        // The lower bound keeps the width positive whatever limit is passed.
        const int width = std::max(1, std::min(m_longestLine, limit));
        if (width != minimumWidth()) {
            // A wrapping text would otherwise settle on a narrow column; it takes the bubble's width as
            // far as its longest line needs.
            setMinimumWidth(width);
            updateGeometry();
        }
    }

    bool hasHeightForWidth() const override { return true; }
    // Lays the live document out at the asked width to learn its height, then puts the earlier
    // width back; without that, a mere question from a layout would rewrap the text on screen. The
    // height is rounded up so that a fraction of a pixel does not cut the last line.
    int heightForWidth(int width) const override
    {
        QTextDocument* text = document();
        const qreal kept = text->textWidth();
        text->setTextWidth(width);
        const int height = static_cast<int>(std::ceil(text->size().height()));
        text->setTextWidth(kept);
        return height;
    }
    // The preferred width is the minimum set by `setWidthLimit`, so the bubble around it shrinks
    // to short messages.
    QSize sizeHint() const override
    {
        const int width = std::max(minimumWidth(), 1);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {minimumWidth(), heightForWidth(std::max(minimumWidth(), 1))}; }

protected:
    // An ignored wheel event passes on to the parent widgets, and so reaches the scroll area.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
    void changeEvent(QEvent* event) override
    {
        QTextEdit::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            // A new text size: its lines are as long as the new font sets them.
            measureLines();
            updateGeometry();
        }
    }

private:
    // Measures each paragraph as if it never wrapped and keeps the widest, plus 2 pixels so that a
    // line does not wrap in a box of exactly its own width. Paragraphs of 90 and 150 give 152; an
    // empty text gives 2.
    void measureLines()
    {
        m_longestLine = 0;
        for (const QString& paragraph : toPlainText().split(QLatin1Char('\n'))) {
            m_longestLine = std::max(m_longestLine, fontMetrics().horizontalAdvance(paragraph) + 2);
        }
    }

    int m_longestLine = 0;
};

// Assistive technology meets a message's text as it meets a label: static text named by the message.
class AIChatMessageTextAccessible final : public QAccessibleWidget {
public:
    explicit AIChatMessageTextAccessible(AIChatMessageText* text)
        : QAccessibleWidget(text, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        // The name is read from the widget each time, so it needs no update of its own. Other
        // kinds of text stay with the base class.
        if (kind == QAccessible::Name) {
            return static_cast<const QTextEdit*>(widget())->toPlainText();
        }
        return QAccessibleWidget::text(kind);
    }
};

// The message class declares no meta-object of its own, so Qt offers it under the name QTextEdit.
// The cast tells it from other text edits, for which null is returned so that Qt goes on to its
// other factories.
QAccessibleInterface* messageTextAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("QTextEdit")) {
        if (auto* text = dynamic_cast<AIChatMessageText*>(object)) {
            return new AIChatMessageTextAccessible(text);
        }
    }
    return nullptr;
}

} // namespace

// The detached flag is read from `m_options` because `options` has been moved from by then, so
// `m_options` has to be declared before `m_chatIsDetached`. The first build runs at once, for
// whatever width the viewport has at that moment; the resize handlers fit the bubbles again later.
AIChatTranscriptView::AIChatTranscriptView(
    AIChatSessionModel& session, AIChatTranscriptOptions options, QWidget* parent)
    : QScrollArea(parent)
    , m_session(session)
    , m_options(std::move(options))
    , m_chatIsDetached(m_options.isDetached)
{
    // An invalid colour stands for the palette's; `setColors` applies the same fallback.
    if (!m_options.ink.isValid()) {
        m_options.ink = palette().color(QPalette::WindowText);
    }
    if (!m_options.theme.isValid()) {
        m_options.theme = palette().color(QPalette::Highlight);
    }
    setObjectName(QStringLiteral("ai-chat-transcript"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    for (const ObservableBase* observed : std::initializer_list<const ObservableBase*>{
             &session.messages, &session.isSending, &session.isLoadingHistory, &session.activeConversationID}) {
        // Several of these may change in one go, as when a conversation is switched, so each asks
        // for a deferred rebuild and not an immediate one.
        observed->observe(this, [this] { scheduleRebuild(); });
    }
    rebuildNow();
}

AIChatTranscriptView::~AIChatTranscriptView() = default;

// The wording of the empty state and the presence of the unavailable notice both depend on this,
// so the rows have to be built again.
void AIChatTranscriptView::setChatAvailable(bool available)
{
    if (m_options.chatAvailable != available) {
        m_options.chatAvailable = available;
        scheduleRebuild();
    }
}

// The voice status adds no row here. It is part of the scroll revision, so a change of it makes
// the transcript follow its end again, while the same value does nothing.
void AIChatTranscriptView::setShowsVoiceStatus(bool shows)
{
    m_showsVoiceStatus = shows;
    updateRevision();
}

// Tells where the chat is now, whereas `m_options.isDetached` says which form this view was built
// for. While the two differ, `followAttempt` leaves the scroll position alone.
void AIChatTranscriptView::setChatIsDetached(bool detached)
{
    m_chatIsDetached = detached;
    updateRevision();
}

// Rows carry their scroll id as object name: a message's is its id without braces. Only direct
// children of the content are searched, so a widget nested in a row is not taken for one. Null
// when there is no such row.
QWidget* AIChatTranscriptView::rowWithScrollID(const std::string& scrollID) const
{
    if (m_content == nullptr) {
        return nullptr;
    }
    return m_content->findChild<QWidget*>(QString::fromStdString(scrollID), Qt::FindDirectChildrenOnly);
}

void AIChatTranscriptView::scheduleRebuild()
{
    // Requests made before the timer fires share one rebuild: three changes in the same pass of
    // the event loop build the rows once.
    if (m_rebuildPending) {
        return;
    }
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // A direct `rebuildNow` in the meantime clears the flag, and the timer then has nothing
        // left to do.
        if (m_rebuildPending) {
            rebuildNow();
        }
    });
}

QString AIChatTranscriptView::inkStyle(double opacity) const
{
    return QStringLiteral("color: %1;").arg(rgba(m_options.ink, opacity));
}

// Replaces the widget's whole style sheet, so `rest` must hold everything it needs besides its
// colour. Opacity and rest are noted on the widget, which is how `setColors` finds it and paints
// it again.
void AIChatTranscriptView::paintInk(QWidget* widget, double opacity, const QString& rest) const
{
    widget->setProperty(inkOpacityProperty, opacity);
    widget->setProperty(inkRestProperty, rest);
    widget->setStyleSheet(inkStyle(opacity) + rest);
}

// The object name must be set first, as the style's selector is built from it. The selector is
// needed because labels and text edits are frames too: a rule for plain QFrame would also give
// them the fill and the rounded corners.
void AIChatTranscriptView::paintBubble(QFrame* bubble, bool fromUser) const
{
    bubble->setProperty(bubbleFromUserProperty, fromUser);
    const QString fill = fromUser ? rgba(m_options.theme, 0.14) : rgba(m_options.ink, 0.07);
    bubble->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }").arg(bubble->objectName(), fill));
}

void AIChatTranscriptView::paintSymbol(QLabel* symbol, const std::string& name) const
{
    symbol->setProperty(inkSymbolProperty, QString::fromStdString(name));
    symbol->setPixmap(aiChatLineSymbol(name, withOpacity(m_options.ink, 0.5)).pixmap(20, 20));
}

// A changed colour is written into `m_options` first, because the paint helpers read it from
// there; each widget's noted properties then say which helper made it.
void AIChatTranscriptView::setColors(const QColor& ink, const QColor& theme)
{
    if (ink == m_options.ink && theme == m_options.theme) {
        return;
    }
    m_options.ink = ink.isValid() ? ink : palette().color(QPalette::WindowText);
    m_options.theme = theme.isValid() ? theme : palette().color(QPalette::Highlight);
    if (m_content == nullptr) {
        return;
    }
    // The rows stay (a selection in a message, the scroll position); each takes the new colours.
    for (QWidget* widget : m_content->findChildren<QWidget*>()) {
        if (const QVariant opacity = widget->property(inkOpacityProperty); opacity.isValid()) {
            paintInk(widget, opacity.toDouble(), widget->property(inkRestProperty).toString());
        }
        if (const QVariant fromUser = widget->property(bubbleFromUserProperty); fromUser.isValid()) {
            // The cast holds because `paintBubble`, which takes a QFrame, is what sets this
            // property.
            paintBubble(static_cast<QFrame*>(widget), fromUser.toBool());
        }
        if (const QVariant symbol = widget->property(inkSymbolProperty); symbol.isValid()) {
            paintSymbol(static_cast<QLabel*>(widget), symbol.toString().toStdString());
        }
    }
}

// Starts from the view's own font and multiplies the size by the scale: 11 at 1.25 is 13.75 and
// becomes 14 pixels. The size is at least 1, since Qt does not accept a pixel size of 0.
QFont AIChatTranscriptView::sizedFont(int size, QFont::Weight weight) const
{
    QFont sized = font();
    sized.setPixelSize(std::max(1, static_cast<int>(std::lround(size * m_options.fontScale))));
    sized.setWeight(weight);
    return sized;
}

// Notes the size before scaling, so that later scales do not pile up: 12 shown at 1.5 is 18, and a
// change to 1.25 makes it 15, reckoned from 12 again.
void AIChatTranscriptView::applyFont(QWidget* widget, int size, QFont::Weight weight) const
{
    widget->setProperty(fontSizeProperty, size);
    widget->setProperty(fontWeightProperty, static_cast<int>(weight));
    widget->setFont(sizedFont(size, weight));
}

void AIChatTranscriptView::setFontScale(double fontScale)
{
    if (fontScale == m_options.fontScale) {
        return;
    }
    m_options.fontScale = fontScale;
    if (m_content == nullptr) {
        return;
    }
    // The rows stay (a selection in a message, the scroll position); each takes the new size.
    for (QWidget* widget : m_content->findChildren<QWidget*>()) {
        if (const QVariant size = widget->property(fontSizeProperty); size.isValid()) {
            widget->setFont(
                sizedFont(size.toInt(), static_cast<QFont::Weight>(widget->property(fontWeightProperty).toInt())));
        }
    }
    // Has to come after the fonts: message texts have then measured their lines anew, and file
    // names are cut by the new font's widths.
    fitBubblesToTheViewport();
    // The text size is no part of the scroll revision, so the follow is started directly.
    followAttempt(++m_followGeneration);
}

void AIChatTranscriptView::rebuildNow()
{
    // Cleared first, so that a timer still waiting finds nothing to do and a change from here on
    // can ask for a new rebuild.
    m_rebuildPending = false;
    const int imageMaxHeight = m_options.isDetached ? 280 : 120;
    const std::vector<AIChatTranscriptRow> rows = aiChatTranscriptRows({
        .messages = m_session.messages.peek(),
        .isLoadingHistory = m_session.isLoadingHistory.peek(),
        .isSending = m_session.isSending.peek(),
        .workspaceRoot = m_session.workspaceRootURL(),
        // Decoded at twice the shown height, for high-density screens.
        .imageMaxHeight = imageMaxHeight * 2,
    });

    // The content and the rows of messages whose shown form is unchanged stay (a selection in a message,
    // its text's layout); the rows around them are made again.
    const bool firstBuild = m_content == nullptr;
    if (firstBuild) {
        m_content = new QWidget;
        m_content->setObjectName(QStringLiteral("ai-chat-transcript-content"));
        auto* made = new QVBoxLayout(m_content);
        made->setSpacing(8);
        made->setContentsMargins(0, 3, 0, 3);
    }
    QWidget* content = m_content;
    auto* layout = static_cast<QVBoxLayout*>(content->layout());
    // Read before the rows are taken out, while the content still has its old height.
    const int keptScroll = verticalScrollBar()->value();
    std::map<QUuid, KeptMessageRow> previous = std::move(m_messageRows);
    m_messageRows.clear();
    // Empties the layout without regard to order. `takeAt` hands over the item, which is deleted
    // here, but not its widget: former message rows stay alive as children of the content until it
    // is known whether they are used again, and other rows are deleted at once. Spacing items have
    // no widget.
    while (QLayoutItem* item = layout->takeAt(0)) {
        QWidget* widget = item->widget();
        delete item;
        const bool kept = widget != nullptr
            && std::any_of(previous.begin(), previous.end(),
                [widget](const auto& entry) { return entry.second.widget == widget; });
        if (widget != nullptr && !kept) {
            delete widget;
        }
    }
    for (const AIChatTranscriptRow& row : rows) {
        switch (row.kind) {
        case AIChatTranscriptRow::Kind::loading:
            layout->addWidget(makeProgressRow(aiChatText("Loading conversations\u2026"), "ai-chat-loading"));
            break;
        case AIChatTranscriptRow::Kind::emptyState:
            layout->addWidget(makeEmptyState());
            break;
        case AIChatTranscriptRow::Kind::message: {
            QWidget* widget = nullptr;
            if (const auto found = previous.find(row.messageID);
                found != previous.end() && showsTheSame(found->second.row, row)) {
                // The widget is added to the layout again at its new place. Its entry leaves
                // `previous`, so what is left there after the loop is stale.
                widget = found->second.widget;
                previous.erase(found);
            } else {
                widget = makeMessageRow(row);
            }
            layout->addWidget(widget);
            // Should an id occur twice, the second gets a widget of its own and the map holds the
            // later one. The earlier widget stays in the layout and, being unknown to the map, is
            // deleted at the next rebuild.
            m_messageRows.insert_or_assign(row.messageID, KeptMessageRow{widget, row});
            break;
        }
        case AIChatTranscriptRow::Kind::thinking:
            layout->addWidget(makeProgressRow(aiChatText("Thinking\u2026"), aiChatThinkingRowID));
            break;
        }
    }
    // What remains are messages that are gone or whose look has changed, the latter already
    // replaced by a new row.
    for (auto& [id, stale] : previous) {
        delete stale.widget;
    }
    // The empty state says it where there is no conversation; after one, a row of its own does.
    const bool showsConversation = std::any_of(rows.begin(), rows.end(),
        [](const AIChatTranscriptRow& row) { return row.kind == AIChatTranscriptRow::Kind::message; });
    if (!m_options.chatAvailable && showsConversation) {
        layout->addWidget(makeUnavailableNotice());
    }
    // A row one pixel high that marks the end of the conversation, so that there is something to
    // scroll to by name. The stretch after it takes up spare height and keeps short conversations
    // at the top.
    auto* bottom = new QWidget(content);
    bottom->setObjectName(QString::fromLatin1(aiChatConversationBottomID));
    bottom->setFixedHeight(1);
    layout->addWidget(bottom);
    layout->addStretch(1);

    if (firstBuild) {
        // Done once the layout and its rows exist, and just for the first build, as the scroll
        // area owns the content from then on. `setWidget` turns on the background fill, so
        // switching it off has to come afterwards.
        setWidget(content);
        // The scroll area fills what it holds with the window colour; the conversation shows the card or
        // the wallpaper behind it.
        content->setAutoFillBackground(false);
    }
    // Put back so that the view stays where it was until the follow's first attempt moves it.
    verticalScrollBar()->setValue(keptScroll);
    updateRevision();
    // A rebuilt transcript follows again even when the revision stayed (an edited last message).
    followAttempt(++m_followGeneration);
}

// The row is made without a parent, as the other row makers do; adding it to the content's layout
// gives it one. `scrollID` becomes its object name, by which `rowWithScrollID` finds it.
QWidget* AIChatTranscriptView::makeProgressRow(const QString& text, const char* scrollID)
{
    auto* row = new QWidget;
    row->setObjectName(QString::fromLatin1(scrollID));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* indicator = new QProgressBar(row);
    // A range from 0 to 0 makes the bar a busy indicator with no measure of progress.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedSize(28, 6);
    auto* label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("ai-progress-text"));
    applyFont(label, 11, QFont::Normal);
    paintInk(label, secondaryTextOpacity);
    layout->addWidget(indicator);
    layout->addWidget(label);
    layout->addStretch(1);
    return row;
}

QWidget* AIChatTranscriptView::makeEmptyState()
{
    // The same panel serves both cases: the availability chooses the symbol, title and subtitle,
    // and `setChatAvailable` has it built again when that changes.
    const AIChatEmptyStateText text = aiChatEmptyStateText(m_options.chatAvailable);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("ai-chat-empty-state"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, m_options.isDetached ? 105 : 35, 0, 0);
    layout->setSpacing(6);
    auto* symbol = new QLabel(panel);
    symbol->setTextFormat(Qt::PlainText);
    paintSymbol(symbol, text.symbol);
    symbol->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(aiChatText(text.title), panel);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("ai-empty-title"));
    applyFont(title, 12, QFont::DemiBold);
    auto* subtitle = new QLabel(aiChatText(text.subtitle), panel);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setObjectName(QStringLiteral("ai-empty-subtitle"));
    applyFont(subtitle, 10, QFont::Normal);
    subtitle->setWordWrap(true);
    for (QLabel* label : {title, subtitle}) {
        label->setAlignment(Qt::AlignCenter);
        // The secondary ink: fainter, the hint falls below a readable contrast on a light ground.
        paintInk(label, secondaryTextOpacity);
    }
    layout->addWidget(symbol);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return panel;
}

namespace {
// The room between the notice's symbol and its sentence, the symbol's size and the sentence's (the empty
// state's subtitle's): in a card short of room its two lines take the transcript's least height.
constexpr int noticeSpacing = 6;
constexpr int noticeSymbolSize = 20; // as the symbols are drawn
constexpr int noticeTextSize = 10;
} // namespace

// Foretells the height of the row `makeUnavailableNotice` builds, without building it. Font,
// spacing, symbol width and sentence must match that method, or the two heights part.
int AIChatTranscriptView::unavailableNoticeHeight(int width) const
{
    const AIChatEmptyStateText text = aiChatEmptyStateText(false);
    const QFontMetrics metrics(sizedFont(noticeTextSize, QFont::Normal));
    // A width of 240 leaves 214 for the sentence. The floor of 40 keeps a very narrow width from
    // giving no room or a negative one.
    const int textWidth = std::max(width - noticeSymbolSize - noticeSpacing, 40);
    // The rectangle is far taller than the sentence needs, so the width alone decides where it
    // wraps.
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, textWidth, 10'000), Qt::TextWordWrap,
        aiChatText(text.title) + QStringLiteral(". ") + aiChatText(text.subtitle));
    // The view follows the row's bottom edge: the row is what it needs to show.
    return std::max(wrapped.height(), noticeSymbolSize);
}

QWidget* AIChatTranscriptView::makeUnavailableNotice()
{
    const AIChatEmptyStateText text = aiChatEmptyStateText(false);
    auto* row = new QWidget;
    // `followAttempt` looks for this name first while the chat is unavailable.
    row->setObjectName(QString::fromLatin1(aiChatUnavailableRowID));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(noticeSpacing);
    auto* symbol = new QLabel(row);
    symbol->setTextFormat(Qt::PlainText);
    paintSymbol(symbol, text.symbol);
    symbol->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    symbol->setFixedWidth(noticeSymbolSize);
    auto* sentence = new QLabel(aiChatText(text.title) + QStringLiteral(". ") + aiChatText(text.subtitle), row);
    sentence->setTextFormat(Qt::PlainText);
    sentence->setObjectName(QStringLiteral("ai-unavailable-text"));
    applyFont(sentence, noticeTextSize, QFont::Normal);
    sentence->setWordWrap(true);
    paintInk(sentence, secondaryTextOpacity);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    layout->addWidget(sentence, 1);
    return row;
}

// Builds a full-width line holding one bubble, with the free space on the left for the user's
// messages and on the right for the others. The bubble holds the attachments first and then the
// text, each limited to the width inside its padding: a bubble of 226 leaves 208.
QWidget* AIChatTranscriptView::makeMessageRow(const AIChatTranscriptRow& row)
{
    const bool detached = m_options.isDetached;
    const bool fromUser = row.role == AIChatMessage::Role::user;
    const int bubbleWidth = bubbleWidthFor(viewport()->width());
    auto* line = new QWidget;
    line->setObjectName(row.messageID.toString(QUuid::WithoutBraces));
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(0);

    auto* bubble = new QFrame(line);
    bubble->setObjectName(fromUser ? QStringLiteral("ai-user-bubble") : QStringLiteral("ai-assistant-bubble"));
    bubble->setMaximumWidth(bubbleWidth);
    // With this policy the bubble grows no wider than its contents ask for, so a short message
    // gets a small bubble; the maximum width set above bounds a long one.
    bubble->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    paintBubble(bubble, fromUser);
    auto* bubbleLayout = new QVBoxLayout(bubble);
    bubbleLayout->setContentsMargins(bubblePadding, 7, bubblePadding, 7);
    bubbleLayout->setSpacing(7);
    for (const AIChatTranscriptAttachment& attachment : row.attachments) {
        bubbleLayout->addWidget(makeAttachment(attachment, bubbleWidth - 2 * bubblePadding), 0, Qt::AlignLeft);
    }
    // A message with attachments alone gets no text widget, which would add an empty line and its
    // spacing.
    if (!row.text.empty()) {
        auto* text = new AIChatMessageText(
            displayText(row.text), sizedFont(detached ? 14 : 12, QFont::Normal), inkStyle(0.76), bubble);
        // The font is the one already passed in; this call is what notes its size and weight for
        // `setFontScale`.
        applyFont(text, detached ? 14 : 12, QFont::Normal);
        text->setWidthLimit(bubbleWidth - 2 * bubblePadding);
        // Noted for a change of colours, which repaints the text in place.
        paintInk(text, 0.76, QStringLiteral(" background: transparent;"));
        bubbleLayout->addWidget(text);
    }

    const int gutter = bubbleGutter(detached);
    if (fromUser) {
        // The gutter is the least space left beside the bubble and the stretch takes the rest: a
        // bubble of 100 in a width of 300 has 34 + 166 to its left.
        lineLayout->addSpacing(gutter);
        lineLayout->addStretch(1);
        if (row.unanswered) {
            // The failed turn's message, marked under its bubble: it is not asked again with the next.
            auto* column = new QVBoxLayout;
            column->setSpacing(3);
            column->addWidget(bubble, 0, Qt::AlignRight);
            auto* mark = new QLabel(aiChatText(aiChatUnansweredMark), line);
            mark->setTextFormat(Qt::PlainText);
            mark->setObjectName(QStringLiteral("ai-unanswered-mark"));
            applyFont(mark, detached ? 11 : 10, QFont::Medium);
            // Styled directly and not through `paintInk`, so the mark keeps its red when
            // `setColors` repaints the ink.
            mark->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(withOpacity(aiChatRed, 0.9))));
            mark->setToolTip(aiChatText("This message got no answer; the next message is sent without it."));
            column->addWidget(mark, 0, Qt::AlignRight);
            lineLayout->addLayout(column);
        } else {
            lineLayout->addWidget(bubble);
        }
    } else {
        lineLayout->addWidget(bubble);
        lineLayout->addStretch(1);
        lineLayout->addSpacing(gutter);
    }
    return line;
}

// Images and files get a button that reveals the file, so `attachment.file` must be set for both,
// as it is read when the button is made. A missing attachment shows a symbol and its name, with
// nothing to click, and does not read the file.
QWidget* AIChatTranscriptView::makeAttachment(const AIChatTranscriptAttachment& attachment, int maxWidth)
{
    const QString name = displayText(attachment.displayName, DisplayTextKind::title);
    auto revealButton
        = [&](const char* objectName, const char* symbol, int size, double opacity, const std::string& tooltip) {
              auto* button = new QToolButton;
              button->setObjectName(QString::fromLatin1(objectName));
              button->setAutoRaise(true);
              button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
              button->setIcon(aiChatSymbolIcon(symbol, this));
              button->setIconSize(QSize(size + 2, size + 2));
              applyFont(button, size, QFont::Medium);
              // Both properties, and the font above, come before `fitAttachmentName`, which reads
              // all three.
              button->setProperty(attachmentNameProperty, name);
              button->setProperty(attachmentSymbolSizeProperty, size);
              fitAttachmentName(button, maxWidth);
              button->setToolTip(aiChatText(tooltip));
              paintInk(button, opacity, QStringLiteral(" border: none; padding: 0;"));
              button->setCursor(Qt::PointingHandCursor);
              // The file is copied into the handler, because the attachment is just a reference
              // here and the click comes long after this method has returned.
              connect(button, &QToolButton::clicked, this, [this, file = *attachment.file] {
                  // Without a callback in the options, a click does nothing.
                  if (m_options.revealInFileManager) {
                      m_options.revealInFileManager(file);
                  }
              });
              return button;
          };

    switch (attachment.display) {
    case AIChatTranscriptAttachment::Display::image: {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("ai-attachment-image"));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        auto* image = new QLabel(box);
        image->setTextFormat(Qt::PlainText);
        image->setObjectName(QStringLiteral("ai-generated-image"));
        // Set before the fit, which takes the picture from this property and not from a parameter.
        image->setProperty(attachmentImageProperty, QVariant::fromValue(attachment.image));
        fitAttachmentImage(image, maxWidth, m_options.isDetached ? 280 : 120);
        image->setAccessibleName(aiChatText("Generated image"));
        layout->addWidget(image);
        layout->addWidget(
            revealButton("ai-attachment-reveal", "folder", 9, 0.48, "Show generated image in file manager"));
        return box;
    }
    case AIChatTranscriptAttachment::Display::file:
        return revealButton("ai-attachment-file", "doc.text", 10, 0.56, "Show edited file in file manager");
    case AIChatTranscriptAttachment::Display::missing:
        break;
    }
    auto* missing = new QWidget;
    missing->setObjectName(QStringLiteral("ai-attachment-missing"));
    auto* layout = new QHBoxLayout(missing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* symbol = new QLabel(missing);
    symbol->setTextFormat(Qt::PlainText);
    symbol->setPixmap(aiChatSymbolIcon("questionmark.square.dashed", this).pixmap(12, 12));
    auto* label = new QLabel(name, missing);
    label->setObjectName(QStringLiteral("ai-attachment-name"));
    label->setTextFormat(Qt::PlainText);
    applyFont(label, 10, QFont::Medium);
    paintInk(label, secondaryTextOpacity);
    layout->addWidget(symbol);
    layout->addWidget(label);
    return missing;
}

// Gathers what should bring the end of the conversation back into view and compares it with the
// last snapshot. Calling it with nothing changed is harmless: the user's own scroll position then
// stays.
void AIChatTranscriptView::updateRevision()
{
    const std::vector<AIChatMessage>& messages = m_session.messages.peek();
    DesktopAIChatScrollRevision next{
        .conversationID = m_session.activeConversationID.peek(),
        .latestMessageID = messages.empty() ? std::nullopt : std::optional<QUuid>(messages.back().id),
        .isSending = m_session.isSending.peek(),
        .showsVoiceStatus = m_showsVoiceStatus,
        .isDetached = m_chatIsDetached,
        .viewportWidth = desktopAIChatViewportLength(viewport()->width()),
        .viewportHeight = desktopAIChatViewportLength(viewport()->height()),
    };
    if (next == m_revision) {
        return;
    }
    m_revision = next;
    followAttempt(++m_followGeneration);
}

// Callers pass a freshly raised `m_followGeneration`. If generation 7 starts and a resize begins
// generation 8 after 100 ms, the attempt of 7 due at 240 ms returns without scrolling.
void AIChatTranscriptView::followAttempt(unsigned generation)
{
    // Each attempt is its own timer; a newer generation makes the pending ones do nothing.
    for (const int delay : followDelays) {
        QTimer::singleShot(delay, this, [this, generation] {
            // A hidden view does not scroll; `showEvent` starts a new follow, so attempts skipped
            // here are made up for.
            if (generation != m_followGeneration || m_chatIsDetached != m_options.isDetached || !isVisible()) {
                return;
            }
            const DesktopAIChatScrollTarget target
                = desktopAIChatScrollTarget(m_session.isSending.peek(), m_session.messages.peek());
            // The row that says the chat is unavailable ends the conversation: it is what shows last.
            QWidget* row = m_options.chatAvailable ? nullptr : rowWithScrollID(aiChatUnavailableRowID);
            // The notice exists only beside messages, so in an empty unavailable chat the search
            // falls back to the usual target.
            row = row != nullptr ? row : rowWithScrollID(target.scrollID());
            if (row == nullptr) {
                return;
            }
            // Rows just added or resized may not have their final place yet, and the position read
            // next would be out of date.
            settleLayout();
            const int bottom = row->mapTo(m_content, QPoint(0, row->height())).y();
            // Places the row's lower edge at the bottom of the viewport: an edge at 900 in a
            // height of 300 scrolls to 600, while one at 200 stays at 0.
            verticalScrollBar()->setValue(std::max(0, bottom - viewport()->height()));
        });
    }
}

// Brings the content to its final size at once, without waiting for the event loop. A message's
// height depends on its width, so the height is asked for the viewport's width, and the content is
// made at least as tall as the viewport. The second activation places the rows within the new
// size. `m_content` must exist, which the caller knows from having found a row in it.
void AIChatTranscriptView::settleLayout()
{
    m_content->layout()->activate();
    const int width = viewport()->width();
    const int height
        = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    m_content->resize(width, std::max(height, viewport()->height()));
    m_content->layout()->activate();
}

int AIChatTranscriptView::bubbleWidthFor(int viewportWidth) const
{
    // Within the visible width, beside its gutter: nothing of a bubble lies under the scroll bar.
    const bool detached = m_options.isDetached;
    // In the form that is not detached, a viewport of 300 gives 240, the limit, and one of 260
    // gives 226, which is 260 less the gutter of 34. At 80 the floor of 60 wins over 46.
    return std::max(60, std::min(bubbleWidthLimit(detached), viewportWidth - bubbleGutter(detached)));
}

// Applies the current viewport width to the rows already made, so a resize needs no rebuild. The
// same limits are used as in `makeMessageRow`; the two have to agree, or kept and new rows would
// differ in width.
void AIChatTranscriptView::fitBubblesToTheViewport()
{
    if (m_content == nullptr) {
        return;
    }
    const int bubbleWidth = bubbleWidthFor(viewport()->width());
    for (QFrame* bubble : m_content->findChildren<QFrame*>()) {
        // Labels and text edits derive from QFrame and are found too, so the bubbles are picked
        // out by name.
        if (bubble->objectName() != QLatin1String("ai-user-bubble")
            && bubble->objectName() != QLatin1String("ai-assistant-bubble")) {
            continue;
        }
        bubble->setMaximumWidth(bubbleWidth);
        // Looked up as a QTextEdit by name and then cast, since the message class has no
        // meta-object for `findChildren` to search by.
        for (QTextEdit* text : bubble->findChildren<QTextEdit*>(QStringLiteral("ai-message-text"))) {
            if (auto* message = dynamic_cast<AIChatMessageText*>(text)) {
                message->setWidthLimit(bubbleWidth - 2 * bubblePadding);
            }
        }
        // Its images and file names take the bubble's width as it is now, not as it was when they were made.
        const int inside = bubbleWidth - 2 * bubblePadding;
        for (QToolButton* button : bubble->findChildren<QToolButton*>()) {
            // The property marks the buttons that show an attachment's name; without it there is
            // no name to cut.
            if (button->property(attachmentNameProperty).isValid()) {
                fitAttachmentName(button, inside);
            }
        }
        for (QLabel* image : bubble->findChildren<QLabel*>(QStringLiteral("ai-generated-image"))) {
            fitAttachmentImage(image, inside, m_options.isDetached ? 280 : 120);
        }
    }
}

void AIChatTranscriptView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The bubbles are fitted before the revision is compared, so a follow started by the new size
    // measures rows of the new width.
    fitBubblesToTheViewport();
    updateRevision();
}

// The viewport also changes width when the scroll bar comes or goes while the view keeps its size.
// The bubbles are fitted before the base class handles the event, so that it meets rows already
// limited to the new width.
bool AIChatTranscriptView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        fitBubblesToTheViewport();
    }
    return QScrollArea::viewportEvent(event);
}

// Attempts do nothing while the view is hidden, and being shown does not alter the revision by
// itself, so a follow is started here directly.
void AIChatTranscriptView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    followAttempt(++m_followGeneration);
}

} // namespace quillfen
