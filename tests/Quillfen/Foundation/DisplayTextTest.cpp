/*
 * Feeds strings full of Unicode direction controls, invisible characters and markup through the
 * display functions and compares the results exactly, control for control. The first test is a
 * table run through displayText, where the kind (text, title or field) decides how much is removed
 * or balanced. The second covers the two widget variants, which apply the same override removal
 * before they escape markup or double an ampersand.
 */
#include "Quillfen/Foundation/DisplayText.h"

#include <gtest/gtest.h>

#include <string>

namespace quillfen {
namespace {

// The controls, spelled out so that a case reads as what it holds.
const QString LRE = QStringLiteral("\u202A");
const QString RLE = QStringLiteral("\u202B");
// Ends an embedding or an override, while an isolate ends with PDI; the cases on mismatched pops
// rest on that difference.
const QString PDF = QStringLiteral("\u202C");
const QString LRO = QStringLiteral("\u202D");
const QString RLO = QStringLiteral("\u202E");
const QString RLI = QStringLiteral("\u2067");
const QString FSI = QStringLiteral("\u2068");
const QString PDI = QStringLiteral("\u2069");
const QString ZWSP = QStringLiteral("\u200B");
const QString ZWJ = QStringLiteral("\u200D");
const QString RLM = QStringLiteral("\u200F");
const QString alef = QStringLiteral("\u05D0"); // a right-to-left letter

struct Case {
    const char* name;
    QString given;
    DisplayTextKind kind;
    QString shown;
};

TEST(DisplayText, OverridesAreLeftOutAndControlsCannotLeak)
{
    using K = DisplayTextKind;
    // A result that still holds direction controls or right-to-left letters is wrapped in FSI and
    // PDI; a result left with neither is returned bare. In the case of the pop across an isolate,
    // the PDF meets an open RLI and is dropped. The end then closes inside out: PDI for RLI, PDF
    // for RLE, and a last PDI for the wrapping FSI.
    const Case cases[] = {
        {"plain text as it is", "Buy milk", K::text, "Buy milk"},
        {"plain title as it is", "Team meeting", K::title, "Team meeting"},
        {"an override and its pop", "account " + RLO + "0987-6543" + PDF, K::text, "account 0987-6543"},
        {"an override in a title", "Pay invoice " + RLO + "SSEN 0001" + PDF, K::title, "Pay invoice SSEN 0001"},
        {"an override never closed", "Call " + RLO + "ecila back", K::title, "Call ecila back"},
        {"a left-to-right override", LRO + "abc" + PDF, K::text, "abc"},
        {"an embedding left open is closed", "x " + RLE + "y", K::text, FSI + "x " + RLE + "y" + PDF + PDI},
        {"an isolate left open is closed", RLI + "y", K::text, FSI + RLI + "y" + PDI + PDI},
        {"pops that close nothing", PDF + "a" + PDI, K::text, "a"},
        {"a pop does not close across an isolate", RLE + RLI + "a" + PDF + "b", K::text,
            FSI + RLE + RLI + "ab" + PDI + PDF + PDI},
        {"an isolate end closes the embeddings inside it", RLI + RLE + "a" + PDI + "b", K::text,
            FSI + RLI + RLE + "a" + PDF + PDI + "b" + PDI},
        {"balanced controls kept", "a " + RLE + "b" + PDF + " c", K::text, FSI + "a " + RLE + "b" + PDF + " c" + PDI},
        {"each line its own paragraph", "a " + RLE + "b\nc" + PDF, K::text, FSI + "a " + RLE + "b" + PDF + PDI + "\nc"},
        {"right-to-left letters isolated", "Meet " + alef, K::title, FSI + "Meet " + alef + PDI},
        {"invisible characters left out of a title", "Te" + ZWSP + "am" + RLM, K::title, "Team"},
        {"invisible characters kept in text", "Te" + ZWSP + "am", K::text, "Te" + ZWSP + "am"},
        {"a joiner inside a word stays", QStringLiteral("\U0001F468") + ZWJ + QStringLiteral("\U0001F469"), K::title,
            QStringLiteral("\U0001F468") + ZWJ + QStringLiteral("\U0001F469")},
        {"a joiner by a space goes", "a " + ZWJ + "b", K::title, "a b"},
        {"a field loses only its overrides", "account " + RLO + "0987" + PDF + RLE, K::field,
            "account 0987" + PDF + RLE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayText(c.given, c.kind), c.shown) << c.name;
    }
    // The std::string overload takes UTF-8, and without a kind it drops the override together with
    // its pop, like the text case above.
    EXPECT_EQ(displayText(std::string("account \u202E0987-6543\u202C")), "account 0987-6543");
}

TEST(DisplayText, MarkupAndShortcutMarksAreMadeToReadAsWritten)
{
    // Where a widget guesses the format, a text with a '<' becomes markup of its own, escaped.
    EXPECT_EQ(displayTextForAutoFormat(QStringLiteral("Oslo & more")), "Oslo & more");
    // The h1 tags must come out as visible characters, the newline as a br tag, and the override
    // not at all.
    EXPECT_EQ(displayTextForAutoFormat(QStringLiteral("<h1>Oslo</h1> & \u202Ex\nline")),
        "<qt><p style=\"white-space:pre-wrap\">&lt;h1&gt;Oslo&lt;/h1&gt; &amp; x<br>line</p></qt>");
    EXPECT_EQ(
        displayTextForAutoFormat(std::string("a <b>")), "<qt><p style=\"white-space:pre-wrap\">a &lt;b&gt;</p></qt>");
    // A button's or menu's '&' is doubled, so that it is not taken for a shortcut's mark.
    EXPECT_EQ(displayButtonText(std::string("Rock & \u202ERoll")), "Rock && Roll");
}

} // namespace
} // namespace quillfen
