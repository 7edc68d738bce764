// The X posts card on a virtual X display: posts with a loaded avatar and an author without a handle,
// a card whose token is missing from the keyring ("Try Again"), and one without a token; the picture
// is kept under the build folder's test-artifacts.
#include "XFeedTestModel.h"

#include "Quillfen/XFeed/Views/DesktopXPostModule.h"
#include "Quillfen/XFeed/Views/XPostCardModel.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace quillfen {
namespace xfeedscreenshottest {

using namespace std::chrono_literals;

// Splits this program into two roles: ChildShowsTheCards skips when the variable is unset and
// CardsOnAVirtualDisplay skips when it is set, so a child can't start a child of its own. Its
// value is also the stem of the name the child waits on.
constexpr const char* childVariable = "QUILLFEN_XFEED_SCREENSHOT_CHILD";

// A small round-ish picture for the avatar: a gradient disc.
std::string avatarPNG()
{
    QImage image(48, 48, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 48, 48);
    gradient.setColorAt(0, QColor(0x3d, 0xd6, 0x9c));
    gradient.setColorAt(1, QColor(0x6a, 0x4c, 0xf0));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The card in a frame like the dashboard's: the title row above the content on a faint surface.
QWidget* framed(QWidget* content, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("cardFrame"));
    // The selector names the frame, so the background doesn't spread to the labels and frames
    // inside the card.
    frame->setStyleSheet(QStringLiteral("QFrame#cardFrame { background: rgba(255,255,255,13); border-radius: 8px; }"));
    frame->setFixedSize(330, 252);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("   X FEED"), frame);
    title->setTextFormat(Qt::PlainText);
    title->setFixedHeight(20);
    title->setStyleSheet(QStringLiteral("color: rgba(255,255,255,143); font-weight: 600; font-size: 11px;"));
    layout->addWidget(title);
    // The frame becomes the owner of the card here, and `parent` owns the frame, so deleting the
    // window deletes both.
    content->setParent(frame);
    layout->addWidget(content);
    return frame;
}

// Puts three cards side by side on manual clocks, checks them, then holds the window open for the
// picture. The models are declared before the window, so the cards, which take references to them,
// are destroyed first.
TEST(XFeedScreenshot, ChildShowsTheCards)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of CardsOnAVirtualDisplay";
    }
    xfeedtesting::XFeedTestModel loaded;
    loaded.storeToken("secret");
    loaded.model->xFeedHashtag.set("#Aurora");
    loaded.model->xFeedMentionUsername.set("@skywatch");
    const std::string body = xfeedtesting::searchBody(
        {{"101",
             "Green curtains over the fjord \U0001F30C right now. Worth stepping outside if you are north of 60°! "
             "\u2728",
             "2024-05-01T09:52:00.000Z", "u1"},
            {"102", "Kp 6 forecast for tonight, clear skies expected along the coast. #Aurora", "2024-05-01T08:15:00Z",
                "u2"},
            {"103", "Reposting the camera settings thread for everyone asking.", "2024-04-30T21:40:00Z", ""},
            {"104", "not shown: the display count is three", "2024-04-30T20:00:00Z", "u1"}},
        "https://pbs.example.test");
    // The selection matches the two terms set above and the feed is two minutes old, fetched at
    // 09:58 by the manual clock. The card can therefore show it from the cache.
    const auto feed = XPostClient::decodeFeed(body, {"#Aurora", "@skywatch"}, loaded.clock->now() - 120);
    ASSERT_TRUE(feed);
    loaded.model->cacheXPostFeed(feed.value());
    loaded.model->xFeedDisplayCount.set(3);
    auto transport = std::make_shared<FakeHttpTransport>();
    const std::string picture = avatarPNG();
    // Just the avatar address gets a picture; any other request gets 404 with an empty body. The
    // lambda refers to the local picture, which has to outlive the last request.
    transport->setHandler([&picture](const HttpRequest& request) -> HttpResult {
        HttpResponse response;
        response.statusCode = request.url == "https://pbs.example.test/a.png" ? 200 : 404;
        response.body = response.statusCode == 200 ? picture : std::string();
        return response;
    });

    xfeedtesting::XFeedTestModel failing;
    // Raising the flag directly, without storeToken(), leaves the keyring empty: the model claims
    // a token that the load then can't read.
    failing.model->hasXAPIToken.set(true);
    failing.model->xFeedHashtag.set("news");
    xfeedtesting::XFeedTestModel tokenless;
    tokenless.model->xFeedHashtag.set("news");

    QWidget window;
    window.setWindowTitle(QStringLiteral("X feed"));
    window.setObjectName(QStringLiteral("xFeedWindow"));
    window.setStyleSheet(QStringLiteral("QWidget#xFeedWindow { background: #1d2b3a; }"));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    const auto& palette = DesktopDashboardPalette::darkWallpaper();
    auto* first = new DesktopXPostModule(*loaded.model, palette, 1.0, transport, [](const std::string&) {});
    auto* second = new DesktopXPostModule(*failing.model, palette, 1.0, transport, [](const std::string&) {});
    auto* third = new DesktopXPostModule(*tokenless.model, palette, 1.0, transport, [](const std::string&) {});
    for (QWidget* card : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(third)}) {
        row->addWidget(framed(card, &window), 0, Qt::AlignTop);
    }
    // Three frames of 330, two gaps and two margins of 16 make 1054; the height is 252 plus two
    // margins of 16.
    window.resize(3 * 330 + 64, 284);
    window.show();
    quillfen::testing::runEventsFor(300ms);
    // The cards wait on their manual clocks, so real time alone doesn't end the settling pause;
    // 600 ms of model time does.
    for (auto* model : {&loaded, &failing, &tokenless}) {
        model->clock->advance(600ms);
    }
    EXPECT_EQ(first->cardModel().state(), XPostCardModel::LoadState::loaded);
    EXPECT_EQ(second->cardModel().state(), XPostCardModel::LoadState::failed);
    // Of the three posts shown, the first has an author with a picture, the second an author
    // without one and the third no author, which makes one request. The failing card stops at the
    // keyring before sending any.
    EXPECT_EQ(transport->requests().size(), 1U) << "the avatar only; the cache needs no fetch";
    quillfen::testing::runEventsFor(1000ms);

    // Three rows; the author without a handle has neither a profile link nor an avatar picture.
    const auto avatars = first->findChildren<QAbstractButton*>(QStringLiteral("xPostAvatar"));
    ASSERT_EQ(avatars.size(), 3);
    EXPECT_TRUE(avatars[0]->isEnabled());
    EXPECT_FALSE(avatars[2]->isEnabled());
    EXPECT_EQ(first->findChildren<QFrame*>(QStringLiteral("xPostDivider")).size(), 2);
    EXPECT_FALSE(first->avatar("https://pbs.example.test/a.png").isNull());
    // The emoji of a post are drawn from a font that has them, not as missing-glyph boxes.
    const auto texts = first->findChildren<QLabel*>(QStringLiteral("xPostText"));
    ASSERT_EQ(texts.size(), 3);
    ASSERT_TRUE(texts[0]->text().contains(QString::fromUcs4(U"\U0001F30C")));
    QTextLayout layout(texts[0]->text(), texts[0]->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Font fallback splits a text into runs by font, so each run is checked; glyph index 0 is what
    // a font gives for a character it lacks.
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            EXPECT_NE(glyph, 0U) << "a missing glyph in " << run.rawFont().familyName().toStdString();
        }
    }
    // std::endl flushes, so a reader on a pipe sees the window id before the child starts to wait.
    std::cout << "READY " << window.winId() << std::endl;
    quillfen::testing::waitForParent(std::string(handshake) + ".1");
}

// The rows the card shows, top to bottom.
std::vector<QWidget*> shownRows(const QWidget& card)
{
    std::vector<QWidget*> rows;
    for (auto* row : card.findChildren<QWidget*>(QStringLiteral("xPostRow"))) {
        if (row->isVisibleTo(&card)) {
            rows.push_back(row);
        }
    }
    // findChildren() follows the order of the child lists, which after a refresh may differ from
    // the order on screen. y() is relative to the parent, so the comparison holds for rows that
    // share one.
    std::sort(rows.begin(), rows.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    return rows;
}

QString postText(const QWidget* row)
{
    const auto* label = row->findChild<QLabel*>(QStringLiteral("xPostText"));
    return label ? label->text() : QString();
}

// A refresh that brings a new post keeps the rows of the posts that stay, in their new order and with
// their new texts, adds the new post's row and removes the row of the post that went; the author
// button the user focused keeps the focus.
TEST(XFeedScreenshot, ARefreshKeepsTheRowsOfThePostsThatStay)
{
    xfeedtesting::XFeedTestModel loaded;
    loaded.storeToken("secret");
    loaded.model->xFeedHashtag.set("news");
    loaded.model->xFeedDisplayCount.set(3);
    auto transport = std::make_shared<xfeedtesting::ClockedTransport>(*loaded.clock);
    transport->body = xfeedtesting::searchBody({{"101", "first"}, {"102", "second"}, {"103", "third"}});
    DesktopXPostModule card(
        *loaded.model, DesktopDashboardPalette::darkWallpaper(), 1.0, transport, [](const std::string&) {});
    card.resize(330, 232);
    card.show();
    // A widget has the focus only inside the active window, and the offscreen platform may not
    // activate one by itself.
    QApplication::setActiveWindow(&card);
    loaded.clock->advance(600ms);
    quillfen::testing::runEventsWhile([&] { return shownRows(card).size() < 3; });
    const auto before = shownRows(card);
    ASSERT_EQ(before.size(), 3U);
    // A QPointer turns null when its widget is deleted, so the removed row can be recognised
    // without touching freed memory.
    const QPointer<QWidget> first = before[0];
    const QPointer<QWidget> second = before[1];
    const QPointer<QWidget> third = before[2];
    auto* author = second->findChild<QAbstractButton*>(QStringLiteral("xPostAuthor"));
    ASSERT_NE(author, nullptr);
    author->setFocus();
    ASSERT_TRUE(author->hasFocus());

    // 100 is new, 101 comes back with another text, 102 is unchanged and 103 is gone, so the two
    // kept rows each move down by one place.
    transport->body = xfeedtesting::searchBody({{"100", "newest"}, {"101", "first, edited"}, {"102", "second"}});
    card.cardModel().refresh();
    // The count alone won't do: it is 3 before the refresh too, so the wait also looks for the new
    // first text.
    quillfen::testing::runEventsWhile(
        [&] { return shownRows(card).size() != 3 || postText(shownRows(card)[0]) != "newest"; });
    // A widget given to deleteLater() goes when its DeferredDelete event is delivered, which plain
    // event processing may leave pending; without this `third` could still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto after = shownRows(card);
    ASSERT_EQ(after.size(), 3U);
    EXPECT_EQ(postText(after[0]), QStringLiteral("newest"));
    EXPECT_EQ(after[1], first.data()) << "the rows of the posts that stay are kept";
    EXPECT_EQ(after[2], second.data());
    EXPECT_FALSE(third) << "the row of the post that went is removed";
    // Both pointers are used below, `author` being a child of `second`, so the test stops here if
    // either row is gone.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(postText(first), QStringLiteral("first, edited"));
    EXPECT_TRUE(author->hasFocus()) << "the focused author button keeps the focus";
    int dividers = 0;
    for (const QWidget* divider : card.findChildren<QFrame*>(QStringLiteral("xPostDivider"))) {
        dividers += divider->isVisibleTo(&card) ? 1 : 0;
    }
    EXPECT_EQ(dividers, 2);
}

// The parent half: it names the child test in full, so renaming that test or its suite means
// changing the string here as well.
TEST(XFeedScreenshot, CardsOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures(
        "XFeedScreenshot.ChildShowsTheCards", childVariable, {std::string("x-feed-cards.png")}, 5000);
}

} // namespace xfeedscreenshottest
} // namespace quillfen
