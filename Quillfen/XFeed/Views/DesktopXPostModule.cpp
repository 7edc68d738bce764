/*
 * Shows X posts in a dashboard card that mixes child widgets (title, buttons, scrolling rows) with
 * parts painted directly (header glyph, followed terms, messages, footer). `XPostCardModel` holds
 * the state; its `changed` signal leads to `refreshControls`, which places the children and
 * updates the rows, and then to a repaint. Rows are reused by post id, and clicks go back to the
 * model through callbacks. Author pictures are downloaded separately into a map that the avatar
 * buttons read when they paint. Showing and hiding the card switches the model and the timer for
 * relative times on and off.
 */
#include "Quillfen/XFeed/Views/DesktopXPostModule.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopCardMessage.h"
#include "Quillfen/Dashboard/Views/DesktopModuleCardParts.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/XFeed/Views/XPostCardModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double cardHeight = 252; // the whole card, title row included
constexpr double titleRowHeight = 20; // drawn by the dashboard above this content
// The insets, the spacing and the avatar keep their size at every font scale; `headerHeight` and
// `cardHeight` are multiplied by it.
constexpr double horizontalInset = 10;
constexpr double headerHeight = 16;
constexpr double sectionSpacing = 8;
constexpr double footerBottomInset = 4;
constexpr int avatarSize = 26;

QString text(const char* english)
{
    // One fixed translation context serves the helper classes in this file as well as the card.
    return QCoreApplication::translate("DesktopXPostModule", english);
}

QString css(const QColor& color)
{
    // The form with alpha keeps translucent inks translucent in a style sheet.
    return color.name(QColor::HexArgb);
}

QFont scaledFont(double size, QFont::Weight weight, double scale)
{
    QFont result = QApplication::font();
    // Pixel sizes are whole numbers and must be above zero. At scale 1 a size of 10.5 rounds to 11
    // and 8.5 to 9.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
    result.setWeight(weight);
    return result;
}

// What a row needs to draw and to act: the post, the card's colours and the actions.
struct RowContext {
    // Not owned: the widgets that copy this context are descendants of the card.
    DesktopXPostModule* card;
    QColor ink;
    double fontScale;
    bool linksEnabled;

    QColor at(double opacity) const
    {
        QColor color = ink;
        // Replaces the alpha of `ink` instead of multiplying it, so 0.5 means half opaque whatever
        // the palette's alpha was.
        color.setAlphaF(static_cast<float>(opacity));
        return color;
    }
};

// The author's picture in a circle, or the first letter of the name in a faint circle until there is one.
class AvatarButton final : public QAbstractButton {
public:
    AvatarButton(const RowContext& context, QWidget* parent)
        : QAbstractButton(parent)
        , m_context(context)
    {
        setFixedSize(avatarSize, avatarSize);
        setCursor(Qt::PointingHandCursor);
    }

    void setPost(const XPost& post)
    {
        // An empty address stands for no picture, and `paintEvent` then draws the initial.
        m_url = post.authorProfileImageURL.value_or("");
        m_initial = QString::fromStdString(post.authorName).left(1).toUpper();
        setAccessibleName(displayText(post.authorName, DisplayTextKind::title));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        // Looked up at each paint instead of being stored here, so a picture that arrives late
        // needs no more than a repaint.
        const QPixmap picture = m_url.empty() ? QPixmap() : m_context.card->avatar(m_url);
        if (!picture.isNull()) {
            painter.setClipPath(circle);
            // Covers the whole button and lets the circle crop the excess: a 40 x 20 picture is
            // drawn at 52 x 26, starting 13 to the left of the button.
            const QSize filled = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.drawPixmap(
                QRect(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled), picture);
            return;
        }
        painter.fillPath(circle, m_context.at(0.12));
        painter.setFont(scaledFont(9, QFont::Bold, m_context.fontScale));
        painter.setPen(m_context.at(0.8));
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    // A copy, because the context passed in is a local variable of `updateList`.
    RowContext m_context;
    std::string m_url;
    QString m_initial;
};

// The author's name in semibold and, when there is one, the handle after it.
class AuthorButton final : public QAbstractButton {
public:
    AuthorButton(const RowContext& context, QWidget* parent)
        : QAbstractButton(parent)
        , m_context(context)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setPost(const XPost& post)
    {
        const QString name = displayText(post.authorName, DisplayTextKind::title);
        const QString handle = post.authorUsername.empty()
            ? QString()
            : QStringLiteral("@") + displayText(post.authorUsername, DisplayTextKind::title);
        // `updateList` hands kept rows their post again each time, so unchanged names stop here
        // and cost no new layout.
        if (name == m_name && handle == m_handle) {
            return;
        }
        m_name = name;
        m_handle = handle;
        setAccessibleName(m_name);
        // The size hint depends on both texts, so the layout has to ask for it again.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF name(nameFont());
        const QFontMetricsF handle(handleFont());
        // The gap of 5 between name and handle must match the one in `paintEvent`, or the handle
        // is elided although there is room.
        const double w
            = name.horizontalAdvance(m_name) + (m_handle.isEmpty() ? 0 : 5 + handle.horizontalAdvance(m_handle));
        return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(name.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetricsF name(nameFont());
        painter.setFont(nameFont());
        painter.setPen(m_context.at(0.78));
        // The name may use the full width first; the handle gets what is left, which can be
        // nothing.
        const QString shownName = name.elidedText(m_name, Qt::ElideRight, width());
        painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, shownName);
        if (!m_handle.isEmpty()) {
            // Measured from the shortened name, so the handle follows the text actually drawn.
            const double x = name.horizontalAdvance(shownName) + 5;
            const QFontMetricsF handle(handleFont());
            painter.setFont(handleFont());
            painter.setPen(m_context.at(secondaryTextOpacity));
            painter.drawText(QRectF(x, 0, std::max(0.0, width() - x), height()), Qt::AlignLeft | Qt::AlignVCenter,
                handle.elidedText(m_handle, Qt::ElideRight, std::max(0.0, width() - x)));
        }
    }

private:
    QFont nameFont() const { return scaledFont(10, QFont::DemiBold, m_context.fontScale); }
    QFont handleFont() const { return scaledFont(10, QFont::Normal, m_context.fontScale); }

    RowContext m_context;
    QString m_name;
    QString m_handle;
};

QLabel* plainLabel(const QString& content, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // the service's text is never read as markup
    label->setText(content);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
    return label;
}

// One post: the author's picture and name (each opening the profile), the text and the time. A click
// anywhere but on its buttons opens the post. The row shows the post it was last given.
class PostRow final : public QWidget {
public:
    using Action = std::function<void(const XPost&)>;

    PostRow(const RowContext& context, Action open, Action openProfile, QWidget* parent)
        : QWidget(parent)
        , m_open(std::move(open))
    {
        setObjectName(QStringLiteral("xPostRow"));
        setToolTip(text("Open post on X"));
        setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->setAlignment(Qt::AlignTop);
        m_avatar = new AvatarButton(context, this);
        m_avatar->setObjectName(QStringLiteral("xPostAvatar"));
        // Reads `m_post` at the time of the click, not of the connection, so a reused row opens
        // the profile of the post it shows now.
        connect(m_avatar, &QAbstractButton::clicked, this, [this, openProfile] { openProfile(m_post); });
        line->addWidget(m_avatar, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        m_author = new AuthorButton(context, this);
        m_author->setObjectName(QStringLiteral("xPostAuthor"));
        connect(m_author, &QAbstractButton::clicked, this, [this, openProfile] { openProfile(m_post); });
        column->addWidget(m_author);
        m_body = plainLabel(QString(), scaledFont(10.5, QFont::Normal, context.fontScale), context.at(0.78), this);
        m_body->setWordWrap(true);
        m_body->setObjectName(QStringLiteral("xPostText"));
        column->addWidget(m_body);
        m_meta = plainLabel(QString(), scaledFont(8.5, QFont::Medium, context.fontScale), context.at(0.42), this);
        column->addWidget(m_meta);
        line->addLayout(column, 1);
    }

    const XPost& post() const { return m_post; }

    void setPost(const XPost& post, bool linksEnabled)
    {
        m_post = post;
        // Both profile buttons are disabled together, when links are off or the post has no
        // profile address.
        const bool profile = linksEnabled && post.authorProfileURL().has_value();
        m_avatar->setPost(post);
        m_avatar->setEnabled(profile);
        m_author->setPost(post);
        m_author->setEnabled(profile);
        m_body->setText(displayText(post.text));
    }

    void setTimeText(const QString& time) { m_meta->setText(time); }

protected:
    // Accepting the press makes this row receive the matching release; the default handler would
    // ignore it and pass it on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Dragging off the row before letting go cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_open(m_post);
        }
    }

private:
    Action m_open;
    XPost m_post;
    AvatarButton* m_avatar = nullptr;
    AuthorButton* m_author = nullptr;
    QLabel* m_body = nullptr;
    QLabel* m_meta = nullptr;
};

} // namespace

DesktopXPostModule::DesktopXPostModule(AppModel& model, const DesktopDashboardPalette& palette, double fontScale,
    std::shared_ptr<HttpTransport> transport, OpenURL openURL, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_transport(transport ? std::move(transport) : std::make_shared<NetworkHttpTransport>())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(text("X feed"));
    // Without an opener from the caller, addresses go to the desktop's default handler.
    if (!openURL) {
        openURL = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    }
    // Parented to the card, which therefore deletes the model.
    m_card = new XPostCardModel(
        model, XPostClient(m_transport, XPostClient::configuredBaseURL(&model.defaults())), std::move(openURL), this);

    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("refreshXFeed"));
    m_refresh->setToolTip(text("Refresh X feed"));
    m_refresh->setAccessibleName(text("Refresh X feed"));
    m_refresh->setAutoRaise(true);
    m_refresh->setFixedSize(16, 16);
    m_refresh->setFont(font(10, QFont::DemiBold));
    m_refresh->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }"
                                            "QToolButton:disabled { color: %2; }")
                                 .arg(css(ink(0.58)), css(ink(0.22))));
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_card->refresh(); });

    m_retry = new QPushButton(text("Try Again"), this);
    m_retry->setObjectName(QStringLiteral("tryAgain"));
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    QFont retryFont = QApplication::font();
    retryFont.setPixelSize(12);
    retryFont.setWeight(QFont::DemiBold);
    m_retry->setFont(retryFont);
    m_retry->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }").arg(css(ink(0.65))));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_card->refresh(); });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("xPostList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }")
        + thinScrollBarStyle({.handle = ink(0.25)}));
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, since `setWidget` below hands it over to the scroll area.
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("xPostRows"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 4, 0);
    m_listLayout->setSpacing(9);
    m_scroll->setWidget(m_list);
    m_scroll->hide();

    // The relative times move on by themselves while the card is on screen.
    m_relativeTimer = new QTimer(this);
    m_relativeTimer->setInterval(30'000);
    connect(m_relativeTimer, &QTimer::timeout, this, [this] { updateRelativeTimes(); });
    // Both calls are needed: the first updates the child widgets, the second repaints the text
    // drawn in `paintEvent`.
    connect(m_card, &XPostCardModel::changed, this, [this] {
        refreshControls();
        update();
    });
    // Brings the children into the model's present state without waiting for its first signal.
    refreshControls();
}

// Downloads still under way hold a weak pointer to `m_alive`; it expires with this object, and
// they then stop before using the card.
DesktopXPostModule::~DesktopXPostModule()
{
    *m_alive = false;
}

QSize DesktopXPostModule::sizeHint() const
{
    // The title row is subtracted unscaled: scale 1 gives 252 - 20 = 232, and scale 1.5 gives 378
    // - 20 = 358.
    return QSize(330, static_cast<int>(std::lround(cardHeight * m_fontScale - titleRowHeight)));
}

QFont DesktopXPostModule::font(double size, QFont::Weight weight) const
{
    return scaledFont(size, weight, m_fontScale);
}

QColor DesktopXPostModule::ink(double opacity) const
{
    return inkAt(m_palette, opacity);
}

QString DesktopXPostModule::relativeTimeText(Date then, Date now)
{
    // A post dated ahead of the clock counts as 0 seconds old instead of giving a negative time.
    const auto seconds = static_cast<long long>(std::max(0.0, std::floor(now - then)));
    if (seconds < 60) {
        return text("%1 sec").arg(seconds);
    }
    if (seconds < 3600) {
        return text("%1 min").arg(seconds / 60);
    }
    if (seconds < 86400) {
        // Whole units, with the remainder cut off: 3,725 seconds read as 1 hr, 2 min.
        return text("%1 hr, %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
    }
    const long long days = seconds / 86400;
    // `arg` fills the lowest numbered marker left. The plural form takes the days first, so the
    // hours land in `%2`; the singular has just `%1`, for the hours. 180,000 seconds read as 2
    // days, 2 hr.
    return (days == 1 ? text("1 day, %1 hr") : text("%1 days, %2 hr").arg(days)).arg(seconds % 86400 / 3600);
}

QPixmap DesktopXPostModule::avatar(const std::string& url) const
{
    // A null pixmap means not loaded, and tells the avatar button to draw the initial.
    const auto found = m_avatars.find(url);
    return found == m_avatars.end() ? QPixmap() : found->second;
}

void DesktopXPostModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The model is told of visibility here and in `hideEvent`, and the timer runs between the two,
    // so a hidden card does not recompute its times.
    m_card->setShown(true);
    m_relativeTimer->start();
}

void DesktopXPostModule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_card->setShown(false);
    m_relativeTimer->stop();
}

void DesktopXPostModule::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The children are placed by hand, not by a layout, so each new size needs another pass.
    refreshControls();
}

QRectF DesktopXPostModule::middleRect() const
{
    // The area between header and footer, shared by the list's geometry and the painted messages.
    // At scale 1 with a height of 232 and a footer line of 10, it starts at 24 and is 232 - 24 -
    // 10 - 4 - 8 = 186 high.
    const double top = headerHeight * m_fontScale + sectionSpacing;
    const double footer = std::ceil(QFontMetricsF(font(8, QFont::Medium)).height());
    return QRectF(horizontalInset, top, width() - 2 * horizontalInset,
        std::max(0.0, height() - top - footer - footerBottomInset - sectionSpacing));
}

void DesktopXPostModule::refreshControls()
{
    const double header = headerHeight * m_fontScale;
    // Centres the 16-pixel button in the scaled header: at scale 1.5 the header is 24 high and the
    // button sits 4 down.
    m_refresh->move(static_cast<int>(width() - horizontalInset - 16), static_cast<int>(std::lround((header - 16) / 2)));
    m_refresh->setEnabled(m_card->canRefresh());
    m_refresh->setText(m_card->isRefreshing() ? QStringLiteral("\u2026") : QStringLiteral("\u21BB"));

    // The section title, made again when its text changes.
    const QString title = QString::fromStdString(m_card->sectionTitle());
    if (!m_title || title != m_titleText) {
        delete m_title;
        m_titleText = title;
        m_title = new DesktopModuleTitle(title, std::nullopt, m_palette, m_fontScale, this);
        // A child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        m_title->show();
    }
    // Must use the same font as the glyph painted in `paintEvent`, because the title is placed
    // just after that glyph.
    const double glyphWidth = QFontMetricsF(font(11, QFont::Black)).horizontalAdvance(QStringLiteral("X"));
    m_title->adjustSize();
    m_title->move(static_cast<int>(horizontalInset + glyphWidth + 8),
        static_cast<int>(std::lround((header - m_title->height()) / 2)));

    const auto content = m_card->content();
    const bool posts = content.kind == XPostCardModel::Content::Kind::posts;
    m_scroll->setVisible(posts);
    m_scroll->setGeometry(middleRect().toAlignedRect());
    if (posts) {
        updateList();
    }
    m_retry->setVisible(content.kind == XPostCardModel::Content::Kind::message && content.showsRetry);
    // Sets the size alone; `paintEvent` passes the button on to `paintDesktopCardMessage` with the
    // message.
    if (m_retry->isVisible()) {
        m_retry->adjustSize();
    }
}

void DesktopXPostModule::updateList()
{
    const std::vector<XPost> posts = m_card->visiblePosts();
    const bool linksEnabled = !m_model.isReorderingDesktopModules.peek();
    const RowContext context{this, m_palette.ink, m_fontScale, linksEnabled};
    // The row of a post that stays is kept, in its new place; a new post gets a row.
    std::vector<QWidget*> rows;
    for (const XPost& post : posts) {
        const auto kept = std::find_if(m_rows.begin(), m_rows.end(),
            [&post](const QWidget* row) { return static_cast<const PostRow*>(row)->post().id == post.id; });
        PostRow* row = nullptr;
        if (kept != m_rows.end()) {
            row = static_cast<PostRow*>(*kept);
            // Removing a matched row leaves in `m_rows` just those whose posts have gone. It also
            // means that a second post with the same id gets a row of its own.
            m_rows.erase(kept);
        } else {
            row = new PostRow(
                context, [this](const XPost& shown) { m_card->openPost(shown); },
                [this](const XPost& shown) { m_card->openAuthorProfile(shown); }, m_list);
        }
        // Kept rows need this too, since the post's text or the permission to follow links may
        // have changed.
        row->setPost(post, linksEnabled);
        rows.push_back(row);
        if (post.authorProfileImageURL) {
            // Called again on every update; the set of requested addresses filters out the
            // repeats.
            loadAvatar(*post.authorProfileImageURL);
        }
    }
    // The rows of the posts that went, removed once the events under way have been handled.
    for (QWidget* gone : m_rows) {
        retireFromLayout(*m_listLayout, *gone);
    }
    // Has to follow the loop above, which still needs the leftover rows in the old list.
    m_rows = std::move(rows);
    // A divider between two rows.
    const std::size_t dividers = m_rows.empty() ? 0 : m_rows.size() - 1;
    // Dividers are interchangeable, so just their number is adjusted, from the end.
    while (m_dividers.size() > dividers) {
        retireFromLayout(*m_listLayout, *m_dividers.back());
        m_dividers.pop_back();
    }
    while (m_dividers.size() < dividers) {
        auto* divider = new QFrame(m_list);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(context.at(0.35 * 0.2))));
        divider->setObjectName(QStringLiteral("xPostDivider"));
        m_dividers.push_back(divider);
    }
    std::vector<QWidget*> order;
    // Alternates the two kinds: three rows give row, divider, row, divider, row.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        order.push_back(m_rows[i]);
        if (i < dividers) {
            order.push_back(m_dividers[i]);
        }
    }
    layOutInOrder(*m_listLayout, order);
    // New rows have no time text yet, and this reads `m_rows`, so it comes last.
    updateRelativeTimes();
}

void DesktopXPostModule::updateRelativeTimes()
{
    // Read once, so that all rows are measured against the same moment.
    const Date now = m_model.clock().now();
    for (QWidget* row : m_rows) {
        auto* shown = static_cast<PostRow*>(row);
        shown->setTimeText(
            relativeTimeText(shown->post().createdAt, now) + QStringLiteral("  \u00B7  ") + text("View on X"));
    }
}

void DesktopXPostModule::loadAvatar(const std::string& url)
{
    // The address is recorded before it is checked or fetched, and nothing here removes it. Each
    // one is therefore tried at most once by this card, and after a failure the initial stays.
    if (!m_requestedAvatars.insert(url).second || !isAcceptableServiceUrl(url)) {
        return;
    }
    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(30);
    // Limits one picture's response to 2 MiB.
    request.maximumResponseBytes = 2u * 1024u * 1024u;
    // The download can outlast the card, so it holds the transport by shared pointer and the
    // card's life flag by weak pointer.
    TaskHandle::start([this, alive = std::weak_ptr<bool>(m_alive), transport = m_transport, request, url](
                          CancellationToken) -> QCoro::Task<> {
        // Captures are const in a lambda that is not `mutable`, so a copy is made that can be
        // moved into `send`.
        HttpRequest sent = request;
        const HttpResult answer = co_await transport->send(std::move(sent));
        // The life flag comes first after the wait, because everything further down uses `this`.
        if (!alive.lock() || !answer || !answer.value().isHttp || answer.value().statusCode < 200
            || answer.value().statusCode > 299) {
            co_return;
        }
        QImage image;
        const std::string& bytes = answer.value().body;
        if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
            co_return;
        }
        // Sized in device pixels to stay sharp: 26 at a pixel ratio of 1.5 gives 39. The shorter
        // side gets this length, and cropping is left to the avatar button.
        const int side = static_cast<int>(std::ceil(avatarSize * devicePixelRatioF()));
        m_avatars[url]
            = QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        m_list->update();
        // Finds the buttons by the object name set in `PostRow`, so the two names must agree. All
        // are repainted, as several posts may share one author picture.
        for (QWidget* child : m_list->findChildren<QWidget*>(QStringLiteral("xPostAvatar"))) {
            child->update();
        }
    });
}

void DesktopXPostModule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Header: the X glyph, the title (a child), the followed terms; the refresh button is a child.
    const QRectF header(horizontalInset, 0, width() - 2 * horizontalInset, headerHeight * m_fontScale);
    painter.setFont(font(11, QFont::Black));
    painter.setPen(ink(secondaryTextOpacity));
    const double glyphWidth = QFontMetricsF(painter.font()).horizontalAdvance(QStringLiteral("X"));
    painter.drawText(
        QRectF(header.left(), header.top(), glyphWidth, header.height()), Qt::AlignCenter, QStringLiteral("X"));
    const QString terms = QString::fromStdString(m_card->followedTermsText());
    if (!terms.isEmpty() && m_title) {
        const double left = m_title->geometry().right() + 8;
        // Leaves room for the 16-pixel refresh button and a gap of 4.
        const double right = header.right() - 16 - 4;
        const QFont termsFont = font(10, QFont::DemiBold);
        painter.setFont(termsFont);
        painter.setPen(ink(secondaryTextOpacity));
        painter.drawText(QRectF(left, header.top(), std::max(0.0, right - left), header.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(termsFont).elidedText(terms, Qt::ElideRight, std::max(0.0, right - left)));
    }

    const auto content = m_card->content();
    const QRectF middle = middleRect();
    switch (content.kind) {
    case XPostCardModel::Content::Kind::message:
        paintDesktopCardMessage(painter, middle, QString::fromStdString(content.title),
            QString::fromStdString(content.detail), m_palette.ink, m_retry);
        break;
    case XPostCardModel::Content::Kind::loading: {
        painter.setFont(font(10, QFont::Normal));
        painter.setPen(ink(secondaryTextOpacity));
        painter.drawText(middle, Qt::AlignCenter, text("Loading posts from X\u2026"));
        break;
    }
    // Nothing to paint, as the scroll area covers this space.
    case XPostCardModel::Content::Kind::posts:
        break;
    }

    // Footer: the update time or the last refresh's error, and the source.
    const double footerTop = middle.bottom() + sectionSpacing;
    const QRectF footer(
        horizontalInset, footerTop, width() - 2 * horizontalInset, height() - footerTop - footerBottomInset);
    const QFont footerFont = font(8, QFont::Medium);
    painter.setFont(footerFont);
    painter.setPen(ink(secondaryTextOpacity));
    const QFontMetricsF metrics(footerFont);
    const QString source = text("Source: X");
    const double sourceWidth = metrics.horizontalAdvance(source);
    QString leading = QString::fromStdString(m_card->footerText());
    if (m_card->refreshError()) {
        leading = QStringLiteral("\u26A0 ") + leading;
    }
    // Drawing text at a point places its baseline there, so the ascent is added to keep the line
    // inside the footer.
    const double baseline = footer.top() + metrics.ascent();
    // The source keeps its full width on the right; the leading text is shortened to leave a gap
    // of 8 before it.
    painter.drawText(QPointF(footer.left(), baseline),
        metrics.elidedText(leading, Qt::ElideRight, std::max(0.0, footer.width() - sourceWidth - 8)));
    painter.drawText(QPointF(footer.right() - sourceWidth, baseline), source);
}

} // namespace quillfen
