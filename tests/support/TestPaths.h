#pragma once

// Where the tests find the source tree, the build tree, the fixtures and the peers. They are read at run
// time from one compiled file of the test support library, not given to every test on its command line,
// so that a test compiled in one clone of the repository is the same object in another (the compiler
// cache serves it) and still finds the files of the clone it runs in. Included into every test source.
#include <string>

namespace quillfen::testing {
const std::string& sourceDirectory();
const std::string& binaryDirectory();
const std::string& fixturesDirectory();
const std::string& peersDirectory();
} // namespace quillfen::testing

#define QUILLFEN_SOURCE_DIR (::quillfen::testing::sourceDirectory())
#define QUILLFEN_BINARY_DIR (::quillfen::testing::binaryDirectory())
#define QUILLFEN_FIXTURES_DIR (::quillfen::testing::fixturesDirectory())
#define QUILLFEN_PEERS_DIR (::quillfen::testing::peersDirectory())
