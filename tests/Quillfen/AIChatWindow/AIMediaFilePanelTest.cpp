// The two questions the media-file broker asks when the assistant wants a file, with pictures kept under
// the build folder's test-artifacts: the permission question (its texts as shown, its three answers, and
// closing it denies), and the open panel, whose instruction is on screen in a line of its own (not only a
// tooltip).
#include "Quillfen/AIChatWindow/Views/AIMediaAccessDialogs.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace quillfen::ai_media_file_panel_test {

namespace {

std::filesystem::path artifacts()
{
    const auto folder = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    return folder;
}

// A label's text as it reads on screen: markup is read as markup only where the label takes it so.
QString shownText(const QLabel& label)
{
    const bool rich = label.textFormat() == Qt::RichText
        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    return rich ? QTextDocumentFragment::fromHtml(label.text()).toPlainText() : label.text();
}

// Whether the label's text, laid out at the label's width, needs no more room than that: a text that may
// not wrap runs past the edge of its box, cut off.
bool fitsItsWidth(const QLabel& label)
{
    const bool rich = label.textFormat() == Qt::RichText
        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    QTextDocument document;
    document.setDefaultFont(label.font());
    if (rich) {
        document.setHtml(label.text());
    } else {
        document.setPlainText(label.text());
    }
    const int width = label.contentsRect().width();
    document.setTextWidth(width);
    return document.idealWidth() <= width + 1;
}

struct SeenQuestion {
    QString question;
    QString informative;
    bool informativeFits = false;
    QStringList buttons; // left to right, as laid out
    QString defaultButton;
};

// Answers the next permission question through `answer` (given the box, it clicks or closes it) once
// it is on screen, noting what it showed and keeping its picture as `picture` when one is named.
void answerQuestion(
    SeenQuestion* seen, std::function<void(QMessageBox&)> answer, const std::string& picture = std::string())
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, seen, answer, picture] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        poll->deleteLater();
        box->adjustSize();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->objectName(), QStringLiteral("aiMediaAccessQuestion"));
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->isVisible())
                continue;
            if (label->objectName() == QStringLiteral("qt_msgbox_label"))
                seen->question = shownText(*label);
            if (label->objectName() == QStringLiteral("qt_msgbox_informativelabel")) {
                seen->informative = shownText(*label);
                seen->informativeFits = fitsItsWidth(*label);
            }
        }
        QList<QAbstractButton*> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
            return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
        });
        for (QAbstractButton* button : buttons) {
            if (button->isVisible()) {
                seen->buttons << button->text();
            }
        }
        if (box->defaultButton() != nullptr)
            seen->defaultButton = box->defaultButton()->text();
        if (!picture.empty()) {
            EXPECT_TRUE(box->grab().save(QString::fromStdString((artifacts() / picture).string())));
        }
        answer(*box);
    });
    poll->start(5);
}

std::function<void(QMessageBox&)> clicking(const QString& text)
{
    return [text](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        box.reject();
    };
}

} // namespace

TEST(AIMediaAccessQuestion, ShowsTheReasonAsWrittenAndItsThreeAnswersAndClosingDenies)
{
    testing::ensureWidgetApplication("aichatwindow_tests", "offscreen");
    AIMediaAccessDialogPrompter prompter;
    const QString explanation = QStringLiteral(
        "\n\nAllow Once grants access only to the file you select and Zentrova will ask again for the next import. "
        "Always Allow remembers access to the selected folder. Zentrova AI never receives the filesystem path.");

    // The reason comes from the user's message or the model: markup in it reads as written.
    SeenQuestion seen;
    answerQuestion(&seen, clicking(QStringLiteral("Allow Once")), "ai-media-access-question.png");
    EXPECT_EQ(prompter.confirmMediaAccess("Import <b>my</b> holiday clip & cut it."), AIMediaAccessChoice::allowOnce);
    EXPECT_EQ(seen.question, QStringLiteral("Allow Zentrova AI to choose a media file?"));
    EXPECT_EQ(seen.informative, QStringLiteral("Import <b>my</b> holiday clip & cut it.") + explanation);
    EXPECT_TRUE(seen.informativeFits) << "the explanation wraps inside the box, none of it cut off";
    EXPECT_EQ(seen.defaultButton, QStringLiteral("Allow Once"));
    ASSERT_EQ(seen.buttons.size(), 3);
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Allow Once")));
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Always Allow Folder")));
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Don\u2019t Allow")));

    // A long reason shows its first 500 characters, then the explanation.
    SeenQuestion longer;
    answerQuestion(&longer, clicking(QStringLiteral("Always Allow Folder")));
    EXPECT_EQ(prompter.confirmMediaAccess(std::string(500, 'a') + "TAIL"), AIMediaAccessChoice::alwaysAllowFolder);
    EXPECT_EQ(longer.informative, QString(500, QLatin1Char('a')) + explanation);

    SeenQuestion refused;
    answerQuestion(&refused, clicking(QStringLiteral("Don\u2019t Allow")));
    EXPECT_EQ(prompter.confirmMediaAccess("Import a clip."), AIMediaAccessChoice::deny);
    SeenQuestion closed;
    answerQuestion(&closed, [](QMessageBox& box) { box.reject(); });
    EXPECT_EQ(prompter.confirmMediaAccess("Import a clip."), AIMediaAccessChoice::deny);
}

TEST(AIMediaFilePanel, ShowsTheBrokersInstructionInTheDialog)
{
    testing::ensureWidgetApplication("aichatwindow_tests", "offscreen");
    testing::TemporaryDirectory folder;
    std::ofstream(folder.file("holiday.mp4")) << "movie";
    auto prompter = std::make_shared<testing::FakeAIMediaAccessPrompter>();
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    const std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    AIFileAccessBroker broker(defaults.get(), prompter);
    // The panel is cancelled (nothing scripted): only what it was asked to show matters here.
    ASSERT_FALSE(broker.authorizeMediaFile("Use my holiday clip.", "media", false, "videoEditor"));
    ASSERT_EQ(prompter->panels.size(), 1u);
    AIMediaFilePanel panel = prompter->panels.front();
    panel.startDirectory = std::filesystem::path(folder.path());

    const std::unique_ptr<QFileDialog> dialog = makeAIMediaFileDialog(panel);
    dialog->resize(720, 460);
    dialog->show();
    QCoreApplication::processEvents();
    const auto* message = dialog->findChild<QLabel*>(QStringLiteral("aiMediaFilePanelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Select the video, audio, or image file requested in AI Chat."));
    EXPECT_TRUE(message->isVisible());
    EXPECT_GT(message->height(), 0);
    EXPECT_TRUE(dialog->rect().contains(message->geometry())) << "inside the dialog, not cut off";
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose Media for Zentrova AI"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Use File"));

    EXPECT_TRUE(dialog->grab().save(QString::fromStdString((artifacts() / "ai-media-file-panel.png").string())));
}

} // namespace quillfen::ai_media_file_panel_test

namespace quillfen::ai_media_file_panel_test {

// What the open panel lists in a folder, once it has read it (or after five seconds).
QStringList listedFiles(QFileDialog& dialog, int expected)
{
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (list == nullptr) {
        return {};
    }
    QElapsedTimer waited;
    waited.start();
    while (list->model()->rowCount(list->rootIndex()) < expected && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    QCoreApplication::processEvents();
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    }
    names.sort();
    return names;
}

// A camera's MOV or MP4 and a score saved as .midi are offered as the system's file types would offer
// them, whatever the case of their extension; other files are not.
TEST(AIMediaFilePanel, OffersTheMediaFilesWhateverTheCaseOfTheirExtension)
{
    testing::ensureWidgetApplication("aichatwindow_tests", "offscreen");
    testing::TemporaryDirectory folder;
    for (const char* name : {"IMG_0001.MOV", "clip.mp4", "DSC0002.JPG", "Take.WAV", "memo.caf", "song.midi", "SONG.MID",
             "karaoke.kar", "notes.txt"}) {
        std::ofstream(folder.file(name)) << "x";
    }
    const struct {
        bool midiScore;
        QStringList offered;
    } cases[] = {
        {false, {"DSC0002.JPG", "IMG_0001.MOV", "Take.WAV", "clip.mp4", "memo.caf"}},
        {true, {"SONG.MID", "karaoke.kar", "song.midi"}},
    };
    for (const auto& c : cases) {
        AIMediaFilePanel panel;
        panel.midiScore = c.midiScore;
        panel.startDirectory = std::filesystem::path(folder.path());
        const std::unique_ptr<QFileDialog> dialog = makeAIMediaFileDialog(panel);
        dialog->show();
        EXPECT_EQ(listedFiles(*dialog, static_cast<int>(c.offered.size())).join(u' ').toStdString(),
            c.offered.join(u' ').toStdString())
            << (c.midiScore ? "a score" : "media");
    }
}

} // namespace quillfen::ai_media_file_panel_test
