#include "core/FreedMemory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quillfen {
namespace {

// The resident kilobytes of this process's mappings of `path` with the given permissions ("r--p").
long residentKilobytes(const std::string& path, const std::string& wanted)
{
    std::ifstream smaps("/proc/self/smaps");
    long kilobytes = 0;
    bool counting = false;
    std::string line;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string first;
        std::string second;
        fields >> first >> second;
        if (first.find('-') != std::string::npos && second.size() == 4) {
            std::string offset;
            std::string device;
            std::string inode;
            std::string mapped;
            fields >> offset >> device >> inode >> mapped;
            counting = mapped == path && second == wanted;
        } else if (counting && first == "Rss:") {
            kilobytes += std::stol(second);
        }
    }
    return kilobytes;
}

// A file of the test's own (so that no other process maps its pages, which the kernel would then keep),
// mapped as a library's code and read-only data are, and read through; and a private copy of it that the
// process wrote to, as relocated tables are.
TEST(FreedMemoryTest, ReadOnlyFileMappingsTheProcessReadAreHandedBack)
{
    constexpr std::size_t size = 4 << 20;
    testing::TemporaryDirectory folder;
    const std::string path = folder.file("code");
    testing::writeFile(path, std::string(size, 'q'));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fsync(fd); // clean pages, as a library's are
    void* code = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    void* written = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(code, MAP_FAILED);
    ASSERT_NE(written, MAP_FAILED);
    long sum = 0;
    for (std::size_t at = 0; at < size; at += 4096) {
        sum += static_cast<const volatile char*>(code)[at];
        static_cast<char*>(written)[at] = 'w';
    }
    ASSERT_EQ(sum, static_cast<long>(size / 4096) * 'q');
    ::mprotect(written, size, PROT_READ);
    const long before = residentKilobytes(path, "r--p");
    ASSERT_GE(before, 2 * 4096) << "both mappings are resident once read";

    const std::size_t handedBack = returnLaunchCodeToSystem();
    if (handedBack == 0) {
        ::munmap(code, size);
        ::munmap(written, size);
        GTEST_SKIP() << "the kernel cannot page out a range on request (Linux before 5.4)";
    }
    // The read mapping is gone from memory; the written one, which holds the process's own changes, stays.
    const long after = residentKilobytes(path, "r--p");
    EXPECT_LE(after, 4096 + 256) << "resident before " << before << " KB, after " << after << " KB";
    EXPECT_GE(after, 4096 - 256);
    // What was handed back reads as before, from the file.
    EXPECT_EQ(static_cast<const char*>(code)[size / 2], 'q');
    EXPECT_EQ(static_cast<const char*>(written)[size / 2 + 1], 'q');
    EXPECT_EQ(static_cast<const char*>(written)[size / 2], 'w');
    ::munmap(code, size);
    ::munmap(written, size);
}

} // namespace
} // namespace quillfen
