/*
 * Holds the source and build directories, each taken from a macro, as strings made on first use,
 * and derives the fixtures' and peers' folders from the source one.
 */
#include "tests/support/TestPaths.h"

namespace quillfen::testing {

const std::string& sourceDirectory()
{
    // Made on the first call, so that static initializers in other files can use it before main.
    static const std::string directory = QUILLFEN_TEST_SOURCE_DIRECTORY;
    return directory;
}

const std::string& binaryDirectory()
{
    static const std::string directory = QUILLFEN_TEST_BINARY_DIRECTORY;
    return directory;
}

const std::string& fixturesDirectory()
{
    // Calling sourceDirectory() makes its string first, whichever function a test calls first.
    static const std::string directory = sourceDirectory() + "/tests/fixtures";
    return directory;
}

const std::string& peersDirectory()
{
    static const std::string directory = sourceDirectory() + "/tests/peers";
    return directory;
}

} // namespace quillfen::testing
