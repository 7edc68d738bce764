#include "core/FreedMemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quillfen {
namespace {

// The resident kilobytes of this test program's own code (its executable, read-only mappings).
long residentCodeKilobytes()
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::ifstream smaps("/proc/self/smaps");
    long kilobytes = 0;
    bool inCode = false;
    std::string line;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string range;
        std::string permissions;
        fields >> range >> permissions;
        if (range.find('-') != std::string::npos && permissions.size() == 4) {
            std::string offset;
            std::string device;
            std::string inode;
            std::string path;
            fields >> offset >> device >> inode >> path;
            inCode = path == program && permissions == "r-xp";
        } else if (inCode && range == "Rss:") {
            kilobytes += std::stol(permissions);
        }
    }
    return kilobytes;
}

TEST(FreedMemoryTest, TheCodeTheLaunchRanIsHandedBack)
{
    const long before = residentCodeKilobytes();
    ASSERT_GT(before, 256) << "the test program's code should be partly resident by now";
    const std::size_t handedBack = returnLaunchCodeToSystem();
    if (handedBack == 0) {
        GTEST_SKIP() << "the kernel cannot page out a range on request (Linux before 5.4)";
    }
    const long after = residentCodeKilobytes();
    EXPECT_LT(after, before / 2) << "resident code before " << before << " KB, after " << after << " KB";
}

} // namespace
} // namespace quillfen
