// The image editor's model on this build: opening an image says that it is not available, naming the
// file, and nothing is opened while the editor is busy.
#include "Quillfen/ImageEditor/ImageEditorModel.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace imageeditormodeltest {

TEST(ImageEditorModel, OpeningSaysItIsNotAvailableUnlessBusy)
{
    ImageEditorModel editor("/nonexistent/ImageEditor");
    int notifications = 0;
    const ObserverConnection connection = editor.error.observe([&notifications] { ++notifications; });

    editor.busy = true;
    editor.load("/home/user/Pictures/harbour.png");
    EXPECT_EQ(editor.error.peek(), std::nullopt);
    EXPECT_EQ(notifications, 0);

    editor.busy = false;
    editor.load("/home/user/Pictures/harbour.png");
    EXPECT_EQ(editor.error.peek(),
        std::optional<std::string>("harbour.png: Opening images is not available on this build yet."));
    editor.load("/tmp/harbour.png");
    EXPECT_EQ(notifications, 1) << "the same message again is no change";
}

} // namespace imageeditormodeltest
} // namespace quillfen
