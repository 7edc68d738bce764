// Dera Dovodov: the computer keyboard on the synthesizer, the panel's placement and visibility, the
// module menu bar inside the panel, file drops routed by module, and the generic page.
#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Dashboard/Views/FullDesktopMenuCoordinator.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"
#include "ShellTestSupport.h"
#include "platform/Screens/FakeScreenProvider.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillfen {
namespace fulldesktoppaneltest {

using K = FullDesktopKeyEvent;

// Stands in for the sound engine by writing each note call to log as text, so a test can compare
// the exact sequence of calls. The fields are public because tests set the octave, the drum kit
// and the availability directly.
class FakeSynthesizer final : public FullDesktopSynthesizer {
public:
    bool isAvailable() const override { return available; }
    int keyboardOctave() const override { return octave; }
    // The clamp keeps the octave in 1…7: from 4 a step of +1 gives 5, and from 7 it gives clamp(8,
    // 1, 7) = 7.
    void changeKeyboardOctave(int step) override { octave = std::clamp(octave + step, 1, 7); }
    bool isDrumKitSelected() const override { return drumKit; }
    void pressNote(int note, int velocity) override
    {
        // Tests compare this text word for word ("on 60/104" is note 60 at velocity 104), so a
        // change of format here must be made in their expected strings too.
        log.push_back("on " + std::to_string(note) + "/" + std::to_string(velocity));
    }
    void releaseNote(int note) override { log.push_back("off " + std::to_string(note)); }
    void allNotesOff() override { log.push_back("all off"); }
    // The second string of each pair is the title looked up in the Instrument menu and the first
    // is what setInstrument receives: choosing "Marimba" leaves "marimba" in current.
    std::vector<std::pair<std::string, std::string>> instruments() const override
    {
        return {{"aetherGlass", "Aether Glass"}, {"marimba", "Marimba"}};
    }
    std::string instrument() const override { return current; }
    void setInstrument(const std::string& identifier) override { current = identifier; }

    bool available = true;
    // A direct write skips the clamp in changeKeyboardOctave, which is how a test can present the
    // player with an octave of 0 or 9.
    int octave = 4;
    bool drumKit = false;
    std::string current = "aetherGlass";
    std::vector<std::string> log;
};

// Builds a plain key event. The special key, the auto-repeat mark and the held modifier keep their
// defaults, and a test that needs one sets it on the returned event.
K key(std::uint16_t code, std::string characters)
{
    K event;
    event.keyCode = code;
    event.charactersIgnoringModifiers = std::move(characters);
    return event;
}

// A melodic note is 12 × (octave + 1) plus the key's offset from Z: at octave 4, Z is 60 and the
// apostrophe, offset 17, is 77. Octave 0 is read as 1 (12 × 2 = 24) and 9 as 7 (12 × 8 = 96). With
// the drum kit the offset picks one of twelve pads, so 13 becomes 13 − 12 = 1.
TEST(FullDesktopKeyboard, NoteKeysPlayFromTheOctaveAndTheDrumPads)
{
    struct Case {
        int octave;
        bool drumKit;
        std::string key;
        int note;
    };
    const std::vector<Case> cases = {
        {4, false, "z", 60}, {4, false, "'", 77}, {4, false, "Z", 60}, // read in lower case
        {0, false, "z", 24}, // a stored octave outside 1…7 is clamped
        {9, false, "z", 96}, {4, true, "z", 36}, // first pad
        {4, true, "l", 38}, // offset 13 wraps to the second pad
        {4, true, "m", 56}, // offset 11, the last pad
    };
    for (const auto& c : cases) {
        // Each case needs a fresh synthesizer and player: no key is released here, so a shared
        // player would still hold the notes of earlier cases and the log would hold more than one
        // entry.
        FakeSynthesizer synth;
        synth.octave = c.octave;
        synth.drumKit = c.drumKit;
        FullDesktopKeyboardPlayer player;
        // The key code is 52 in every case while the expected notes differ, so the note has to
        // come from the characters. The first flag tells a press from a release; the second says
        // that the key goes to an editable text.
        EXPECT_TRUE(player.handle(key(52, c.key), true, false, synth));
        // This must stop the test when it fails, because the next line reads the first entry of
        // the log.
        ASSERT_EQ(synth.log.size(), 1U) << c.key;
        EXPECT_EQ(synth.log[0], "on " + std::to_string(c.note) + "/104") << c.key << " at octave " << c.octave;
    }
}

// One player and one synthesizer serve all the steps, so each step starts from the state the last
// one left; Z has to be released before the arrow and refusal steps begin.
TEST(FullDesktopKeyboard, HeldKeysRepeatsArrowsAndOtherKeys)
{
    FakeSynthesizer synth;
    FullDesktopKeyboardPlayer player;
    // A repeat or a second press of a held key plays nothing more; the release ends the note.
    // The X server repeats a held key as a release and a press, both marked as repeats.
    EXPECT_TRUE(player.handle(key(52, "z"), true, false, synth));
    auto repeat = key(52, "z");
    repeat.isAutoRepeat = true;
    // The release comes before the press in each round, as the X server sends them. If the player
    // obeyed a release marked as a repeat, the log would gain an "off 60" and the held note would
    // be cut.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(player.handle(repeat, false, false, synth));
        EXPECT_TRUE(player.handle(repeat, true, false, synth));
    }
    EXPECT_EQ(player.pressedNotes().size(), 1U) << "still held";
    EXPECT_TRUE(player.handle(key(52, "z"), false, false, synth));
    // Eight events were handled (one press, three pairs of repeats, one release), and just the
    // first and the last may reach the synthesizer.
    EXPECT_EQ(synth.log, (std::vector<std::string>{"on 60/104", "off 60"}));
    EXPECT_TRUE(player.pressedNotes().empty());

    // Up arrow held down moves the octave once; its release is taken too.
    K up = key(111, "");
    // The arrow is known by this field, as its characters are empty.
    up.special = K::Special::upArrow;
    EXPECT_TRUE(player.handle(up, true, false, synth));
    up.isAutoRepeat = true;
    EXPECT_TRUE(player.handle(up, true, false, synth));
    EXPECT_TRUE(player.handle(up, false, false, synth));
    // One step from the starting octave: 4 + 1 = 5. Had the repeat counted as well, this would be
    // 6.
    EXPECT_EQ(synth.octave, 5);

    // An unmapped letter is swallowed; Escape, space, Return and keys with modifiers pass on.
    synth.log.clear();
    // True means that the key is taken and goes no further, even though it plays nothing; the
    // empty log checked below covers this key as well as the refused ones.
    EXPECT_TRUE(player.handle(key(24, "q"), true, false, synth));
    EXPECT_FALSE(player.handle(key(9, "\x1b"), true, false, synth));
    EXPECT_FALSE(player.handle(key(65, " "), true, false, synth));
    EXPECT_FALSE(player.handle(key(36, "\r"), true, false, synth));
    auto withControl = key(52, "");
    withControl.modifierHeld = true;
    EXPECT_FALSE(player.handle(withControl, true, false, synth));
    // A key typed into an editable text never plays.
    EXPECT_FALSE(player.handle(key(52, "z"), true, true, synth));
    EXPECT_TRUE(synth.log.empty());

    // Without a synthesizer nothing is taken.
    synth.available = false;
    EXPECT_FALSE(player.handle(key(52, "z"), true, false, synth));
}

// Z and X are held together, offsets 0 and 2, so notes 60 and 62. Each release is counted on its
// own because the order in which the notes end is left open.
TEST(FullDesktopKeyboard, ReleaseAllEndsEveryHeldNote)
{
    FakeSynthesizer synth;
    FullDesktopKeyboardPlayer player;
    player.handle(key(52, "z"), true, false, synth);
    player.handle(key(53, "x"), true, false, synth);
    player.releaseAll(&synth);
    EXPECT_TRUE(player.pressedNotes().empty());
    EXPECT_EQ(std::count(synth.log.begin(), synth.log.end(), "off 60"), 1);
    EXPECT_EQ(std::count(synth.log.begin(), synth.log.end(), "off 62"), 1);
}

// Lists the top-level titles in bar order. A null bar gives an empty list, so a comparison with
// the expected titles fails cleanly instead of crashing.
std::vector<QString> menuTitles(QMenuBar* bar)
{
    std::vector<QString> titles;
    if (bar != nullptr) {
        for (QAction* action : bar->actions()) {
            titles.push_back(action->text());
        }
    }
    return titles;
}

// Finds an item by the exact text of its menu and its own. The bar must not be null. The search
// goes one level deep, so items of a nested submenu are not found. The menu is part of the key
// because one title can stand in two menus, as "Exit Dera Dovodov" does.
QAction* findItem(QMenuBar* bar, const QString& menu, const QString& title)
{
    for (QAction* top : bar->actions()) {
        if (top->text() == menu && top->menu() != nullptr) {
            for (QAction* item : top->menu()->actions()) {
                if (item->text() == title) {
                    return item;
                }
            }
        }
    }
    return nullptr;
}

// Gives each test two screens, a model, a recording synthesizer and a controller. The panel is not
// installed yet: each test calls installFullDesktopPanel itself, after any setup that has to come
// first, and show and menuBar need that call to have been made.
class FullDesktopPanelTest : public ::testing::Test {
protected:
    FullDesktopPanelTest()
    {
        // Qt needs its application object before any widget is made, so the model and the
        // controller are created in this body, after this call, and not in member initialisers.
        testing::ensureShellTestApplication();
        screens.screenList = {FakeScreenProvider::builtInScreen(), FakeScreenProvider::externalScreen()};
        // The built-in screen is the main one, and so the one used when the pointer lies outside
        // every screen.
        screens.mainIndex = 0;
        screens.pointer = {100, 100};
        model = fixture.makeModel();
        controller = std::make_unique<DesktopFullDesktopPanelController>(screens, synth);
    }
    // The controller goes before the model because it works on the model it was installed with.
    ~FullDesktopPanelTest() override
    {
        controller.reset();
        model.reset();
    }

    // Brings the panel to a given state: the module and the dashboard flag are set first, since
    // the update reads both, and then pending Qt events run so that checks see the settled
    // widgets. An empty module closes the page.
    void show(std::optional<DesktopModule> module, bool dashboard = true)
    {
        model->fullDesktopModule.set(module);
        controller->dashboardIsVisible = dashboard;
        controller->updateFullDesktopPanel();
        QApplication::processEvents();
    }
    // Asks the layout anew each time, because the bar changes with the module. Null means that the
    // panel has no menu bar at the moment.
    QMenuBar* menuBar() const { return qobject_cast<QMenuBar*>(controller->panel()->layout()->menuBar()); }

    testing::ShellModelFixture fixture;
    FakeScreenProvider screens;
    // Shared with the controller, so a test can change the octave or read the log while the
    // controller uses the same object.
    std::shared_ptr<FakeSynthesizer> synth = std::make_shared<FakeSynthesizer>();
    std::unique_ptr<AppModel> model;
    // Declared last so that, even without the explicit resets, it would be destroyed before the
    // model, the synthesizer and the screens.
    std::unique_ptr<DesktopFullDesktopPanelController> controller;
};

TEST_F(FullDesktopPanelTest, ShowsOnTheScreenUnderThePointerOnlyWithTheDashboardOn)
{
    controller->installFullDesktopPanel(*model);
    auto* panel = controller->panel();
    auto second = fixture.makeModel();
    // The second model is local to this test and is destroyed before the controller, so the
    // controller must not switch to it.
    controller->installFullDesktopPanel(*second); // a second install keeps the first panel and model
    EXPECT_EQ(controller->panel(), panel);

    // A module while the dashboard is off: hidden, no menu bar.
    show(DesktopModule::weather, false);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(menuBar(), nullptr);

    // The pointer is set before show because the screen is chosen during the update.
    screens.pointer = {2000, 700}; // on the external screen
    show(DesktopModule::weather);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->dashboardFrame(), screens.screenList[1].visibleFrame);
    EXPECT_EQ(menuTitles(menuBar()), (std::vector<QString>{"Zentrova", "View"}));

    screens.pointer = {-500, -500}; // outside every screen: the main screen
    // The module has not changed, yet the panel has to move: placement is worked out again on an
    // update of a page already shown.
    show(DesktopModule::weather);
    EXPECT_EQ(panel->dashboardFrame(), screens.screenList[0].visibleFrame);

    // Exiting from the View menu clears the module; the update then hides the panel and takes the
    // menu bar back.
    QAction* exit = findItem(menuBar(), "View", "Exit Dera Dovodov");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::Key_Escape));
    ASSERT_NE(findItem(menuBar(), "Zentrova", "Exit Dera Dovodov"), nullptr);
    exit->trigger();
    EXPECT_FALSE(model->fullDesktopModule.peek().has_value());
    controller->updateFullDesktopPanel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(menuBar(), nullptr);
}

// Escape leaves Dera Dovodov wherever the keyboard focus is in the weather page, as the window system
// delivers the key (through the shortcuts of the panel's menus first).
TEST_F(FullDesktopPanelTest, EscapeLeavesTheWeatherPageWhereverTheFocusIs)
{
    registerWeatherCards();
    controller->installFullDesktopPanel(*model);
    auto* panel = controller->panel();
    // The first and the last widget that take the focus, each in a page of its own.
    for (const bool first : {true, false}) {
        // The Escape of the previous round cleared the module, so it has to be set again, and the
        // focusable widgets are collected afresh from the page now shown.
        show(DesktopModule::weather);
        QApplication::processEvents(); // the page settles into its size
        ASSERT_TRUE(panel->isVisible());
        panel->activateWindow();
        // activateWindow only asks the window system, which may answer late or not at all; this
        // call makes the panel Qt's active window at once, which keyboard focus and window
        // shortcuts depend on.
        QApplication::setActiveWindow(panel);
        std::vector<QWidget*> focusable;
        auto* root = panel->findChild<DesktopFullDesktopRoot*>();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->page(), nullptr);
        for (QWidget* widget : root->page()->findChildren<QWidget*>()) {
            // isHidden is true just for a widget hidden itself, so one inside a hidden parent
            // still passes. Widgets that take the focus by click alone count too.
            if (!widget->isHidden() && widget->focusPolicy() != Qt::NoFocus) {
                focusable.push_back(widget);
            }
        }
        ASSERT_FALSE(focusable.empty());
        // Leaving the page can destroy the widget; a QPointer then becomes null instead of
        // dangling.
        QPointer<QWidget> widget = first ? focusable.front() : focusable.back();
        SCOPED_TRACE(widget->metaObject()->className());
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget.data(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(model->fullDesktopModule.peek().has_value()) << "Escape left Dera Dovodov";
        // The key only clears the module. This update hides the panel, so the next round opens
        // from a closed state.
        controller->updateFullDesktopPanel();
    }
}

// A screen's top row belongs to that screen (the rows of a screen in coordinates with y up run from just
// above its bottom edge to its top edge), with a screen stacked above it.
TEST_F(FullDesktopPanelTest, APointerOnAScreensTopRowPicksThatScreen)
{
    ScreenDescription below = FakeScreenProvider::builtInScreen();
    ScreenDescription above = FakeScreenProvider::externalScreen();
    // The bottom edge of the upper screen is the top edge of the lower one, so the y value
    // below.frame.maxY() lies on both frames and the rule for edges decides.
    above.frame = ScreenRect(0, below.frame.maxY(), 1920, 1080);
    above.visibleFrame = above.frame;
    // The upper screen is listed first on purpose: a search that counted a frame's bottom edge as
    // inside would stop at it for the shared y value and fail the first case.
    screens.screenList = {above, below};
    controller->installFullDesktopPanel(*model);
    // With H as the top edge of the lower screen: y = H belongs to the lower screen (index 1), H +
    // 1 to the upper (index 0), and H + 1080, the top edge of the upper screen, still to the
    // upper.
    const struct {
        ScreenPoint pointer;
        int screen;
    } cases[] = {{{100, below.frame.maxY()}, 1}, {{100, below.frame.maxY() + 1}, 0}, {{100, below.frame.minY() + 1}, 1},
        {{100, above.frame.maxY()}, 0}};
    for (const auto& c : cases) {
        screens.pointer = c.pointer;
        show(DesktopModule::weather);
        EXPECT_EQ(controller->panel()->dashboardFrame(), screens.screenList[std::size_t(c.screen)].visibleFrame)
            << "y " << c.pointer.y;
        // Closing the page between cases makes each placement start from a hidden panel.
        show(std::nullopt);
    }
}

TEST_F(FullDesktopPanelTest, MenusFollowTheModuleAndTheFormerMenuBarComesBack)
{
    controller->installFullDesktopPanel(*model);
    // Plays the part of a menu bar the panel had before any module was shown; the same object must
    // be back in the layout once the last module closes.
    auto* own = new QMenuBar(controller->panel());
    controller->panel()->layout()->setMenuBar(own);
    // A desktop panel stays out of the taskbar and the window switcher; the page is a regular window.
    EXPECT_FALSE(controller->panel()->isListedInTaskbar());

    show(DesktopModule::videoEditor);
    EXPECT_TRUE(controller->panel()->isListedInTaskbar());
    // The panel was not listed in the taskbar before this page, so the policy saved for later is
    // accessory.
    EXPECT_EQ(controller->menuCoordinator()->previousActivationPolicy(),
        FullDesktopMenuCoordinator::ActivationPolicy::accessory);
    EXPECT_EQ(menuTitles(menuBar()), (std::vector<QString>{"Zentrova", "File", "Edit", "Playback", "Tools", "View"}));
    // The video editor cannot export from this menu yet: its export items are shown disabled.
    QAction* export4K = findItem(menuBar(), "File", "Export 4K…");
    ASSERT_NE(export4K, nullptr);
    EXPECT_FALSE(controller->menuCoordinator()->validateMenuItem(export4K));

    show(DesktopModule::imageEditor);
    EXPECT_EQ(menuTitles(menuBar()), (std::vector<QString>{"Zentrova", "File", "Edit", "View"}));
    QAction* redo = findItem(menuBar(), "Edit", "Redo");
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

    show(DesktopModule::synthesizer);
    EXPECT_EQ(menuTitles(menuBar()), (std::vector<QString>{"Zentrova", "Instrument", "Octave", "Performance", "View"}));
    QAction* marimba = findItem(menuBar(), "Instrument", "Marimba");
    ASSERT_NE(marimba, nullptr);
    marimba->trigger();
    EXPECT_EQ(synth->current, "marimba");
    EXPECT_TRUE(controller->menuCoordinator()->validateMenuItem(marimba));
    EXPECT_TRUE(marimba->isChecked());
    // Set to the upper limit, so that Octave Up has to leave it at 7.
    synth->octave = 7;
    findItem(menuBar(), "Octave", "Octave Up")->trigger();
    EXPECT_EQ(synth->octave, 7);
    findItem(menuBar(), "Performance", "All Notes Off")->trigger();
    EXPECT_EQ(synth->log.back(), "all off");

    EXPECT_TRUE(controller->panel()->isListedInTaskbar()) << "a switch between modules keeps the policy";
    // Saving again at each module switch would store the regular policy of the page itself, and
    // the panel would then stay in the taskbar after the page closes.
    EXPECT_EQ(controller->menuCoordinator()->previousActivationPolicy(),
        FullDesktopMenuCoordinator::ActivationPolicy::accessory)
        << "and the policy saved at the first activation";

    show(std::nullopt);
    EXPECT_EQ(controller->panel()->layout()->menuBar(), own);
    EXPECT_FALSE(controller->panel()->isListedInTaskbar()) << "the saved policy comes back";
    // The saved policy is cleared on the way out so that the next activation records the state it
    // finds, which the steps below rely on.
    EXPECT_FALSE(controller->menuCoordinator()->previousActivationPolicy().has_value());

    // A policy found regular stays regular after the page.
    controller->panel()->setListedInTaskbar(true);
    show(DesktopModule::weather);
    show(std::nullopt);
    EXPECT_TRUE(controller->panel()->isListedInTaskbar());
}

TEST_F(FullDesktopPanelTest, TheVideoEditorMenuStartsProjectsAndPlaysOnlyABuiltTimeline)
{
    controller->installFullDesktopPanel(*model);
    show(DesktopModule::videoEditor);
    QAction* play = findItem(menuBar(), "Playback", "Play");
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(controller->menuCoordinator()->validateMenuItem(play)) << "nothing is built to play";

    VideoEditorModel& editor = model->videoEditor();
    const Uuid opened = editor.currentProjectID.peek();
    // Taken as a number before the trigger, because the list itself grows when the project is
    // made.
    const auto projects = editor.savedProjects.peek().size();
    QAction* newProject = findItem(menuBar(), "File", "New Project");
    ASSERT_NE(newProject, nullptr);
    EXPECT_EQ(newProject->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_TRUE(newProject->isEnabled());
    newProject->trigger();
    EXPECT_EQ(editor.savedProjects.peek().size(), projects + 1);
    EXPECT_NE(editor.currentProjectID.peek(), opened);
}

TEST_F(FullDesktopPanelTest, TheVideoEditorMenuCopiesPastesRemovesAndSetsTheToolAndAspect)
{
    controller->installFullDesktopPanel(*model);
    show(DesktopModule::videoEditor);
    VideoEditorModel& editor = model->videoEditor();
    // The actions are looked up once and kept: the checks below read their enabled state after
    // changes to the editor, with no further show, so the menu has to follow the editor by itself.
    QAction* copy = findItem(menuBar(), "Edit", "Copy Selected Clip");
    QAction* paste = findItem(menuBar(), "Edit", "Paste Clip");
    QAction* remove = findItem(menuBar(), "Edit", "Remove Selected Clip");
    QAction* play = findItem(menuBar(), "Playback", "Play");
    ASSERT_TRUE(copy && paste && remove && play);
    EXPECT_FALSE(copy->isEnabled()) << "no clip is selected";
    EXPECT_FALSE(remove->isEnabled());

    // The track and the clip are put straight into the editor without an import; the clip belongs
    // to the track through its trackID.
    const VideoEditorTrack track{Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"};
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.url = "/media/a.mov";
    clip.sourceDuration = 4;
    clip.trackID = track.id;
    clip.rebuildTimeMap();
    editor.tracks = {track};
    editor.clips = {clip};
    editor.selectClip(clip.id, false);
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(play->isEnabled()) << "the timeline has clips and no rebuild is pending";
    copy->trigger();
    ASSERT_TRUE(editor.copiedClip().has_value());
    paste->trigger();
    ASSERT_EQ(editor.clips.peek().size(), 2U);
    EXPECT_NE(editor.clips.peek()[1].id, clip.id);
    // The original is selected again by its identifier, so that Remove acts on it whatever the
    // paste left selected. The clip that remains must then be the copy, with a different
    // identifier.
    editor.selectClip(clip.id, false);
    remove->trigger();
    ASSERT_EQ(editor.clips.peek().size(), 1U);
    EXPECT_NE(editor.clips.peek()[0].id, clip.id);

    QAction* split = findItem(menuBar(), "Tools", "Split Tool");
    ASSERT_NE(split, nullptr);
    split->trigger();
    EXPECT_EQ(editor.tool.peek(), VideoEditorTool::split);
    EXPECT_TRUE(split->isChecked());
    // This is a submenu, beyond the one level findItem searches, so it is found by its object
    // name.
    QMenu* aspects = menuBar()->findChild<QMenu*>(QStringLiteral("Crop Aspect"));
    ASSERT_NE(aspects, nullptr);
    QAction* square = nullptr;
    for (QAction* item : aspects->actions())
        if (item->text() == QStringLiteral("1:1"))
            square = item;
    ASSERT_NE(square, nullptr);
    square->trigger();
    EXPECT_EQ(editor.cropAspect.peek(), VideoEditorCropAspect::square);
    EXPECT_TRUE(square->isChecked());
    editor.setAudioMode(true);
    EXPECT_FALSE(square->isEnabled()) << "the frame aspect is not chosen in the audio workspace";
}

TEST_F(FullDesktopPanelTest, KeysPlayOnlyOnTheSynthesizerPageAndFocusLossReleasesThem)
{
    controller->installFullDesktopPanel(*model);
    show(DesktopModule::synthesizer);
    controller->panel()->activateWindow();
    QApplication::setActiveWindow(controller->panel());
    // The synthesizer keys are tried on an active panel, so the test stops here if activation did
    // not work.
    ASSERT_TRUE(controller->panel()->isActiveWindow());
    EXPECT_TRUE(controller->handleSynthKey(key(52, "z"), true, false));
    EXPECT_EQ(controller->pressedKeyboardNotes().size(), 1U);

    // Sent by hand in place of the window system. sendEvent returns after the event is handled, so
    // the notes can be checked at once; no key release follows, and the "off 60" in the log comes
    // from the loss of focus alone.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(controller->panel(), &deactivate);
    EXPECT_TRUE(controller->pressedKeyboardNotes().empty());
    EXPECT_EQ(synth->log, (std::vector<std::string>{"on 60/104", "off 60"}));

    // Another module: the keyboard is not the synthesizer's.
    show(DesktopModule::weather);
    EXPECT_FALSE(controller->handleSynthKey(key(52, "z"), true, false));
}

TEST_F(FullDesktopPanelTest, DropsGoToTheModuleThatRegisteredThem)
{
    // The handlers below capture these two by reference and are kept in a registry that outlives
    // this test, so the registration has to be replaced before the test returns.
    std::vector<std::vector<std::string>> taken;
    bool busy = false;
    // The second entry answers whether a drop is welcome now, and the third receives the paths and
    // returns whether it took them. The entries are matched by position, so their order matters.
    registerFullDesktopModuleContent(DesktopModule::documents,
        {nullptr, [&busy](AppModel&) { return !busy; },
            [&taken](AppModel&, const std::vector<std::string>& paths) {
                taken.push_back(paths);
                return true;
            },
            {}, {}, {}});
    controller->installFullDesktopPanel(*model);

    show(DesktopModule::documents);
    EXPECT_TRUE(controller->acceptsFileDrop());
    EXPECT_TRUE(controller->routeFileDrop({"/tmp/a.pdf", "/tmp/b.pdf"}));
    EXPECT_FALSE(controller->routeFileDrop({}));
    // The module stays open; the changed answer shows that the handler is asked again each time.
    busy = true;
    EXPECT_FALSE(controller->acceptsFileDrop());

    // A module that registered nothing takes nothing.
    show(DesktopModule::moon);
    EXPECT_FALSE(controller->acceptsFileDrop());
    EXPECT_FALSE(controller->routeFileDrop({"/tmp/c.png"}));
    // One entry for the one accepted drop: neither the empty list nor the drop on the other module
    // reached the handler.
    EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{{"/tmp/a.pdf", "/tmp/b.pdf"}}));
    // Empty content replaces the handlers that refer to locals of this test. The checks above are
    // EXPECTs, which carry on after a failure; an ASSERT would return early and skip this line.
    registerFullDesktopModuleContent(DesktopModule::documents, {});
}

TEST_F(FullDesktopPanelTest, GenericPageNamesTheModuleAndExits)
{
    controller->installFullDesktopPanel(*model);
    show(DesktopModule::todoList);
    // The label and the button are found by object name, so those names have to stay as they are
    // in the page.
    auto* name = controller->root()->findChild<QLabel*>("fullDesktopModuleName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "TODOLIST");
    auto* exit = controller->root()->findChild<QPushButton*>("exitFullDesktop");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->text(), "Exit Dera Dovodov");
    exit->click();
    // The button clears the module in the model, as the exit item of the View menu does; hiding
    // the panel is left to the next update.
    EXPECT_FALSE(model->fullDesktopModule.peek().has_value());
}

} // namespace fulldesktoppaneltest
} // namespace quillfen
