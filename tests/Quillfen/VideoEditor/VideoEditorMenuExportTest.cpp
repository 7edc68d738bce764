#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Dashboard/Views/FullDesktopMenuCoordinator.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillfen::videoeditor_menu_export_test {

using namespace std::chrono_literals;

namespace {

// The title and proposed file of the next modal file dialog, which is then dismissed.
struct ShownDialog {
    QString title;
    QString proposed;
};

void dismissNextFileDialog(ShownDialog& shown)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &shown] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown.title = dialog->windowTitle();
            const QStringList files = dialog->selectedFiles();
            shown.proposed = files.isEmpty() ? QString() : QFileInfo(files.front()).fileName();
            dialog->reject();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

} // namespace

TEST(VideoEditorMenuExport, TheExportItemsFollowTheEditorAndOpenTheMovieOrTheAudioPanel)
{
    quillfen::testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    quillfen::testing::TemporaryDirectory support;
    auto clock = std::make_shared<ManualClock>();
    auto model = std::make_unique<AppModel>(quillfen::testing::isolatedModelServices(clock, support.path()));
    registerVideoEditorFullDesktopPage();
    {
        QWidget host;
        host.setLayout(new QVBoxLayout);
        UnavailableFullDesktopSynthesizer synthesizer;
        FullDesktopMenuCoordinator menus(*model, synthesizer, &host);
        menus.activate(DesktopModule::videoEditor);
        const QList<QAction*> items = menus.mainMenu()->findChildren<QAction*>(QStringLiteral("exportVideo:"));
        ASSERT_EQ(items.size(), 5);
        const auto enabledItems = [&] {
            QStringList enabled;
            for (QAction* item : items)
                if (item->isEnabled())
                    enabled << item->data().toString();
            return enabled;
        };
        const auto item = [&](const QString& represented) {
            for (QAction* candidate : items)
                if (candidate->data().toString() == represented)
                    return candidate;
            return static_cast<QAction*>(nullptr);
        };
        EXPECT_TRUE(enabledItems().isEmpty()) << "an empty timeline exports nothing";

        VideoEditorModel& editor = model->videoEditor();
        VideoEditorTrack track{Uuid::random(), VideoEditorMediaKind::audio, "AUDIO 1"};
        VideoEditorClip sound;
        sound.id = Uuid::random();
        sound.url = support.file("voice.m4a");
        sound.kind = VideoEditorMediaKind::audio;
        sound.sourceDuration = 3;
        sound.trackID = track.id;
        sound.rebuildTimeMap();
        editor.tracks = std::vector<VideoEditorTrack>{track};
        editor.clips = std::vector<VideoEditorClip>{sound};
        EXPECT_EQ(enabledItems(), (QStringList{"audio", "uhd8K", "uhd4K", "fullHD", "hd"}));
        editor.isAudioMode = true;
        EXPECT_EQ(enabledItems(), QStringList{"audio"}) << "an audio project exports only its sound";
        editor.isAudioMode = false;
        editor.isExporting = true;
        EXPECT_TRUE(enabledItems().isEmpty()) << "not while an export runs";
        editor.isExporting = false;

        // Without a video clip even a movie item asks for the sound alone.
        ShownDialog shown;
        dismissNextFileDialog(shown);
        item(QStringLiteral("uhd4K"))->trigger();
        EXPECT_EQ(shown.title, QStringLiteral("Export Audio"));
        EXPECT_EQ(shown.proposed, QStringLiteral("Zentrova-Edit.mp3"));

        VideoEditorClip movie = sound;
        movie.id = Uuid::random();
        movie.url = support.file("take.mov");
        movie.kind = VideoEditorMediaKind::video;
        editor.clips = std::vector<VideoEditorClip>{sound, movie};
        dismissNextFileDialog(shown);
        item(QStringLiteral("uhd4K"))->trigger();
        EXPECT_EQ(shown.title, QStringLiteral("Export"));
        EXPECT_EQ(shown.proposed, QStringLiteral("Zentrova-Edit.mp4"));
        dismissNextFileDialog(shown);
        item(QStringLiteral("audio"))->trigger();
        EXPECT_EQ(shown.title, QStringLiteral("Export Audio"));
        EXPECT_FALSE(editor.isExporting.peek()) << "a dismissed panel starts nothing";
    }
    model.reset();
    TaskHandle::drain(5s);
}

} // namespace quillfen::videoeditor_menu_export_test
