/*
 * Starts models on settings stores seeded with older domains and checks what ends up in the
 * current store and in the model's properties. At a start, listed keys are copied from the older
 * domains, earlier domains first, and a marker is stored so that this happens once; older values
 * are then converted, and the model's properties reflect the result. Most tests supply the older
 * domains through ModelFixture's maps, while two use real files in a temporary directory. If an
 * older domain cannot be read, neither values nor marker are stored.
 */
#include "AppModelTestSupport.h"

#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace quillfen {
namespace {

using testing::ModelFixture;

// Domain names in their order of precedence: where both hold a key, the value of the first is
// taken. Used as a plain name in these tests, quillfen means this string, not the enclosing
// namespace.
constexpr const char* tillowmark = "com.quillfen.Tillowmark";
constexpr const char* quillfen = "com.quillfen.Quillfen";

TEST(AppModelMigrationTest, CopiesTheTableOfKeysFromTheOlderDomainsOnce)
{
    ModelFixture fixture;
    // Stored before the model exists, so the older domain's 7 meets a value that is already there.
    fixture.defaults->setValue("retentionDays", 30);
    fixture.olderDomains[tillowmark] = {
        {"retentionDays", SettingsValue(7)},
        {"clockStyle", SettingsValue("analog")},
        {"desktopCorner", SettingsValue("bottomLeft")},
        {"showsMoonModule", SettingsValue(true)},
        {"djDeckSide", SettingsValue("right")},
        {"desktopModuleOrder", SettingsValue(std::vector<std::string>{"moon"})},
        {"highTemperatureThreshold", SettingsValue("hot")},
    };
    const SettingsData todoData
        = settingsData(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"Tea","isCompleted":false}])");
    fixture.olderDomains[quillfen] = {
        {"clockStyle", SettingsValue("digital")},
        {"todoItems", SettingsValue(todoData)},
        {"aiManagedVoiceSelection", SettingsValue("gpt-realtime-mini")},
        {"showsDJDeckModule", SettingsValue(true)},
    };
    auto model = fixture.makeModel();
    const SettingsStore& store = *fixture.defaults;

    EXPECT_EQ(store.storedValue("retentionDays"), SettingsValue(30)) << "nothing stored is overwritten";
    EXPECT_EQ(store.storedValue("clockStyle"), SettingsValue("analog")) << "the earlier product's domain comes first";
    EXPECT_EQ(store.storedValue("todoItems"), SettingsValue(todoData)) << "data is copied byte for byte";
    EXPECT_EQ(store.storedValue("highTemperatureThreshold"), SettingsValue("hot")) << "copied without a check";
    // Both older domains contribute to these keys, so being in an older domain is not enough: only
    // keys listed in the table are copied.
    for (const char* key : {"djDeckSide", "desktopModuleOrder", "showsDJDeckModule"}) {
        EXPECT_FALSE(store.hasStoredValue(key)) << key << " is not in the table";
    }
    EXPECT_EQ(store.storedValue("halvaneLegacyMigrationComplete"), SettingsValue(true));
    // The voice name of an older version is brought up to date after it has been read.
    EXPECT_EQ(store.storedValue("aiManagedVoiceSelection"), SettingsValue("gpt-realtime-2.1-mini"));
    EXPECT_EQ(model->aiRealtimeVoiceSelection.peek(), AIRealtimeVoiceSelection::openAI);

    // The model reads the copied settings; what it cannot use falls back.
    EXPECT_EQ(model->retentionDays.peek(), 30);
    EXPECT_EQ(model->clockStyle.peek(), DesktopClockStyle::analog);
    EXPECT_EQ(model->desktopCorner.peek(), DesktopCorner::bottomLeft);
    EXPECT_TRUE(model->showsMoonModule.peek());
    // No side was copied, so the sides follow from the copied corner: with bottomLeft, moon goes
    // left and the calculator right.
    EXPECT_EQ(model->moonSide.peek(), DesktopSide::left) << "the corner's side";
    EXPECT_EQ(model->calculatorSide.peek(), DesktopSide::right) << "the other side";
    EXPECT_EQ(model->highTemperatureThreshold.peek(), 0.0) << "a string that is no number reads as 0";
    ASSERT_EQ(model->todoItems.peek().size(), 1u);
    EXPECT_EQ(model->todoItems.peek()[0].text, "Tea");

    // A second start copies nothing again, even what an older domain gained since.
    model.reset();
    // The older domain still holds showsMoonModule as true, so a second copy would bring the
    // removed key back.
    fixture.defaults->removeValue("showsMoonModule");
    auto again = fixture.makeModel();
    EXPECT_FALSE(fixture.defaults->hasStoredValue("showsMoonModule"));
}

TEST(AppModelMigrationTest, AnyMarkerValueCountsAsDone)
{
    ModelFixture fixture;
    // The value false is deliberate: what counts is that the key exists, and a check of its value
    // would run the copy again.
    fixture.defaults->setValue("halvaneLegacyMigrationComplete", false);
    fixture.olderDomains[tillowmark] = {{"showsMoonModule", SettingsValue(true)}};
    auto model = fixture.makeModel();
    EXPECT_FALSE(fixture.defaults->hasStoredValue("showsMoonModule"));
    EXPECT_FALSE(model->showsMoonModule.peek());
}

TEST(AppModelMigrationTest, NoOlderDomainWritesOnlyTheMarker)
{
    auto store = SettingsStore::inMemory();
    AppModel::migrateLegacyDefaults(*store, {});
    // Comparing the complete contents also catches a stray default or converted value that a check
    // of single keys would miss.
    EXPECT_EQ(store->storedValues(), (SettingsDictionary{{"halvaneLegacyMigrationComplete", SettingsValue(true)}}));
}

TEST(AppModelMigrationTest, NotepadPlacementIsSwitchedOnOnce)
{
    ModelFixture fixture;
    // The false from the older domain does not survive the first start, which stores true in the
    // current one.
    fixture.olderDomains[tillowmark] = {{"placesNotepadOppositeSide", SettingsValue(false)}};
    {
        auto model = fixture.makeModel();
        EXPECT_EQ(fixture.defaults->storedValue("placesNotepadOppositeSide"), SettingsValue(true));
        EXPECT_EQ(model->notepadSide.peek(), DesktopSide::left) << "the side opposite the top-right corner";
    }
    // The user's later choice stays: the marker is there.
    fixture.defaults->setValue("placesNotepadOppositeSide", false);
    auto model = fixture.makeModel();
    EXPECT_EQ(fixture.defaults->storedValue("placesNotepadOppositeSide"), SettingsValue(false));
    EXPECT_EQ(model->notepadSide.peek(), DesktopSide::right) << "the corner's side";
}

TEST(AppModelMigrationTest, ClockFontSizeBecomesTheAppFontSize)
{
    // The values mix integers, fractions, strings and a boolean, since the stored setting can have
    // any of these types.
    struct Case {
        SettingsValue clockFontSize;
        const char* expected;
    };
    // Fractions are compared as they are. Rounding would turn 63.5 into 64 and give extraLarge
    // instead of large; cutting would turn 47.5 into 47 and give small instead of standard. A
    // string holding a number counts as that number, so "60" is large, while "abc" falls to the
    // smallest size.
    const std::vector<Case> cases{
        {50, "standard"},
        {44, "small"},
        {47, "small"},
        {47.5, "standard"},
        {48, "standard"},
        {54.5, "large"},
        {60, "large"},
        {63.5, "large"},
        {64, "extraLarge"},
        {72, "extraLarge"},
        {-10, "small"},
        {"abc", "small"},
        {"60", "large"},
        {true, "small"},
    };
    for (const Case& c : cases) {
        // A fresh store for each case, because an appFontSize left by the previous one would stop
        // the conversion.
        auto store = SettingsStore::inMemory();
        store->setValue("clockFontSize", c.clockFontSize);
        AppModel::migrateClockFontSize(*store);
        EXPECT_EQ(store->storedValue("appFontSize"), SettingsValue(c.expected));
        EXPECT_EQ(store->storedValue("clockFontSize"), c.clockFontSize) << "the older key stays";
    }
    {
        auto store = SettingsStore::inMemory();
        store->setValue("appFontSize", "large");
        // Converted, 72 would give extraLarge, so the "large" that stays shows that an existing
        // appFontSize is left alone.
        store->setValue("clockFontSize", 72);
        AppModel::migrateClockFontSize(*store);
        EXPECT_EQ(store->storedValue("appFontSize"), SettingsValue("large"));
    }
    {
        auto store = SettingsStore::inMemory();
        // Without the older key nothing is written, not even a default size.
        AppModel::migrateClockFontSize(*store);
        EXPECT_FALSE(store->hasStoredValue("appFontSize"));
    }
}

TEST(AppModelMigrationTest, OlderClockFontSizeIsCopiedAndConvertedInOneStart)
{
    ModelFixture fixture;
    // Depends on the order within a start: the copy has to come before the conversion, and both
    // before the model reads appFontSize. Converted first, the current store would have no
    // clockFontSize yet.
    fixture.olderDomains[quillfen] = {{"clockFontSize", SettingsValue(64)}};
    auto model = fixture.makeModel();
    EXPECT_EQ(fixture.defaults->storedValue("appFontSize"), SettingsValue("extraLarge"));
    EXPECT_EQ(model->appFontSize.peek(), AppFontSize::extraLarge);
}

TEST(AppModelMigrationTest, TheTableHasNinetyTwoKeys)
{
    const auto& keys = AppModel::legacyDefaultsKeys();
    EXPECT_EQ(keys.size(), 92u);
    // The set drops duplicates, so this catches a key listed twice in place of another, which the
    // plain count would not notice.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 92u);
}

TEST(AppModelMigrationTest, OlderDomainFilesBesideTheCurrentOne)
{
    testing::ensureModelTestApplication();
    testing::TemporaryDirectory directory;
    {
        auto older = SettingsStore::open(tillowmark, directory.path()).value();
        older->setValue("showsTidesModule", true);
        // The older store has to be on disk before the model starts, since the model opens the
        // file itself. The block also closes this store before then.
        ASSERT_TRUE(older->synchronize());
    }
    ModelFixture fixture;
    // Replaces the fixture's store with one backed by a file in the same directory, where the
    // older domain's file is found.
    fixture.defaults = SettingsStore::open(SettingsStore::standardDomain, directory.path()).value();
    // Filled by hand, leaving openLegacyDomain unset, so the model looks for real files and not in
    // the fixture's maps.
    AppModelServices services;
    services.defaults = fixture.defaults;
    services.historyStore = std::make_shared<testing::EmptyTemperatureHistory>();
    services.powerController = std::make_shared<SharedPowerController>(fixture.powerController);
    services.sensor = std::make_shared<testing::FixedTemperatureReading>();
    services.clock = fixture.clock;
    services.processLauncher = fixture.launcher;
    services.loginItemService = fixture.loginItems;
    services.applicationSupportDirectory = directory.path();
    AppModel model(std::move(services));
    EXPECT_TRUE(model.showsTidesModule.peek());
    // The older file is read, never written.
    auto older = SettingsStore::openReadOnly(tillowmark, directory.path()).value();
    EXPECT_FALSE(older->hasStoredValue("halvaneLegacyMigrationComplete"));
}

// An older domain whose file cannot be read now (damaged, not a file, a pipe) is not given up on:
// nothing is taken over and the migration stays unmarked, so a later start takes the settings over
// once the file reads.
TEST(AppModelMigrationTest, AnOlderDomainThatCannotBeReadIsTriedAgainAtTheNextStart)
{
    testing::ensureModelTestApplication();
    // Each function makes the path unreadable in its own way and expects nothing to be there yet.
    // The first leaves JSON without its closing brace. A plain blocking open of a pipe without a
    // writer would wait forever, so the last case also shows that a start does not hang.
    const struct {
        const char* name;
        std::function<void(const std::string& path)> spoil;
    } cases[] = {
        {"damaged", [](const std::string& path) { testing::writeFile(path, R"({"showsMoonModule": true,)"); }},
        {"a folder in the file's place", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory directory;
        const std::string tillowmarkPath = SettingsStore::filePath(directory.path(), tillowmark);
        c.spoil(tillowmarkPath);
        // The second domain is readable throughout, so there is something that could be copied too
        // early.
        testing::writeFile(
            SettingsStore::filePath(directory.path(), quillfen), settingsFileText({{"showsTidesModule", true}}));
        // One complete start: opens the store from disk, builds the model, writes the store back
        // and destroys both on return. The checks outside therefore see only what reached the
        // file.
        const auto start = [&] {
            ModelFixture fixture;
            fixture.defaults = SettingsStore::open(SettingsStore::standardDomain, directory.path()).value();
            // Called after the store was replaced, so that the services receive the file-backed
            // one.
            AppModelServices services = fixture.makeServices();
            services.openLegacyDomain = nullptr; // the older domains' files beside the current one
            AppModel model(std::move(services));
            EXPECT_TRUE(fixture.defaults->synchronize());
            return model.showsTidesModule.peek();
        };

        // The readable domain has to wait as well. Stored values are never overwritten by the
        // copy, so taking its values now would make them win later over those of the domain that
        // comes first.
        EXPECT_FALSE(start()) << "nothing is taken over while an older domain cannot be read";
        auto opened = SettingsStore::openReadOnly(SettingsStore::standardDomain, directory.path()).value();
        EXPECT_FALSE(opened->hasStoredValue("halvaneLegacyMigrationComplete"));

        // Works for a file, a folder and a pipe alike, so one line clears the path in all three
        // cases.
        std::filesystem::remove_all(tillowmarkPath);
        testing::writeFile(tillowmarkPath, settingsFileText({{"showsMoonModule", true}}));
        // Now both domains are taken over in one start: showsTidesModule from the second, returned
        // here, and showsMoonModule from the repaired first one.
        EXPECT_TRUE(start());
        opened = SettingsStore::openReadOnly(SettingsStore::standardDomain, directory.path()).value();
        EXPECT_EQ(opened->storedValue("halvaneLegacyMigrationComplete"), SettingsValue(true));
        EXPECT_EQ(opened->storedValue("showsMoonModule"), SettingsValue(true));
    }
}

TEST(AppModelMigrationTest, AnUnreadableOlderDomainLeavesTheMarkerUnset)
{
    ModelFixture fixture;
    fixture.olderDomains[quillfen] = {{"showsMoonModule", SettingsValue(true)}};
    // The first domain has no entry in olderDomains; being listed here is what makes it unreadable
    // instead of merely absent.
    fixture.unreadableOlderDomains = {tillowmark};
    {
        auto model = fixture.makeModel();
        EXPECT_FALSE(fixture.defaults->hasStoredValue("halvaneLegacyMigrationComplete"));
        EXPECT_FALSE(fixture.defaults->hasStoredValue("showsMoonModule"));
    }
    // The first domain is now simply absent. That is no failure, so the second is copied and the
    // marker is set.
    fixture.unreadableOlderDomains.clear();
    auto model = fixture.makeModel();
    EXPECT_EQ(fixture.defaults->storedValue("halvaneLegacyMigrationComplete"), SettingsValue(true));
    EXPECT_TRUE(model->showsMoonModule.peek());
}

} // namespace
} // namespace quillfen
