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

DocumentsTestModel::DocumentsTestModel()
{
    ensureWidgetApplication();
    registerDocumentsFullDesktopPage();
    registerImageEditorCards();
    registerVideoEditorFullDesktopPage();
    model = std::make_unique<AppModel>(quillfen::testing::isolatedModelServices(clock, applicationSupport.path()));
    QCoreApplication::processEvents();
}

DocumentsTestModel::~DocumentsTestModel()
{
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5));
}

} // namespace quillfen::documentstesting
