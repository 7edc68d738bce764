#pragma once

// A child process that sees one Latin typeface and nothing else: for the tests of what the program
// draws on a machine whose fonts lack its symbols. Header-only.

#include "tests/support/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::testing {

// Where the Latin typeface of these children (Quicksand, from fonts-quicksand) is installed.
inline const std::filesystem::path& latinOnlyFontFolder()
{
    static const std::filesystem::path folder = "/usr/share/fonts/truetype/quicksand";
    return folder;
}

// Runs this test program's `childFilter` with fontconfig shown Quicksand alone (its configuration and
// cache in a scratch folder), on the offscreen platform, with `environment` besides; its exit status,
// none when it did not end within two minutes.
inline std::optional<int> runWithALatinFontOnly(
    const std::string& childFilter, const std::map<std::string, std::string>& environment)
{
    TemporaryDirectory scratch;
    const std::string config = scratch.file("fonts.conf");
    writeFile(config,
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>"
            + latinOnlyFontFolder().string() + "</dir>\n  <cachedir>" + scratch.file("cache")
            + "</cachedir>\n</fontconfig>\n");
    std::map<std::string, std::string> childEnvironment = environment;
    childEnvironment["FONTCONFIG_FILE"] = config;
    childEnvironment["QT_QPA_PLATFORM"] = "offscreen";
    Subprocess child({"/proc/self/exe", "--gtest_filter=" + childFilter}, childEnvironment);
    return child.waitForExit(std::chrono::seconds(120));
}

} // namespace quillfen::testing
