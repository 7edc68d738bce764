#pragma once

// The two ways a test leaves off without running, so that the output says which it is.
//
// SKIP_WITHOUT_PEER() << "why": a peer the test needs cannot be started (the sound server, a private
// bus, a virtual display, an installed tool or data). On a developer's machine the test is skipped;
// under CI (the environment variable CI set, other than "false" or "0") it fails instead, since there
// the peer's absence is a missing install step that a skip would hide.
//
// SKIP_MACHINE_LACKS() << "why": the machine itself lacks what the test needs (a kernel module, the
// permissions of a user other than root): skipped everywhere, CI included, and the output says so.
//
// Both return from the test body or SetUp, as GTEST_SKIP does.

#include <gtest/gtest.h>

namespace quillfen::testing {

// Whether the tests run under CI (the environment variable CI set, other than "false" or "0").
bool underContinuousIntegration();

} // namespace quillfen::testing

#define SKIP_WITHOUT_PEER()                                                                                            \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                                                       \
        ::quillfen::testing::underContinuousIntegration()                                                              \
            ? "A peer this test needs cannot be started, and under CI that fails the test (a missing install step?)"   \
            : "Skipped: a peer this test needs cannot be started here (under CI this fails)",                          \
        ::quillfen::testing::underContinuousIntegration() ? ::testing::TestPartResult::kFatalFailure                   \
                                                          : ::testing::TestPartResult::kSkip)

#define SKIP_MACHINE_LACKS()                                                                                           \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__, "Skipped, under CI too: this machine lacks what the test needs",      \
        ::testing::TestPartResult::kSkip)
