/*
 * Builds what the documents tests share: the widget application first, then the page
 * registrations, then a model on isolated services, and on request a dashboard with one card.
 */
#include "DocumentsTestSupport.h"

#include "Quillfen/Documents/Views/DocumentsRegistration.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/ImageEditor/Views/ImageEditorRegistration.h"
#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"

namespace quillfen::documentstesting {

void ensureWidgetApplication()
{
    quillfen::testing::ensureWidgetApplication("documents_tests", quillfen::testing::screenOrOffscreenPlatform());
}

void showDocumentsCardAlone(AppModel& model)
{
    DesktopLayoutPreset layout;
    layout.visibleModules.insert(DesktopModule::documents);
    layout.moduleSides[DesktopModule::documents] = DesktopSide::left;
    layout.moduleOrder.push_back(DesktopModule::documents);
    // The preset above only gathers the three parts; the model is given the one that normalizing
    // returns from them.
    model.applyDesktopLayout(
        DesktopLayoutPreset::normalizing(layout.visibleModules, layout.moduleSides, layout.moduleOrder));
}

DocumentsTestModel::DocumentsTestModel()
{
    ensureWidgetApplication();
    registerDocumentsFullDesktopPage();
    registerImageEditorCards();
    registerVideoEditorFullDesktopPage();
    model = std::make_unique<AppModel>(quillfen::testing::isolatedModelServices(clock, applicationSupport.path()));
    // Delivers events already queued during construction, before the test's own steps begin.
    QCoreApplication::processEvents();
}

DocumentsTestModel::~DocumentsTestModel()
{
    // The model goes first, so it can start nothing new during the drain; the clock and the folder
    // are members and outlive this body.
    model.reset();
    tasks.drain(std::chrono::seconds(5));
}

} // namespace quillfen::documentstesting
