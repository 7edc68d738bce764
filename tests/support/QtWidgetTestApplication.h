#pragma once

// The widget suites' QApplication: made on first use, deleted when the tests end (before the program's
// static objects go), with the check that no label or tool tip leaves its format for Qt to guess
// (ShownTextFormatGuard.h). Header-only, for the suites that link Qt (the support library itself does not).

#include "tests/support/ShownTextFormatGuard.h"

#include <QApplication>
#include <clocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quillfen::testing {

namespace widget_application_detail {

inline QApplication*& application()
{
    static QApplication* instance = nullptr;
    return instance;
}

class WidgetApplicationEnvironment final : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete application();
        application() = nullptr;
    }
};

[[maybe_unused]] inline ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);

} // namespace widget_application_detail

// Makes the application if there is none yet. `defaultPlatform`, when given, is the Qt platform used
// unless QT_QPA_PLATFORM already names one.
inline void ensureWidgetApplication(const char* programName, const char* defaultPlatform = nullptr)
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    if (defaultPlatform != nullptr) {
        ::setenv("QT_QPA_PLATFORM", defaultPlatform, 0);
    }
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    widget_application_detail::application() = new QApplication(argc, argv);
    installShownTextFormatGuard(widget_application_detail::application());
    std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
}

// The platform for suites that draw on the display when there is one.
inline const char* screenOrOffscreenPlatform()
{
    return std::getenv("DISPLAY") != nullptr ? "xcb" : "offscreen";
}

} // namespace quillfen::testing
