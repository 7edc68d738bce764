#include "platform/ResourceUsage/HalvaneResourceReader.h"

#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillfen;
using namespace quillfen::testing;

namespace {

std::string fixture(const std::string& name)
{
    return std::string(QUILLFEN_FIXTURES_DIR) + "/" + name;
}

// A reader over scripted figures: the test sets the uptime and the process usage between samples.
struct ScriptedReader {
    double uptime = 100.0;
    double uptimeStepPerCall = 0.0; // how far each uptime reading moves the clock
    std::optional<HalvaneResourceReader::ProcessUsage> usage = HalvaneResourceReader::ProcessUsage{0, 4096};
    long processors = 8;
    int usageReads = 0;

    HalvaneResourceReader make(std::vector<std::string> roots = {})
    {
        HalvaneResourceReader::Sources sources;
        sources.uptime = [this] {
            const double now = uptime;
            uptime += uptimeStepPerCall;
            return now;
        };
        sources.processUsage = [this] {
            ++usageReads;
            return usage;
        };
        sources.activeProcessorCount = [this] { return processors; };
        sources.storageRoots = std::move(roots);
        return HalvaneResourceReader(std::move(sources));
    }
};

} // namespace

TEST(HalvaneResourceReader, ProcessorShareNeedsTwoSamplesAndIsCappedAtOne)
{
    ScriptedReader script;
    auto reader = script.make();
    script.usage->cpuNanoseconds = 10'000'000'000;
    EXPECT_FALSE(reader.sample(true, false, false).cpu);

    script.uptime += 2;
    script.usage->cpuNanoseconds += 4'000'000'000;
    const auto second = reader.sample(true, false, false);
    ASSERT_TRUE(second.cpu);
    EXPECT_DOUBLE_EQ(*second.cpu, 0.25);
    EXPECT_FALSE(second.memoryBytes);
    EXPECT_FALSE(second.storageBytes);

    script.uptime += 2;
    script.usage->cpuNanoseconds += 40'000'000'000; // more than 8 processors could do
    EXPECT_EQ(reader.sample(true, false, false).cpu, 1.0);
}

TEST(HalvaneResourceReader, BaselineRulesForTheProcessorShare)
{
    struct Case {
        const char* name;
        double uptimeStep;
        std::int64_t nanosStep;
        bool switchedOffBetween;
        bool expectShare;
    };
    const Case cases[] = {
        {"uptime did not advance", 0, 1'000'000, false, false},
        {"processor time went backwards", 2, -1, false, false},
        {"switched off and on again", 2, 1'000'000, true, false},
        {"memory only in between also clears it", 2, 1'000'000, true, false},
        {"ordinary", 2, 1'000'000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReader script;
        auto reader = script.make();
        script.usage->cpuNanoseconds = 5'000'000'000;
        reader.sample(true, false, false);
        if (c.switchedOffBetween) {
            std::string name = c.name;
            reader.sample(false, name.find("memory") != std::string::npos, false);
        }
        script.uptime += c.uptimeStep;
        script.usage->cpuNanoseconds = static_cast<std::uint64_t>(5'000'000'000 + c.nanosStep);
        EXPECT_EQ(reader.sample(true, false, false).cpu.has_value(), c.expectShare);
        // Every processor sample leaves a new baseline: the next one measures from here.
        script.uptime += 1;
        script.usage->cpuNanoseconds += 500'000'000;
        const auto next = reader.sample(true, false, false);
        ASSERT_TRUE(next.cpu);
        EXPECT_DOUBLE_EQ(*next.cpu, 0.5 / 8);
    }
}

TEST(HalvaneResourceReader, AFailedUsageReadingKeepsTheBaselineOnlyWhileTheShareIsWanted)
{
    ScriptedReader script;
    auto reader = script.make();
    reader.sample(true, true, false);
    script.usage.reset();
    script.uptime += 2;
    EXPECT_EQ(reader.sample(true, true, false), HalvaneResourceUsage{});

    script.usage = HalvaneResourceReader::ProcessUsage{2'000'000'000, 8192};
    script.uptime += 2;
    auto usage = reader.sample(true, true, false);
    ASSERT_TRUE(usage.cpu); // measured against the sample before the failure
    EXPECT_DOUBLE_EQ(*usage.cpu, 2.0 / 4 / 8);
    EXPECT_EQ(usage.memoryBytes, 8192u);

    EXPECT_EQ(script.usageReads, 3);
    reader.sample(false, false, false);
    EXPECT_EQ(script.usageReads, 3); // nothing wanted: nothing read
}

TEST(HalvaneResourceReader, StorageIsScannedAtMostEveryFiveMinutes)
{
    TemporaryDirectory root;
    writeFile(root.file("a"), std::string(1000, 'x'));
    ScriptedReader script;
    auto reader = script.make({root.path()});

    EXPECT_EQ(reader.sample(false, false, true).storageBytes, 1000u);
    writeFile(root.file("b"), std::string(500, 'x'));
    script.uptime += 2;
    EXPECT_EQ(reader.sample(false, false, true).storageBytes, 1000u);
    script.uptime += 2;
    EXPECT_EQ(reader.sample(false, false, false).storageBytes, std::nullopt);
    EXPECT_EQ(reader.sample(false, false, true).storageBytes, 1000u);
    script.uptime += 296;
    EXPECT_EQ(reader.sample(false, false, true).storageBytes, 1500u);
}

TEST(HalvaneResourceReader, StorageCountsRegularFilesOnlyAndSkipsMissingRoots)
{
    TemporaryDirectory base;
    const std::string data = base.file("data");
    ::mkdir(data.c_str(), 0700);
    ::mkdir((data + "/nested").c_str(), 0700);
    ::mkdir((data + "/.hidden").c_str(), 0700);
    writeFile(data + "/one", std::string(100, 'x'));
    writeFile(data + "/nested/two", std::string(20, 'x'));
    writeFile(data + "/.hidden/three", std::string(3, 'x'));
    const std::string outside = base.file("outside");
    ::mkdir(outside.c_str(), 0700);
    writeFile(outside + "/big", std::string(100000, 'x'));
    ASSERT_EQ(::symlink((outside + "/big").c_str(), (data + "/link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (data + "/link-to-folder").c_str()), 0);
    const std::string program = base.file("quillfen");
    writeFile(program, std::string(7, 'x'));

    ScriptedReader script;
    auto reader = script.make({program, data, base.file("no-caches-here")});
    EXPECT_EQ(reader.measureStorage(), 100u + 20u + 3u + 7u);
}

TEST(HalvaneResourceReader, AScanPastItsDeadlineOrCancelledHasNoResultAndWaitsFiveMinutes)
{
    TemporaryDirectory root;
    for (int i = 0; i < 12; ++i) {
        writeFile(root.file("file" + std::to_string(i)), "x");
    }
    ScriptedReader script;
    script.uptimeStepPerCall = 0.5; // every look at the clock takes half a second
    auto reader = script.make({root.path()});
    EXPECT_EQ(reader.sample(false, false, true).storageBytes, std::nullopt);

    script.uptimeStepPerCall = 0;
    script.uptime += 250;
    EXPECT_EQ(reader.sample(false, false, true).storageBytes, std::nullopt); // not retried yet
    script.uptime += 60;
    EXPECT_EQ(reader.sample(false, false, true).storageBytes, 12u);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(reader.measureStorage(stop.get_token()), std::nullopt);
}

TEST(HalvaneResourceReader, AnUnreadableFolderFailsTheScan)
{
    if (::geteuid() == 0) {
        SKIP_MACHINE_LACKS() << "permissions do not apply to root";
    }
    TemporaryDirectory root;
    const std::string locked = root.file("locked");
    ::mkdir(locked.c_str(), 0);
    ScriptedReader script;
    auto reader = script.make({root.path()});
    EXPECT_EQ(reader.measureStorage(), std::nullopt);
    ::chmod(locked.c_str(), 0700);
}

TEST(HalvaneResourceReader, ReadsProcessorTimeAndFootprintFromProcfs)
{
    struct Case {
        const char* tree;
        std::optional<std::uint64_t> nanos;
        std::optional<std::uint64_t> footprint;
    };
    const Case cases[] = {
        {"procfs-self-typical", 3'000'000'000, (20480u + 1024u) * 1024u},
        {"procfs-self-later", 7'000'000'000, 24576u * 1024u},
        {"procfs-self-older-kernel", 100'000'000, 51200u * 1024u},
        {"procfs-self-malformed", std::nullopt, (20480u + 1024u) * 1024u},
        {"no-such-tree", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        ScopedEnvironment root("HALVANE_PROCFS_ROOT", fixture(c.tree));
        const auto usage = HalvaneResourceReader::readProcessUsage();
        if (c.nanos && c.footprint) {
            ASSERT_TRUE(usage);
            EXPECT_EQ(usage->cpuNanoseconds, *c.nanos);
            EXPECT_EQ(usage->footprintBytes, *c.footprint);
        } else {
            EXPECT_FALSE(usage);
        }
        const auto stat = readFile(fixture(c.tree) + "/self/stat");
        EXPECT_EQ(HalvaneResourceReader::parseCpuNanoseconds(stat, 100), c.nanos);
    }
    EXPECT_EQ(HalvaneResourceReader::parseFootprintBytes("VmRSS:\t12 MB\n"), std::nullopt);
}

TEST(HalvaneResourceReader, TheShareBetweenTwoProcfsTreesFollowsTheFormula)
{
    ScriptedReader script;
    HalvaneResourceReader::Sources sources;
    sources.uptime = [&] { return script.uptime; };
    sources.activeProcessorCount = [] { return 8L; };
    HalvaneResourceReader reader(sources);
    {
        ScopedEnvironment root("HALVANE_PROCFS_ROOT", fixture("procfs-self-typical"));
        const auto first = reader.sample(true, true, false);
        EXPECT_FALSE(first.cpu);
        EXPECT_EQ(first.memoryBytes, (20480u + 1024u) * 1024u);
    }
    script.uptime += 2;
    ScopedEnvironment root("HALVANE_PROCFS_ROOT", fixture("procfs-self-later"));
    const auto second = reader.sample(true, false, false);
    ASSERT_TRUE(second.cpu);
    EXPECT_DOUBLE_EQ(*second.cpu, 0.25); // 4 s of processor time in 2 s on 8 processors
}

TEST(HalvaneResourceReader, MeasuresThisProcess)
{
    ScopedEnvironment root("HALVANE_PROCFS_ROOT", std::nullopt);
    HalvaneResourceReader reader;
    reader.sample(true, true, false);
    volatile double sink = 0;
    for (int i = 0; i < 20'000'000; ++i) {
        sink = sink + i;
    }
    const auto usage = reader.sample(true, true, false);
    ASSERT_TRUE(usage.cpu);
    EXPECT_GE(*usage.cpu, 0.0);
    EXPECT_LE(*usage.cpu, 1.0);
    ASSERT_TRUE(usage.memoryBytes);
    EXPECT_GT(*usage.memoryBytes, 0u);

    const auto roots = HalvaneResourceReader::defaultStorageRoots("/opt/q/bin/quillfen");
    ASSERT_GE(roots.size(), 3u);
    EXPECT_EQ(roots[0], "/opt/q/bin/quillfen");
    EXPECT_EQ(roots[1], "/opt/q/bin/../libexec/quillfen");
    EXPECT_EQ(roots[2], "/opt/q/bin/../share/quillfen");
}

TEST(HalvaneResourceReader, DataAndCacheRootsFollowTheXdgFolders)
{
    ScopedEnvironment home("HOME", "/home/someone");
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/x/data");
        ScopedEnvironment cache("XDG_CACHE_HOME", "/x/cache");
        EXPECT_EQ(HalvaneResourceReader::defaultStorageRoots(""),
            (std::vector<std::string>{"/x/data/com.quillfen.Halvane", "/x/cache/com.quillfen.Halvane"}));
    }
    ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
    ScopedEnvironment cache("XDG_CACHE_HOME", "relative");
    EXPECT_EQ(HalvaneResourceReader::defaultStorageRoots(""),
        (std::vector<std::string>{
            "/home/someone/.local/share/com.quillfen.Halvane", "/home/someone/.cache/com.quillfen.Halvane"}));
    ScopedEnvironment noHome("HOME", std::nullopt);
    EXPECT_EQ(HalvaneResourceReader::defaultStorageRoots(""), std::vector<std::string>{});
}
