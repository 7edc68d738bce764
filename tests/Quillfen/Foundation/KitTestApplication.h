#pragma once

class QCoreApplication;

namespace quillfen::testing {

// The one QCoreApplication of a test program, created on first use (the suites link gtest_main, so
// no test owns main()). Tests that need an event loop call this first.
QCoreApplication& kitTestApplication();

} // namespace quillfen::testing
