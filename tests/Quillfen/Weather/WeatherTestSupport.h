#pragma once

#include "core/Iso8601.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <string>

namespace quillfen::weathertest {

inline std::string fixturePath(const std::string& name)
{
    return std::string(QUILLFEN_FIXTURES_DIR) + "/weather/" + name;
}

inline std::string fixture(const std::string& name)
{
    return quillfen::testing::readFile(fixturePath(name));
}

// An instant from its ISO 8601 text; the test fails loudly on a typo.
inline Date at(const std::string& text)
{
    const auto date = parseIso8601(text);
    if (!date) {
        throw std::runtime_error("bad date in test: " + text);
    }
    return *date;
}

} // namespace quillfen::weathertest
