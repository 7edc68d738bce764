// A journey through the built program on a virtual display: the image editor's session of the last run
// names a picture that is a 36 megapixel progressive JPEG whose last scan is repeated 2,000 times (a few
// hundred kilobytes, within the editor's bounds of size and pixels), which one decode would chew on for
// most of a minute. The program refuses it at once and says why, and ends within five seconds of SIGTERM.

#include "ProgramTestSupport.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/ImageEditor/ImageEditRecipe.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace quillfen {
namespace scanrepeatingpicturejourney {

using namespace std::chrono_literals;
using testing::readFile;
using testing::TemporaryDirectory;

std::string scanRepeatingJpeg()
{
    QImage picture(6000, 6000, QImage::Format_Grayscale8);
    picture.fill(140);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(picture));
    const std::string jpeg = bytes.toStdString();
    const std::size_t lastScan = jpeg.rfind("\xFF\xDA");
    const std::size_t end = jpeg.rfind("\xFF\xD9");
    std::string repeated = jpeg.substr(0, end);
    for (int i = 0; i < 2000; ++i) {
        repeated += jpeg.substr(lastScan, end - lastScan);
    }
    return repeated + "\xFF\xD9";
}

using ScanRepeatingPictureJourneyTest = testing::ProgramDesktopJourney;

TEST_F(ScanRepeatingPictureJourneyTest, TheRestoredPictureIsRefusedAtOnceAndTheProgramEndsWithinFiveSeconds)
{
    TemporaryDirectory home;
    const auto folders = testing::makeProfileFolders(home);
    nlohmann::json settings{{"automaticallyMatchesSystemWallpaperAppearance", false},
        {"halvaneHasShownWallpaperRecommendation", true},
        {std::string(showsModuleKey(DesktopModule::imageEditor)), true}};
    testing::writeFile(folders.config + "/com.quillfen.Halvane.json", settings.dump());
    const std::string work = folders.data + "/ImageEditor";
    std::filesystem::create_directories(work);
    std::filesystem::permissions(work, std::filesystem::perms::owner_all);
    const std::string jpeg = scanRepeatingJpeg();
    ASSERT_LT(jpeg.size(), 2'000'000u);
    testing::writeFile(work + "/photo.jpg", jpeg);
    testing::writeFile(
        work + "/session.json", encodeImageEditorSession({"photo.jpg", std::nullopt, ImageEditRecipe{}}));

    const std::string log = home.file("program.log");
    const auto started = testing::startProgram(home, *desktop, log);
    testing::Subprocess& program = *started;
    ASSERT_TRUE(testing::waitForMainWindow(program, *desktop)) << readFile(log);
    const std::string said = "The picture of the last editing session could not be opened: The JPEG picture is "
                             "stored in more than 71 scans";
    const auto says = [&] {
        for (const auto& [place, text] : desktop->shownTexts("*", "*")) {
            if (text.find(said) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(testing::serveUntil(says, 30s)) << desktop->widgetList();
    desktop->keepPicture("scan-repeating-picture-refused.png");

    program.kill(SIGTERM);
    const auto ended = program.waitForExit(5s);
    EXPECT_EQ(ended, std::optional<int>(0)) << "the program ends within five seconds of SIGTERM\n" << readFile(log);
    if (!ended) {
        program.kill(SIGKILL);
        program.waitForExit(10s);
    }
}

} // namespace scanrepeatingpicturejourney
} // namespace quillfen
