/*
 * Builds the process's one QGuiApplication on the first call and deletes it from a GoogleTest
 * environment's tear-down.
 */
#include "GuiApplicationForTests.h"

#include <QGuiApplication>
#include <clocale>

#include <gtest/gtest.h>

namespace quillfen::testing {

namespace {

// QGuiApplication keeps referring to argc and argv, so they must outlive it.
int argc = 1;
char programName[] = "dashboard_tests";
char* argv[] = {programName, nullptr};
QGuiApplication* application = nullptr;

class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Still null if no test asked for the application; deleting null does nothing.
        delete application;
        application = nullptr;
    }
};

// GoogleTest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

} // namespace

QGuiApplication& guiApplication()
{
    if (!application) {
        application = new QGuiApplication(argc, argv);
        // Must follow the constructor, which on Unix sets the locale from the user's environment.
        std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    }
    return *application;
}

} // namespace quillfen::testing
