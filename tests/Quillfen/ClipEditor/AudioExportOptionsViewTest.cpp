/*
 * Puts the export options strip into a save dialog that is never shown and works its combo boxes
 * by index, as a user's choice would. The tests follow how a format change enables the other
 * controls, shows or hides the note and rewrites the extension in the dialog's file name. The
 * second one also checks how the confirmed path and the strip together decide between MP3 settings
 * and none.
 */
#include "Quillfen/ClipEditor/Views/AudioExportOptionsView.h"
#include "tests/Quillfen/ClipEditor/ClipEditorTestSupport.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace quillfen::clipeditor_test {

TEST(AudioExportOptionsView, StartsAtMP3AndSwitchingFormatsKeepsTheTypedName)
{
    application();
    QFileDialog panel;
    // Qt's own dialog is needed: the name field looked up below is a child widget that a native
    // dialog would not offer.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.selectFile(QStringLiteral("Zentrova-Edit.mp3"));
    AudioExportOptionsView options(&panel);
    EXPECT_EQ(options.settings(),
        (MP3ExportSettings{MP3ExportSettings::Bitrate::kb192, MP3ExportSettings::Channels::stereo}));
    EXPECT_TRUE(options.isMP3());
    // The dialog stays hidden, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the note would appear once the strip does.
    EXPECT_FALSE(options.note()->isVisibleTo(&options));

    // Item 1 is M4A here and item 0 is MP3.
    options.format()->setCurrentIndex(1);
    EXPECT_FALSE(options.quality()->isEnabled());
    EXPECT_FALSE(options.channels()->isEnabled());
    EXPECT_TRUE(options.note()->isVisibleTo(&options));
    EXPECT_EQ(audioExportPanelFileName(panel), QStringLiteral("Zentrova-Edit.m4a"));

    // Replaces the proposed name as typing would. The switch back must change just the extension
    // and not bring the old name back.
    panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Interview cut.m4a"));
    options.format()->setCurrentIndex(0);
    EXPECT_TRUE(options.quality()->isEnabled());
    EXPECT_EQ(audioExportPanelFileName(panel), QStringLiteral("Interview cut.mp3"));

    options.quality()->setCurrentIndex(0);
    options.channels()->setCurrentIndex(0);
    EXPECT_EQ(
        options.settings(), (MP3ExportSettings{MP3ExportSettings::Bitrate::kb64, MP3ExportSettings::Channels::mono}));
}

TEST(AudioExportOptionsView, TheClipEditorsStripOffersWAVAndMP3AndTheFileFollowsTheChoice)
{
    application();
    QFileDialog panel;
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.selectFile(QStringLiteral("Timeline-mix.wav"));
    // The list sets both the order of the items and the starting choice, so this strip starts at
    // WAV.
    AudioExportOptionsView options(&panel, {AudioExportFormat::wav, AudioExportFormat::mp3});
    ASSERT_EQ(options.format()->count(), 2);
    EXPECT_EQ(options.format()->itemText(0), QStringLiteral("WAV"));
    EXPECT_EQ(options.format()->itemText(1), QStringLiteral("MP3"));
    EXPECT_EQ(options.chosenFormat(), AudioExportFormat::wav);
    EXPECT_FALSE(options.quality()->isEnabled()) << "WAV has no bit rate";
    EXPECT_FALSE(options.note()->isVisibleTo(&options)) << "the note is about M4A";
    EXPECT_EQ(audioExportPanelFileName(panel), QStringLiteral("Timeline-mix.wav"));

    options.format()->setCurrentIndex(1);
    EXPECT_TRUE(options.quality()->isEnabled());
    EXPECT_EQ(audioExportPanelFileName(panel), QStringLiteral("Timeline-mix.mp3"));
    options.channels()->setCurrentIndex(0);
    // The bit rate was not touched, so it stays at the 192 default.
    const MP3ExportSettings mono{MP3ExportSettings::Bitrate::kb192, MP3ExportSettings::Channels::mono};

    // What the confirmed file gets: a typed ".mp3" or ".wav" wins, otherwise the strip's choice.
    struct Case {
        const char* path;
        int format; // the strip's item
        // No value means the file is written as WAV.
        std::optional<MP3ExportSettings> expected;
    };
    const Case cases[] = {
        {"/music/Timeline-mix.mp3", 1, mono},
        {"/music/Timeline-mix.mp3", 0, mono},
        {"/music/Timeline-mix.MP3", 0, mono},
        {"/music/Timeline-mix.wav", 1, std::nullopt},
        {"/music/Timeline-mix", 1, mono},
        {"/music/Timeline-mix", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        options.format()->setCurrentIndex(c.format);
        options.channels()->setCurrentIndex(0);
        // With WAV chosen in the strip, "Timeline-mix.MP3" still gives the mono settings: the
        // extension wins whatever its case, and the strip keeps its settings while WAV is
        // selected. "Timeline-mix" has no extension, so items 1 and 0 give mono and no value.
        EXPECT_EQ(clipExportMP3Settings(QString::fromUtf8(c.path), options), c.expected) << c.path << " " << c.format;
    }
}

} // namespace quillfen::clipeditor_test
