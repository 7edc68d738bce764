/*
 * Drives the video editor's export menu items through a real coordinator, an AppModel with
 * isolated services and a scripted file dialog. The test writes the editor's state directly and
 * checks which items are enabled. It then triggers items and compares the dialog title and
 * proposed name, first with sound alone and then with a movie added. Finally it confirms a dialog
 * and lets a real WAV file become an MP3. Timed work needs the manual clock to be advanced and the
 * Qt event loop to be run, and the widgets must be gone before the model is.
 */
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Dashboard/Views/FullDesktopMenuCoordinator.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"
#include "platform/Audio/SoundFiles.h"
#include "tests/support/FileDialogAnswers.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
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

#include <cmath>
#include <filesystem>

namespace quillfen::videoeditor_menu_export_test {

using namespace std::chrono_literals;

TEST(VideoEditorMenuExport, TheExportItemsFollowTheEditorAndOpenTheMovieOrTheAudioPanel)
{
    quillfen::testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    quillfen::testing::TemporaryDirectory support;
    auto clock = std::make_shared<ManualClock>();
    auto model = std::make_unique<AppModel>(quillfen::testing::isolatedModelServices(clock, support.path()));
    registerVideoEditorFullDesktopPage();
    {
        // The inner block makes the host widget, the synthesizer and the coordinator end before
        // model.reset() below. The coordinator was built on a reference to the model, so it must
        // not outlive it.
        QWidget host;
        host.setLayout(new QVBoxLayout);
        UnavailableFullDesktopSynthesizer synthesizer;
        FullDesktopMenuCoordinator menus(*model, synthesizer, &host);
        menus.activate(DesktopModule::videoEditor);
        // The items are looked up by QObject name, which all five share; the string in each
        // action's data tells them apart. The list is gathered once and reused for the whole test.
        const QList<QAction*> items = menus.mainMenu()->findChildren<QAction*>(QStringLiteral("exportVideo:"));
        ASSERT_EQ(items.size(), 5);
        // Reads the enabled state anew on each call, so a call after a model write shows the
        // effect of that write. The order of the result is that of the items found, which the
        // comparisons below rely on.
        const auto enabledItems = [&] {
            QStringList enabled;
            for (QAction* item : items)
                if (item->isEnabled())
                    enabled << item->data().toString();
            return enabled;
        };
        // Yields null for an unknown string, and callers trigger the result without a check, so
        // the strings passed must match an item's data. The cast gives both return statements the
        // same type, which the lambda's deduced return type needs.
        const auto item = [&](const QString& represented) {
            for (QAction* candidate : items)
                if (candidate->data().toString() == represented)
                    return candidate;
            return static_cast<QAction*>(nullptr);
        };
        EXPECT_TRUE(enabledItems().isEmpty()) << "an empty timeline exports nothing";

        VideoEditorModel& editor = model->videoEditor();
        // The track's id goes into the clip's trackID below, which ties the two together.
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
        quillfen::testing::ShownFileDialog shown;
        // The empty answer dismisses the dialog, while its title and proposed name are still
        // recorded in shown. The answer serves one dialog, so it is set again before each trigger.
        quillfen::testing::answerNextFileDialog({}, &shown);
        item(QStringLiteral("uhd4K"))->trigger();
        EXPECT_EQ(shown.title, QStringLiteral("Export Audio"));
        EXPECT_EQ(shown.proposed, QStringLiteral("Zentrova-Edit.mp3"));

        // Copies the sound clip, so the duration, track and time map carry over; the id must be
        // fresh to keep the two clips distinct.
        VideoEditorClip movie = sound;
        movie.id = Uuid::random();
        movie.url = support.file("take.mov");
        movie.kind = VideoEditorMediaKind::video;
        editor.clips = std::vector<VideoEditorClip>{sound, movie};
        quillfen::testing::answerNextFileDialog({}, &shown);
        item(QStringLiteral("uhd4K"))->trigger();
        EXPECT_EQ(shown.title, QStringLiteral("Export"));
        EXPECT_EQ(shown.proposed, QStringLiteral("Zentrova-Edit.mp4"));
        quillfen::testing::answerNextFileDialog({}, &shown);
        item(QStringLiteral("audio"))->trigger();
        EXPECT_EQ(shown.title, QStringLiteral("Export Audio"));
        EXPECT_FALSE(editor.isExporting.peek()) << "a dismissed panel starts nothing";

        // A confirmed audio panel exports the built timeline's sound as an MP3 (the panel's default).
        const std::string voice = support.file("voice.wav");
        {
            auto writer = SoundFiles::system().create(voice, SoundFileContainer::wav, 48000, 2);
            ASSERT_TRUE(writer);
            // One second of stereo: 48000 frames of two interleaved samples make 96000 floats. The
            // integer division i / 2 gives the frame number, so samples 0 and 1 both belong to
            // frame 0 and both channels carry the same 440 Hz tone. The writer counts frames,
            // hence size() / 2.
            std::vector<float> samples(48000 * 2);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i / 2) / 48000));
            ASSERT_TRUE(writer.value()->write(samples.data(), samples.size() / 2));
            ASSERT_TRUE(writer.value()->close());
        }
        sound.url = voice;
        sound.sourceDuration = 1;
        sound.hasAudio = true;
        sound.includesAudio = true;
        sound.rebuildTimeMap();
        editor.clips = std::vector<VideoEditorClip>{sound};
        // The rebuild is started by the manual clock, so time must move before the event loop can
        // run it to its end. Exporting before that would find no composition.
        editor.scheduleRebuild();
        clock->advance(60ms);
        quillfen::testing::runEventsWhile([&] { return editor.isRebuilding.peek(); });
        ASSERT_NE(editor.composition(), nullptr) << editor.feedback.peek().value_or("");
        const std::string mp3 = support.file("Voice.mp3");
        quillfen::testing::answerNextFileDialog(QString::fromStdString(mp3), &shown);
        item(QStringLiteral("audio"))->trigger();
        EXPECT_TRUE(editor.isExporting.peek());
        // The clock moves 100 ms at every check, because work that waits on it would otherwise
        // stand still while the loop runs.
        quillfen::testing::runEventsWhile([&] {
            clock->advance(100ms);
            return editor.isExporting.peek();
        });
        EXPECT_EQ(editor.exportResultMessage.peek(), std::optional<std::string>("Audio exported."));
        EXPECT_GT(std::filesystem::file_size(mp3), 4000u);
    }
    // The model goes first, and then the tasks it may have left running get up to five seconds to
    // finish.
    model.reset();
    TaskHandle::drain(5s);
}

} // namespace quillfen::videoeditor_menu_export_test
