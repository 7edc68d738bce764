#include "Quillfen/VideoEditor/Model/VisualAttachmentMarker.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

TEST(VisualAttachmentMarker, TakesOutMarkerLinesAndKeepsTheFirstPath)
{
    struct Case {
        std::string text;
        std::string expectedText;
        std::optional<std::string> expectedPath;
    };
    const Case cases[] = {
        {"Timeline inspected.\nHALVANE_VISUAL_ATTACHMENT:Inspections/video-timeline-a.jpg", "Timeline inspected.",
            "Inspections/video-timeline-a.jpg"},
        // Every marker line goes; the first path is kept, untrimmed.
        {"a\nHALVANE_VISUAL_ATTACHMENT: Inspections/1.jpg\nb\nHALVANE_VISUAL_ATTACHMENT:Inspections/2.jpg", "a\nb",
            " Inspections/1.jpg"},
        {"HALVANE_VISUAL_ATTACHMENT:x.jpg", "", "x.jpg"},
        // Without a marker the lines come back joined by line feeds.
        {"one\r\ntwo\rthree", "one\n\ntwo\nthree", std::nullopt},
        {"one\xE2\x80\xA8two\xC2\x85three\x0B"
         "four",
            "one\ntwo\nthree\nfour", std::nullopt},
        // A carriage return ends the marker line too.
        {"done\r\nHALVANE_VISUAL_ATTACHMENT:p.jpg\r\n", "done\n\n\n", "p.jpg"},
        // The marker must begin the line.
        {" HALVANE_VISUAL_ATTACHMENT:x.jpg", " HALVANE_VISUAL_ATTACHMENT:x.jpg", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const VisualAttachmentMarkerParse parse = parseVisualAttachmentMarker(c.text);
        EXPECT_EQ(parse.text, c.expectedText) << c.text;
        EXPECT_EQ(parse.path, c.expectedPath) << c.text;
    }
}

} // namespace
} // namespace quillfen
