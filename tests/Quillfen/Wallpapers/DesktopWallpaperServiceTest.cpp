// The plain wallpaper: its PNG, the files in the wallpapers folder, and the desktop picture of every
// screen through a fake desktop.
#include "Quillfen/Wallpapers/DesktopWallpaperService.h"

#include "platform/DesktopPicture/FakeDesktopPicture.h"
#include "tests/support/QtCoreTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen::desktopwallpaperservicetest {

using testing::TemporaryDirectory;

// Runs the plain wallpaper service from its PNG bytes, through the file in the wallpapers folder,
// to the picture set on each screen by a fake desktop. The service reports results as values with
// either a file path or an error, and the fake's list of calls shows which screens took the
// picture and in what order. Applying is a coroutine, so this helper spins an event loop until the
// task ends and hands back its result. That loop needs an application object, which is why the
// tests that apply a style make one first.
template <typename T> T wait(QCoro::Task<T> task)
{
    // The optional gives the result a place before it exists, so T needs no default constructor.
    std::optional<T> result;
    // The lambda reaches its captures through the closure object, a temporary that lives to the
    // end of this full expression. waitFor returns only once the coroutine has ended, so the
    // captures outlast every suspension.
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); }());
    return std::move(*result);
}

TEST(DesktopWallpaperServiceTest, ThePictureIsA32PixelSquareOfTheStylesGrey)
{
    struct Case {
        HalvaneWallpaperStyle style;
        double red, green, blue;
    };
    // Each channel must be rounded to the nearest byte: 0.92 * 255 is 234.6, so 235 passes (0.4
    // away) and a truncated 234 fails (0.6 away).
    for (const Case& c : {Case{HalvaneWallpaperStyle::lightGray, 0.92, 0.92, 0.91},
             Case{HalvaneWallpaperStyle::darkGray, 0.15, 0.16, 0.18}}) {
        const auto png = DesktopWallpaperService::pngData(c.style);
        ASSERT_TRUE(png.ok());
        QImage image;
        ASSERT_TRUE(
            image.loadFromData(reinterpret_cast<const uchar*>(png.value().data()), int(png.value().size()), "PNG"));
        ASSERT_EQ(image.size(), QSize(32, 32));
        // The picture keeps an alpha channel although each pixel is fully opaque.
        EXPECT_TRUE(image.hasAlphaChannel());
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb pixel = image.pixel(x, y);
                ASSERT_NEAR(qRed(pixel), c.red * 255, 0.5) << rawValue(c.style);
                ASSERT_NEAR(qGreen(pixel), c.green * 255, 0.5);
                ASSERT_NEAR(qBlue(pixel), c.blue * 255, 0.5);
                ASSERT_EQ(qAlpha(pixel), 255);
            }
        }
    }
}

TEST(DesktopWallpaperServiceTest, WritesIntoTheGivenFolderAndSetsEveryScreenInOrder)
{
    testing::ensureCoreApplication("wallpapers_tests");
    TemporaryDirectory folder;
    auto desktop = std::make_shared<FakeDesktopPicture>();
    // The service's screen callback captures this list by reference, so clearing it further down
    // changes what the next apply sees.
    std::vector<std::string> screens{"eDP-1", "HDMI-1"};
    DesktopWallpaperService service(
        desktop, [&] { return screens; }, std::filesystem::path(folder.file("mine")));

    const auto dark = wait(service.apply(HalvaneWallpaperStyle::darkGray));
    ASSERT_TRUE(dark.ok()) << dark.error().description;
    const std::string darkFile = folder.file("mine/Zentrova Dark Gray.png");
    EXPECT_EQ(dark.value(), std::filesystem::path(darkFile)) << "straight into the given folder";
    EXPECT_EQ(
        desktop->calls, (std::vector<std::pair<std::string, std::string>>{{"eDP-1", darkFile}, {"HDMI-1", darkFile}}));

    // Again: the same file is rewritten and set again; both styles' files can sit side by side.
    testing::writeFile(darkFile, "stale");
    ASSERT_TRUE(wait(service.apply(HalvaneWallpaperStyle::darkGray)).ok());
    EXPECT_NE(testing::readFile(darkFile), "stale");
    // Two screens from the first apply and two from the second: an unchanged style is not skipped.
    EXPECT_EQ(desktop->calls.size(), 4u);
    ASSERT_TRUE(wait(service.apply(HalvaneWallpaperStyle::lightGray)).ok());
    EXPECT_TRUE(testing::fileExists(darkFile));
    EXPECT_TRUE(testing::fileExists(folder.file("mine/Zentrova Light Gray.png")));

    // With no screen, the file is written and nothing is set.
    screens.clear();
    // Drops the calls recorded so far, so an empty list afterwards proves that this apply set
    // nothing.
    desktop->calls.clear();
    const auto none = wait(service.apply(HalvaneWallpaperStyle::darkGray));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(desktop->calls.empty());
}

TEST(DesktopWallpaperServiceTest, TheFirstRefusingScreenStopsTheLoopWithItsError)
{
    testing::ensureCoreApplication("wallpapers_tests");
    TemporaryDirectory folder;
    auto desktop = std::make_shared<FakeDesktopPicture>();
    // The refusing screen is the middle one of three, so the test sees both what happened before
    // it and what happens after it.
    desktop->failingScreens = {"HDMI-1"};
    DesktopWallpaperService service(
        desktop,
        [] {
            return std::vector<std::string>{"eDP-1", "HDMI-1", "DP-2"};
        },
        std::filesystem::path(folder.path()));
    const auto applied = wait(service.apply(HalvaneWallpaperStyle::lightGray));
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error().description, "The desktop refused the picture.");
    // The refused screen leaves no entry in the list, so one call means that eDP-1 was set and
    // DP-2 was never reached.
    ASSERT_EQ(desktop->calls.size(), 1u) << "the screen before keeps the new picture, the one after is untouched";
    EXPECT_EQ(desktop->calls[0].first, "eDP-1");
}

TEST(DesktopWallpaperServiceTest, AFolderThatCannotBeMadeFailsWithTheFileSystemsReason)
{
    testing::ensureCoreApplication("wallpapers_tests");
    TemporaryDirectory folder;
    // A plain file stands where a parent folder is needed, so making "file/Wallpapers" under it
    // fails with ENOTDIR.
    testing::writeFile(folder.file("file"), "not a folder");
    auto desktop = std::make_shared<FakeDesktopPicture>();
    DesktopWallpaperService service(
        desktop, [] { return std::vector<std::string>{"eDP-1"}; },
        std::filesystem::path(folder.file("file/Wallpapers")));
    const auto applied = wait(service.apply(HalvaneWallpaperStyle::lightGray));
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error().kind, DesktopWallpaperError::Kind::fileSystem);
    // The system's text is looked for inside the description, which may hold more than that.
    EXPECT_NE(applied.error().description.find(std::strerror(ENOTDIR)), std::string::npos)
        << applied.error().description;
    // The folder comes before the screens: when it fails, no screen is touched.
    EXPECT_TRUE(desktop->calls.empty());
}

TEST(DesktopWallpaperServiceTest, WithoutAFolderTheApplicationDataFolderIsUsed)
{
    testing::ScopedEnvironment data("XDG_DATA_HOME", std::string("/somewhere/data"));
    // The empty braces are the screen callback, which this test never needs because it only asks
    // for the path. The folder argument is left out, and that selects the folder under
    // XDG_DATA_HOME.
    DesktopWallpaperService service(std::make_shared<FakeDesktopPicture>(), {});
    EXPECT_EQ(service.wallpapersDirectory(), std::filesystem::path("/somewhere/data/com.quillfen.Halvane/Wallpapers"));
}

} // namespace quillfen::desktopwallpaperservicetest
