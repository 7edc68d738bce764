/*
 * Creates the one Qt application the tests share and implements the layout operations of
 * FakeAppControlModel. The application is made on the first call of ensureApplication and deleted
 * by a Google Test environment once the tests have run. Each layout operation first logs itself in
 * operations and then changes the state that the model's getters read.
 */
#include "AIControlTestSupport.h"

#include <QCoreApplication>
#include <clocale>

#include <gtest/gtest.h>

namespace quillfen::aicontroltesting {

namespace {

// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static.
int argc = 1;
char programName[] = "aicontrol_tests";
char* argv[] = {programName, nullptr};
QCoreApplication* application = nullptr;

class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Null when no test needed the application or another one already existed; deleting null
        // does nothing.
        delete application;
        application = nullptr;
    }
};

// Google Test takes ownership of the environment, so it is not deleted here.
[[maybe_unused]] ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

void ensureApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        application = new QCoreApplication(argc, argv);
        // Must follow the constructor, which on Unix adopts the locale of the user's environment.
        std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    }
}

AIJSONValue::Object object(const char* json)
{
    return *AIJSONValue::fromJson(nlohmann::json::parse(json)).asObject();
}

void FakeAppControlModel::setModule(DesktopModule module, bool show)
{
    operations.push_back(std::string(show ? "show " : "hide ") + std::string(rawValue(module)));
    if (show) {
        visible.insert(module);
    } else {
        visible.erase(module);
        // A hidden module also loses its expanded state.
        expanded.erase(module);
    }
}

void FakeAppControlModel::expandModule(DesktopModule module)
{
    operations.push_back("expand " + std::string(rawValue(module)));
    // Expanding one module collapses the others.
    expanded.clear();
    expanded.insert(module);
}

void FakeAppControlModel::collapseModule(DesktopModule module)
{
    operations.push_back("collapse " + std::string(rawValue(module)));
    expanded.erase(module);
}

void FakeAppControlModel::showFullDesktopModule(DesktopModule module)
{
    operations.push_back("full " + std::string(rawValue(module)));
    fullDesktop = module;
}

void FakeAppControlModel::exitFullDesktopModule()
{
    operations.push_back("exit full");
    fullDesktop.reset();
}

void FakeAppControlModel::moveModule(DesktopModule module, std::optional<DesktopModule> before, DesktopSide toSide)
{
    operations.push_back("move " + std::string(rawValue(module)) + " " + std::string(rawValue(toSide))
        + (before ? " before " + std::string(rawValue(*before)) : ""));
    // The before position is only logged; the fake keeps no order.
    sides[module] = toSide;
}

} // namespace quillfen::aicontroltesting
