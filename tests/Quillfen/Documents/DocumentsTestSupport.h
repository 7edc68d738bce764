#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "tests/support/ModelTasks.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace quillfen::documentstesting {

// The one application of the test program: widgets on the offscreen platform (or on the display a
// screenshot child is given).
void ensureWidgetApplication();

// Lays the dashboard out with the documents card alone, in the left column.
void showDocumentsCardAlone(AppModel& model);

// An application model over fakes and a manual clock, with its Application Support in a folder of
// its own, and the Dera Dovodov pages of the documents and the two editors registered.
struct DocumentsTestModel {
    DocumentsTestModel();
    // Lets the model's tasks end, so that none outlives the test.
    ~DocumentsTestModel();

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    quillfen::testing::TemporaryDirectory applicationSupport;
    quillfen::testing::ModelTasks tasks;
    std::unique_ptr<AppModel> model;
};

} // namespace quillfen::documentstesting
