/*
 * Builds the desktop podcast card (artwork, episode picker, player and search popover) on top of
 * one PodcastCatcherModel. Clicks and typing call the model, whose observables then run refresh,
 * refreshSubscriptionMenu or refreshSearchPanel; these read the model with peek and rewrite the
 * widgets. Anything that waits runs in a task, and a task that returns to a widget holds it
 * through a QPointer. The first show starts the feed load and the search trigger, and a hide that
 * is not spontaneous cancels both. The header buttons are moved out to the parent widget once the
 * card is shown, so their placing and deletion are handled by hand.
 */
#include "Quillfen/Podcasts/Views/DesktopPodcastModule.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/Views/PodcastEpisodePicker.h"
#include "Quillfen/Podcasts/Views/PodcastSearchSteps.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillfen {

namespace {

using namespace std::chrono_literals;

QString text(const char* english)
{
    // The translation context is fixed, so phrases used by the free functions are looked up under
    // the same name as those of the card.
    return QCoreApplication::translate("DesktopPodcastModule", english);
}

QString rgba(const QColor& color)
{
    // HexArgb keeps the alpha in the text, which the style sheets need: black at half opacity
    // becomes #80000000.
    return color.name(QColor::HexArgb);
}

QString qstring(const std::string& value)
{
    return QString::fromStdString(value);
}

// Stand-ins for the card's symbols.
QString symbol(const char* name)
{
    const QString key = QString::fromLatin1(name);
    if (key == QLatin1String("magnifyingglass")) {
        return QStringLiteral("\u2315");
    }
    if (key == QLatin1String("trash")) {
        return QStringLiteral("\u232B");
    }
    if (key == QLatin1String("chevron.down")) {
        return QStringLiteral("\u2304");
    }
    if (key == QLatin1String("list.bullet")) {
        return QStringLiteral("\u2630");
    }
    if (key == QLatin1String("checkmark")) {
        return QStringLiteral("\u2713");
    }
    if (key == QLatin1String("gobackward.5")) {
        return QStringLiteral("\u21BA5");
    }
    if (key == QLatin1String("goforward.5")) {
        return QStringLiteral("5\u21BB");
    }
    if (key == QLatin1String("play.fill")) {
        return QStringLiteral("\u25B6");
    }
    if (key == QLatin1String("pause.fill")) {
        return QStringLiteral("\u275A\u275A");
    }
    if (key == QLatin1String("xmark.circle.fill")) {
        return QStringLiteral("\u2716");
    }
    if (key == QLatin1String("exclamationmark.triangle")) {
        return QStringLiteral("\u26A0");
    }
    // A name not listed above gets a bullet, so a button or label is not left blank.
    return QStringLiteral("\u2022");
}

QFont scaledFont(double size, QFont::Weight weight, double scale)
{
    QFont result = QApplication::font();
    // A font's pixel size must be above zero, hence the floor of 1. Size 8 at scale 1.25 gives 10
    // pixels.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
    result.setWeight(weight);
    return result;
}

QToolButton* plainButton(const QString& face, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(face);
    button->setToolTip(help);
    // The face is a bare symbol that tells a screen reader little, so the help text is also the
    // accessible name.
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QString podcastTimeText(double seconds)
{
    // NaN, infinity and negative times all read as the start of the episode. Testing here keeps
    // them away from the integer cast below.
    if (!std::isfinite(seconds) || seconds < 0) {
        return QStringLiteral("0:00");
    }
    // Rounding comes before the split into units, so a carry reaches the minutes: 59.6 becomes 60
    // and reads "1:00", not "0:60".
    const double rounded = std::round(seconds);
    // A long long ends near 9.22e18, and casting a larger double to it is undefined, so such
    // values get dashes.
    if (rounded >= 9.2e18) {
        return QStringLiteral("--:--");
    }
    const auto s = static_cast<long long>(rounded);
    if (s < 3600) {
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    }
    // With hours, the minutes are padded as well: 3725 seconds is 1 hour, 2 minutes and 5 seconds,
    // shown as "1:02:05".
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

QString podcastStatusText(const PodcastCatcherModel& catcher)
{
    // Loading is tested first, so it is reported whether or not a subscription is selected. The
    // last text is left for a selected show that has finished loading.
    if (catcher.isLoadingFeed.get()) {
        return text("Loading podcast\u2026");
    }
    if (!catcher.selectedSubscription()) {
        return text("No podcast selected");
    }
    return text("Select an episode");
}

QString podcastUnsavedSubscriptionsText()
{
    return text("Subscriptions are not being saved: the stored list could not be read whole or set aside.");
}

// MARK: Artwork

PodcastArtworkThumbnail::PodcastArtworkThumbnail(
    double size, const DesktopDashboardPalette& palette, std::shared_ptr<HttpTransport> transport, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_palette(palette)
    , m_transport(std::move(transport))
{
    setFixedSize(static_cast<int>(std::lround(size)), static_cast<int>(std::lround(size)));
    setAccessibleName(QString());
}

PodcastArtworkThumbnail::~PodcastArtworkThumbnail()
{
    // Stops a transfer whose picture would have no widget to go to. The task also checks its
    // QPointer, in case it still resumes.
    m_load.cancel();
}

double PodcastArtworkThumbnail::cornerRadius() const
{
    // A rounding of 16 percent with a floor of 4: a 52-point thumbnail gets 8.32, while a 20-point
    // one would get 3.2 and is raised to 4.
    return std::max(m_size * 0.16, 4.0);
}

double PodcastArtworkThumbnail::placeholderSymbolSize() const
{
    // The 52-point thumbnail of the card gets a symbol 15.6 high. The floor of 7 takes over for
    // sizes below about 23.
    return std::max(m_size * 0.3, 7.0);
}

void PodcastArtworkThumbnail::setURL(const std::optional<std::string>& url)
{
    // refresh passes the address on every model change, playback time included, so an unchanged
    // one must cost nothing and must not restart its transfer. It also means that a failed load is
    // not tried again until the address changes.
    if (url == m_url) {
        return;
    }
    m_url = url;
    m_load.cancel();
    // The old picture goes at once, so the placeholder shows during the load and not the artwork
    // of another show.
    m_image = QImage();
    update();
    if (!url) {
        return;
    }
    const QUrl address(qstring(*url));
    // A local file is read directly, without a task. The update() above only schedules a paint, so
    // that paint already finds the image set here. A file that does not read as an image falls
    // through to the scheme test, which ends the call and leaves the placeholder.
    if (address.isLocalFile()) {
        QImage local(address.toLocalFile());
        if (!local.isNull()) {
            m_image = local;
            return;
        }
    }
    const std::string scheme = podcastURLScheme(*url);
    // Without a transport, or with a scheme other than these two, the placeholder stays.
    if (!m_transport || (scheme != "http" && scheme != "https")) {
        return;
    }
    // The widget may be deleted while the transfer is pending; the QPointer then turns null and
    // the task can tell.
    QPointer<PodcastArtworkThumbnail> self(this);
    m_load
        = TaskHandle::start([self, transport = m_transport, wanted = *url](CancellationToken token) -> QCoro::Task<> {
              HttpRequest request;
              request.url = wanted;
              request.timeout = 20s;
              // Asks for a limit of 8 MiB, which is 8,388,608 bytes, because the address comes
              // from a feed or the directory and the size of its answer is not known beforehand.
              request.maximumResponseBytes = 8u * 1024u * 1024u;
              request.cancellation = token;
              const HttpResult result = co_await transport->send(std::move(request));
              // The order of the tests matters: the widget is checked before anything else, and
              // the result must hold a value before its status is read. Statuses from 200 to 299
              // go on; in the other cases the placeholder remains.
              if (!self || token.isCancelled() || !result || result.value().statusCode < 200
                  || result.value().statusCode > 299) {
                  co_return;
              }
              const QImage image = QImage::fromData(QByteArray::fromStdString(result.value().body));
              // The address is compared again because setURL may have been called during the
              // transfer, and a late answer must not replace the newer show's picture. Data that
              // does not decode to an image is dropped.
              if (!image.isNull() && self->m_url == wanted) {
                  self->m_image = image;
                  self->update();
              }
          });
}

void PodcastArtworkThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, width(), height());
    QPainterPath clip;
    clip.addRoundedRect(square, cornerRadius(), cornerRadius());
    // The clip is set before either branch draws, so the artwork and the placeholder get the same
    // rounded corners.
    painter.setClipPath(clip);
    if (!m_image.isNull()) {
        // The picture is scaled until it covers the square and is then centred, with the overhang
        // cut by the clip. An image of 100 by 50 in a square of 52 becomes 104 by 52 and loses 26
        // at each side.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(square.center().x() - scaled.width() / 2, square.center().y() - scaled.height() / 2,
                              scaled.width(), scaled.height()),
            m_image);
        return;
    }
    QColor fill = m_palette.ink;
    fill.setAlphaF(0.07f);
    painter.fillRect(square, fill);
    // A microphone, `placeholderSymbolSize` high: the capsule, its cradle and the stand.
    QColor symbolColor = m_palette.ink;
    symbolColor.setAlphaF(0.42f);
    const double h = placeholderSymbolSize();
    const QPointF centre = square.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(symbolColor);
    painter.drawRoundedRect(QRectF(centre.x() - h * 0.2, centre.y() - h * 0.5, h * 0.4, h * 0.62), h * 0.2, h * 0.2);
    QPen stroke(symbolColor, std::max(1.0, h * 0.08));
    stroke.setCapStyle(Qt::RoundCap);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 180 and sweeping another 180 degrees therefore draws the lower half, a cradle
    // open at the top.
    painter.drawArc(QRectF(centre.x() - h * 0.32, centre.y() - h * 0.22, h * 0.64, h * 0.5), 180 * 16, 180 * 16);
    // The stand starts at 0.28 of the height below the centre, exactly where the arc's rectangle
    // ends (-0.22 + 0.5).
    painter.drawLine(QPointF(centre.x(), centre.y() + h * 0.28), QPointF(centre.x(), centre.y() + h * 0.45));
    painter.drawLine(
        QPointF(centre.x() - h * 0.18, centre.y() + h * 0.47), QPointF(centre.x() + h * 0.18, centre.y() + h * 0.47));
}

// MARK: Card

DesktopPodcastModule::DesktopPodcastModule(PodcastCatcherModel& catcher, Clock& clock,
    const DesktopDashboardPalette& palette, double fontScale, std::shared_ptr<HttpTransport> artworkTransport,
    QWidget* parent)
    : QWidget(parent)
    , m_catcher(catcher)
    , m_clock(clock)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    setObjectName(QStringLiteral("podcastCard"));
    setAccessibleName(text("Podcast Catcher"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // sizeHint depends on the font scale, which the initialiser list has already set.
    setFixedHeight(sizeHint().height());

    // Header: search and remove, placed at the trailing end of the title row.
    m_header = new QWidget(this);
    // The header begins as a child of the card; placeHeader later moves it to the parent widget.
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(7);
    const QString headerStyle
        = QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }").arg(rgba(ink(0.58)));
    m_searchButton = plainButton(symbol("magnifyingglass"), text("Search podcasts"), m_header);
    m_searchButton->setObjectName(QStringLiteral("searchPodcasts"));
    m_removeButton = plainButton(symbol("trash"), text("Remove podcast"), m_header);
    m_removeButton->setObjectName(QStringLiteral("removePodcast"));
    for (auto* button : {m_searchButton, m_removeButton}) {
        button->setFont(font(12, QFont::DemiBold));
        button->setStyleSheet(headerStyle);
        button->setFixedSize(18, 18);
        headerRow->addWidget(button);
    }
    connect(m_searchButton, &QToolButton::clicked, this, [this] { setShowingPodcastSearch(!m_showingSearch); });
    // Nothing is redrawn here, since the changed subscriptions come back through the observers
    // registered at the end of this constructor.
    connect(m_removeButton, &QToolButton::clicked, this, [this] { m_catcher.removeSelectedSubscription(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 8);
    column->setSpacing(7);

    // Picker row.
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(7);
    m_subscriptionMenuButton = new QToolButton(this);
    m_subscriptionMenuButton->setObjectName(QStringLiteral("subscriptionMenu"));
    m_subscriptionMenuButton->setPopupMode(QToolButton::InstantPopup);
    // refresh elides the title against this same width of 124, so the two numbers must change
    // together.
    m_subscriptionMenuButton->setFixedWidth(124);
    m_subscriptionMenuButton->setFont(font(10, QFont::DemiBold));
    // Qt's own menu arrow is hidden because refresh appends a chevron to the button's text.
    m_subscriptionMenuButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; color: %1; text-align: left; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(rgba(ink(0.66))));
    m_subscriptionMenu = new QMenu(m_subscriptionMenuButton);
    m_subscriptionMenuButton->setMenu(m_subscriptionMenu);
    pickerRow->addWidget(m_subscriptionMenuButton);
    pickerRow->addStretch(0);

    m_episodePicker = new QToolButton(this);
    m_episodePicker->setObjectName(QStringLiteral("episodePicker"));
    m_episodePicker->setAccessibleName(text("Select podcast episode"));
    m_episodePicker->setFixedHeight(25);
    m_episodePicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_episodePicker->setFont(font(10, QFont::DemiBold));
    m_episodePicker->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 7px; background: %1; color: %2; padding: 0 8px; "
                       "text-align: left; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(rgba(ink(0.055)), rgba(ink(0.66))));
    // The button carries no text of its own. Its face is this row of labels, which lets the title
    // shrink while the bullet and the trailing symbol keep their places.
    auto* pickerLabel = new QHBoxLayout(m_episodePicker);
    pickerLabel->setContentsMargins(8, 0, 8, 0);
    pickerLabel->setSpacing(7);
    auto* bullet = new QLabel(symbol("list.bullet"), m_episodePicker);
    bullet->setTextFormat(Qt::PlainText);
    bullet->setFont(font(9, QFont::DemiBold));
    m_pickerTitle = new QLabel(m_episodePicker);
    m_pickerTitle->setObjectName(QStringLiteral("episodePickerTitle"));
    m_pickerTitle->setFont(font(10, QFont::DemiBold));
    // Ignored makes the layout disregard the label's size hint, so a long title cannot widen the
    // card. refresh then elides the text to whatever width the layout has given.
    m_pickerTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Texts from a feed or the directory are shown as written, never as markup.
    m_pickerTitle->setTextFormat(Qt::PlainText);
    m_pickerTrailing = new QLabel(m_episodePicker);
    m_pickerTrailing->setTextFormat(Qt::PlainText);
    m_pickerTrailing->setFont(font(8, QFont::Bold));
    for (auto* label : {bullet, m_pickerTitle, m_pickerTrailing}) {
        // The labels lie over the button and would otherwise take the mouse events meant for it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(ink(0.66))));
    }
    pickerLabel->addWidget(bullet);
    pickerLabel->addWidget(m_pickerTitle, 1);
    pickerLabel->addSpacing(4);
    pickerLabel->addWidget(m_pickerTrailing);
    // The episodes' list is made when the feed's episodes change, not at each opening; it scrolls and
    // is moved through with the keyboard, however long the feed.
    m_episodeList = new PodcastEpisodeListModel(this);
    m_episodePopup = new PodcastEpisodePopup(
        *m_episodeList,
        [this](int row) {
            // The row is turned into an episode id and looked up in the model's current list, so
            // play receives the model's own record. If the id is no longer there, nothing happens.
            const std::string id = m_episodeList->episodeID(row);
            for (const auto& episode : m_catcher.episodes.peek()) {
                if (episode.id == id) {
                    m_catcher.play(episode);
                    // Leaving right after play means the loop does not go on through a list that
                    // the call may have changed.
                    return;
                }
            }
        },
        this);
    connect(m_episodePicker, &QToolButton::clicked, this, [this] { m_episodePopup->open(m_episodePicker); });
    pickerRow->addWidget(m_episodePicker, 1);
    column->addLayout(pickerRow);

    // Player panel.
    auto* player = new QFrame(this);
    player->setObjectName(QStringLiteral("podcastPlayer"));
    // The selector names this one frame, so the background and the radius are not inherited by the
    // labels and buttons inside it.
    player->setStyleSheet(
        QStringLiteral("QFrame#podcastPlayer { background: %1; border-radius: 9px; }").arg(rgba(ink(0.045))));
    auto* playerColumn = new QVBoxLayout(player);
    playerColumn->setContentsMargins(8, 8, 8, 8);
    playerColumn->setSpacing(5);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(8);
    // 52 is also the fixed height of the summary box below; the artwork and the texts beside it
    // share that space.
    m_thumbnail = new PodcastArtworkThumbnail(52, m_palette, std::move(artworkTransport), player);
    summary->addWidget(m_thumbnail, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(player);
    m_title->setObjectName(QStringLiteral("episodeTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(font(11, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(ink(0.82))));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_description = new QLabel(player);
    m_description->setObjectName(QStringLiteral("episodeDescription"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    m_description->setFont(font(8, QFont::Normal));
    m_description->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(ink(0.5))));
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    texts->addStretch(1);
    summary->addLayout(texts, 1);
    // The row is wrapped in a widget so that it can have a fixed height. A longer title or
    // description then cannot push the slider and buttons down.
    auto* summaryBox = new QWidget(player);
    summaryBox->setLayout(summary);
    summary->setContentsMargins(0, 0, 0, 0);
    summaryBox->setFixedHeight(52);
    playerColumn->addWidget(summaryBox);

    m_slider = new QSlider(Qt::Horizontal, player);
    m_slider->setObjectName(QStringLiteral("episodePosition"));
    m_slider->setAccessibleName(text("Episode position"));
    m_slider->setFixedHeight(12);
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 3px; background: %1; border-radius: 1px; }"
                       "QSlider::sub-page:horizontal { background: %2; border-radius: 1px; }"
                       "QSlider::handle:horizontal { width: 10px; margin: -4px 0; border-radius: 5px; "
                       "background: %3; }")
            .arg(rgba(ink(0.14)), rgba(ink(0.5)), rgba(ink(0.85))));
    // The slider counts milliseconds, so 12500 seeks to 12.5 seconds. refresh also changes the
    // value, and without the flag each redraw during playback would send a seek back to the model.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_updatingSlider) {
            m_catcher.seek(value / 1000.0);
        }
    });
    playerColumn->addWidget(m_slider);

    auto* timeRow = new QHBoxLayout;
    m_elapsed = new QLabel(player);
    m_elapsed->setTextFormat(Qt::PlainText);
    m_elapsed->setObjectName(QStringLiteral("elapsedTime"));
    m_total = new QLabel(player);
    m_total->setTextFormat(Qt::PlainText);
    m_total->setObjectName(QStringLiteral("totalTime"));
    for (auto* label : {m_elapsed, m_total}) {
        QFont timeFont = font(8, QFont::Medium);
        timeFont.setStyleHint(QFont::Monospace);
        label->setFont(timeFont);
        // Tiny figures, whose thin strokes reach little of their ink: stronger than the other captions.
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(ink(0.85))));
    }
    timeRow->addWidget(m_elapsed);
    timeRow->addStretch(1);
    timeRow->addWidget(m_total);
    playerColumn->addLayout(timeRow);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(18);
    transport->addStretch(1);
    // Captures by reference, which is fine because the lambda is called only within this
    // constructor.
    const auto transportButton = [&](const char* name, const QString& help, bool prominent) {
        auto* button = plainButton(symbol(name), help, player);
        const int side = prominent ? 28 : 22;
        button->setFixedSize(side, side);
        button->setFont(font(prominent ? 12 : 10, QFont::DemiBold));
        // The first arg call fills %1, the lowest marker, and the call with three strings fills %2
        // to %4. Half the side as radius makes the button round: 14 for the 28-point one, 11 for
        // those of 22.
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: %1px; background: %2; color: %3; }"
                           "QToolButton:disabled { color: %4; }")
                .arg(side / 2)
                .arg(rgba(ink(prominent ? 0.12 : 0.055)), rgba(ink(0.78)), rgba(ink(0.25))));
        transport->addWidget(button);
        return button;
    };
    m_back = transportButton("gobackward.5", text("Back 5 seconds"), false);
    m_back->setObjectName(QStringLiteral("back5"));
    // The symbol and help text given here last only until the first refresh, which sets an icon
    // and a text to match the playing state.
    m_playPause = transportButton("play.fill", text("Play"), true);
    m_playPause->setObjectName(QStringLiteral("playPause"));
    m_forward = transportButton("goforward.5", text("Forward 5 seconds"), false);
    m_forward->setObjectName(QStringLiteral("forward5"));
    transport->addStretch(1);
    playerColumn->addLayout(transport);
    connect(m_back, &QToolButton::clicked, this, [this] { m_catcher.seek(m_catcher.currentTime.peek() - 5); });
    connect(m_forward, &QToolButton::clicked, this, [this] { m_catcher.seek(m_catcher.currentTime.peek() + 5); });
    connect(m_playPause, &QToolButton::clicked, this, [this] { m_catcher.togglePlayback(); });
    column->addWidget(player);
    column->addStretch(1);

    // The search popover.
    m_popover = new QFrame(this, Qt::Popup);
    // The frame is a Qt::Popup window, which Qt closes by itself on a click outside it.
    m_popover->setObjectName(QStringLiteral("podcastSearchPanel"));
    m_popover->setFixedWidth(300);
    m_popover->setMinimumHeight(145);
    // The colour is worked out in a lambda called on the spot, which lowers the alpha on a copy
    // and leaves the palette as it is.
    m_popover->setStyleSheet(QStringLiteral("QFrame#podcastSearchPanel { background: %1; }").arg([this] {
        QColor surface = m_palette.surface;
        surface.setAlphaF(0.98f);
        return rgba(surface);
    }()));
    auto* panel = new QVBoxLayout(m_popover);
    panel->setContentsMargins(12, 12, 12, 12);
    panel->setSpacing(10);
    auto* heading = new QLabel(text("FIND A PODCAST"), m_popover);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = font(10, QFont::Bold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(0.58))));
    panel->addWidget(heading);
    auto* fieldBox = new QFrame(m_popover);
    fieldBox->setObjectName(QStringLiteral("podcastSearchField"));
    fieldBox->setFixedHeight(24);
    fieldBox->setStyleSheet(
        QStringLiteral("QFrame#podcastSearchField { background: %1; border-radius: 7px; }").arg(rgba(ink(0.055))));
    auto* fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(7, 0, 7, 0);
    fieldRow->setSpacing(6);
    auto* glass = new QLabel(symbol("magnifyingglass"), fieldBox);
    glass->setTextFormat(Qt::PlainText);
    glass->setFont(font(9, QFont::DemiBold));
    glass->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(ink(0.42))));
    fieldRow->addWidget(glass);
    m_field = new QLineEdit(fieldBox);
    m_field->setObjectName(QStringLiteral("podcastSearchText"));
    m_field->setPlaceholderText(text("Search podcasts"));
    m_field->setAccessibleName(text("Search podcasts"));
    m_field->setFrame(false);
    m_field->setFont(font(10, QFont::Normal));
    // The inks in the palette: a style sheet's colour would also make the placeholder's, at half of it.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Text, ink(0.9));
    fieldPalette.setColor(QPalette::PlaceholderText, ink(secondaryTextOpacity));
    m_field->setPalette(fieldPalette);
    // textEdited reports typing but not setText. setSearchQuery can therefore write to the field
    // without being called again by its own change.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& query) { setSearchQuery(query); });
    fieldRow->addWidget(m_field, 1);
    m_spinner = new QLabel(QStringLiteral("\u25CC"), fieldBox);
    m_spinner->setTextFormat(Qt::PlainText);
    m_spinner->setObjectName(QStringLiteral("searchSpinner"));
    m_spinner->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(ink(0.6))));
    fieldRow->addWidget(m_spinner);
    m_clear = plainButton(symbol("xmark.circle.fill"), text("Clear search"), fieldBox);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }").arg(rgba(ink(0.72))));
    connect(m_clear, &QToolButton::clicked, this, [this] { clearPodcastSearch(); });
    fieldRow->addWidget(m_clear);
    panel->addWidget(fieldBox);
    m_status = new QWidget(m_popover);
    m_status->setObjectName(QStringLiteral("podcastSearchStatus"));
    m_statusLayout = new QVBoxLayout(m_status);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    m_statusLayout->setSpacing(2);
    panel->addWidget(m_status);
    panel->addStretch(1);
    // Lets eventFilter notice when the popup closes without a call to setShowingPodcastSearch.
    m_popover->installEventFilter(this);

    const auto listEpisodes = [this] { m_episodeList->setEpisodes(m_catcher.episodes.peek()); };
    m_catcher.episodes.observe(this, listEpisodes);
    // Run once by hand, so the list holds the episodes the model already has at this point.
    listEpisodes();
    const auto markCurrent = [this] {
        const auto& current = m_catcher.currentEpisode.peek();
        // With no current episode the mark is cleared by passing an empty optional.
        m_episodeList->setCurrentEpisode(current ? std::optional<std::string>(current->id) : std::nullopt);
    };
    m_catcher.currentEpisode.observe(this, markCurrent);
    markCurrent();

    // Redraw whatever the model changes.
    const auto redraw = [this] { refresh(); };
    // The observables hold different value types, so they are listed as pointers to their common
    // base and share one redraw.
    for (const ObservableBase* observable :
        std::initializer_list<const ObservableBase*>{&m_catcher.loadedFeedArtworkURL, &m_catcher.subscriptions,
            &m_catcher.selectedSubscriptionID, &m_catcher.episodes, &m_catcher.currentEpisode, &m_catcher.currentTime,
            &m_catcher.duration, &m_catcher.isPlaying, &m_catcher.isLoadingFeed, &m_catcher.subscriptionsAreUnsaved,
            &m_catcher.selectedFeedError}) {
        observable->observe(this, redraw);
    }
    // The menu's entries follow the model while it is open: one entry per subscription, kept.
    const auto listSubscriptions = [this] { refreshSubscriptionMenu(); };
    // The menu has observers of its own because refresh also runs for each change of the playback
    // time, when the entries need no work.
    m_catcher.subscriptions.observe(this, listSubscriptions);
    m_catcher.selectedSubscriptionID.observe(this, listSubscriptions);
    listSubscriptions();
    const auto redrawSearch = [this] { refreshSearchPanel(); };
    // isLoadingFeed is observed here as well as for the card, since the rows' ADD buttons are
    // disabled while a feed loads.
    for (const ObservableBase* observable : std::initializer_list<const ObservableBase*>{
             &m_catcher.searchResults, &m_catcher.isSearching, &m_catcher.errorMessage, &m_catcher.isLoadingFeed}) {
        observable->observe(this, redrawSearch);
    }
    // The first drawing comes last because both functions write to widgets that are created
    // throughout this constructor.
    refresh();
    refreshSearchPanel();
}

DesktopPodcastModule::~DesktopPodcastModule()
{
    // Both tasks work on the model through plain pointers, and the search task on the clock too,
    // so they are told to stop when the card goes.
    m_appearance.cancel();
    m_searchTrigger.cancel();
    // Once placeHeader has given the header to the parent widget, Qt no longer deletes it together
    // with the card, and it would stay behind in the title row. While it is still the card's own
    // child, Qt deletes it.
    if (m_header && m_header->parent() != this) {
        delete m_header;
    }
}

QSize DesktopPodcastModule::sizeHint() const
{
    // The 20 taken off is the height of the title row above this content, the same 20 that
    // placeHeader centres the buttons in.
    return QSize(330, static_cast<int>(std::lround(cardHeight * m_fontScale - 20)));
}

QFont DesktopPodcastModule::font(double size, QFont::Weight weight) const
{
    return scaledFont(size, weight, m_fontScale);
}

QColor DesktopPodcastModule::ink(double opacity) const
{
    return inkAt(m_palette, opacity);
}

QWidget* DesktopPodcastModule::searchPanel() const
{
    return m_popover;
}

void DesktopPodcastModule::placeHeader()
{
    if (!m_header) {
        return;
    }
    QWidget* host = parentWidget();
    // The parent is changed, and the event filter installed, only when the header is not there
    // yet. The filter brings placeHeader back whenever that widget is resized.
    if (host && m_header->parent() != host) {
        m_header->setParent(host);
        host->installEventFilter(this);
    }
    // The size has to be settled before the position is worked out from it. Two buttons of 18 with
    // a gap of 7 make 43 by 18, so in a parent 350 wide the header lands at x 299 and y 1.
    m_header->adjustSize();
    if (host) {
        // The trailing end of the dashboard's 20-point title row above this content.
        m_header->move(host->width() - m_header->width() - 8, (20 - m_header->height()) / 2);
    } else {
        // Without a parent widget the header stays in the card's own top corner.
        m_header->move(width() - m_header->width() - 10, 0);
    }
    m_header->raise();
    // setParent hides a widget, so visibility is set again after the move. With no subscriptions
    // the whole header is hidden, the search button included.
    m_header->setVisible(!m_catcher.subscriptions.peek().empty());
}

void DesktopPodcastModule::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Titles are elided to measured widths, so a new width calls for new texts.
    refresh();
}

void DesktopPodcastModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeHeader();
    // A window that is restored sends another show event. Since hideEvent leaves the flag set for
    // a spontaneous hide, that show stops here and does not load the feed again.
    if (m_shown) {
        return;
    }
    m_shown = true;
    // The task captures the model and not the card, so it does not touch the widget after
    // resuming.
    m_appearance = TaskHandle::start(
        [catcher = &m_catcher](CancellationToken) -> QCoro::Task<> { co_await catcher->loadSelectedFeedIfNeeded(); });
    // A query set while the card was hidden started no search, because restartSearchTrigger
    // returns early then. It is picked up here.
    restartSearchTrigger();
}

void DesktopPodcastModule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Spontaneous means that the window system hid the window, for instance by minimising it. The
    // card still counts as shown and its tasks go on.
    if (event->spontaneous()) {
        return;
    }
    m_shown = false;
    m_appearance.cancel();
    m_searchTrigger.cancel();
}

bool DesktopPodcastModule::eventFilter(QObject* watched, QEvent* event)
{
    // Covers each way the popup can close, including a click outside it. If the flag stayed true,
    // the next click on the search button would hide a closed popup and not open it.
    if (watched == m_popover && event->type() == QEvent::Hide) {
        m_showingSearch = false;
    } else if (m_header && watched == m_header->parent() && event->type() == QEvent::Resize) {
        placeHeader();
    }
    // Events are only observed: the base class returns false, so the watched widgets still handle
    // them.
    return QWidget::eventFilter(watched, event);
}

void DesktopPodcastModule::refresh()
{
    const auto& subscriptions = m_catcher.subscriptions.peek();
    const auto selected = m_catcher.selectedSubscription();
    const auto& current = m_catcher.currentEpisode.peek();
    const bool loading = m_catcher.isLoadingFeed.peek();
    // Placed again on each redraw because the header's visibility follows the subscription list.
    placeHeader();

    m_subscriptionMenuButton->setVisible(!subscriptions.empty());
    // The text is measured in the button's own font. With a chevron 12 wide, the title has 124 -
    // 12 - 6 = 106 left.
    const QFontMetrics menuMetrics(m_subscriptionMenuButton->font());
    const QString menuTitle = selected ? qstring(selected->title) : text("Podcasts");
    const QString chevron = QStringLiteral(" ") + symbol("chevron.down");
    // A title from the feed is elided first, then shown with its directional controls closed.
    m_subscriptionMenuButton->setText(
        displayText(menuMetrics.elidedText(menuTitle, Qt::ElideRight, 124 - menuMetrics.horizontalAdvance(chevron) - 6),
            DisplayTextKind::title)
        + chevron);

    m_episodePicker->setEnabled(!m_catcher.episodes.peek().empty());
    const QString episodeTitle = current ? qstring(current->title) : text("Select an episode");
    // The width is floored at 0 before it goes into the eliding. The result depends on the label's
    // present width, which is why resizeEvent calls refresh.
    m_pickerTitle->setText(
        displayText(QFontMetrics(m_pickerTitle->font())
                        .elidedText(episodeTitle, Qt::ElideRight, std::max(0, m_pickerTitle->width())),
            DisplayTextKind::title));
    // The tool tip carries the full title. Qt guesses whether a tool tip is rich text, so the text
    // goes through the variant for automatic formats, unlike the plain-text label.
    m_pickerTitle->setToolTip(displayTextForAutoFormat(episodeTitle, DisplayTextKind::title));
    m_pickerTrailing->setText(loading ? QStringLiteral("\u25CC") : symbol("chevron.down"));

    // Cheap to call on each redraw, since setURL returns at once for an address it already has.
    m_thumbnail->setURL(m_catcher.displayArtworkURL());
    // That subscriptions are not being saved goes before the episode's description, and so does why the
    // show's feed could not be read (its episodes stay listed, as they were).
    const bool unsaved = m_catcher.subscriptionsAreUnsaved.peek();
    const auto& feedError = m_catcher.selectedFeedError.peek();
    const bool hasDescription = unsaved || feedError || (current && current->descriptionText);
    m_title->setText(current ? displayText(current->title, DisplayTextKind::title) : podcastStatusText(m_catcher));
    const int titleLine = QFontMetrics(m_title->font()).lineSpacing();
    // The summary box has a fixed height, so the title gives up its third line when a description
    // follows.
    m_title->setMaximumHeight(titleLine * (hasDescription ? 2 : 3));
    m_description->setVisible(hasDescription);
    if (hasDescription) {
        // The order is unsaved notice, feed error, description. The last branch may dereference
        // current and its text: hasDescription was true and the first two reasons are ruled out,
        // so both must be present.
        const QString description = unsaved ? podcastUnsavedSubscriptionsText()
            : feedError ? symbol("exclamationmark.triangle") + QStringLiteral(" ") + displayText(*feedError)
                        : displayText(*current->descriptionText);
        m_description->setText(description);
        // The episode's own description gets an empty tool tip, which also clears one left over
        // from an earlier error.
        m_description->setToolTip(unsaved ? displayTextForAutoFormat(description)
                : feedError               ? displayTextForAutoFormat(*feedError)
                                          : QString());
        m_description->setMaximumHeight(QFontMetrics(m_description->font()).lineSpacing() * 2);
    }

    const double duration = m_catcher.duration.peek();
    // Raised around both calls below, because setRange can change the value too, when it cuts it
    // to the new limits.
    m_updatingSlider = true;
    // The range is in milliseconds. An unknown duration of 0 still gives a range of one second,
    // and the cap of 2,000,000 seconds gives 2,000,000,000, which fits an int of at most
    // 2,147,483,647.
    m_slider->setRange(0, static_cast<int>(std::lround(std::min(std::max(duration, 1.0), 2.0e6) * 1000)));
    // Has to follow setRange, since a slider cuts its value to the range it has. With the range of
    // a shorter episode still in place, the position would be shown too early.
    m_slider->setValue(static_cast<int>(std::lround(std::clamp(m_catcher.currentTime.peek(), 0.0, 2.0e6) * 1000)));
    m_updatingSlider = false;
    m_slider->setEnabled(current.has_value());
    m_elapsed->setText(podcastTimeText(m_catcher.currentTime.peek()));
    // A duration of 0 counts as not known and is shown as dashes, not as "0:00".
    m_total->setText(duration > 0 ? podcastTimeText(duration) : QStringLiteral("--:--"));
    m_back->setEnabled(current.has_value());
    m_forward->setEnabled(current.has_value());
    const bool playing = m_catcher.isPlaying.peek();
    // Painted, whatever fonts the machine has.
    m_playPause->setText(QString());
    m_playPause->setIcon(
        paintedSymbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), ink(0.78), 12));
    m_playPause->setToolTip(playing ? text("Pause") : text("Play"));
    // The accessible name follows the tool tip, so a screen reader announces what the next click
    // does.
    m_playPause->setAccessibleName(m_playPause->toolTip());
}

void DesktopPodcastModule::refreshSubscriptionMenu()
{
    const auto& subscriptions = m_catcher.subscriptions.peek();
    const auto& selected = m_catcher.selectedSubscriptionID.peek();
    // This is a copy of the menu's action list. It stays in step because entries removed from the
    // menu are taken from the copy as well.
    QList<QAction*> entries = m_subscriptionMenu->actions();
    // Surplus entries go from the end: with five entries and three subscriptions, the last two are
    // deleted. Deleting an action also removes it from the menu. The rest are kept and relabelled,
    // so an open menu is not emptied under the pointer.
    while (entries.size() > static_cast<qsizetype>(subscriptions.size())) {
        delete entries.takeLast();
    }
    for (std::size_t i = 0; i < subscriptions.size(); ++i) {
        const PodcastSubscription& subscription = subscriptions[i];
        QAction* entry = nullptr;
        if (i < static_cast<std::size_t>(entries.size())) {
            entry = entries[static_cast<qsizetype>(i)];
        } else {
            entry = m_subscriptionMenu->addAction(QString());
            // Connected once, when the entry is made. The id is read from the entry at the moment
            // of the click and not captured, because a later run may give the same entry to
            // another subscription.
            connect(entry, &QAction::triggered, this, [this, entry] {
                const std::string id = entry->data().toString().toStdString();
                // The task has the model and its own copy of the id, so it depends neither on the
                // entry nor on the card.
                TaskHandle::start(
                    [catcher = &m_catcher, id](CancellationToken) -> QCoro::Task<> { co_await catcher->select(id); });
            });
        }
        // The data is rewritten for reused entries too; otherwise a click would select the
        // subscription that was at this position before.
        entry->setData(QString::fromStdString(subscription.id));
        entry->setText((selected == subscription.id ? symbol("checkmark") + QStringLiteral(" ") : QString())
            + displayButtonText(subscription.title, DisplayTextKind::title));
    }
}

// MARK: Search popover

void DesktopPodcastModule::setSearchQuery(const QString& query)
{
    // An unchanged query must not restart the pause before the search.
    if (query == m_searchQuery) {
        return;
    }
    m_searchQuery = query;
    // When the change came from typing, the field already has this text, and setting it again
    // would throw the cursor to the end.
    if (m_field->text() != query) {
        m_field->setText(query);
    }
    refreshSearchPanel();
    restartSearchTrigger();
}

void DesktopPodcastModule::setShowingPodcastSearch(bool showing)
{
    m_showingSearch = showing;
    if (!showing) {
        // Hiding also passes through eventFilter, which sets the flag to false once more without
        // harm.
        m_popover->hide();
        return;
    }
    // The order counts: the content decides the size, and the position needs the width. At 300
    // wide, the left edge lies 150 to the left of the button's middle and the top 4 below its
    // lower edge.
    refreshSearchPanel();
    m_popover->adjustSize();
    const QPoint anchor = m_searchButton->mapToGlobal(QPoint(m_searchButton->width() / 2, m_searchButton->height()));
    m_popover->move(anchor.x() - m_popover->width() / 2, anchor.y() + 4);
    m_popover->show();
    m_field->setFocus();
}

void DesktopPodcastModule::clearPodcastSearch()
{
    setSearchQuery(QString());
    // Called separately because setSearchQuery returns early for a query that is already empty,
    // while the model may still hold results or an error.
    m_catcher.clearSearch();
}

void DesktopPodcastModule::restartSearchTrigger()
{
    // The previous task is cancelled before anything else, so of "p", "po" and "pod" typed quickly
    // only the last is left waiting. While the card is hidden, the method ends after this.
    m_searchTrigger.cancel();
    if (!m_shown) {
        return;
    }
    // The query is copied into the task, so later typing does not alter a search that is already
    // under way.
    m_searchTrigger = TaskHandle::start([catcher = &m_catcher, clock = &m_clock, query = m_searchQuery.toStdString()](
                                            CancellationToken token) -> QCoro::Task<> {
        // An empty function: this caller has nothing to run after the pause.
        const std::function<void()> nothingAfterPause;
        co_await runDebouncedPodcastSearch(*catcher, *clock, query, token, nothingAfterPause);
    });
}

void DesktopPodcastModule::subscribe(const PodcastSearchResult& result)
{
    // The card may be deleted while the feed is being fetched, so it is reached through a QPointer
    // after the wait. The result is copied as well, because a rebuild of the panel can delete the
    // row it came from.
    QPointer<DesktopPodcastModule> self(this);
    TaskHandle::start([self, catcher = &m_catcher, result](CancellationToken) -> QCoro::Task<> {
        co_await subscribeToSearchResult(*catcher, result);
        // The popover closes only when no error is set. After a failure it stays open with the
        // query in place, and refreshSearchPanel shows the message.
        if (self && !catcher->errorMessage.peek()) {
            self->setSearchQuery(QString());
            self->setShowingPodcastSearch(false);
        }
    });
}

void DesktopPodcastModule::refreshSearchPanel()
{
    const bool searching = m_catcher.isSearching.peek();
    m_spinner->setVisible(searching);
    // The clear button and the spinner share the end of the field and are not shown together. The
    // query is tested untrimmed here, so one made of spaces can still be cleared.
    m_clear->setVisible(!searching && !m_searchQuery.isEmpty());

    // The status area is rebuilt from nothing each time. takeAt hands over the layout item but not
    // its widget, which belongs to m_status, so both are deleted; a null item ends the loop.
    while (QLayoutItem* item = m_statusLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto message = [this](const QString& words) {
        auto* label = new QLabel(words, m_status);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("podcastSearchMessage"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setMinimumHeight(72);
        label->setFont(font(9, QFont::Medium));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(secondaryTextOpacity))));
        m_statusLayout->addWidget(label);
    };
    // An error comes before everything else and replaces the results, which is why the method
    // returns after adding it.
    if (const auto& error = m_catcher.errorMessage.peek()) {
        auto* label
            = new QLabel(symbol("exclamationmark.triangle") + QStringLiteral(" ") + displayText(*error), m_status);
        label->setObjectName(QStringLiteral("podcastSearchError"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setMinimumHeight(72);
        // Room for three lines of text, but not below the minimum height of 72 set just above.
        label->setMaximumHeight(std::max(72, QFontMetrics(font(9, QFont::Medium)).lineSpacing() * 3));
        label->setFont(font(9, QFont::Medium));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(0.58))));
        m_statusLayout->addWidget(label);
        return;
    }
    // Spaces alone count as no query, so the prompt is shown and not the text for an empty result.
    if (m_searchQuery.trimmed().isEmpty()) {
        message(text("Search Apple\u2019s podcast directory"));
        return;
    }
    const auto& results = m_catcher.searchResults.peek();
    const bool loading = m_catcher.isLoadingFeed.peek();
    // The popover shows the first three results at most; with two results there are two rows.
    for (std::size_t index = 0; index < std::min<std::size_t>(3, results.size()); ++index) {
        const PodcastSearchResult& result = results[index];
        auto* row = new QWidget(m_status);
        row->setObjectName(QStringLiteral("podcastSearchResult"));
        row->setFixedHeight(25);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto* words = new QVBoxLayout;
        words->setSpacing(1);
        auto* title = new QLabel(row);
        auto* author = new QLabel(row);
        title->setTextFormat(Qt::PlainText);
        author->setTextFormat(Qt::PlainText);
        title->setFont(font(9, QFont::DemiBold));
        author->setFont(font(7, QFont::Normal));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(0.7))));
        author->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(0.7 * 0.55))));
        // The popover's width of 300, less its two margins of 12, less 50 left for the gap and the
        // ADD button, gives 226 for the texts.
        const int width = 300 - 24 - 50;
        // The text is elided before displayText prepares it, in the same order as for the titles
        // on the card.
        title->setText(displayText(QFontMetrics(title->font()).elidedText(qstring(result.title), Qt::ElideRight, width),
            DisplayTextKind::title));
        author->setText(
            displayText(QFontMetrics(author->font()).elidedText(qstring(result.author), Qt::ElideRight, width),
                DisplayTextKind::title));
        words->addWidget(title);
        words->addWidget(author);
        rowLayout->addLayout(words, 1);
        auto* add = new QToolButton(row);
        add->setObjectName(QStringLiteral("addPodcast"));
        add->setText(text("ADD"));
        QFont addFont = font(7, QFont::Bold);
        addFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
        add->setFont(addFont);
        // No second subscription can be started from here while a feed is loading; the change of
        // isLoadingFeed rebuilds the rows and enables the button again.
        add->setEnabled(!loading);
        add->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 7px; background: %1; color: %2; "
                                          "padding: 3px 6px; } QToolButton:disabled { color: %3; }")
                               .arg(rgba(ink(0.08)), rgba(ink(0.7)), rgba(ink(0.3))));
        // The lambda keeps its own copy of the result, because the model's list may be replaced
        // while the row is on screen.
        connect(add, &QToolButton::clicked, this, [this, result] { subscribe(result); });
        rowLayout->addWidget(add);
        m_statusLayout->addWidget(row);
    }
    // While a search is running, an empty list only means that no answer has come yet, so the text
    // waits for the search to end.
    if (results.empty() && !searching) {
        message(text("No podcasts found"));
    }
}

} // namespace quillfen
