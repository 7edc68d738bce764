// The bundle size scan: which folders are measured, what is counted, the entry bound and
// cancellation; and the documents model that the application model creates once.
#include "AppModelTestSupport.h"

#include "Quillfen/AppModel/ApplicationBundleSize.h"
#include "tests/support/TestSupport.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quillfen {
namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, std::size_t count)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

struct BundleCase {
    const char* name;
    const char* bundleName;
    std::optional<std::int64_t> expected;
};

TEST(ApplicationBundleSizeTest, MeasuresRegularFilesOfAnAppFolderOnly)
{
    for (const BundleCase& bundleCase : {
             BundleCase{"lower-case extension", "Zentrova.app", 1500},
             BundleCase{"capital extension", "Zentrova.APP", 1500},
             BundleCase{"other extension", "Zentrova.bundle", std::nullopt},
             BundleCase{"no extension", "Zentrova", std::nullopt},
         }) {
        testing::TemporaryDirectory folder;
        const fs::path bundle = fs::path(folder.path()) / bundleCase.bundleName;
        writeBytes(bundle / "Contents/Info.plist", 1000);
        writeBytes(bundle / "Contents/Resources/.hidden", 500);
        // A link to a large file outside is neither followed nor counted.
        writeBytes(fs::path(folder.path()) / "outside", 7000);
        fs::create_symlink(fs::path(folder.path()) / "outside", bundle / "Contents/link");
        fs::create_directory_symlink(folder.path(), bundle / "Contents/Resources/folderLink");
        EXPECT_EQ(scanApplicationBundleSize(bundle), bundleCase.expected) << bundleCase.name;
    }
}

TEST(ApplicationBundleSizeTest, NoFigureWithoutContentsOrWithoutBytes)
{
    testing::TemporaryDirectory folder;
    const fs::path missing = fs::path(folder.path()) / "Missing.app";
    fs::create_directories(missing);
    writeBytes(missing / "Other/file", 10);
    EXPECT_EQ(scanApplicationBundleSize(missing), std::nullopt) << "no Contents";

    const fs::path hollow = fs::path(folder.path()) / "Hollow.app";
    fs::create_directories(hollow / "Contents/MacOS");
    writeBytes(fs::path(folder.path()) / "target", 10);
    fs::create_symlink(fs::path(folder.path()) / "target", hollow / "Contents/MacOS/link");
    writeBytes(hollow / "Contents/empty", 0);
    EXPECT_EQ(scanApplicationBundleSize(hollow), std::nullopt) << "links, folders and empty files only: total 0";
}

TEST(ApplicationBundleSizeTest, AtMostTenThousandEntriesAreMeasured)
{
    testing::TemporaryDirectory folder;
    const fs::path bundle = fs::path(folder.path()) / "Large.app";
    // One folder and 9,999 one-byte files: 10,000 entries.
    fs::create_directories(bundle / "Contents/Files");
    for (int index = 0; index < 9'999; ++index) {
        std::ofstream(bundle / "Contents/Files" / std::to_string(index)) << 'x';
    }
    EXPECT_EQ(scanApplicationBundleSize(bundle), std::optional<std::int64_t>(9'999));
    std::ofstream(bundle / "Contents/one-more") << 'x';
    EXPECT_EQ(scanApplicationBundleSize(bundle), std::nullopt);
}

TEST(ApplicationBundleSizeTest, AwaitedScanAndCancellation)
{
    ensureModelTestApplication();
    testing::TemporaryDirectory folder;
    const fs::path bundle = fs::path(folder.path()) / "Zentrova.app";
    writeBytes(bundle / "Contents/MacOS/zentrova", 4096);
    EXPECT_EQ(QCoro::waitFor(applicationBundleSize(bundle)), std::optional<std::int64_t>(4096));

    int entries = 0;
    EXPECT_EQ(scanApplicationBundleSize(bundle, [&entries] { return ++entries > 1; }), std::nullopt)
        << "a cancellation noticed at an entry yields no value";

    CancellationSource cancelled;
    cancelled.cancel();
    EXPECT_EQ(QCoro::waitFor(applicationBundleSize(bundle, cancelled.token())), std::nullopt);
}

TEST(ApplicationBundleSizeTest, TheDocumentsModelIsMadeOnceAndCreatesNoFolder)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    DocumentsModel& first = model->documents();
    EXPECT_EQ(&model->documents(), &first);
    EXPECT_TRUE(first.archive().root().ends_with("/Documents"));
    EXPECT_FALSE(fs::exists(first.archive().root())) << "reading the property creates no folder";
}

} // namespace
} // namespace quillfen
