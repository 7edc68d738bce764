#pragma once

// What the image editor's suites share: scripted open and save panels and clipboard, and a wait for the
// editor's work to end.

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillfen::imageeditortesting {

// Answers every open panel with `image` and every save panel with `destination` (none: cancelled).
class ScriptedPanels final : public ImageEditorPanels {
public:
    std::optional<std::string> image;
    std::optional<std::string> destination;
    int imageAsked = 0;
    std::vector<bool> exportAsked; // whether each save panel was for JPEG
    std::optional<std::string> chooseImage() override
    {
        ++imageAsked;
        return image;
    }
    std::optional<std::string> chooseExportDestination(bool jpeg) override
    {
        exportAsked.push_back(jpeg);
        return destination;
    }
};

class ScriptedClipboard final : public ImagePasteboard {
public:
    ImagePasteboardContents contents;
    ImagePasteboardContents read() override { return contents; }
};

// Lets the worker and the editor's tasks run until nothing is pending but a preview waiting out its
// debounce (which only passes when the test moves the clock).
inline void settle(ImageEditorModel& editor, const ManualClock& clock)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!editor.busy.peek() && (!editor.hasPendingWork() || clock.sleeperCount() > 0)) {
            QCoreApplication::processEvents();
            if (!editor.hasPendingWork() || clock.sleeperCount() > 0) {
                return;
            }
        }
    }
    ADD_FAILURE() << "the editor did not settle";
}

} // namespace quillfen::imageeditortesting
