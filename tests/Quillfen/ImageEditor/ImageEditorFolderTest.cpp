// The image editor's work folder sits beside the other modules' folders, and the folder of earlier
// builds is moved there without losing anything.
#include "Quillfen/ImageEditor/ImageEditorFolder.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen {
namespace imageeditorfoldertest {

using testing::fileExists;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

TEST(ImageEditorModel, TheSessionFolderSitsInTheDataFolderAndTheEarlierOneIsMovedThere)
{
    {
        // Nothing earlier: the folder is named, not made.
        const TemporaryDirectory data;
        EXPECT_EQ(imageEditorSessionFolder(data.path()), data.file("ImageEditor"));
        EXPECT_FALSE(fileExists(data.file("ImageEditor")));
    }
    {
        // The earlier folder is moved whole; its emptied parent goes.
        const TemporaryDirectory data;
        std::filesystem::create_directories(data.file("Halvane/ImageEditor/layers"));
        writeFile(data.file("Halvane/ImageEditor/session.json"), "session");
        writeFile(data.file("Halvane/ImageEditor/layers/1.png"), "layer");
        EXPECT_EQ(imageEditorSessionFolder(data.path()), data.file("ImageEditor"));
        EXPECT_EQ(readFile(data.file("ImageEditor/session.json")), "session");
        EXPECT_EQ(readFile(data.file("ImageEditor/layers/1.png")), "layer");
        EXPECT_FALSE(fileExists(data.file("Halvane")));
        // The next start finds nothing more to move.
        EXPECT_EQ(imageEditorSessionFolder(data.path()), data.file("ImageEditor"));
        EXPECT_EQ(readFile(data.file("ImageEditor/session.json")), "session");
    }
    {
        // Both exist: what the new folder lacks is moved in, a name it holds stays in the old folder,
        // and the old folders (with something else beside them) stay.
        const TemporaryDirectory data;
        std::filesystem::create_directories(data.file("Halvane/ImageEditor"));
        std::filesystem::create_directories(data.file("ImageEditor"));
        writeFile(data.file("Halvane/ImageEditor/old.png"), "old");
        writeFile(data.file("Halvane/ImageEditor/session.json"), "earlier session");
        writeFile(data.file("Halvane/notes.txt"), "notes");
        writeFile(data.file("ImageEditor/session.json"), "current session");
        EXPECT_EQ(imageEditorSessionFolder(data.path()), data.file("ImageEditor"));
        EXPECT_EQ(readFile(data.file("ImageEditor/old.png")), "old");
        EXPECT_EQ(readFile(data.file("ImageEditor/session.json")), "current session");
        EXPECT_EQ(readFile(data.file("Halvane/ImageEditor/session.json")), "earlier session");
        EXPECT_FALSE(fileExists(data.file("Halvane/ImageEditor/old.png")));
        EXPECT_EQ(readFile(data.file("Halvane/notes.txt")), "notes");
    }
}

} // namespace imageeditorfoldertest
} // namespace quillfen
