// The transcript's rows, the limits of the image attachments and where the transcript scrolls to.
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptRows.h"

#include "AIChatWindowTestSupport.h"

#include <QDataStream>
#include <QFile>

#include <fstream>

#include <gtest/gtest.h>

using namespace quillfen;
using namespace quillfen::testing;

namespace transcript_rows_test {

using Display = AIChatTranscriptAttachment::Display;
using Kind = AIChatTranscriptRow::Kind;
using Role = AIChatMessage::Role;

std::vector<Kind> kinds(const std::vector<AIChatTranscriptRow>& rows)
{
    // Reducing the rows to their kinds lets one comparison check both their number and their
    // order.
    std::vector<Kind> result;
    for (const AIChatTranscriptRow& row : rows) {
        result.push_back(row.kind);
    }
    return result;
}

// A BMP header that claims a picture of `width` × `height` (the pixels are not there).
void writeBMPHeader(const std::filesystem::path& file, qint32 width, qint32 height)
{
    QFile out(QString::fromStdString(file.string()));
    // ASSERT returns from the function it stands in, so this helper has to return void.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QDataStream stream(&out);
    // QDataStream writes big-endian unless told otherwise, while BMP fields are little-endian.
    stream.setByteOrder(QDataStream::LittleEndian);
    // Written raw, because streaming a C string would put its length in front of the two letters.
    stream.writeRawData("BM", 2);
    // The file header takes 14 bytes and the info header 40, so the pixels start at 54 and the
    // file is 54 + 64 = 118 bytes long.
    stream << quint32(54 + 64) << quint16(0) << quint16(0) << quint32(54);
    // Each field's type fixes how many bytes it takes: changing one, for example to a plain 64-bit
    // integer, would shift every field after it.
    stream << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835)
           << qint32(2835) << quint32(0) << quint32(0);
    // These 64 bytes stand where the pixels would begin. A 20000 × 20000 picture of 24 bits would
    // need 1.2 billion.
    const QByteArray pixels(64, '\x7f');
    stream.writeRawData(pixels.constData(), pixels.size());
}

class AIChatTranscriptRowsTest : public AIChatWindowFixture { };

TEST_F(AIChatTranscriptRowsTest, FixtureConversationShowsBubblesAttachmentsAndTheThinkingRow)
{
    // The sunset and the notes exist on disk, whereas gone.png is deliberately not written, so the
    // third message has an attachment without a file.
    writeImage("Images/sunset.png", 400, 200);
    std::filesystem::create_directories(workspaceFile("Projects"));
    quillfen::testing::writeFile(workspaceFile("Projects/notes.md").string(), "# Notes\n");
    const std::vector<AIChatMessage> messages{
        message(Role::user, "Draw a sunset and note it down."),
        messageWith(Role::assistant, "Here it is.",
            {attachment(AIChatAttachment::Kind::image, "Images/sunset.png", "sunset.png"),
                attachment(AIChatAttachment::Kind::file, "Projects/notes.md", "notes.md")}),
        messageWith(Role::assistant, "", {attachment(AIChatAttachment::Kind::image, "Images/gone.png", "gone.png")}),
    };

    const auto rows = aiChatTranscriptRows({.messages = messages,
        .isLoadingHistory = false,
        .isSending = true,
        .workspaceRoot = root.path(),
        .imageMaxHeight = 120});

    // The thinking row comes last, even after an assistant's message. The ASSERT guards the
    // indexing below.
    ASSERT_EQ(kinds(rows), (std::vector<Kind>{Kind::message, Kind::message, Kind::message, Kind::thinking}));
    EXPECT_EQ(rows[0].role, Role::user);
    EXPECT_EQ(rows[0].messageID, messages[0].id);
    EXPECT_TRUE(rows[0].attachments.empty());
    EXPECT_EQ(rows[1].role, Role::assistant);
    EXPECT_EQ(rows[1].text, "Here it is.");
    ASSERT_EQ(rows[1].attachments.size(), 2u);
    EXPECT_EQ(rows[1].attachments[0].display, Display::image);
    // The 400 × 200 picture is limited to a height of 120, a factor of 0.6, which makes its width
    // 240.
    EXPECT_EQ(rows[1].attachments[0].image.size(), QSize(240, 120)); // decoded no larger than shown
    EXPECT_EQ(rows[1].attachments[1].display, Display::file);
    EXPECT_EQ(rows[1].attachments[1].file->filename(), "notes.md");
    ASSERT_EQ(rows[2].attachments.size(), 1u);
    EXPECT_EQ(rows[2].attachments[0].display, Display::missing);
    EXPECT_EQ(rows[2].attachments[0].displayName, "gone.png");
    // A missing attachment keeps its name for the label but has no path that could be opened.
    EXPECT_FALSE(rows[2].attachments[0].file);
}

TEST_F(AIChatTranscriptRowsTest, PlaceholderIsTheLoadingRowOrTheEmptyStateNeverBoth)
{
    const std::vector<AIChatMessage> none;
    const std::vector<AIChatMessage> one{message(Role::user, "Hi")};
    struct Case {
        // A reference, so the two vectors above must outlive the cases.
        const std::vector<AIChatMessage>& messages;
        bool loading;
        bool sending;
        std::vector<Kind> expected;
    };
    // Loading takes the place of the empty state and stands above messages already there. Sending
    // does not remove the empty state: with no messages the thinking row is added below it.
    const Case cases[] = {
        {none, true, false, {Kind::loading}},
        {none, false, false, {Kind::emptyState}},
        {none, false, true, {Kind::emptyState, Kind::thinking}},
        {one, true, false, {Kind::loading, Kind::message}},
        {one, false, false, {Kind::message}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kinds(aiChatTranscriptRows({.messages = c.messages,
                      .isLoadingHistory = c.loading,
                      .isSending = c.sending,
                      .workspaceRoot = root.path(),
                      .imageMaxHeight = 120})),
            c.expected)
            << "loading " << c.loading << " sending " << c.sending << " messages " << c.messages.size();
    }
    // The argument tells whether the chat is available, which picks between an invitation and a
    // hint at the missing key.
    EXPECT_EQ(aiChatEmptyStateText(true).title, "Start a conversation");
    EXPECT_EQ(
        aiChatEmptyStateText(true).subtitle, "Conversations and projects stay in Zentrova\u2019s local AI Workspace.");
    EXPECT_EQ(aiChatEmptyStateText(false).title, "AI connection unavailable");
    EXPECT_EQ(aiChatEmptyStateText(false).subtitle,
        "Add your API key in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat.");
}

TEST_F(AIChatTranscriptRowsTest, ImagesThatAreMissingOversizedOrUnreadableShowTheMissingLabel)
{
    writeImage("Images/fine.png", 64, 32);
    std::filesystem::create_directories(workspaceFile("Images"));
    // The file has only 118 bytes but claims 400 million pixels, so its length gives no hint of
    // the picture's size.
    writeBMPHeader(workspaceFile("Images/huge.bmp"), 20000, 20000);
    quillfen::testing::writeFile(workspaceFile("Images/garbage.png").string(), "not a picture at all");
    {
        // Larger than the file limit, whatever its contents.
        std::ofstream big(workspaceFile("Images/big.png"), std::ios::binary);
        // Seeking to the limit and writing one byte there makes the file one byte longer than
        // allowed, without writing out everything before it.
        big.seekp(static_cast<std::streamoff>(aiChatImageFileLimit));
        big.put('\0');
    }
    quillfen::testing::writeFile(workspaceFile("outside.png").string(), "");
    // The last path leads back to the existing fine.png and is still expected to be missing: a
    // path that climbs with two dots is turned down even when it ends inside the workspace.
    const struct {
        std::string path;
        Display expected;
    } cases[] = {
        {"Images/fine.png", Display::image},
        {"Images/absent.png", Display::missing},
        {"Images/huge.bmp", Display::missing},
        {"Images/garbage.png", Display::missing},
        {"Images/big.png", Display::missing},
        {"../outside.png", Display::missing},
        {"/etc/hostname", Display::missing},
        {"Images/../Images/fine.png", Display::missing},
    };
    for (const auto& c : cases) {
        const std::vector<AIChatMessage> messages{
            messageWith(Role::assistant, "", {attachment(AIChatAttachment::Kind::image, c.path, "picture")})};
        const auto rows = aiChatTranscriptRows({.messages = messages,
            .isLoadingHistory = false,
            .isSending = false,
            .workspaceRoot = root.path(),
            .imageMaxHeight = 280});
        ASSERT_EQ(rows.size(), 1u);
        // at() throws if the row has no attachment, where plain indexing would be undefined.
        EXPECT_EQ(rows[0].attachments.at(0).display, c.expected) << c.path;
    }
}

TEST_F(AIChatTranscriptRowsTest, DeletedFilesTurnIntoTheMissingLabelWhenTheRowsAreBuiltAgain)
{
    writeImage("Images/once.png", 20, 20);
    quillfen::testing::writeFile(workspaceFile("edited.txt").string(), "text");
    const std::vector<AIChatMessage> messages{messageWith(Role::assistant, "Done.",
        {attachment(AIChatAttachment::Kind::image, "Images/once.png", "once.png"),
            attachment(AIChatAttachment::Kind::file, "edited.txt", "edited.txt")})};
    // The same input is used for both builds, so any difference between them comes from the disk:
    // the rows look at the files anew each time and do not rely on an earlier result.
    const AIChatTranscriptInput input{.messages = messages,
        .isLoadingHistory = false,
        .isSending = false,
        .workspaceRoot = root.path(),
        .imageMaxHeight = 120};
    auto rows = aiChatTranscriptRows(input);
    EXPECT_EQ(rows[0].attachments[0].display, Display::image);
    EXPECT_EQ(rows[0].attachments[1].display, Display::file);

    std::filesystem::remove(workspaceFile("Images/once.png"));
    std::filesystem::remove(workspaceFile("edited.txt"));
    rows = aiChatTranscriptRows(input);
    // Images and other files end up with the same label, although their messages still list them.
    EXPECT_EQ(rows[0].attachments[0].display, Display::missing);
    EXPECT_EQ(rows[0].attachments[1].display, Display::missing);
}

TEST(AIChatTranscriptScrollTarget, SendingTargetsTheThinkingRowElseTheLastMessageElseTheBottom)
{
    const std::vector<AIChatMessage> none;
    const std::vector<AIChatMessage> two{message(Role::user, "a"), message(Role::assistant, "b")};
    // Sending decides first, whether or not there are messages; the last message and the bottom
    // marker count only when nothing is being sent.
    EXPECT_EQ(desktopAIChatScrollTarget(true, two).scrollID(), "ai-thinking");
    EXPECT_EQ(desktopAIChatScrollTarget(true, none).scrollID(), "ai-thinking");
    EXPECT_EQ(desktopAIChatScrollTarget(false, two).kind, DesktopAIChatScrollTarget::Kind::message);
    // Message rows are identified by their id without braces, so the target has to be written the
    // same way.
    EXPECT_EQ(desktopAIChatScrollTarget(false, two).scrollID(), two[1].id.toString(QUuid::WithoutBraces).toStdString());
    EXPECT_EQ(desktopAIChatScrollTarget(false, none).scrollID(), "ai-chat-conversation-bottom");

    // Negative lengths become 0 and others are rounded to the nearest whole pixel: 199.5 gives 200
    // and 199.4 gives 199.
    EXPECT_EQ(desktopAIChatViewportLength(-12.0), 0);
    EXPECT_EQ(desktopAIChatViewportLength(199.5), 200);
    EXPECT_EQ(desktopAIChatViewportLength(199.4), 199);
}

} // namespace transcript_rows_test
