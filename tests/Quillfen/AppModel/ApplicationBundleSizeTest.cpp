// The installed size scan: which files and folders are measured, what is counted, the entry bound and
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
using testing::ensureModelTestApplication;
using testing::ModelFixture;

void writeBytes(const fs::path& path, std::size_t count)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

// An installed program under `prefix`: 1,000 bytes of executable, 200 of libraries, 30 of helper,
// 4 of data (a hidden file), 5 of desktop entry, 6 of icon and 7 of AppStream metadata.
fs::path installProgram(const fs::path& prefix)
{
    writeBytes(prefix / "bin/quillfen", 1000);
    writeBytes(prefix / "lib/quillfen/quillfen_backend.so", 200);
    writeBytes(prefix / "libexec/quillfen/quillfen-watchdog", 30);
    writeBytes(prefix / "share/quillfen/.hidden", 4);
    writeBytes(prefix / "share/applications/com.quillfen.Halvane.desktop", 5);
    writeBytes(prefix / "share/icons/hicolor/scalable/apps/com.quillfen.Halvane.svg", 6);
    writeBytes(prefix / "share/metainfo/com.quillfen.Halvane.metainfo.xml", 7);
    return prefix / "bin/quillfen";
}

TEST(ApplicationBundleSizeTest, CountsTheInstalledProgramsFilesDataAndModulesOnly)
{
    testing::TemporaryDirectory folder;
    const fs::path prefix = fs::path(folder.path()) / "usr";
    const fs::path executable = installProgram(prefix);
    EXPECT_EQ(scanApplicationBundleSize(executable), std::optional<std::int64_t>(1252));

    // Other programs in the same prefix are not ours; links are neither followed nor counted.
    writeBytes(prefix / "bin/other", 7000);
    writeBytes(prefix / "lib/libother.so", 7000);
    writeBytes(prefix / "share/other/data", 7000);
    fs::create_symlink(prefix / "bin/other", prefix / "lib/quillfen/link");
    fs::create_directory_symlink(prefix / "share/other", prefix / "share/quillfen/folderLink");
    EXPECT_EQ(scanApplicationBundleSize(executable), std::optional<std::int64_t>(1252));

    // A program run from a folder without the rest of the installation counts itself.
    writeBytes(fs::path(folder.path()) / "alone/quillfen", 77);
    EXPECT_EQ(scanApplicationBundleSize(fs::path(folder.path()) / "alone/quillfen"), std::optional<std::int64_t>(77));
}

TEST(ApplicationBundleSizeTest, NoFigureWithoutTheProgramOrWithoutBytes)
{
    testing::TemporaryDirectory folder;
    const fs::path prefix = fs::path(folder.path()) / "usr";
    installProgram(prefix);
    EXPECT_EQ(scanApplicationBundleSize(prefix / "bin/missing"), std::nullopt) << "no executable";
    EXPECT_EQ(scanApplicationBundleSize(prefix / "bin"), std::nullopt) << "a folder is no executable";

    const fs::path hollow = fs::path(folder.path()) / "hollow";
    writeBytes(hollow / "bin/quillfen", 0);
    fs::create_directories(hollow / "share/quillfen/empty");
    fs::create_symlink(prefix / "bin/quillfen", hollow / "share/quillfen/link");
    EXPECT_EQ(scanApplicationBundleSize(hollow / "bin/quillfen"), std::nullopt)
        << "links, folders and empty files only: total 0";
}

TEST(ApplicationBundleSizeTest, AtMostTenThousandEntriesAreMeasured)
{
    testing::TemporaryDirectory folder;
    const fs::path prefix = fs::path(folder.path()) / "usr";
    // The executable, the data folder and 9,998 one-byte files in it: 10,000 entries.
    writeBytes(prefix / "bin/quillfen", 1);
    fs::create_directories(prefix / "share/quillfen");
    for (int index = 0; index < 9'998; ++index) {
        std::ofstream(prefix / "share/quillfen" / std::to_string(index)) << 'x';
    }
    EXPECT_EQ(scanApplicationBundleSize(prefix / "bin/quillfen"), std::optional<std::int64_t>(9'999));
    std::ofstream(prefix / "share/quillfen/one-more") << 'x';
    EXPECT_EQ(scanApplicationBundleSize(prefix / "bin/quillfen"), std::nullopt);
}

TEST(ApplicationBundleSizeTest, AwaitedScanAndCancellation)
{
    ensureModelTestApplication();
    testing::TemporaryDirectory folder;
    const fs::path executable = installProgram(fs::path(folder.path()) / "usr");
    EXPECT_EQ(QCoro::waitFor(applicationBundleSize(executable)), std::optional<std::int64_t>(1252));

    int entries = 0;
    EXPECT_EQ(scanApplicationBundleSize(executable, [&entries] { return ++entries > 1; }), std::nullopt)
        << "a cancellation noticed at an entry yields no value";

    CancellationSource cancelled;
    cancelled.cancel();
    EXPECT_EQ(QCoro::waitFor(applicationBundleSize(executable, cancelled.token())), std::nullopt);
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
