// The to-do list, notepad, DJ deck, audio clip editor and media editor sections of the Desktop tab:
// each control changes its module's setting, and the setting is what the next start shows.
#include "SettingsTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using testing::child;
using testing::moduleRowControl;

class ProductivityAndMediaSettings : public ::testing::Test {
protected:
    void SetUp() override { view = &fixture.openWindow(); }
    // The window of the next start: a new model over the same settings.
    void restart()
    {
        fixture.window.reset();
        fixture.model.reset();
        view = &fixture.openWindow();
    }
    AppModel& model() { return *fixture.model; }

    testing::SettingsWindowFixture fixture;
    SettingsView* view = nullptr;
};

TEST_F(ProductivityAndMediaSettings, ModuleRowsShowAndPlaceEachModuleAcrossARestart)
{
    const DesktopModule modules[] = {DesktopModule::todoList, DesktopModule::notepad, DesktopModule::djDeck,
        DesktopModule::audioClipEditor, DesktopModule::videoEditor};
    std::map<DesktopModule, std::pair<bool, DesktopSide>> chosen;
    for (const DesktopModule module : modules) {
        SCOPED_TRACE(rawValue(module));
        auto* shown = moduleRowControl<QCheckBox>(view, module, "visible");
        auto* side = moduleRowControl<SegmentedPicker>(view, module, "side");
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(side, nullptr);
        const bool visible = !model().visibilityProperty(module).peek();
        shown->setChecked(visible);
        EXPECT_EQ(model().visibilityProperty(module).peek(), visible);
        model().visibilityProperty(module).set(true); // the side picker works while the module shows
        const DesktopSide other
            = model().sideProperty(module).peek() == DesktopSide::left ? DesktopSide::right : DesktopSide::left;
        testing::choose(side, other == DesktopSide::left ? 0 : 1);
        EXPECT_EQ(model().sideProperty(module).peek(), other);
        shown->setChecked(visible);
        chosen[module] = {visible, other};
    }
    restart();
    for (const DesktopModule module : modules) {
        SCOPED_TRACE(rawValue(module));
        EXPECT_EQ(model().visibilityProperty(module).peek(), chosen[module].first);
        EXPECT_EQ(model().sideProperty(module).peek(), chosen[module].second);
        EXPECT_EQ(moduleRowControl<QCheckBox>(view, module, "visible")->isChecked(), chosen[module].first);
    }
}

TEST_F(ProductivityAndMediaSettings, TheNoteAndTheScratchSensitivitySurviveARestart)
{
    auto* note = child<QPlainTextEdit>(view, QStringLiteral("desktopNote"));
    ASSERT_NE(note, nullptr);
    note->setPlainText(QStringLiteral("Call the\nplumber"));
    EXPECT_EQ(model().desktopNote.peek(), "Call the\nplumber");
    model().desktopNote.set("Buy milk");
    EXPECT_EQ(note->toPlainText(), "Buy milk") << "the card's edits show here";
    // An edit here changes only what the user edited: no-break spaces and CR LF stay as they were.
    const std::string stored = "12,50\xC2\xA0\xE2\x82\xAC\r\nBuy milk\r\n";
    model().desktopNote.set(stored);
    QTextCursor start = note->textCursor();
    start.setPosition(0);
    start.insertText(QStringLiteral("X"));
    EXPECT_EQ(model().desktopNote.peek(), "X" + stored);
    model().desktopNote.set("Buy milk");

    auto* slider = child<QSlider>(view, QStringLiteral("scratchSensitivity"));
    auto* percent = child<QLabel>(view, QStringLiteral("scratchSensitivityValue"));
    ASSERT_NE(slider, nullptr);
    const struct {
        int position;
        double written;
        const char* shown;
    } moves[] = {{35, 0.35, "35%"}, {140, 1.4, "140%"}, {100, 1.0, "100%"}, {77, 0.75, "75%"}, {118, 1.2, "120%"}};
    for (const auto& move : moves) {
        slider->setValue(move.position);
        EXPECT_DOUBLE_EQ(model().djScratchSensitivity.peek(), move.written) << move.position;
        EXPECT_EQ(percent->text(), move.shown);
    }
    EXPECT_EQ(slider->minimum(), 35);
    EXPECT_EQ(slider->maximum(), 140);

    restart();
    EXPECT_EQ(child<QPlainTextEdit>(view, QStringLiteral("desktopNote"))->toPlainText(), "Buy milk");
    EXPECT_DOUBLE_EQ(model().djScratchSensitivity.peek(), 1.2);
    EXPECT_EQ(child<QSlider>(view, QStringLiteral("scratchSensitivity"))->value(), 120);

    // A stored value between steps shows its own rounded percentage; an empty note is stored empty.
    model().djScratchSensitivity.set(0.356);
    EXPECT_EQ(child<QLabel>(view, QStringLiteral("scratchSensitivityValue"))->text(), "36%");
    child<QPlainTextEdit>(view, QStringLiteral("desktopNote"))->clear();
    EXPECT_EQ(model().desktopNote.peek(), "");
}

} // namespace
} // namespace quillfen
