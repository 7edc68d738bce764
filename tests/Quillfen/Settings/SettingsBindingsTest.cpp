// Each control of the Settings window against the application model, headless: the value it shows,
// the value it writes (and the setting stored under the property's name), and the model's
// normalisation shown back; plus the window's confirmations, sheets and transient state.
#include "SettingsTestSupport.h"

#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/Dashboard/Views/SymbolFonts.h"
#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Settings/Views/SettingsPages.h"
#include "Quillfen/SystemCards/ClockTimeZones.h"
#include "Quillfen/SystemCards/Views/ClockFont.h"
#include "platform/Calendar/FakeCalendarStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VisualTextOrder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <set>

namespace quillfen {
namespace settingsbindingstest {

using namespace std::chrono_literals;
using testing::child;
using testing::choose;
using testing::moduleRowControl;
using testing::type;

// Checks the whole Settings window against a model in both directions: a control is operated and
// the model and the stored settings are read, or the model is set and the control is read. SetUp
// opens a fresh window for each test of the class, and control finds a widget in it by object
// name, whichever tab it is on. Most checks follow the action directly, because the bindings act
// at once; events are processed where a resize, a delayed deletion or a message box needs them.
// The symbol test needs no window, and the calendar test makes its own fixture because its store
// has to be in place before the window opens.
class SettingsBindings : public ::testing::Test {
protected:
    void SetUp() override { view = &fixture.openWindow(); }
    AppModel& model() { return *fixture.model; }
    SettingsStore& stored() { return *fixture.defaults; }
    template <typename T> T* control(const char* name) { return child<T>(view, QString::fromLatin1(name)); }

    testing::SettingsWindowFixture fixture;
    SettingsView* view = nullptr;
};

TEST_F(SettingsBindings, TabsComeInOrderAndStartOnGeneral)
{
    QTabWidget* tabs = view->tabs();
    ASSERT_EQ(tabs->count(), 5);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << tabs->tabText(i);
    }
    EXPECT_EQ(titles, (QStringList{"General", "Desktop", "Thermal", "Documentation", "About"}));
    // Each tab shows its own symbol before its title, inked at the bar's text height.
    QList<QImage> symbols;
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        const QSize side = tabs->tabBar()->iconSize();
        // The icon's height is tied to the font of the tab bar and not to a fixed number of
        // pixels, so the check holds for other fonts too.
        EXPECT_EQ(side.height(), QFontMetrics(tabs->tabBar()->font()).height());
        const QImage drawn = tabs->tabIcon(i).pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32);
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                // Counts a pixel when its alpha is above 64 of 255, so a faint edge alone does not
                // pass as a drawing.
                inked += qAlpha(drawn.pixel(x, y)) > 64;
            }
        }
        EXPECT_GT(inked, 6);
        // Compares with the symbols of all earlier tabs, not just the one before; with five tabs
        // that makes ten pairs.
        for (const QImage& before : symbols) {
            EXPECT_NE(drawn, before) << "each tab its own symbol";
        }
        symbols << drawn;
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(view->size(), QSize(660, 470));
}

// Every text of the window names this platform's things: the tray, the data folder, the touchpad.
TEST_F(SettingsBindings, NoTextNamesTheOtherPlatform)
{
    QStringList texts;
    // findChildren also returns widgets on pages that are not showing, so no tab has to be opened
    // for its texts to be read.
    for (const QLabel* label : view->findChildren<QLabel*>()) {
        texts << label->text() << label->toolTip();
    }
    for (const QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
        texts << button->text() << button->toolTip();
    }
    // Guards the loop below, which would pass without checking anything if the window had no
    // texts.
    ASSERT_GT(texts.size(), 100);
    for (const QString& text : texts) {
        for (const char* other : {"menu bar", "Application Support", "trackpad", "Trackpad", "Finder", "macOS"}) {
            EXPECT_FALSE(text.contains(QLatin1String(other))) << other << " in: " << text.toStdString();
        }
    }
}

TEST_F(SettingsBindings, TheWindowCanBeMadeLargerForLargerText)
{
    view->show();
    view->resize(900, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->size(), QSize(900, 760));
    // The tabs take the room; a window made small keeps them usable (their contents scroll).
    EXPECT_GT(view->tabs()->height(), 470);
    // Asks for less than the window allows; the size it ends with has to stay at 400 by 300 or
    // more.
    view->resize(100, 100);
    QCoreApplication::processEvents();
    EXPECT_GE(view->width(), 400);
    EXPECT_GE(view->height(), 300);
}

TEST_F(SettingsBindings, TogglesWriteTheirPropertyAndFollowChangesFromElsewhere)
{
    struct Case {
        const char* control;
        Observable<bool>* property;
        const char* key;
    };
    const std::vector<Case> cases{
        {"closedLidByDefault", &model().closedLidByDefault, "closedLidByDefault"},
        {"allowsDisplaySleepByDefault", &model().allowsDisplaySleepByDefault, "allowsDisplaySleepByDefault"},
        {"showsDashboard", &model().showsDesktopTemperaturePanel, "showsDesktopTemperaturePanel"},
        {"snapsToGrid", &model().snapsDesktopColumnsToGrid, "snapsDesktopColumnsToGrid"},
        {"stopAtHighTemperature", &model().stopAtHighTemperature, "stopAtHighTemperature"},
        {"showsHalvaneCPU", &model().showsHalvaneCPU, "showsHalvaneCPU"},
        {"showsHalvaneStorage", &model().showsHalvaneStorage, "showsHalvaneStorage"},
        {"endsIdleVoiceMode", &model().automaticallyEndsIdleVoiceMode, "automaticallyEndsIdleVoiceMode"},
        {"keepsAILocalHistory", &model().keepsAILocalHistory, "keepsAILocalHistory"},
        {"timeZoneConverter", &model().showsTimeZoneConverter, "showsTimeZoneConverter"},
    };
    for (const Case& c : cases) {
        auto* toggle = control<QCheckBox>(c.control);
        ASSERT_NE(toggle, nullptr) << c.control;
        // Starts from whatever the default is and flips it, so the table needs no expected
        // defaults.
        const bool before = c.property->peek();
        EXPECT_EQ(toggle->isChecked(), before) << c.control;
        toggle->setChecked(!before);
        EXPECT_EQ(c.property->peek(), !before) << c.control;
        // The key is spelled out because it can differ from the control's name: showsDashboard is
        // stored as showsDesktopTemperaturePanel. The store is read straight after the click, so
        // the write must not be delayed.
        EXPECT_EQ(stored().boolValue(c.key), !before) << c.control;
        c.property->set(before); // from elsewhere
        EXPECT_EQ(toggle->isChecked(), before) << c.control;
    }
}

TEST_F(SettingsBindings, PickersWriteTheChosenCase)
{
    choose(control<SegmentedPicker>("textSize"), 3);
    EXPECT_EQ(model().appFontSize.peek(), AppFontSize::extraLarge);
    EXPECT_EQ(stored().stringValue("appFontSize"), "extraLarge");

    auto* voice = control<QComboBox>("voiceAgent");
    EXPECT_EQ(voice->currentText(), "Voice 1 (Default)");
    choose(voice, 1);
    EXPECT_EQ(model().aiRealtimeVoiceSelection.peek(), AIRealtimeVoiceSelection::xAI);
    // The stored text is not the name of the enum case. Settings that are already saved depend on
    // this string, so renaming the case must not change it.
    EXPECT_EQ(stored().stringValue("aiManagedVoiceSelection"), "grok-voice-latest");

    // The choices start at 2 days, so index 2 stands for 4 days (2, 3, 4).
    choose(control<SegmentedPicker>("forecastLength"), 2);
    EXPECT_EQ(model().weatherForecastDays.peek(), 4);
    EXPECT_EQ(control<SegmentedPicker>("forecastLength")->options().front(), "2 days");

    auto* refresh = control<QComboBox>("flightRefresh");
    EXPECT_EQ(refresh->itemText(0), "Manual");
    choose(refresh, 2);
    EXPECT_EQ(model().flightTrackerRefreshInterval.peek(), FlightTrackerRefreshInterval::thirtyMinutes);
    // Stored as the number of minutes, not as the index 2 that was chosen.
    EXPECT_EQ(stored().integerValue("flightTrackerRefreshInterval"), 30);

    auto* retention = control<QComboBox>("retentionDays");
    choose(retention, 1);
    EXPECT_EQ(model().retentionDays.peek(), 30);
    model().retentionDays.set(12); // not a choice: nothing is selected
    // A combo box reports -1 when no item is selected. The model keeps its 12, and the picker does
    // not pretend that another choice is set.
    EXPECT_EQ(retention->currentIndex(), -1);
}

TEST_F(SettingsBindings, VerticalPositionKeepsTheSideAndLaunchAtLoginShowsTheSystemsState)
{
    // The picker covers only top and bottom, while the property also holds the side. Starting from
    // bottomLeft, choosing the top must give topLeft; a start on the right could not show a side
    // that is wrongly reset to the left.
    model().desktopCorner.set(DesktopCorner::bottomLeft);
    auto* position = control<SegmentedPicker>("verticalPosition");
    EXPECT_EQ(position->currentIndex(), 1);
    choose(position, 0);
    EXPECT_EQ(model().desktopCorner.peek(), DesktopCorner::topLeft);

    // Registration fails: the toggle ends on what the system reports.
    fixture.loginItems->registerFailure = LoginItemError{"refused"};
    auto* login = control<QCheckBox>("launchAtLogin");
    // The failing registration runs inside this call, so the box is already back to unchecked on
    // the next line.
    login->setChecked(true);
    EXPECT_FALSE(login->isChecked());
    EXPECT_FALSE(model().isLaunchAtLoginEnabled.peek());
    ASSERT_TRUE(model().errorMessage.peek().has_value());
}

TEST_F(SettingsBindings, PresetNamesAreCutAt24AndLabelTheSegments)
{
    auto* name = control<QLineEdit>("presetName1");
    // 30 characters go in and 24 are kept, in the model, in the field itself and in the label of
    // the preset's segment.
    type(name, QString(30, QLatin1Char('x')));
    EXPECT_EQ(model().desktopPresetName(1), QString(24, QLatin1Char('x')));
    EXPECT_EQ(name->text().size(), 24);
    EXPECT_EQ(control<SegmentedPicker>("activePreset")->options()[1], QString(24, QLatin1Char('x')));
    // A name of spaces alone stays in the field as typed, so the user can go on typing, while the
    // segment falls back to its numbered name. Index 0 is shown as Preset 1.
    type(control<QLineEdit>("presetName0"), QStringLiteral("   "));
    EXPECT_EQ(control<SegmentedPicker>("activePreset")->options()[0], "Preset 1");
    EXPECT_EQ(control<QLineEdit>("presetName0")->text(), "   ");
    // Typed key by key, the field shows what is kept, not the keys past the 24th.
    auto* typed = control<QLineEdit>("presetName2");
    // The keys run a to z and then a to d. The first 24 are a to x, so y, z and the four after
    // them must be dropped. Each key is inserted at the end, as the field may have been rewritten
    // after the one before.
    for (int i = 0; i < 30; ++i) {
        typed->end(false);
        typed->insert(QString(QChar(u'a' + i % 26)));
    }
    EXPECT_EQ(model().desktopPresetName(2), QStringLiteral("abcdefghijklmnopqrstuvwx"));
    EXPECT_EQ(typed->text(), QStringLiteral("abcdefghijklmnopqrstuvwx"));
}

// The dark pixels of `widget`'s picture in the columns before `x`.
int darkPixelsBefore(QWidget& widget, int x)
{
    const QImage picture = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // x is in widget units and the picture in device pixels: at a ratio of 2, an x of 20 covers 40
    // columns. The loop also stops at the picture's width, so a large x does not read outside it.
    const qreal ratio = picture.devicePixelRatio();
    int dark = 0;
    for (int row = 0; row < picture.height(); ++row) {
        for (int column = 0; column < std::min(picture.width(), int(x * ratio)); ++column) {
            dark += qGray(picture.pixel(column, row)) < 128 ? 1 : 0;
        }
    }
    return dark;
}

// A label, a row's title and a toggle given a symbol show it before their text; a label's symbol stays
// when its text changes, and another symbol replaces it.
TEST(SettingsSymbols, LabelsRowsAndTogglesShowTheirSymbol)
{
    testing::ensureSettingsTestApplication();
    // Fixed colours, an opaque background and a fixed size make the count of dark pixels
    // independent of the desktop's theme.
    const auto blackOnWhite = [](QWidget& widget) {
        QPalette colours = widget.palette();
        colours.setColor(QPalette::Window, Qt::white);
        colours.setColor(QPalette::WindowText, Qt::black);
        widget.setPalette(colours);
        widget.setAutoFillBackground(true);
        widget.resize(260, 30);
    };
    QLabel label(QStringLiteral("Settings saved."));
    label.setTextFormat(Qt::PlainText);
    blackOnWhite(label);
    // The margin is measured before the symbol is set, so that room is only what the symbol adds.
    const int plainLeft = label.contentsMargins().left();
    setSymbol(&label, "checkmark.circle");
    const int room = label.contentsMargins().left() - plainLeft;
    ASSERT_GT(room, 0) << "the text moves over for the symbol";
    // The same label without the symbol, with the same room: nothing is drawn in the room.
    QLabel plain(label.text());
    plain.setTextFormat(Qt::PlainText);
    blackOnWhite(plain);
    plain.setContentsMargins(label.contentsMargins());
    // Stopping two columns short of the room keeps the first strokes of the text out of the count.
    // The plain label must give zero here, or the count for the label with the symbol would prove
    // nothing.
    EXPECT_EQ(darkPixelsBefore(plain, room - 2), 0);
    EXPECT_GT(darkPixelsBefore(label, room - 2), 0) << "the symbol is drawn";
    label.setText(QStringLiteral("Another outcome, a longer one."));
    EXPECT_GT(darkPixelsBefore(label, room - 2), 0) << "and stays with a new text";
    setSymbol(&label, "xmark.circle");
    // The new symbol's room must replace the old one's. If it were added to it, the text would
    // move further right with every change of symbol.
    EXPECT_EQ(label.contentsMargins().left() - plainLeft, room) << "another symbol takes the same room";

    QWidget holder;
    auto* shownValue = new QLabel(QStringLiteral("45%"));
    shownValue->setTextFormat(Qt::PlainText);
    QWidget* row = labelledRow(QStringLiteral("Motion"), shownValue, &holder);
    setSymbol(row, "gauge.with.dots.needle.33percent");
    // An empty name matches any label, and only direct children are searched. The value is a label
    // as well, so the text check below confirms that the title was found and not the 45%.
    auto* title = row->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Motion"));
    EXPECT_GT(title->contentsMargins().left(), 0) << "a row's title shows the symbol";

    QCheckBox toggle(QStringLiteral("Show clock"));
    setSymbol(&toggle, "clock");
    EXPECT_FALSE(toggle.icon().isNull());
    EXPECT_GT(toggle.iconSize().width(), 0);
}

// Every symbol the window names stands for itself with a character of the carried fonts (or is one the
// program paints), not the "•" of a name without a drawing.
TEST_F(SettingsBindings, EverySymbolOfTheWindowHasADrawing)
{
    // The glyph checks below look characters up in these fonts, so they have to be installed
    // first.
    ASSERT_FALSE(installSymbolFonts().isEmpty());
    std::set<QString> names;
    for (QObject* each : view->findChildren<QObject*>()) {
        // An object without this property gives an invalid variant, which reads as an empty string
        // and is left out. The set keeps one entry for a name used by several widgets.
        const QString name = each->property("symbolName").toString();
        if (!name.isEmpty()) {
            names.insert(name);
        }
    }
    // Makes sure that names were collected at all; with an empty set the loop below would pass
    // unseen.
    EXPECT_GT(names.size(), 30U);
    for (const QString& name : names) {
        // A painted symbol has no character in a font, so the two glyph checks do not apply to it.
        if (isPaintedSymbol(name)) {
            continue;
        }
        const QString glyph = settingsSymbolGlyph(name);
        EXPECT_NE(glyph, QStringLiteral("\u2022")) << name.toStdString();
        EXPECT_TRUE(charactersMissingFromSymbolFonts(glyph).isEmpty()) << name.toStdString();
    }
}

// The layout category's section headers and rows show their symbols.
TEST_F(SettingsBindings, TheLayoutSectionsAndRowsShowTheirSymbols)
{
    // The names are the plain titles. The header of the second one is expected as its glyph, two
    // spaces and then Displays && Presets.
    const std::pair<const char*, const char*> headers[] = {{"Dashboard", "rectangle.3.group"},
        {"Displays & Presets", "rectangle.on.rectangle.angled"}, {"Appearance", "paintbrush"}};
    for (const auto& [title, symbol] : headers) {
        SCOPED_TRACE(title);
        auto* section = control<QGroupBox>((std::string("section.") + title).c_str());
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->property("symbolName").toString(), symbol);
        // (An ampersand is doubled, so that it stays a character rather than a mnemonic.)
        EXPECT_EQ(section->title(),
            settingsSymbolGlyph(symbol) + QStringLiteral("  ") + QString::fromUtf8(title).replace('&', "&&"));
    }
    const std::pair<const char*, const char*> rows[] = {{"verticalPosition", "arrow.up.and.down"},
        {"displayMode", "display.2"}, {"activePreset", "circle.grid.2x2"}, {"externalPreset", "display"}};
    auto* editing = control<QLabel>("editingBarTitle");
    ASSERT_NE(editing, nullptr);
    EXPECT_EQ(editing->property("symbolName").toString(), "display.2");
    for (const auto& [name, symbol] : rows) {
        SCOPED_TRACE(name);
        auto* content = control<QWidget>(name);
        ASSERT_NE(content, nullptr);
        // The named widget is the row's content, and the title is a label directly under the same
        // parent. A change in how rows are nested breaks this lookup before it breaks the symbol.
        auto* title = content->parentWidget()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("symbolName").toString(), symbol);
        EXPECT_GT(title->contentsMargins().left(), 0) << "the symbol has its room before the title";
    }
}

// The window's own symbols: the module toggles, the animated wallpaper's rows and the wallpaper feedback.
TEST_F(SettingsBindings, TheModuleTogglesWallpaperRowsAndFeedbackShowSymbols)
{
    auto* clock = moduleRowControl<QCheckBox>(view, DesktopModule::clock, "visible");
    ASSERT_NE(clock, nullptr);
    EXPECT_FALSE(clock->icon().isNull());
    auto* motion = control<QSlider>("animatedWallpaper.Motion");
    ASSERT_NE(motion, nullptr);
    // The slider sits one level deeper than the content of a plain row, so its row is the
    // grandparent.
    QWidget* motionRow = motion->parentWidget()->parentWidget();
    auto* motionTitle = motionRow->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(motionTitle, nullptr);
    EXPECT_GT(motionTitle->contentsMargins().left(), 0);
    auto* feedback = control<QLabel>("wallpaperFeedback");
    ASSERT_NE(feedback, nullptr);
    EXPECT_GT(feedback->contentsMargins().left(), 0);
}

TEST_F(SettingsBindings, SeparateModeShowsTheExternalPresetAndTheEditingBarOutsideLayout)
{
    // isVisibleTo(view) tells whether a widget would show if the window did, so it depends on the
    // open tab and on the widgets between. That is why the Desktop tab is opened before the first
    // check.
    view->show();
    auto* bar = control<QWidget>("editingBar");
    auto* external = control<SegmentedPicker>("externalPreset");
    view->tabs()->setCurrentIndex(1);
    EXPECT_FALSE(external->isVisibleTo(view));
    choose(control<QComboBox>("displayMode"), 3);
    EXPECT_EQ(model().desktopDisplayMode.peek(), DesktopDisplayMode::separate);
    EXPECT_TRUE(external->isVisibleTo(view));
    EXPECT_FALSE(bar->isVisibleTo(view)); // layout category
    choose(control<SegmentedPicker>("desktopCategory"), 1);
    EXPECT_TRUE(bar->isVisibleTo(view));
    // The external display is chosen, then the bar is hidden by the mirror mode and brought back.
    // The choice has to survive this, so hiding the bar must not reset the state behind it.
    choose(control<SegmentedPicker>("editingContext"), 1);
    model().desktopDisplayMode.set(DesktopDisplayMode::mirror);
    EXPECT_FALSE(bar->isVisibleTo(view));
    model().desktopDisplayMode.set(DesktopDisplayMode::separate);
    EXPECT_EQ(control<SegmentedPicker>("editingContext")->currentIndex(), 1); // the choice was kept
    view->hide();
}

TEST_F(SettingsBindings, ModuleRowsEditTheLiveLayoutOrTheExternalPreset)
{
    auto* shown = moduleRowControl<QCheckBox>(view, DesktopModule::moon, "visible");
    auto* side = moduleRowControl<SegmentedPicker>(view, DesktopModule::moon, "side");
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isChecked());
    // The side of a hidden module cannot be changed. The module has to be shown first, and only
    // then does the side picker work.
    EXPECT_FALSE(side->isEnabled());
    shown->setChecked(true);
    EXPECT_TRUE(model().showsMoonModule.peek());
    EXPECT_TRUE(side->isEnabled());
    choose(side, 0);
    EXPECT_EQ(model().moonSide.peek(), DesktopSide::left);

    // The separate mode with the external display chosen: only its preset changes.
    model().desktopDisplayMode.set(DesktopDisplayMode::separate);
    // Both settings are needed: the separate mode and the external context. The same rows then
    // read and write the external display's preset instead of the live layout.
    view->state().desktopModuleEditingContext.set(DesktopDisplayContext::external);
    auto* tides = moduleRowControl<QCheckBox>(view, DesktopModule::tides, "visible");
    auto* tidesSide = moduleRowControl<SegmentedPicker>(view, DesktopModule::tides, "side");
    EXPECT_EQ(tides->isChecked(),
        model().desktopLayout(DesktopDisplayContext::external).visibleModules.contains(DesktopModule::tides));
    tides->setChecked(true);
    EXPECT_TRUE(model().desktopLayout(DesktopDisplayContext::external).visibleModules.contains(DesktopModule::tides));
    // The tides were switched on in the preset only, so the live property still has to be off.
    EXPECT_FALSE(model().showsTidesModule.peek());
    choose(tidesSide, 0);
    EXPECT_EQ(
        model().desktopLayout(DesktopDisplayContext::external).moduleSides.at(DesktopModule::tides), DesktopSide::left);
    EXPECT_EQ(tidesSide->currentIndex(), 0);

    // The two flight tracker rows are one setting.
    view->state().desktopModuleEditingContext.set(DesktopDisplayContext::primary);
    // Two rows in different places carry the same object name, so a lookup of a single child would
    // hide one of them. Switching the first must show in the second.
    auto rows = view->findChildren<QWidget*>(QStringLiteral("moduleRow.flightTracker"));
    ASSERT_EQ(rows.size(), 2);
    rows[0]->findChild<QCheckBox*>(QStringLiteral("visible"))->setChecked(true);
    EXPECT_TRUE(rows[1]->findChild<QCheckBox*>(QStringLiteral("visible"))->isChecked());
}

TEST_F(SettingsBindings, WorldClocksFollowTheirLimits)
{
    auto* add = control<QPushButton>("addTimeZone");
    auto* converter = control<QCheckBox>("timeZoneConverter");
    auto* count = control<QLabel>("clockCount");
    ASSERT_EQ(model().clockTimeZoneIdentifiers.peek().size(), 1u);
    EXPECT_FALSE(converter->isEnabled());
    // The last clock cannot be removed: with a single row there is no remove button.
    EXPECT_EQ(view->findChildren<QPushButton*>(QStringLiteral("remove")).size(), 0);
    // One clock is there from the start, so three clicks reach the limit of four, and the button
    // then disables itself.
    for (int i = 0; i < 3; ++i) {
        add->click();
    }
    EXPECT_EQ(count->text(), "4 of 4");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(converter->isEnabled());
    // Rows replaced by a rebuild are deleted later, and until then findChildren still returns
    // their buttons. Sending the deferred deletions now leaves just the four current ones to be
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old rows go
    auto removes = view->findChildren<QPushButton*>(QStringLiteral("remove"));
    ASSERT_EQ(removes.size(), 4);
    // Copied before the click, because the removal changes the list. The zone that was second must
    // then be first.
    const std::string second = model().clockTimeZoneIdentifiers.peek()[1];
    removes[0]->click();
    EXPECT_EQ(model().clockTimeZoneIdentifiers.peek().front(), second);
    EXPECT_TRUE(add->isEnabled());

    // Looked up after the removal, so that it is the box of the present first row and not of a row
    // that has been replaced.
    auto* zone = control<QWidget>("clockRow0")->findChild<QComboBox*>(QStringLiteral("zone"));
    // The list shows labels with an offset, which can change with the season. The label is
    // therefore made by the same function instead of being written out here; findText gives -1 if
    // it is absent.
    const int tokyo = zone->findText(QString::fromStdString(timeZoneOffsetLabel("Asia/Tokyo")));
    ASSERT_GE(tokyo, 0);
    choose(zone, tokyo);
    EXPECT_EQ(model().clockTimeZoneIdentifiers.peek().front(), "Asia/Tokyo");
}

TEST_F(SettingsBindings, AnalogStyleShowsTheFaceAndLocksTheTimeFormat)
{
    view->show();
    view->tabs()->setCurrentIndex(1);
    auto* face = control<QComboBox>("clockFace");
    auto* format = control<SegmentedPicker>("clockFormat");
    // The clock's controls are on the modules page. Without this switch the face would be hidden
    // for that reason, and the check below would say nothing about the clock style.
    view->state().desktopSettingsCategory.set(DesktopSettingsCategory::modules);
    EXPECT_FALSE(face->isVisibleTo(view));
    choose(control<SegmentedPicker>("clockStyle"), 1);
    EXPECT_EQ(model().clockStyle.peek(), DesktopClockStyle::analog);
    EXPECT_TRUE(face->isVisibleTo(view));
    // The time format has no meaning for a dial with hands, so its picker is disabled while the
    // analog style is chosen.
    EXPECT_FALSE(format->isEnabled());
    choose(face, 3);
    EXPECT_EQ(model().analogClockFace.peek(), DesktopAnalogClockFace::railway);
    view->hide();
}

// Each font option is its design's name drawn in that design, at 13 points of the app's text size.
TEST_F(SettingsBindings, TheFontOptionsAreDrawnInTheirOwnDesignsAtTheTextSize)
{
    auto* font = control<QComboBox>("clockFont");
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->count(), 10);
    // The expected sizes are 13 points times the scale of the text size: 13 × 1.36 = 17.68 for
    // extra large and 13 × 0.88 = 11.44 for small.
    const std::pair<AppFontSize, double> sizes[]
        = {{AppFontSize::standard, 13}, {AppFontSize::extraLarge, 17.68}, {AppFontSize::small, 11.44}};
    for (const auto& [size, points] : sizes) {
        model().appFontSize.set(size);
        for (int i = 0; i < font->count(); ++i) {
            SCOPED_TRACE(font->itemText(i).toStdString());
            const QFont drawn = font->itemData(i, Qt::FontRole).value<QFont>();
            // An item's index is cast straight to the design, so the items must stay in the order
            // of the enum.
            const QFont design = clockFont(static_cast<DesktopClockFontDesign>(i), points, QFont::Normal);
            EXPECT_EQ(drawn.family(), design.family());
            EXPECT_NEAR(drawn.pointSizeF(), points, 0.01);
        }
    }
    // Comparing with clockFont alone would also pass if it gave one family for all designs; two
    // designs are compared with each other to rule that out.
    const QFont serif = font->itemData(3, Qt::FontRole).value<QFont>();
    const QFont mono = font->itemData(2, Qt::FontRole).value<QFont>();
    EXPECT_NE(serif.family(), mono.family()) << "the designs differ";
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        names << font->itemText(i);
    }
    EXPECT_EQ(names, (QStringList{"Sans", "Quicksand", "Monospace", "Serif"})) << "named for what this system draws";
}

TEST_F(SettingsBindings, EarthquakeStepperIsClampedAndFollowsTheLiveFlag)
{
    auto* stepper = control<QSpinBox>("earthquakeCount");
    // The stepper is disabled while the module is hidden and follows the model's flag directly,
    // without the window being opened again.
    EXPECT_FALSE(stepper->isEnabled());
    model().showsEarthquakesModule.set(true);
    EXPECT_TRUE(stepper->isEnabled());
    stepper->setValue(8);
    EXPECT_EQ(model().earthquakeDisplayCount.peek(), 8);
    // The value goes to the model, past the stepper's own limit. The model brings 12 back to 8,
    // and the stepper keeps showing 8.
    model().earthquakeDisplayCount.set(12); // clamped by the model
    EXPECT_EQ(stepper->value(), 8);
    EXPECT_EQ(stepper->maximum(), 8);
    EXPECT_EQ(stepper->minimum(), 2);
}

TEST_F(SettingsBindings, ThermalCutoffWritesWholeDegrees)
{
    auto* slider = control<QSlider>("cutoffSlider");
    auto* badge = control<QLabel>("cutoffBadge");
    // The fraction is cut off, not rounded: 45.7 shows as 45 on both the slider and the badge. The
    // badge counts as warm at 45 and no longer at 41.
    model().highTemperatureThreshold.set(45.7);
    EXPECT_EQ(slider->value(), 45);
    EXPECT_EQ(badge->text(), "45 °C");
    EXPECT_TRUE(badge->property("isWarm").toBool());
    slider->setValue(41);
    EXPECT_EQ(model().highTemperatureThreshold.peek(), 41.0);
    EXPECT_EQ(stored().doubleValue("highTemperatureThreshold"), 41.0);
    EXPECT_FALSE(badge->property("isWarm").toBool());
    // A position beyond the range ends at the upper limit, so 99 is stored as 50.0.
    slider->setValue(99);
    EXPECT_EQ(model().highTemperatureThreshold.peek(), 50.0);
}

TEST_F(SettingsBindings, ConfirmationsActOnlyWhenConfirmed)
{
    control<QPushButton>("clearTemperatureHistory")->click();
    QMessageBox* box = view->clearHistoryConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Clear all temperature history?");
    // Cancelling has to clear the flag in the window's state as well as close the box. If the flag
    // stayed set, the next click would not change it.
    box->button(QMessageBox::Cancel)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->state().confirmingClearHistory.peek());

    // Reset: the voice conversation ends first; cancelling runs nothing.
    // (A failed conversation shows whether it was stopped: a stop clears its message.)
    XAIRealtimeVoiceModel& voice = model().xAIRealtimeVoice();
    // Puts the conversation into the failed phase as a marker. It is still failed after Cancel and
    // idle after the confirmed reset, which shows in which case the conversation was stopped.
    voice.fail("Voice test failure");
    control<QPushButton>("resetAIHistory")->click();
    ASSERT_NE(view->resetAIHistoryConfirmation(), nullptr);
    view->resetAIHistoryConfirmation()->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(voice.phase.peek(), XAIRealtimeVoiceModel::Phase::failed);
    EXPECT_FALSE(view->state().confirmingResetAIHistory.peek());
    // The box is opened through the state this time, without the button, so the flag alone must be
    // enough to bring it up.
    view->state().confirmingResetAIHistory.set(true);
    view->resetAIHistoryConfirmation()->findChild<QPushButton*>(QStringLiteral("resetAIHistory"))->click();
    EXPECT_EQ(voice.phase.peek(), XAIRealtimeVoiceModel::Phase::idle);
    EXPECT_FALSE(view->state().confirmingResetAIHistory.peek());
}

TEST_F(SettingsBindings, MemoryManagerFollowsLocalHistoryAndResetStaysEnabled)
{
    auto* manage = control<QPushButton>("manageAIMemory");
    EXPECT_TRUE(manage->isEnabled());
    model().keepsAILocalHistory.set(false);
    EXPECT_FALSE(manage->isEnabled());
    // Reset has to stay available with local history off, since entries saved earlier may still be
    // there to clear.
    EXPECT_TRUE(control<QPushButton>("resetAIHistory")->isEnabled());
    EXPECT_EQ(control<QLabel>("memoryCount")->text(), "0 saved");
}

TEST_F(SettingsBindings, DataSourcesSheetOpensFromAboutAndCloses)
{
    control<QPushButton>("dataSources")->click();
    QDialog* sheet = view->apiUsageSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("apiUsageRow")).size(), 20);
    sheet->findChild<QPushButton*>(QStringLiteral("done"))->click();
    // Closing the sheet with its own button must also clear the flag that opened it, or the sheet
    // could not be opened again.
    EXPECT_FALSE(view->state().showingAPIUsage.peek());
}

TEST_F(SettingsBindings, FlightKeyGoesToTheKeyringOnlyAndItsDraftSurvivesTabSwitches)
{
    // The static cast is valid only while the fixture puts a FakeKeychainItems behind this
    // pointer; another store there would make it undefined behaviour.
    auto& keyring = static_cast<FakeKeychainItems&>(*fixture.keychain);
    auto* field = control<QLineEdit>("flightAPIKey");
    auto* save = control<QPushButton>("saveFlightAPIKey");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(save->isEnabled());
    // Spaces alone do not count as a key, so the button stays disabled.
    type(field, QStringLiteral("  "));
    EXPECT_FALSE(save->isEnabled());
    type(field, QStringLiteral("a1b2c3d4\n"));
    EXPECT_TRUE(save->isEnabled());
    // Switching tabs and categories keeps the draft.
    view->tabs()->setCurrentIndex(2);
    view->state().desktopSettingsCategory.set(DesktopSettingsCategory::layout);
    view->tabs()->setCurrentIndex(1);
    view->state().desktopSettingsCategory.set(DesktopSettingsCategory::services);
    // The draft is kept exactly as typed, with its line break. The break is cut off only on
    // saving: the item in the keyring below holds the eight characters without it.
    EXPECT_EQ(field->text(), "a1b2c3d4\n");
    EXPECT_FALSE(control<QLabel>("keySaved")->isVisibleTo(view));
    save->click();
    const auto item = keyring.items.find({"com.quillfen.Halvane.aviationstack-api-key", "access-key"});
    ASSERT_NE(item, keyring.items.end());
    // The item is stored as bytes with a length and without a closing zero, so the string is built
    // from both.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item->second.data()), item->second.size()), "a1b2c3d4");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(control<QLabel>("flightKeyFeedback")->text(), "Flight API key saved securely in keyring.");
    EXPECT_TRUE(model().hasAviationstackAPIKey.peek());
    EXPECT_TRUE(control<QLabel>("keySaved")->isVisibleTo(view));
    // Nothing of the key is in the settings.
    EXPECT_EQ(settingsFileText(stored().storedValues()).find("a1b2c3d4"), std::string::npos);
    control<QPushButton>("removeFlightAPIKey")->click();
    EXPECT_TRUE(keyring.items.empty());
    EXPECT_EQ(control<QLabel>("flightKeyFeedback")->text(), "Flight API key removed.");

    // A paste longer than a key can be is refused whole.
    type(field, QString(5000, QLatin1Char('z')));
    // The keyring was emptied just before, so an item of any length, even a shortened key, would
    // show here. The text stays in the field, so the user does not lose what was refused.
    save->click();
    EXPECT_TRUE(keyring.items.empty());
    EXPECT_FALSE(model().hasAviationstackAPIKey.peek());
    EXPECT_FALSE(field->text().isEmpty());
}

TEST_F(SettingsBindings, FlightNumberIsStoredAsTyped)
{
    type(control<QLineEdit>("flightNumber"), QStringLiteral("nh 105"));
    // Neither the capitals nor the space are tidied up on the way to the model or the store.
    EXPECT_EQ(model().flightTrackerIdentifier.peek(), "nh 105");
    EXPECT_EQ(stored().stringValue("flightTrackerIdentifier"), "nh 105");
}

TEST_F(SettingsBindings, PlaceSearchButtonNeedsTwoCharacters)
{
    auto* set = control<QPushButton>("setPlace");
    auto* query = control<QLineEdit>("placeQuery");
    // The spaces around the text do not count: this is one character, although the field holds
    // three.
    type(query, QStringLiteral(" a "));
    EXPECT_FALSE(set->isEnabled());
    type(query, QStringLiteral("Kyoto"));
    EXPECT_TRUE(set->isEnabled());
    // While a place is being looked up both buttons are locked, so a second request cannot start,
    // but the text can still be edited.
    model().isUpdatingWeatherLocation.set(true);
    EXPECT_FALSE(set->isEnabled());
    EXPECT_FALSE(control<QPushButton>("useCurrentLocation")->isEnabled());
    EXPECT_TRUE(query->isEnabled());
}

// The feedback lines under the weather place, the calendar, a service's key and the wallpapers carry
// texts from outside (a place's name, a calendar's, an error of the keyring): each reads as it was
// written, not as its directional overrides pretend.
TEST_F(SettingsBindings, FeedbackLinesReadOutsideTextsAsWritten)
{
    // U+202E forces right-to-left order up to U+202C, so a label that obeyed it would show ecila
    // as alice. The expected order is ecila, so the override must have no effect on what is shown.
    const std::string turned = "\u202Eecila\u202C";
    const std::vector<std::pair<const char*, Observable<std::optional<std::string>>*>> lines{
        {"weatherFeedback", &model().weatherLocationFeedback},
        {"calendarFeedback", &model().calendarSyncFeedback},
        {"flightKeyFeedback", &view->state().flightTrackerKeyFeedback},
        {"wallpaperFeedback", &view->state().wallpaperFeedback},
    };
    for (const auto& [name, feedback] : lines) {
        // The outside text is placed in the middle of a sentence, so the words before it and the
        // full stop after it are checked too.
        feedback->set("Set to " + turned + ".");
        auto* label = control<QLabel>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(testing::visualTextOrder(label->text(), label->font()), "Set to ecila.") << name;
    }
}

// The calendar page: the toggle asks the model, the calendars to save to show only while sync is on with
// access, each named by its title and account, and the model's feedback shows under them.
TEST(CalendarSyncSettings, TheToggleAsksForAccessAndThePickerListsTheWritableCalendars)
{
    testing::SettingsWindowFixture fixture;
    auto store = std::make_shared<FakeCalendarStore>();
    store->status = CalendarAuthorization::notDetermined;
    store->accessAnswer = false;
    store->calendarList = {{"work", "Work", "alice@example.org", true}, {"home", "Home", "", true}};
    store->defaultCalendarId = "home";
    // Set before openWindow, which creates the model, so that the model works with this store from
    // the start.
    fixture.calendarStore = store;
    SettingsView* view = &fixture.openWindow();
    view->tabs()->setCurrentIndex(1);
    view->state().desktopSettingsCategory.set(DesktopSettingsCategory::services);
    AppModel& model = *fixture.model;
    auto* sync = child<QCheckBox>(view, QStringLiteral("calendarSync"));
    auto* picker = child<QComboBox>(view, QStringLiteral("calendarPicker"));
    auto* feedback = child<QLabel>(view, QStringLiteral("calendarFeedback"));
    ASSERT_TRUE(sync && picker && feedback);
    // The toggle's work ends later. This runs the event loop until the model is no longer
    // updating, for at most 10 seconds, and gives false if that time runs out.
    const auto settled = [&] {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !model.isUpdatingCalendarSync.peek();
            },
            10s);
    };
    // The row around the picker is checked and not the picker itself, because the title has to
    // disappear along with it.
    EXPECT_FALSE(picker->parentWidget()->isVisibleTo(view)) << "no calendars while sync is off";

    // Refused: the toggle stays off and the model's message shows.
    sync->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(store->accessRequests, 1);
    EXPECT_FALSE(sync->isChecked());
    EXPECT_TRUE(feedback->isVisibleTo(view));
    EXPECT_TRUE(feedback->text().startsWith("Calendar access is unavailable.")) << feedback->text().toStdString();
    EXPECT_FALSE(picker->parentWidget()->isVisibleTo(view));

    // Granted: on, the default calendar chosen, every writable one listed by title and account.
    store->accessAnswer = true;
    // The toggle fell back to off after the refusal, so the same click asks again, this time with
    // the answer changed to yes.
    sync->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(sync->isChecked());
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_TRUE(picker->parentWidget()->isVisibleTo(view));
    ASSERT_EQ(picker->count(), 2);
    // Items are found by the calendar's id, which is kept as item data, so the test does not
    // depend on the order of the list.
    const int work = picker->findData(QStringLiteral("work"));
    ASSERT_GE(work, 0);
    EXPECT_EQ(picker->itemText(work), QString::fromUtf8("Work \u2014 alice@example.org"));
    EXPECT_EQ(picker->itemText(picker->findData(QStringLiteral("home"))), "Home") << "no account, the title alone";
    // The store's default calendar is preselected although it is the second in the list.
    EXPECT_EQ(picker->currentText(), "Home");
    testing::choose(picker, work);
    EXPECT_EQ(model.selectedEvolutionCalendarIdentifier.peek(), "work");
    EXPECT_EQ(feedback->text(), "New and edited Zentrova entries will use this system calendar.");

    // Off: the calendars go, and so does the picker.
    sync->click();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(sync->isChecked());
    EXPECT_FALSE(picker->parentWidget()->isVisibleTo(view));
}

TEST_F(SettingsBindings, SectionsComeInTheirOrderAndOtherFeaturesDropIn)
{
    // Reads the plainTitle property because the visible title also carries the symbol and doubled
    // ampersands. Group boxes without the section. prefix in their name are passed over.
    const auto titles = [this](const char* form) {
        QStringList found;
        for (auto* section : control<QWidget>(form)->findChildren<QGroupBox*>()) {
            if (section->objectName().startsWith(QLatin1String("section."))) {
                found << section->property("plainTitle").toString();
            }
        }
        return found;
    };
    EXPECT_EQ(titles("desktopForm.modules"),
        (QStringList{"Documents", "Clock", "Mini Calendar", "Weather", "Earth, Sky & Ocean", "System Modules",
            "Todo List", "Notepad Text", "DJ Deck", "Audio Clip Editor", "Image Editor", "Media Editor"}));
    EXPECT_EQ(titles("desktopForm.services"), (QStringList{"AI Chat", "Calendar", "Flight Tracker"}));

    // The section is registered after the first window was built, so it shows only in one opened
    // later. Its order value places it between Calendar and Flight Tracker, although it was
    // registered last.
    registerSettingsSection({DesktopSettingsCategory::services, settingsSectionOrder::podcasts, "Podcasts",
        [](const SettingsPageContext& page, QWidget* section) {
            section->layout()->addWidget(moduleRow(page, DesktopModule::podcasts, "Show Podcast Catcher", section));
        }});
    // The earlier view pointer must not be used after this; control and titles read the member, so
    // they look in the new window.
    view = &fixture.openWindow();
    EXPECT_EQ(titles("desktopForm.services"), (QStringList{"AI Chat", "Calendar", "Podcasts", "Flight Tracker"}));
    moduleRowControl<QCheckBox>(view, DesktopModule::podcasts, "visible")->setChecked(true);
    EXPECT_TRUE(model().showsPodcastsModule.peek());
}

} // namespace settingsbindingstest
} // namespace quillfen
