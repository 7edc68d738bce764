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
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.selectFile(QStringLiteral("Zentrova-Edit.mp3"));
    AudioExportOptionsView options(&panel);
    EXPECT_EQ(options.settings(),
        (MP3ExportSettings{MP3ExportSettings::Bitrate::kb192, MP3ExportSettings::Channels::stereo}));
    EXPECT_TRUE(options.isMP3());
    EXPECT_FALSE(options.note()->isVisibleTo(&options));

    options.format()->setCurrentIndex(1);
    EXPECT_FALSE(options.quality()->isEnabled());
    EXPECT_FALSE(options.channels()->isEnabled());
    EXPECT_TRUE(options.note()->isVisibleTo(&options));
    EXPECT_EQ(audioExportPanelFileName(panel), QStringLiteral("Zentrova-Edit.m4a"));

    panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Interview cut.m4a"));
    options.format()->setCurrentIndex(0);
    EXPECT_TRUE(options.quality()->isEnabled());
    EXPECT_EQ(audioExportPanelFileName(panel), QStringLiteral("Interview cut.mp3"));

    options.quality()->setCurrentIndex(0);
    options.channels()->setCurrentIndex(0);
    EXPECT_EQ(
        options.settings(), (MP3ExportSettings{MP3ExportSettings::Bitrate::kb64, MP3ExportSettings::Channels::mono}));
}

} // namespace quillfen::clipeditor_test
