#include "Quillfen/Foundation/SettingsStore.h"
#include "KitTestApplication.h"
#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {
namespace {

using testing::TemporaryDirectory;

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
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsStoreTest, ReadsTellAWrongTypeFromAMissingValue)
{
    auto store = SettingsStore::inMemory();
    store->registerDefaults({{"showsClockModule", true}, {"retentionDays", 30}, {"highTemperatureThreshold", 45.0}});
    store->setValue("halvaneLegacyMigrationComplete", "yes");
    store->setValue("clockFontSize", "abc");
    store->setValue("showsClockModule", "false");
    store->setValue("retentionDays", 7);

    EXPECT_TRUE(store->readBool("halvaneLegacyMigrationComplete").wrongType());
    EXPECT_TRUE(store->hasStoredValue("halvaneLegacyMigrationComplete"));
    EXPECT_TRUE(store->readBool("halvaneNotepadPlacementDefaultMigrationComplete").missing());
    EXPECT_FALSE(store->hasStoredValue("halvaneNotepadPlacementDefaultMigrationComplete"));

    EXPECT_TRUE(store->readDouble("clockFontSize").wrongType());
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
    EXPECT_TRUE(store->readInteger("highTemperatureThreshold").wrongType());
    EXPECT_EQ(store->readInteger("nothing").valueOr(4), 4);
}

TEST(SettingsStoreTest, StoredValuesWinOverTheRegistrationLayerWhichIsNeverStored)
{
    auto store = SettingsStore::inMemory();
    store->registerDefaults({{"a", 1}, {"b", "x"}});
    store->registerDefaults({{"b", "y"}});
    EXPECT_EQ(store->value("a"), SettingsValue(1));
    EXPECT_EQ(store->value("b"), SettingsValue("y"));
    EXPECT_FALSE(store->hasStoredValue("a"));
    EXPECT_FALSE(store->storedValue("a"));
    EXPECT_TRUE(store->storedValues().empty());

    store->setValue("a", 2);
    EXPECT_EQ(store->value("a"), SettingsValue(2));
    EXPECT_EQ(store->registeredValue("a"), SettingsValue(1));
    store->removeValue("a");
    EXPECT_EQ(store->value("a"), SettingsValue(1));
}

TEST(SettingsStoreTest, TypedReadsOfEveryKind)
{
    auto store = SettingsStore::inMemory();
    store->setValue("data", settingsData("{\"red\":0.5}"));
    store->setValue("date", Date::fromReference(100));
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
    EXPECT_FALSE(store->stringValue("data"));
}

TEST(SettingsStoreTest, InMemoryStoreAnswersSynchronizeAsScripted)
{
    auto store = SettingsStore::inMemory();
    EXPECT_TRUE(store->path().empty());
    EXPECT_TRUE(store->synchronize());
    store->setSynchronizeResult(false);
    store->setValue("a", 1);
    EXPECT_FALSE(store->synchronize());
    EXPECT_EQ(store->synchronizeCount(), 2);
    EXPECT_EQ(store->value("a"), SettingsValue(1));
}

TEST(SettingsStoreTest, FileStoreKeepsEveryKindAcrossOpenings)
{
    TemporaryDirectory folder;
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
        auto store = openStore(directory);
        store->registerDefaults({{"registered", 1}});
        for (const auto& [key, value] : values)
            store->setValue(key, value);
        EXPECT_TRUE(store->synchronize());
    }
    struct stat info { };
    ASSERT_EQ(::stat(directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(filesIn(directory), std::vector<std::string>{"com.quillfen.Halvane.json"});

    auto reopened = openStore(directory);
    EXPECT_FALSE(reopened->hasStoredValue("registered"));
    const auto stored = reopened->storedValues();
    ASSERT_EQ(stored.size(), values.size());
    for (const auto& [key, value] : values) {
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
        auto store = openStore(folder.path());
        store->setValue("retentionDays", 30);
        store->removeValue("never-there");
    }
    EXPECT_EQ(openStore(folder.path())->value("retentionDays"), SettingsValue(30));
}

TEST(SettingsStoreTest, ChangesAreSavedSoonAfterwardsWithARunningEventLoop)
{
    testing::kitTestApplication();
    TemporaryDirectory folder;
    auto store = openStore(folder.path());
    store->setSaveDelay(std::chrono::milliseconds(10));
    store->setValue("desktopCorner", "topLeft");
    const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return testing::fileExists(path);
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(parseSettingsFile(testing::readFile(path)).value().at("desktopCorner"), SettingsValue("topLeft"));
}

TEST(SettingsStoreTest, DefaultDirectoryFollowsXdgConfigHome)
{
    {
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
    const std::string damaged = "{\"retentionDays\": 30, \"todoItems\": {\"data\": \"@@\"}}";
    testing::writeFile(path, damaged);

    auto store = openStore(folder.path());
    ASSERT_TRUE(store->setAsidePath());
    EXPECT_TRUE(store->storedValues().empty());
    EXPECT_EQ(testing::readFile(*store->setAsidePath()), damaged);
    EXPECT_NE(store->setAsidePath()->find("com.quillfen.Halvane.json.invalid-"), std::string::npos);

    store->setValue("retentionDays", 7);
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(testing::readFile(*store->setAsidePath()), damaged);
    EXPECT_EQ(openStore(folder.path())->value("retentionDays"), SettingsValue(7));

    // A second damaged file on the same second gets a name of its own.
    testing::writeFile(path, "not json");
    auto again = openStore(folder.path());
    ASSERT_TRUE(again->setAsidePath());
    EXPECT_NE(*again->setAsidePath(), *store->setAsidePath());
    EXPECT_EQ(testing::readFile(*again->setAsidePath()), "not json");
    EXPECT_EQ(testing::readFile(*store->setAsidePath()), damaged);
}

TEST(SettingsStoreTest, AFileThatCannotBeSetAsideIsNeverOverwritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    TemporaryDirectory folder;
    const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
    testing::writeFile(path, "{broken");
    ::chmod(folder.path().c_str(), 0500);
    auto store = openStore(folder.path());
    EXPECT_FALSE(store->setAsidePath());
    store->setValue("a", 1);
    EXPECT_FALSE(store->synchronize());
    ::chmod(folder.path().c_str(), 0700);
    EXPECT_FALSE(store->synchronize());
    store.reset();
    EXPECT_EQ(testing::readFile(path), "{broken");
}

TEST(SettingsStoreTest, SomethingOtherThanAFileIsSetAsideWithoutBlocking)
{
    TemporaryDirectory folder;
    const std::string path = SettingsStore::filePath(folder.path(), "com.quillfen.Halvane");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto store = openStore(folder.path());
    ASSERT_TRUE(store->setAsidePath());
    store->setValue("a", 1);
    EXPECT_TRUE(store->synchronize());
    struct stat info { };
    ASSERT_EQ(::stat(store->setAsidePath()->c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(SettingsStoreTest, FailedSaveIsReportedAndRetried)
{
    TemporaryDirectory folder;
    testing::writeFile(folder.file("blocker"), "a file where the folder should be");
    auto store = openStore(folder.file("blocker/com.quillfen.Halvane"));
    store->setValue("a", 1);
    EXPECT_FALSE(store->synchronize());
    std::filesystem::remove(folder.file("blocker"));
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(openStore(folder.file("blocker/com.quillfen.Halvane"))->value("a"), SettingsValue(1));
}

TEST(SettingsStoreTest, OlderDomainsOpenReadOnly)
{
    TemporaryDirectory folder;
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
        older.value()->setValue("clockStyle", "digital");
        EXPECT_EQ(older.value()->value("clockStyle"), SettingsValue("analog"));
        EXPECT_TRUE(older.value()->synchronize());
    }
    EXPECT_EQ(testing::readFile(path), before);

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
    const auto tillowmark = store->openSuite(SettingsStore::tillowmarkDomain);
    ASSERT_TRUE(tillowmark);
    EXPECT_EQ(tillowmark.value()->storedValue("retentionDays"), SettingsValue(7));
    EXPECT_TRUE(store->openSuite(SettingsStore::quillfenDomain));

    auto memory = SettingsStore::inMemory();
    memory->setSuite(SettingsStore::tillowmarkDomain, SettingsDictionary{{"clockStyle", "analog"}});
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

TEST(SettingsStoreTest, WritersOnSeveralThreadsLoseNothing)
{
    TemporaryDirectory folder;
    auto store = openStore(folder.path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 200; ++i) {
                store->setValue("thread" + std::to_string(t), i);
                if (i % 50 == 0)
                    store->synchronize();
            }
        });
    }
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
    for (const char* name : {"../escape", "a/b", "", ".hidden", "with space"}) {
        const auto store = SettingsStore::open(name, folder.path());
        ASSERT_FALSE(store) << name;
        EXPECT_EQ(store.error().kind, SettingsError::Kind::invalidDomainName);
        EXPECT_FALSE(SettingsStore::openReadOnly(name, folder.path())) << name;
    }
}

} // namespace
} // namespace quillfen
