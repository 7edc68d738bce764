#pragma once

// The parent side of a suite's pictures: runs one test of this program as a child on a virtual X display
// and captures each window it announces, under the build folder's test-artifacts. Header-only: the
// build folder is each suite's own definition.

#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace quillfen::testing {

// The child's own account of a failure for the parent's message: its lines without Google Test's
// progress lines; empty when nothing else was written.
inline std::string childReport(const std::string& output)
{
    std::string report;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = std::min(output.find('\n', start), output.size());
        const std::string line = output.substr(start, end - start);
        if (!line.empty() && line.front() != '[' && line.rfind("Note: ", 0) != 0
            && line.rfind("Running main()", 0) != 0) {
            report.append("\n  child: ").append(line);
        }
        start = end + 1;
    }
    return report.empty() ? std::string() : " reported:" + report;
}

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
    // What the child wrote besides its READY lines: its test's failures, quoted in this test's own.
    std::string output;
    int round = 0;
    for (const std::string& name : names) {
        const std::string window = readyWindow(child, std::chrono::seconds(60), &output);
        ASSERT_FALSE(window.empty()) << "nothing came up for " << name << childReport(output);
        const auto screenshot = artifacts / name;
        EXPECT_TRUE(captureWindow(display, import, window, screenshot));
        ASSERT_TRUE(std::filesystem::exists(screenshot));
        EXPECT_GT(std::filesystem::file_size(screenshot), minimumBytes) << name;
        if (inspect) {
            inspect(screenshot);
        }
        writeFile(handshake + "." + std::to_string(++round), "done");
    }
    // The child's last lines are read while it ends, so that a long report cannot fill the pipe and stall
    // it (a process it started may hold the pipe open after it has gone).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (std::chrono::steady_clock::now() < giveUp) {
        const auto line = child.readLine(std::chrono::milliseconds(ended ? 200 : 500));
        if (line) {
            output.append(*line).append("\n");
        } else if (ended) {
            break;
        } else {
            ended = child.waitForExit(std::chrono::milliseconds(100)).has_value();
        }
    }
    const auto status = child.waitForExit(std::chrono::seconds(5));
    EXPECT_EQ(status, 0) << "the child " << childFilter << childReport(output);
}

} // namespace quillfen::testing
