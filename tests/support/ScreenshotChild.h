#pragma once

// The parent side of a suite's pictures: runs one test of this program as a child on a virtual X display
// and captures each window it announces, under the build folder's test-artifacts. Header-only: the
// build folder is each suite's own definition.

#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace quillfen::testing {

// The child gets `childVariable` set to a handshake path (and `environment` besides) and writes
// "READY <window id>" per picture; it goes on once "<handshake>.<n>" exists for the n-th picture (counted
// from 1). Each picture must be larger than `minimumBytes`; `inspect`, when given, looks at each one
// after it is taken. The display's one screen has the size and depth of `screen`.
inline void captureChildPictures(const char* childFilter, const char* childVariable,
    const std::vector<std::string>& names, std::uintmax_t minimumBytes = 3000,
    const std::map<std::string, std::string>& environment = {},
    const std::function<void(const std::filesystem::path&)>& inspect = {},
    const std::string& screen = VirtualDisplaySetup{}.screen)
{
    const std::string import = findProgram("import");
    ASSERT_FALSE(import.empty()) << "ImageMagick's import is needed for the screenshot";
    VirtualDisplaySetup setup;
    setup.screen = screen;
    const VirtualDisplay display(setup);
    ASSERT_TRUE(display.ready());
    TemporaryDirectory scratch;
    const std::string handshake = scratch.file("shot");
    std::map<std::string, std::string> childEnvironment = environment;
    childEnvironment["DISPLAY"] = display.name();
    childEnvironment["QT_QPA_PLATFORM"] = "xcb";
    childEnvironment[childVariable] = handshake;
    Subprocess child({"/proc/self/exe", std::string("--gtest_filter=") + childFilter}, childEnvironment, true);
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    int round = 0;
    for (const std::string& name : names) {
        const std::string window = readyWindow(child);
        ASSERT_FALSE(window.empty()) << "nothing came up for " << name;
        const auto screenshot = artifacts / name;
        EXPECT_TRUE(captureWindow(display, import, window, screenshot));
        ASSERT_TRUE(std::filesystem::exists(screenshot));
        EXPECT_GT(std::filesystem::file_size(screenshot), minimumBytes) << name;
        if (inspect) {
            inspect(screenshot);
        }
        writeFile(handshake + "." + std::to_string(++round), "done");
    }
    const auto status = child.waitForExit(std::chrono::seconds(60));
    EXPECT_EQ(status, 0);
    if (status != 0) {
        // The child's own report of what failed.
        while (const auto line = child.readLine(std::chrono::milliseconds(200))) {
            std::cout << "child: " << *line << std::endl;
        }
    }
}

} // namespace quillfen::testing
