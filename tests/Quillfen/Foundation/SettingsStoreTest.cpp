/*
 * Exercises the settings store against real folders and files, and in memory where no file is
 * needed. The usual path is to open a store, change values, call synchronize or destroy the store,
 * then read the file directly or through a second store. Around that path the files are damaged,
 * linked elsewhere, edited by another program or put where they cannot be written, and the checks
 * watch both the values in memory and the bytes on disk. Several cases depend on order: one store
 * must be saved or destroyed before the next one opens the same folder.
 */
#include "Quillfen/Foundation/SettingsStore.h"
#include "KitTestApplication.h"
#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {
namespace {

using testing::TemporaryDirectory;

// Opens the store or records a failure and returns null. EXPECT is used because ASSERT returns
// without a value and so cannot stand in a function that returns one. The default domain gives the
// file name com.quillfen.Halvane.json that the checks below look for.
std::unique_ptr<SettingsStore> openStore(
    const std::string& directory, const std::string& domain = "com.quillfen.Halvane")
{
    auto store = SettingsStore::open(domain, directory);
    EXPECT_TRUE(store) << (store ? "" : store.error().message());
    return store ? std::move(store).value() : nullptr;
}

std::vector<std::string> filesIn(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted to compare them with a
    // fixed list. Hidden files are listed too, which lets the callers notice leftovers.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsStoreTest, ReadsTellAWrongTypeFromAMissingValue)
{
    auto store = SettingsStore::inMemory();
    // The defaults lie beneath stored values. Of these three keys, two are stored below as well,
    // one with the wrong kind and one with the right kind, and highTemperatureThreshold is left to
    // its default.
    store->registerDefaults({{"showsClockModule", true}, {"retentionDays", 30}, {"highTemperatureThreshold", 45.0}});
    store->setValue("halvaneLegacyMigrationComplete", "yes");
    store->setValue("clockFontSize", "abc");
    store->setValue("showsClockModule", "false");
    store->setValue("retentionDays", 7);

    // A migration flag of the wrong type and one that was never set both give no Bool, yet they
    // must stay distinguishable: the first counts as stored, the second does not.
    EXPECT_TRUE(store->readBool("halvaneLegacyMigrationComplete").wrongType());
    EXPECT_TRUE(store->hasStoredValue("halvaneLegacyMigrationComplete"));
    EXPECT_TRUE(store->readBool("halvaneNotepadPlacementDefaultMigrationComplete").missing());
    EXPECT_FALSE(store->hasStoredValue("halvaneNotepadPlacementDefaultMigrationComplete"));

    EXPECT_TRUE(store->readDouble("clockFontSize").wrongType());
    // The short form has no way to report a wrong type, so it falls back to zero, just as
    // boolValue below falls back to false.
    EXPECT_EQ(store->doubleValue("clockFontSize"), 0.0);

    // A stored value of the wrong kind hides the registered default.
    const auto shows = store->readBool("showsClockModule");
    EXPECT_TRUE(shows.wrongType());
    EXPECT_FALSE(shows.value);
    EXPECT_FALSE(store->boolValue("showsClockModule"));

    EXPECT_EQ(store->readInteger("retentionDays").value, 7);
    // A stored integer is a number for double reads, not for Bool reads.
    EXPECT_EQ(store->readDouble("retentionDays").value, 7.0);
    EXPECT_TRUE(store->readBool("retentionDays").wrongType());
    EXPECT_EQ(store->readDouble("highTemperatureThreshold").value, 45.0);
    // The conversion goes one way: 7 reads as 7.0, but 45.0 does not read as an integer although
    // it is whole.
    EXPECT_TRUE(store->readInteger("highTemperatureThreshold").wrongType());
    EXPECT_EQ(store->readInteger("nothing").valueOr(4), 4);
}

TEST(SettingsStoreTest, StoredValuesWinOverTheRegistrationLayerWhichIsNeverStored)
{
    auto store = SettingsStore::inMemory();
    store->registerDefaults({{"a", 1}, {"b", "x"}});
    // A second registration is merged by key: "b" takes the new default while "a" from the first
    // call stays.
    store->registerDefaults({{"b", "y"}});
    EXPECT_EQ(store->value("a"), SettingsValue(1));
    EXPECT_EQ(store->value("b"), SettingsValue("y"));
    EXPECT_FALSE(store->hasStoredValue("a"));
    EXPECT_FALSE(store->storedValue("a"));
    EXPECT_TRUE(store->storedValues().empty());

    store->setValue("a", 2);
    EXPECT_EQ(store->value("a"), SettingsValue(2));
    EXPECT_EQ(store->registeredValue("a"), SettingsValue(1));
    // Removing the stored 2 uncovers the registered 1 again, so removal means a return to the
    // default and not the absence of a value.
    store->removeValue("a");
    EXPECT_EQ(store->value("a"), SettingsValue(1));
}

TEST(SettingsStoreTest, TypedReadsOfEveryKind)
{
    auto store = SettingsStore::inMemory();
    store->setValue("data", settingsData("{\"red\":0.5}"));
    store->setValue("date", Date::fromReference(100));
    // A list of strings is stored as an ordinary array. It reads back as a string list only if all
    // elements are strings, which is why "mixed" with its 2 is a wrong type below but still
    // readable as an array.
    store->setValue("zones", std::vector<std::string>{"Asia/Tokyo"});
    store->setValue("mixed", SettingsArray{"a", 2});
    store->setValue("dict", SettingsDictionary{{"k", 1}});
    store->setValue("text", "hello");

    EXPECT_EQ(settingsDataString(*store->readData("data").value), "{\"red\":0.5}");
    EXPECT_TRUE(store->readData("text").wrongType());
    EXPECT_TRUE(store->readString("data").wrongType());
    EXPECT_EQ(store->readDate("date").value, Date::fromReference(100));
    EXPECT_EQ(store->readStringList("zones").value, std::vector<std::string>{"Asia/Tokyo"});
    EXPECT_TRUE(store->readStringList("mixed").wrongType());
    EXPECT_EQ(store->readArray("mixed").value->size(), 2u);
    EXPECT_EQ(store->readDictionary("dict").value->at("k"), SettingsValue(1));
    EXPECT_EQ(store->stringValue("text"), "hello");
    // Unlike doubleValue, stringValue returns an optional, so a value of the wrong kind gives
    // nothing rather than empty text.
    EXPECT_FALSE(store->stringValue("data"));
}

TEST(SettingsStoreTest, InMemoryStoreAnswersSynchronizeAsScripted)
{
    auto store = SettingsStore::inMemory();
    // An empty path is how a caller recognises a store that has no file.
    EXPECT_TRUE(store->path().empty());
    EXPECT_TRUE(store->synchronize());
    store->setSynchronizeResult(false);
    store->setValue("a", 1);
    EXPECT_FALSE(store->synchronize());
    // The count takes in both calls, the one that succeeded and the one scripted to fail.
    EXPECT_EQ(store->synchronizeCount(), 2);
    EXPECT_EQ(store->value("a"), SettingsValue(1));
}

TEST(SettingsStoreTest, FileStoreKeepsEveryKindAcrossOpenings)
{
    TemporaryDirectory folder;
    // Neither "config" nor the folder inside it exists yet, so the store has to create the whole
    // chain.
    const std::string directory = folder.file("config/com.quillfen.Halvane");
    const SettingsDictionary values{
        {"bool", true},
        {"int", 7},
        {"double", 0.22},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"string", "Tokyo, Japan"},
        {"data", settingsData(std::string("\0\x01\xff", 3))},
        {"date", Date::fromReference(1234.5)},
        {"order", std::vector<std::string>{"clock", "temperature"}},
        {"dict", SettingsDictionary{{"nested", SettingsArray{1, 2.5}}}},
    };
    {
        // The inner scope ends the first store before the folder is examined and opened again.
        auto store = openStore(directory);
        store->registerDefaults({{"registered", 1}});
        for (const auto& [key, value] : values)
            store->setValue(key, value);
        EXPECT_TRUE(store->synchronize());
    }
    struct stat info { };
    ASSERT_EQ(::stat(directory.c_str(), &info), 0);
    // Owner-only access, whatever the umask of the process would have given.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // One file and nothing else: a temporary file left by the save would show up here.
    EXPECT_EQ(filesIn(directory), std::vector<std::string>{"com.quillfen.Halvane.json"});

    auto reopened = openStore(directory);
    EXPECT_FALSE(reopened->hasStoredValue("registered"));
    const auto stored = reopened->storedValues();
    ASSERT_EQ(stored.size(), values.size());
    for (const auto& [key, value] : values) {
        // NaN is compared by isnan because it does not equal itself.
        if (key == "nan") {
            EXPECT_TRUE(std::isnan(*stored.at(key).asDouble()));
        } else {
            EXPECT_EQ(stored.at(key), value) << key;
        }
    }
}

TEST(SettingsStoreTest, DestroyingTheStoreSavesPendingChanges)
{
    TemporaryDirectory folder;
    {
        // No synchronize here: the store goes out of scope with the change pending, and its
        // destructor has to write it. Removing a key that was never set must not disturb that.
        auto store = openStore(folder.path());
        store->setValue("retentionDays", 30);
        store->removeValue("never-there");
    }
    EXPECT_EQ(openStore(folder.path())->value("retentionDays"), SettingsValue(30));
}

TEST(SettingsStoreTest, ChangesAreSavedSoonAfterwardsWithARunningEventLoop)
{
    // The delayed save needs a running application, since it is driven by the event loop.
    testing::kitTestApplication();
    TemporaryDirectory folder;
    auto store = openStore(folder.path());
    store->setSaveDelay(std::chrono::milliseconds(10));
    store->setValue("desktopCorner", "topLeft");
    const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            // Nothing else runs the loop in this thread, so each poll has to process events or the
            // save would never come due.
            QCoreApplication::processEvents();
            return testing::fileExists(path);
        },
        std::chrono::seconds(5)));
    // The store is still open at this point, so the file comes from the delayed save and not from
    // the destructor.
    EXPECT_EQ(parseSettingsFile(testing::readFile(path)).value().at("desktopCorner"), SettingsValue("topLeft"));
}

// Without HOME the home folder comes from the password database, never the shared temporary folder.
TEST(SettingsStoreTest, FoldersWithoutHomeComeFromThePasswordDatabase)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[16384];
    // getpwuid_r returns 0 also when there is no entry for the user, so found is checked
    // separately.
    ASSERT_EQ(::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found), 0);
    ASSERT_NE(found, nullptr);
    // Copied before HOME is taken away. The entry's strings live in buffer, which therefore has to
    // outlive found.
    const std::string home = found->pw_dir;

    testing::ScopedEnvironment noHome("HOME", std::nullopt);
    const struct {
        const char* variable;
        std::string (*folder)();
        std::string expected;
    } cases[] = {
        {"XDG_CONFIG_HOME", SettingsStore::defaultDirectory, home + "/.config/com.quillfen.Halvane"},
        {"XDG_CONFIG_HOME", applicationConfigFolder, home + "/.config/com.quillfen.Halvane"},
        {"XDG_DATA_HOME", applicationDataFolder, home + "/.local/share/com.quillfen.Halvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        testing::ScopedEnvironment unset(c.variable, std::nullopt);
        EXPECT_EQ(c.folder(), c.expected);
        // Declared after the unset variable in the same scope, so the two are undone in reverse
        // order at the end of each round.
        testing::ScopedEnvironment relative(c.variable, std::string("relative/path"));
        EXPECT_EQ(c.folder(), c.expected) << "a relative XDG folder is ignored";
    }
}

// A settings folder that another user made (in the shared temporary folder, say) or that others can
// write to is never read nor written: the settings live in memory and the user is told so.
// A save panel opens in the user's documents folder as the user's folders name it, else in the home
// folder: never in the folder the program was started from.
TEST(SettingsStoreTest, SavePanelsOpenInTheDocumentsFolderElseTheHomeFolder)
{
    testing::TemporaryDirectory home;
    const testing::ScopedEnvironment homeVariable("HOME", home.path());
    // Points the lookup at the user-dirs.dirs file written below, so the result does not depend on
    // the folders of whoever runs the tests.
    const testing::ScopedEnvironment config("XDG_CONFIG_HOME", home.file(".config"));
    std::filesystem::create_directories(home.file(".config"));
    testing::writeFile(home.file(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(userDocumentsFolder(), home.path()) << "no such folder yet";
    std::filesystem::create_directories(home.file("Papers"));
    // The same call now gives another answer because the folder exists: the lookup looks at the
    // disk anew and does not keep its first result.
    EXPECT_EQ(userDocumentsFolder(), home.file("Papers"));
    EXPECT_NE(userDocumentsFolder(), std::filesystem::current_path().string());
}

TEST(SettingsStoreTest, AFolderOthersControlIsNeverUsed)
{
    const bool superuser = ::geteuid() == 0;
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner; // 0: the user's own
        gid_t group; // 0: the user's own
    } cases[] = {
        {"writable by everyone", 0777, 0, 0},
        {"writable by a group of other users", 0770, 0, 65534},
        {"made by another user", 0700, 65534, 0},
        {"made by another user and left open", 0777, 65534, 65534},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without superuser rights only the first case runs, since the other three need a change
        // of owner or group.
        if ((c.owner != 0 || c.group != 0) && !superuser)
            continue; // only the superuser can give a folder away
        TemporaryDirectory shared;
        // A world-writable parent with the sticky bit, as shared temporary folders have. It shows
        // that such a parent alone is no reason to refuse; the mode and owner of the folder inside
        // decide.
        ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
        const std::string directory = shared.file("com.quillfen.Halvane");
        ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
        const std::string planted = settingsFileText({{"retentionDays", 1}});
        testing::writeFile(SettingsStore::filePath(directory, "com.quillfen.Halvane"), planted);
        // The mode is set by chmod after mkdir, because mkdir's mode is cut down by the umask and
        // 0777 might not arrive. The file is written first, while the folder is still the test's
        // own.
        ASSERT_EQ(::chmod(directory.c_str(), c.mode), 0);
        if (c.owner != 0 || c.group != 0) {
            // Zero in the table stands for unchanged, so chown gets the current id in its place.
            ASSERT_EQ(
                ::chown(directory.c_str(), c.owner != 0 ? c.owner : ::geteuid(), c.group != 0 ? c.group : ::getegid()),
                0);
        }

        auto store = openStore(directory);
        ASSERT_TRUE(store);
        // Opening does not fail: the caller gets a working store without a file and learns the
        // reason from the notice.
        EXPECT_TRUE(store->path().empty()) << "in memory";
        EXPECT_FALSE(store->hasStoredValue("retentionDays")) << "what another user planted is not read";
        const auto notice = store->takeNotice();
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find(directory), std::string::npos) << *notice;
        store->setValue("retentionDays", 7);
        // The change holds in memory, but synchronize must not claim success, and the file in the
        // refused folder keeps its bytes.
        EXPECT_FALSE(store->synchronize());
        EXPECT_EQ(store->value("retentionDays"), SettingsValue(7));
        EXPECT_EQ(testing::readFile(SettingsStore::filePath(directory, "com.quillfen.Halvane")), planted);
    }

    // A folder not made yet in a shared parent is made now, owner-only, before anyone else takes it.
    TemporaryDirectory shared;
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    const std::string directory = shared.file("com.quillfen.Halvane");
    auto store = openStore(directory);
    EXPECT_FALSE(store->path().empty());
    // No notice this time: the same shared parent is accepted once the folder itself is new and
    // belongs to the user.
    EXPECT_FALSE(store->takeNotice());
    struct stat info { };
    ASSERT_EQ(::stat(directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST(SettingsStoreTest, DefaultDirectoryFollowsXdgConfigHome)
{
    {
        // The path need not exist, as the folder is only worked out here and not created.
        testing::ScopedEnvironment config("XDG_CONFIG_HOME", std::string("/somewhere/config"));
        EXPECT_EQ(SettingsStore::defaultDirectory(), "/somewhere/config/com.quillfen.Halvane");
    }
    testing::ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    testing::ScopedEnvironment home("HOME", std::string("/home/someone"));
    EXPECT_EQ(SettingsStore::defaultDirectory(), "/home/someone/.config/com.quillfen.Halvane");
    EXPECT_EQ(SettingsStore::filePath("/d", "com.quillfen.Tillowmark"), "/d/com.quillfen.Tillowmark.json");
}

TEST(SettingsStoreTest, AnInvalidFileIsKeptAsideAndTheDomainStartsEmpty)
{
    TemporaryDirectory folder;
    const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
    // Cut short: not a JSON object at all, so no key can be told from the next.
    const std::string damaged = "{\"retentionDays\": 30, \"todoItems\": {\"data\": \"@@\"";
    testing::writeFile(path, damaged);

    auto store = openStore(folder.path());
    ASSERT_TRUE(store->setAsidePath());
    // Unlike a file with one bad value, nothing is rescued here, although the number 30 at the
    // start could be read.
    EXPECT_TRUE(store->storedValues().empty());
    EXPECT_EQ(testing::readFile(*store->setAsidePath()), damaged);
    EXPECT_NE(store->setAsidePath()->find("com.quillfen.Halvane.json.invalid-"), std::string::npos);
    const auto notice = store->takeNotice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("every setting is back to its default"), std::string::npos) << *notice;
    EXPECT_NE(notice->find(*store->setAsidePath()), std::string::npos) << *notice;

    // The new save goes to the original path. The file set aside has to survive it, as it is the
    // user's only copy of the old content.
    store->setValue("retentionDays", 7);
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(testing::readFile(*store->setAsidePath()), damaged);
    EXPECT_EQ(openStore(folder.path())->value("retentionDays"), SettingsValue(7));

    // A second damaged file on the same second gets a name of its own.
    testing::writeFile(path, "not json");
    auto again = openStore(folder.path());
    ASSERT_TRUE(again->setAsidePath());
    // Were the name built from the time alone, the second file would replace the first. Both are
    // read back to show that each kept its own content.
    EXPECT_NE(*again->setAsidePath(), *store->setAsidePath());
    EXPECT_EQ(testing::readFile(*again->setAsidePath()), "not json");
    EXPECT_EQ(testing::readFile(*store->setAsidePath()), damaged);
}

// One value that cannot be read costs that key only: the others keep their values, the file as it was
// is set aside before anything is written, and the user is told once.
TEST(SettingsStoreTest, OneBadValueCostsOnlyItsOwnKey)
{
    const struct {
        const char* name;
        const char* badValue;
    } cases[] = {
        {"null inside an array", R"(["Asia/Tokyo", null])"},
        {"a number too large for a double", "1e400"},
        {"an integer beyond the signed 64-bit range", "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
        // The bad member sits between good ones, so keys on both sides of it have to survive.
        const std::string original = std::string(R"({"retentionDays": 30, "clockStyle": "analog", "bad": )")
            + c.badValue + R"(, "showsMoonModule": true})";
        testing::writeFile(path, original);
        {
            auto store = openStore(folder.path());
            EXPECT_EQ(store->storedValues(),
                (SettingsDictionary{{"retentionDays", 30}, {"clockStyle", "analog"}, {"showsMoonModule", true}}));
            // Something is set aside even though most keys were read, because the rewritten file
            // will no longer hold the bad value.
            ASSERT_TRUE(store->setAsidePath());
            EXPECT_EQ(testing::readFile(*store->setAsidePath()), original);
            const auto notice = store->takeNotice();
            ASSERT_TRUE(notice);
            EXPECT_NE(notice->find("bad"), std::string::npos) << *notice;
            EXPECT_NE(notice->find(*store->setAsidePath()), std::string::npos) << *notice;
            EXPECT_FALSE(store->takeNotice()) << "told once";
        }
        // The values that read were saved in the file's place, without being asked for.
        auto reopened = openStore(folder.path());
        EXPECT_EQ(reopened->value("retentionDays"), SettingsValue(30));
        EXPECT_EQ(reopened->value("showsMoonModule"), SettingsValue(true));
        EXPECT_FALSE(reopened->hasStoredValue("bad"));
        // Nothing set aside and no notice on the second opening: the first one has already
        // replaced the file with a clean one, so the user is not told at every start.
        EXPECT_FALSE(reopened->setAsidePath());
        EXPECT_FALSE(reopened->takeNotice());
    }
}

TEST(SettingsStoreTest, AFileThatCannotBeSetAsideIsNeverOverwritten)
{
    if (::geteuid() == 0)
        SKIP_MACHINE_LACKS() << "permissions do not bind the superuser";
    TemporaryDirectory folder;
    const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
    // Not a JSON object, so the store would have to set it aside. The read-only folder set up next
    // prevents that.
    testing::writeFile(path, "{broken");
    ::chmod(folder.path().c_str(), 0500);
    auto store = openStore(folder.path());
    // With no copy made, this file is the only one, and the store has to treat it as not to be
    // written.
    EXPECT_FALSE(store->setAsidePath());
    store->setValue("a", 1);
    EXPECT_FALSE(store->synchronize());
    ::chmod(folder.path().c_str(), 0700);
    // The refusal lasts after the folder becomes writable again, since the file's content was
    // still not set aside. The store is then destroyed before the check, to cover the save in its
    // destructor too.
    EXPECT_FALSE(store->synchronize());
    store.reset();
    EXPECT_EQ(testing::readFile(path), "{broken");
}

// A settings file linked elsewhere (a dotfile manager's, or a planted link to a file of the user's) is
// read, but never written through: the link and the file it leads to stay as they were.
TEST(SettingsStoreTest, ALinkedSettingsFileIsReadButNeverWrittenThrough)
{
    // An "@" stands for the temporary folder, whose path is known only at run time. The relative
    // targets are resolved from the folder of the link, so "../dotfiles/halvane.json" inside
    // config leads to dotfiles/halvane.json.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link file, what it points to
    } cases[] = {
        {"absolute link", {{"config/com.quillfen.Halvane.json", "@/dotfiles/halvane.json"}}},
        {"relative link", {{"config/com.quillfen.Halvane.json", "../dotfiles/halvane.json"}}},
        {"link to a link",
            {{"config/com.quillfen.Halvane.json", "../dotfiles/current.json"},
                {"dotfiles/current.json", "halvane.json"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        std::filesystem::create_directories(folder.file("config"));
        std::filesystem::create_directories(folder.file("dotfiles"));
        const std::string target = folder.file("dotfiles/halvane.json");
        testing::writeFile(target, settingsFileText({{"retentionDays", 30}}));
        for (const auto& [link, to] : c.links) {
            const std::string destination = to[0] == '@' ? folder.path() + to.substr(1) : to;
            ASSERT_EQ(::symlink(destination.c_str(), folder.file(link).c_str()), 0);
        }
        {
            auto store = openStore(folder.file("config"));
            EXPECT_EQ(store->value("retentionDays"), SettingsValue(30));
            store->setValue("retentionDays", 7);
            // Reading follows the link but the save refuses it. The scope then ends with the
            // change still pending, so the destructor's attempt is covered by the checks below as
            // well.
            EXPECT_FALSE(store->synchronize());
        }
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(std::filesystem::is_symlink(folder.file(link))) << link;
        }
        EXPECT_EQ(parseSettingsFile(testing::readFile(target)).value(), (SettingsDictionary{{"retentionDays", 30}}));
        const auto dotfiles = filesIn(folder.file("dotfiles"));
        // Only a name with something behind ".json" matches, so halvane.json and current.json are
        // not counted but a temporary file beside the target would be.
        EXPECT_EQ(std::count_if(dotfiles.begin(), dotfiles.end(),
                      [](const std::string& name) { return name.find(".json.") != std::string::npos; }),
            0)
            << "no temporary file is left";
    }
}

TEST(SettingsStoreTest, ALinkInPlaceOfTheFileIsNeverWrittenThrough)
{
    testing::kitTestApplication();
    TemporaryDirectory folder;
    for (const auto& target : testing::hostileLinkTargets(folder.file("elsewhere"))) {
        SCOPED_TRACE(target.what);
        // The description is hashed into the folder name because it may hold characters that do
        // not suit a path. Each target thus starts with a folder of its own.
        const std::string config = folder.file("config-" + std::to_string(std::hash<std::string>{}(target.what)));
        auto store = openStore(config);
        std::vector<std::string> told;
        store->setSaveFailureHandler([&told](const std::string& message) { told.push_back(message); });
        store->setValue("a", 1);
        // The first save makes an ordinary file, so the link appears while the store is already
        // running and has to be noticed at save time, not only at opening.
        ASSERT_TRUE(store->synchronize());
        const std::string path = SettingsStore::filePath(config, "com.quillfen.Halvane");
        testing::makeLink(target.path, path);
        store->setValue("a", 2);
        EXPECT_FALSE(store->synchronize());
        EXPECT_TRUE(store->isSaveFailing());
        // Events are processed before counting, so that a message delivered through the event loop
        // has arrived.
        QCoreApplication::processEvents();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("is a link"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("Your settings are kept"), std::string::npos) << told[0];
        EXPECT_TRUE(testing::linksTo(path, target.path));
        EXPECT_TRUE(target.untouched());
        EXPECT_EQ(store->value("a"), SettingsValue(2)) << "the value is kept to save";
        // This removes the link and not what it leads to. The next synchronize has no new change
        // to work with, so it succeeds only if the failed value 2 was kept as pending.
        std::filesystem::remove(path);
        EXPECT_TRUE(store->synchronize()) << "saved once it can be";
        EXPECT_FALSE(store->isSaveFailing());
        EXPECT_EQ(openStore(config)->value("a"), SettingsValue(2));
    }
}

TEST(SettingsStoreTest, AFullFolderIsToldKeepsThePreviousFileAndSavesOnceThereIsRoom)
{
    testing::kitTestApplication();
    testing::SmallFileSystem disk;
    // Filling a disk needs a small file system that can be mounted and filled without harm to the
    // real one.
    if (!disk.ok()) {
        SKIP_MACHINE_LACKS() << "a small file system of its own needs root";
    }
    auto store = openStore(disk.path());
    std::vector<std::string> told;
    store->setSaveFailureHandler([&told](const std::string& message) { told.push_back(message); });
    store->setValue("todo", "buy milk");
    ASSERT_TRUE(store->synchronize());
    const std::string path = SettingsStore::filePath(disk.path(), "com.quillfen.Halvane");
    const std::string before = testing::readFile(path);
    disk.fill();
    // At 64 KiB the new value cannot fit in what the filler leaves, while the short one before it
    // was saved.
    store->setValue("todo", std::string(64 * 1024, 'x'));
    EXPECT_FALSE(store->synchronize());
    // A second failure in the same streak, with another key. The handler must not be called again
    // for it, hence one message below.
    store->setValue("other", 1);
    EXPECT_FALSE(store->synchronize());
    QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 1u) << "told once while it keeps failing";
    EXPECT_NE(told[0].find(std::strerror(ENOSPC)), std::string::npos) << told[0];
    EXPECT_EQ(testing::readFile(path), before) << "the previous file stays whole";
    // The filler and the old file are all that remains: the failed attempt has to remove its own
    // unfinished file, which would otherwise take up room.
    EXPECT_EQ(filesIn(disk.path()), (std::vector<std::string>{".filler", "com.quillfen.Halvane.json"}));
    disk.release();
    // No value is set again here: the text that failed before is still waiting and goes out with
    // this call.
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(openStore(disk.path())->value("todo"), SettingsValue(std::string(64 * 1024, 'x')));
}

TEST(SettingsStoreTest, SomethingOtherThanAFileIsSetAsideWithoutBlocking)
{
    TemporaryDirectory folder;
    const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
    // Opening a FIFO for reading normally waits until someone writes to it. A store that opened it
    // like a plain file would hang here instead of failing.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto store = openStore(folder.path());
    ASSERT_TRUE(store->setAsidePath());
    store->setValue("a", 1);
    EXPECT_TRUE(store->synchronize());
    struct stat info { };
    ASSERT_EQ(::stat(store->setAsidePath()->c_str(), &info), 0);
    // The FIFO itself was moved to the new name, not copied or replaced by a file.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(SettingsStoreTest, FailedSaveIsReportedAndRetried)
{
    TemporaryDirectory folder;
    // A plain file sits where a folder is needed, so the settings folder cannot be created.
    // Opening still succeeds, and the trouble shows up at the first save.
    testing::writeFile(folder.file("blocker"), "a file where the folder should be");
    auto store = openStore(folder.file("blocker/com.quillfen.Halvane"));
    store->setValue("a", 1);
    EXPECT_FALSE(store->synchronize());
    std::filesystem::remove(folder.file("blocker"));
    // With the blocker gone, the retry creates the folders that were missing and writes the
    // pending value.
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(openStore(folder.file("blocker/com.quillfen.Halvane"))->value("a"), SettingsValue(1));
}

TEST(SettingsStoreTest, OlderDomainsOpenReadOnly)
{
    TemporaryDirectory folder;
    // A domain without a file is an empty store and not an error, so a caller can look for older
    // settings without checking for the file first.
    auto missing = SettingsStore::openReadOnly(SettingsStore::tillowmarkDomain, folder.path());
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing.value()->storedValues().empty());

    const std::string path = SettingsStore::filePath(folder.path(), SettingsStore::quillfenDomain);
    testing::writeFile(path, settingsFileText({{"todoItems", settingsData("[]")}, {"clockStyle", "analog"}}));
    const std::string before = testing::readFile(path);
    {
        auto older = SettingsStore::openReadOnly(SettingsStore::quillfenDomain, folder.path());
        ASSERT_TRUE(older);
        EXPECT_TRUE(older.value()->isReadOnly());
        EXPECT_EQ(older.value()->readData("todoItems").value, settingsData("[]"));
        // The change is dropped silently: the old value remains, and synchronize reports success
        // because there is nothing to save.
        older.value()->setValue("clockStyle", "digital");
        EXPECT_EQ(older.value()->value("clockStyle"), SettingsValue("analog"));
        EXPECT_TRUE(older.value()->synchronize());
    }
    EXPECT_EQ(testing::readFile(path), before);

    // One bad value, which a writable store would drop while keeping the rest. The read-only store
    // refuses the whole file, since it may neither rewrite it nor set it aside, and the folder is
    // checked for that.
    testing::writeFile(path, "{\"a\": null}");
    const auto invalid = SettingsStore::openReadOnly(SettingsStore::quillfenDomain, folder.path());
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind, SettingsError::Kind::invalidFile);
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"com.quillfen.Quillfen.json"});
}

TEST(SettingsStoreTest, NamedSuitesOpenBesideTheStore)
{
    TemporaryDirectory folder;
    testing::writeFile(SettingsStore::filePath(folder.path(), SettingsStore::tillowmarkDomain),
        settingsFileText({{"retentionDays", 7}}));
    auto store = openStore(folder.path());
    // The suite is found in the folder of the store it is opened from, so no directory is passed.
    const auto tillowmark = store->openSuite(SettingsStore::tillowmarkDomain);
    ASSERT_TRUE(tillowmark);
    EXPECT_EQ(tillowmark.value()->storedValue("retentionDays"), SettingsValue(7));
    // No file exists for this domain, and it still opens.
    EXPECT_TRUE(store->openSuite(SettingsStore::quillfenDomain));

    auto memory = SettingsStore::inMemory();
    memory->setSuite(SettingsStore::tillowmarkDomain, SettingsDictionary{{"clockStyle", "analog"}});
    // An in-memory store has no folder, so its suites are given by hand. A dictionary opens with
    // those values, nullopt makes the opening fail, and a domain that was not mentioned opens
    // empty.
    memory->setSuite(SettingsStore::quillfenDomain, std::nullopt);
    const auto given = memory->openSuite(SettingsStore::tillowmarkDomain);
    ASSERT_TRUE(given);
    EXPECT_TRUE(given.value()->isReadOnly());
    EXPECT_EQ(given.value()->storedValue("clockStyle"), SettingsValue("analog"));
    EXPECT_FALSE(memory->openSuite(SettingsStore::quillfenDomain));
    const auto other = memory->openSuite("com.quillfen.Other");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other.value()->storedValues().empty());
}

// A save re-encodes only the keys that changed since the last one: whatever the changes, the file is
// the text of every stored value written anew.
TEST(SettingsStoreTest, EachSaveWritesTheWholeDomainAsItIsNow)
{
    TemporaryDirectory folder;
    testing::writeFile(SettingsStore::filePath(folder.path(), "com.quillfen.Halvane"),
        settingsFileText({{"loaded", 1}, {"replaced", "old"}, {"removed", true}}));
    auto store = openStore(folder.path());
    const SettingsData large(200 * 1024, 0x5A);
    // The steps run in this order on one store, with a save after each: a key is added, replaced
    // or removed at different places in the file, and a large value gives way to a small one.
    const std::vector<std::function<void()>> changes{
        [&] { store->setValue("added", 2.5); },
        [&] { store->setValue("replaced", "new"); },
        [&] { store->removeValue("removed"); },
        [&] { store->setValue("large", large); },
        [&] {
            store->setValue("zzz", SettingsArray{1, "x"});
        },
        [&] { store->setValue("large", settingsData("small again")); },
        [&] { store->removeValue("loaded"); },
        [&] {
            // Removed and set again between two saves, with another kind of value: the save has to
            // see the last state and not the removal.
            store->removeValue("added");
            store->setValue("added", SettingsDictionary{{"k", Date::fromReference(5)}});
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        ASSERT_TRUE(store->synchronize());
        // The expected text is made from scratch out of all stored values, so a piece wrongly
        // reused from an earlier save would show as a difference.
        EXPECT_EQ(testing::readFile(store->path()), settingsFileText(store->storedValues()));
    }
    // Runs of changes of every size, at the start, the end and between the keys, a fixed sequence.
    std::mt19937 random(27);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Between 0 and 11 changes a round, so a save with nothing to do occurs too.
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            // One letter and one digit make 78 possible keys, few enough that later rounds hit
            // keys already there and overwrite or remove them.
            const std::string key
                = std::string(1, static_cast<char>('a' + random() % 26)) + std::to_string(random() % 3);
            // About a third of the changes are removals, among them removals of keys that do not
            // exist.
            if (random() % 3 == 0)
                store->removeValue(key);
            else
                store->setValue(key, static_cast<std::int64_t>(random() % 1000));
        }
        ASSERT_TRUE(store->synchronize());
        ASSERT_EQ(testing::readFile(store->path()), settingsFileText(store->storedValues()));
    }
    EXPECT_EQ(openStore(folder.path())->storedValues(), store->storedValues());
}

// A value is encoded once, when it is stored, and never again, however large: a save after a change of
// one small key encodes nothing more, and the file is still the whole domain written anew.
TEST(SettingsStoreTest, ASaveEncodesOnlyTheValuesChangedSinceTheLast)
{
    TemporaryDirectory folder;
    auto store = openStore(folder.path());
    const std::string note = "Shopping\n\"quoted\"\t" + std::string(17 * 1024 * 1024, 'n');
    store->setValue("desktopNote", note);
    store->setValue("clockStyle", "analog");
    ASSERT_TRUE(store->synchronize());
    // One for each of the two values set; the save itself adds nothing.
    EXPECT_EQ(store->encodedMemberCount(), 2);

    // Each change comes with the number of encodings it may cost. Removing costs none, but setting
    // the removed key again costs one, as its text went with it. Two sets before one save cost
    // two, because the work is done when the value is set. Setting 3 over 3 costs none.
    const std::vector<std::pair<std::function<void()>, int>> changes{
        {[&] { store->setValue("clockStyle", "digital"); }, 1},
        {[&] {
             store->setValue("added", SettingsArray{1, "x"});
         },
            1},
        {[&] { store->removeValue("clockStyle"); }, 0},
        {[&] { store->setValue("clockStyle", "analog"); }, 1},
        {[&] {
             store->setValue("added", 2);
             store->setValue("added", 3);
         },
            2},
        {[&] { store->setValue("added", 3); }, 0},
        {[&] { store->setValue("desktopNote", note + "!"); }, 1},
        {[&] { store->removeValue("desktopNote"); }, 0},
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        const int before = store->encodedMemberCount();
        changes[i].first();
        ASSERT_TRUE(store->synchronize());
        EXPECT_EQ(store->encodedMemberCount() - before, changes[i].second);
        ASSERT_EQ(testing::readFile(store->path()), settingsFileText(store->storedValues()));
    }
    EXPECT_EQ(openStore(folder.path())->storedValues(), store->storedValues());
}

// A long string the file holds as it would be written is kept as the file's own text: a save after a
// change of another key encodes that key alone, and the string reads back whole, also once it changed
// or in a file that writes it in another form (read and written anew).
TEST(SettingsStoreTest, ALongStringIsKeptAsTheFileHasIt)
{
    const std::string note = "Shopping\n\"quoted\"\t\\" + std::string(1024 * 1024, 'n');
    // An empty text means that the store itself writes the file. The others hold the same kind of
    // content in forms the writer does not use: it leaves a slash unescaped, puts one space after
    // the colon and none before it.
    const std::vector<std::pair<std::string, std::string>> files{
        {"as written", ""},
        {"an escaped slash",
            "{\n  \"clockStyle\": \"analog\",\n  \"desktopNote\": \"\\/" + std::string(300'000, 'n') + "\"\n}\n"},
        {"beyond ASCII", "{\"desktopNote\":\"\u00e9" + std::string(300'000, 'n') + "\", \"clockStyle\": \"analog\"}"},
        {"a space before the colon",
            "{\n  \"desktopNote\" : \"" + std::string(300'000, 'n') + "\",\n  \"clockStyle\": \"analog\"\n}"},
    };
    for (const auto& [form, text] : files) {
        SCOPED_TRACE(form);
        TemporaryDirectory folder;
        std::string expected = note;
        if (text.empty()) {
            auto writer = openStore(folder.path());
            writer->setValue("desktopNote", note);
            writer->setValue("clockStyle", "analog");
            ASSERT_TRUE(writer->synchronize());
        } else {
            testing::writeFile(SettingsStore::filePath(folder.path(), "com.quillfen.Halvane"), text);
            auto parsed = parseSettingsFile(text);
            ASSERT_TRUE(parsed);
            // The expected string comes from the strict parser, so the store is not compared with
            // its own reading.
            expected = *parsed.value().at("desktopNote").asString();
        }
        auto store = openStore(folder.path());
        EXPECT_EQ(store->stringValue("desktopNote"), expected);
        EXPECT_TRUE(store->hasStoredValue("desktopNote"));
        // A string in another form is written anew once, as it is read; the other key not at all.
        EXPECT_EQ(store->encodedMemberCount(), text.empty() ? 0 : 1);
        const int before = store->encodedMemberCount();
        store->setValue("clockStyle", "digital");
        ASSERT_TRUE(store->synchronize());
        EXPECT_EQ(store->encodedMemberCount() - before, 1);
        EXPECT_EQ(testing::readFile(store->path()), settingsFileText(store->storedValues()));
        EXPECT_EQ(store->readString("desktopNote").value, expected) << "read again after the save";

        // From here on the string differs from what the file held. It is read before the save,
        // after it and from a new store, since the text that is kept has to be exchanged each
        // time.
        store->setValue("desktopNote", expected + "!");
        EXPECT_EQ(store->readString("desktopNote").value, expected + "!");
        ASSERT_TRUE(store->synchronize());
        EXPECT_EQ(store->readString("desktopNote").value, expected + "!") << "kept as its new text";
        EXPECT_EQ(openStore(folder.path())->storedValues(), store->storedValues());
        store->removeValue("desktopNote");
        EXPECT_FALSE(store->hasStoredValue("desktopNote"));
        ASSERT_TRUE(store->synchronize());
        EXPECT_FALSE(openStore(folder.path())->hasStoredValue("desktopNote"));
        EXPECT_EQ(openStore(folder.path())->stringValue("clockStyle"), "digital");
    }
}

// The store knows the size of the file it will write before it writes it, whatever form the file it
// read had: each value it did not change is written as the file had it, a long string in another form
// than the writer's as the writer writes it.
TEST(SettingsStoreTest, TheFilesSizeIsKnownBeforeItIsWritten)
{
    const std::string longNote = "\"\\/" + std::string(300'000, 'n') + "\"";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> keptMembers; // as the saved file holds them
    } files[] = {
        {"compact", R"({"a":1,"list":[1,2],"s":"x\u00e9"})", {"  \"list\": [1,2]", "  \"s\": \"x\\u00e9\""}},
        {"spaces after values, a byte-order mark and CR LF",
            "\xEF\xBB\xBF{\r\n  \"a\": 1 \t,\r\n  \"b\": true\r\n}\r\n", {"  \"b\": true\n}\n"}},
        {"a key given twice", R"({"a": 1, "b": [2], "a": 3})", {"  \"b\": [2]"}},
        {"a long string in another form", "{\"a\": 1, \"note\": " + longNote + "}", {}},
        {"a nested dictionary", R"({"d": {"dictionary": {"z": 1, "y": {"date": 5}}}})",
            {R"(  "d": {"dictionary": {"z": 1, "y": {"date": 5}}})"}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        TemporaryDirectory folder;
        testing::writeFile(SettingsStore::filePath(folder.path(), "com.quillfen.Halvane"), file.text);
        auto store = openStore(folder.path());
        ASSERT_FALSE(store->setAsidePath());
        const SettingsDictionary read = store->storedValues();
        store->setValue("a", 2);
        store->setValue("added", "text");
        // Taken before the save and compared with the real size after it, so the number is a
        // forecast and not a look at the file.
        const std::size_t expected = store->fileBytes();
        ASSERT_TRUE(store->synchronize());
        const std::string saved = testing::readFile(store->path());
        EXPECT_EQ(saved.size(), expected);
        for (const std::string& member : file.keptMembers)
            EXPECT_NE(saved.find(member), std::string::npos) << member << " in\n" << saved.substr(0, 400);
        SettingsDictionary values = read;
        values.insert_or_assign("a", 2);
        values.insert_or_assign("added", "text");
        EXPECT_EQ(openStore(folder.path())->storedValues(), values);
        store->removeValue("added");
        // The member takes 19 bytes: two spaces of indent, 15 for "added": "text", and two for the
        // comma and line break that join it to its neighbour.
        EXPECT_EQ(store->fileBytes(), expected - settingsMemberText("added", "text").size() - 2);
    }
    // Without any values this is the size of "{}" and a line break, 3 bytes.
    EXPECT_EQ(SettingsStore::inMemory()->fileBytes(), settingsFileText({}).size());
}

// No save writes a file larger than a start reads. A change that would pass the bound is refused: the
// key keeps its value and the file stays as it was, byte for byte. A value that grows without end (a
// note) is refused already where it would leave less than the room kept for every other setting; a
// change that makes the file smaller is always taken.
TEST(SettingsStoreTest, AChangeThatWouldPassTheFilesBoundIsRefused)
{
    TemporaryDirectory folder;
    const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
    const std::string note = "Shopping\n" + std::string(50'000'000, 'n');
    // Passed as the third argument of setValue, it is the number of bytes that must stay free
    // below the bound after the change.
    constexpr std::size_t room = SettingsStore::roomForOtherSettings;
    {
        auto store = openStore(folder.path());
        store->setValue("clockStyle", "analog");
        ASSERT_TRUE(store->setValue("desktopNote", note, room));
        ASSERT_TRUE(store->synchronize());
    }
    const std::string saved = testing::readFile(path);
    auto store = openStore(folder.path());
    EXPECT_EQ(store->fileBytes(), saved.size());

    const std::size_t free = SettingsStore::maximumFileBytes - saved.size();
    EXPECT_FALSE(store->setValue("desktopNote", note + std::string(free + 1'000'000, 'p'), room))
        << "a paste past the bound";
    // The file would end room / 2 bytes below the bound. That fits the file but is less than the
    // room asked for.
    EXPECT_FALSE(store->setValue("desktopNote", note + std::string(free - room / 2, 'p'), room))
        << "within the bound, but leaving too little for the other settings";
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both texts of 50 million characters on
    // a mismatch.
    EXPECT_TRUE(store->stringValue("desktopNote") == note);
    EXPECT_EQ(store->fileBytes(), saved.size());
    ASSERT_TRUE(store->synchronize());
    EXPECT_TRUE(testing::readFile(path) == saved) << "nothing was left to save";

    // This leaves exactly room + 10 bytes free, just enough to be accepted.
    ASSERT_TRUE(store->setValue("desktopNote", note + std::string(free - room - 10, 'p'), room));
    // Every other setting may fill the file to the bound itself, and no further.
    const std::size_t left = SettingsStore::maximumFileBytes - store->fileBytes();
    // What a member costs besides its text: name, quotes, colon and indent, plus two bytes for the
    // comma and line break. The letter o needs no escape, so each one adds a single byte and the
    // two sizes below lie one byte over the bound and exactly on it.
    const std::size_t overhead = settingsMemberText("other", std::string()).size() + 2;
    EXPECT_FALSE(store->setValue("other", std::string(left - overhead + 1, 'o')));
    EXPECT_TRUE(store->setValue("other", std::string(left - overhead, 'o')));
    EXPECT_EQ(store->fileBytes(), SettingsStore::maximumFileBytes);
    // With the file at the bound, a longer value for an existing key is refused. "dial" is two
    // letters shorter than "analog" and is taken.
    EXPECT_FALSE(store->setValue("clockStyle", "analog, larger"));
    EXPECT_TRUE(store->setValue("clockStyle", "dial")) << "smaller is always taken";
    ASSERT_TRUE(store->synchronize());
    EXPECT_EQ(std::filesystem::file_size(path), store->fileBytes());
    // The store is ended before the next one reads the folder, so nothing is pending and the
    // second opening stands for a new start.
    store.reset();

    auto reopened = openStore(folder.path());
    EXPECT_FALSE(reopened->setAsidePath()) << "the next start reads the file";
    EXPECT_EQ(reopened->stringValue("clockStyle"), "dial");
    EXPECT_EQ(reopened->stringValue("desktopNote")->size(), note.size() + free - room - 10);
}

// Storing what a key holds already is no change: nothing is saved, the file is not touched.
TEST(SettingsStoreTest, StoringTheValueAKeyHoldsSavesNothing)
{
    TemporaryDirectory folder;
    const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
    // NaN is in the list because a plain comparison would call it changed each time, and the note
    // is long enough to be kept as text, so it has to be compared in that form.
    const SettingsDictionary values{{"flag", true}, {"count", 3}, {"nan", std::nan("")}, {"name", "Tokyo"},
        {"data", settingsData("abc")}, {"list", SettingsArray{1, "x"}}, {"note", std::string(300'000, 'n')},
        {"dictionary", SettingsDictionary{{"k", Date::fromReference(5)}}}};
    testing::writeFile(path, settingsFileText(values));
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    auto store = openStore(folder.path());
    for (const auto& [key, value] : values)
        EXPECT_TRUE(store->setValue(key, value)) << key;
    store->removeValue("absent");
    EXPECT_TRUE(store->synchronize());
    // The destructor would save a pending change, so the file is examined only after it has run.
    store.reset();
    struct stat after { };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A save that puts a new file in place changes the inode, and one that writes into the old
    // file changes its time, so both are compared.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was written again";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Another program's edit of the file while the store runs is not lost at the store's next save: the
// keys the store did not change since take the other program's values (also where it added or removed
// them), the others keep the store's own. A file the other program left unreadable is set aside, and
// without a change of the store's own nothing is written over the other program's file.
TEST(SettingsStoreTest, AnotherProgramsEditIsKeptAtTheNextSave)
{
    TemporaryDirectory folder;
    const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
    testing::writeFile(path, settingsFileText({{"a", 1}, {"b", 2}, {"d", 4}, {"e", 5}}));
    auto store = openStore(folder.path());

    // The other program changes "a" and "b", adds "c" and "note", leaves "e" alone and removes
    // "d".
    testing::writeFile(path, R"({"a": 10, "b": 20, "c": [30], "e": 5, "note": ")" + std::string(300'000, 'n') + "\"}");
    store->setValue("b", 200);
    store->removeValue("e");
    store->setValue("f", 6);
    ASSERT_TRUE(store->synchronize());
    // "a", "c" and "note" come from the other program and "d" is gone with its removal. "b" keeps
    // the store's 200 over the other's 20, "e" stays removed as the store wanted, and "f" is the
    // store's own.
    const SettingsDictionary merged{
        {"a", 10}, {"b", 200}, {"c", SettingsArray{30}}, {"f", 6}, {"note", std::string(300'000, 'n')}};
    EXPECT_EQ(openStore(folder.path())->storedValues(), merged);
    EXPECT_EQ(store->storedValues(), merged) << "the store reads the other program's values too";
    EXPECT_EQ(store->fileBytes(), std::filesystem::file_size(path));

    // Again after the store's own save, which it does not take for another program's.
    testing::writeFile(path, testing::readFile(path) + "\n");
    store->setValue("g", 7);
    ASSERT_TRUE(store->synchronize());
    EXPECT_EQ(openStore(folder.path())->value("a"), SettingsValue(10));
    // "f" and "note" are missing from this text. The store wrote them in an earlier save and has
    // not changed them since, so the other program's removal counts and they are absent below.
    testing::writeFile(path, settingsFileText({{"a", 11}, {"b", 200}, {"c", SettingsArray{30}}, {"g", 7}}));
    store->setValue("h", 8);
    ASSERT_TRUE(store->synchronize());
    EXPECT_EQ(openStore(folder.path())->storedValues(),
        (SettingsDictionary{{"a", 11}, {"b", 200}, {"c", SettingsArray{30}}, {"g", 7}, {"h", 8}}));

    const std::string theirs = R"({"a":12})";
    testing::writeFile(path, theirs);
    // A compact text that the writer would lay out differently: if the store rewrote the file, the
    // bytes would not match.
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(testing::readFile(path), theirs) << "nothing of the store's own to save";

    testing::writeFile(path, "{broken");
    // A change of its own is needed here, since without one the store would leave the broken file
    // where it is.
    store->setValue("i", 9);
    ASSERT_TRUE(store->synchronize());
    EXPECT_EQ(openStore(folder.path())->value("i"), SettingsValue(9));
    const auto names = filesIn(folder.path());
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    // The first name is the settings file and the second is the one set aside, as the longer name
    // with the added ending sorts behind it.
    EXPECT_EQ(testing::readFile(folder.file(names[1])), "{broken");
}

TEST(SettingsStoreTest, WritersOnSeveralThreadsLoseNothing)
{
    TemporaryDirectory folder;
    auto store = openStore(folder.path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The store is shared by reference, while t is copied because the loop goes on changing
        // it. Each thread writes a key of its own, so the last value is known whatever the order
        // in which the threads run.
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 200; ++i) {
                store->setValue("thread" + std::to_string(t), i);
                // Saves fall at 0, 50, 100 and 150, in the midst of the other threads' changes. A
                // save that wrote back an older state or cleared a newer change would leave less
                // than 199 at the end.
                if (i % 50 == 0)
                    store->synchronize();
            }
        });
    }
    // All writers are joined before the last save, so it covers whatever they left pending.
    for (auto& writer : writers)
        writer.join();
    EXPECT_TRUE(store->synchronize());
    auto reopened = openStore(folder.path());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reopened->value("thread" + std::to_string(t)), SettingsValue(199));
}

TEST(SettingsStoreTest, DomainNamesCannotLeaveTheFolder)
{
    TemporaryDirectory folder;
    // The domain name becomes part of the file's path, so "../escape" would end up beside the
    // folder and "a/b" in a folder below it. Both ways of opening refuse such names, and the
    // writable one reports them as an invalid name and not as a missing file.
    for (const char* name : {"../escape", "a/b", "", ".hidden", "with space"}) {
        const auto store = SettingsStore::open(name, folder.path());
        ASSERT_FALSE(store) << name;
        EXPECT_EQ(store.error().kind, SettingsError::Kind::invalidDomainName);
        EXPECT_FALSE(SettingsStore::openReadOnly(name, folder.path())) << name;
    }
}

} // namespace
} // namespace quillfen
