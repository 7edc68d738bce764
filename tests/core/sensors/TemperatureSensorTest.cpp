/*
 * Checks LaptopTemperatureSensor and the sources it combines: battery temperature, thermal level
 * and lid state. The sensor is first tested with fakes, then the sysfs, procfs and logind sources
 * are tested alone against fixture folders, temporary trees and a mock service on a private D-Bus.
 * One test finally joins the real file sources by pointing environment variables at fixture trees.
 * Those variables are set before the sensor is built, because that is when it needs to find its
 * simulated machine. Missing readings travel as nullopt up to the sensor, which decides what the
 * sample shows.
 */
#include "core/sensors/KernelFileTree.h"
#include "core/sensors/LaptopTemperatureSensor.h"

#include "tests/support/FakeTemperatureSources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <systemd/sd-bus.h>

namespace quillfen {
namespace {

using testing::FakeBatteryTemperatureSource;
using testing::FakeLidStateSource;
using testing::FakeThermalStateSource;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

std::string fixture(const std::string& name)
{
    return std::string(QUILLFEN_FIXTURES_DIR) + "/" + name;
}

// Creates missing parent folders, so a test can lay out a device tree just by naming its files.
// The contents are passed on as given: a test that wants the trailing newline of a kernel file has
// to include it.
void put(const std::string& path, const std::string& contents)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing::writeFile(path, contents);
}

// Members are initialised in declaration order, so the sensor must stay last: it is built from the
// three pointers above it. The test keeps those pointers to change the fakes after construction.
struct Sensor {
    std::shared_ptr<FakeBatteryTemperatureSource> battery = std::make_shared<FakeBatteryTemperatureSource>();
    std::shared_ptr<FakeThermalStateSource> thermal = std::make_shared<FakeThermalStateSource>();
    std::shared_ptr<FakeLidStateSource> lid = std::make_shared<FakeLidStateSource>();
    LaptopTemperatureSensor sensor{battery, thermal, lid};
};

TEST(LaptopTemperatureSensorTest, BatteryHundredthsBecomeDegreesWithinZeroToOneHundred)
{
    struct Case {
        std::optional<double> hundredths;
        std::optional<double> celsius;
    };
    // The value is divided by 100 and both ends of the range are allowed: 10000 gives 100.0.
    // Outside it the temperature becomes absent and is not clamped, so 10001 (100.01 degrees)
    // gives no reading. NaN and infinity are dropped the same way.
    const Case cases[] = {
        {3125, 31.25},
        {0, 0.0},
        {10000, 100.0},
        {10001, std::nullopt},
        {-1, std::nullopt},
        {std::nullopt, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    Sensor s;
    for (const Case& c : cases) {
        s.battery->set(c.hundredths);
        const auto sample = s.sensor.read(false);
        // -999 only labels the absent case in a failure message; it is not among the inputs.
        EXPECT_EQ(sample.batteryCelsius, c.celsius) << (c.hundredths ? *c.hundredths : -999);
    }
}

TEST(LaptopTemperatureSensorTest, ThermalLevelLidAndSessionFlagReachTheSample)
{
    Sensor s;
    // Levels 0 to 3 stand for nominal, fair, serious and critical, and an unknown level falls back
    // to nominal.
    s.thermal->level = 2;
    s.lid->set(true);
    auto sample = s.sensor.read(true);
    EXPECT_EQ(sample.thermalState, SystemThermalState::serious);
    EXPECT_TRUE(sample.lidClosed);
    EXPECT_TRUE(sample.sessionActive);

    s.thermal->level = 4; // a level the mapping does not know
    // A lid that cannot be read is reported as not closed, so the sample alone does not tell an
    // open lid from an unknown one.
    s.lid->set(std::nullopt);
    sample = s.sensor.read(false);
    EXPECT_EQ(sample.thermalState, SystemThermalState::nominal);
    EXPECT_FALSE(sample.lidClosed);
    EXPECT_FALSE(sample.sessionActive);
    // Two samples, two reads: the sensor asks its sources again for every sample and does not
    // cache their answers.
    EXPECT_EQ(s.battery->reads, 2);
    EXPECT_EQ(s.lid->reads, 2);
}

TEST(LaptopTemperatureSensorTest, EachSampleHasAFreshIdAndTimesDoNotGoBack)
{
    Sensor s;
    const Date before = Date::now();
    const auto first = s.sensor.read(false);
    const auto second = s.sensor.read(false);
    EXPECT_NE(first.id, second.id);
    // The comparisons allow equality because two clock readings taken in quick succession can be
    // the same.
    EXPECT_LE(before, first.recordedAt);
    EXPECT_LE(first.recordedAt, second.recordedAt);
}

TEST(SysfsBatteryTemperatureSourceTest, ReadsTheFirstBatteryInTenthsAndRejectsEverythingElse)
{
    // The attribute holds tenths of a degree and the source returns hundredths, so the parsed
    // number is multiplied by ten: 4600 here is 46.0 degrees.
    EXPECT_EQ(SysfsBatteryTemperatureSource(fixture("sysfs-hot-laptop")).temperatureHundredths(), 4600.0);
    EXPECT_EQ(SysfsBatteryTemperatureSource(fixture("sysfs-desktop")).temperatureHundredths(), std::nullopt);
    EXPECT_EQ(SysfsBatteryTemperatureSource(fixture("sysfs-garbage")).temperatureHundredths(), std::nullopt);
    EXPECT_EQ(SysfsBatteryTemperatureSource("/nonexistent-root").temperatureHundredths(), std::nullopt);

    TemporaryDirectory tree;
    const std::string temp = tree.path() + "/class/power_supply/BAT0/temp";
    struct Case {
        const char* contents;
        std::optional<double> hundredths;
    };
    // The whole text must be a decimal integer, with an optional minus sign and line end.
    // Fractions, hexadecimal, empty text and numbers too large to hold give nullopt. Range is not
    // judged here: 1001 passes as 10010, and it is LaptopTemperatureSensor that drops readings
    // above 100 degrees.
    const Case cases[] = {
        {"-52\n", -520.0},
        {"1000", 10000.0},
        {"1001\n", 10010.0},
        {"", std::nullopt},
        {"31.2\n", std::nullopt},
        {"0x10\n", std::nullopt},
        {"99999999999999999999999\n", std::nullopt},
        {"\n", std::nullopt},
    };
    for (const Case& c : cases) {
        put(temp, c.contents);
        EXPECT_EQ(SysfsBatteryTemperatureSource(tree.path()).temperatureHundredths(), c.hundredths) << c.contents;
    }
    // A battery without the attribute answers for the machine; the next battery is not asked.
    std::filesystem::remove(temp);
    put(tree.path() + "/class/power_supply/BAT1/temp", "300\n");
    EXPECT_EQ(SysfsBatteryTemperatureSource(tree.path()).temperatureHundredths(), std::nullopt);
}

// "No sensor" (no reading will ever come) is told apart from "no reading now": a battery whose
// attribute holds no number still has its sensor.
TEST(SysfsBatteryTemperatureSourceTest, TellsAMachineWithoutASensorFromAReadingThatIsMissing)
{
    EXPECT_TRUE(SysfsBatteryTemperatureSource(fixture("sysfs-hot-laptop")).hasSensor());
    EXPECT_TRUE(SysfsBatteryTemperatureSource(fixture("sysfs-garbage")).hasSensor());
    EXPECT_FALSE(SysfsBatteryTemperatureSource(fixture("sysfs-desktop")).hasSensor()) << "no battery";
    EXPECT_FALSE(SysfsBatteryTemperatureSource("/nonexistent-root").hasSensor());

    TemporaryDirectory tree;
    const std::string battery = tree.path() + "/class/power_supply/BAT0";
    // BAT0 exists but has no temp file yet. BAT1 does have one, which shows that the search stops
    // at the first battery.
    put(battery + "/type", "Battery\n");
    put(tree.path() + "/class/power_supply/BAT1/temp", "300\n");
    EXPECT_FALSE(SysfsBatteryTemperatureSource(tree.path()).hasSensor()) << "the first battery has no attribute";
    // The existence of the file decides whether there is a sensor. With an empty file hasSensor()
    // turns true while the reading itself remains nullopt.
    put(battery + "/temp", "");
    EXPECT_TRUE(SysfsBatteryTemperatureSource(tree.path()).hasSensor()) << "an empty attribute";
    EXPECT_EQ(SysfsBatteryTemperatureSource(tree.path()).temperatureHundredths(), std::nullopt);

    Sensor s;
    EXPECT_TRUE(s.sensor.hasBatteryTemperatureSensor());
    s.battery->sensor = false;
    EXPECT_FALSE(s.sensor.hasBatteryTemperatureSensor());
    // A null battery source is accepted and counts as a machine without a sensor.
    EXPECT_FALSE(LaptopTemperatureSensor(nullptr, s.thermal, s.lid).hasBatteryTemperatureSensor());
}

TEST(SysfsThermalStateSourceTest, FixtureMachines)
{
    // The level is 0 both for a cool machine and for one whose files are missing or unreadable, so
    // 0 does not prove that a temperature was read.
    EXPECT_EQ(SysfsThermalStateSource(fixture("sysfs-hot-laptop")).thermalLevel(), 3);
    EXPECT_EQ(SysfsThermalStateSource(fixture("sysfs-desktop")).thermalLevel(), 1);
    EXPECT_EQ(SysfsThermalStateSource(fixture("sysfs-garbage")).thermalLevel(), 0);
    EXPECT_EQ(SysfsThermalStateSource("/nonexistent-root").thermalLevel(), 0);
}

// One zone with the given temperature and trip points (type, temperature), in thousandths of a degree.
void writeZone(const std::string& root, int index, const std::string& temperature,
    const std::vector<std::pair<std::string, std::string>>& trips)
{
    const std::string zone = root + "/class/thermal/thermal_zone" + std::to_string(index);
    put(zone + "/temp", temperature + "\n");
    // Trip points are numbered from 0 without gaps, and the type and temperature files of one trip
    // share the number that pairs them.
    for (std::size_t i = 0; i < trips.size(); ++i) {
        put(zone + "/trip_point_" + std::to_string(i) + "_type", trips[i].first + "\n");
        put(zone + "/trip_point_" + std::to_string(i) + "_temp", trips[i].second + "\n");
    }
}

TEST(SysfsThermalStateSourceTest, TripPointMapping)
{
    using Trips = std::vector<std::pair<std::string, std::string>>;
    const Trips full = {{"active", "50000"}, {"passive", "90000"}, {"hot", "100000"}, {"critical", "105000"}};
    struct Case {
        const char* name;
        std::string temperature;
        Trips trips;
        std::int64_t level;
    };
    // The lowest critical trip gives level 3, the lowest passive or hot trip level 2. Level 1
    // starts 5000 below the lowest passive trip, so 85000 for a trip at 90000, and does not exist
    // without one. Reaching a bound is enough. Active trips and unknown types do not count, and
    // type names are case-sensitive. Trips at 0 or below are ignored; otherwise a critical trip of
    // 0 would put a machine at 30 degrees on level 3.
    const Case cases[] = {
        {"cool", "40000", full, 0},
        {"above an active trip only", "60000", full, 0},
        {"just outside the fair margin", "84999", full, 0},
        {"at the fair margin", "85000", full, 1},
        {"just below passive", "89999", full, 1},
        {"at passive", "90000", full, 2},
        {"at hot", "100000", full, 2},
        {"just below critical", "104999", full, 2},
        {"at critical", "105000", full, 3},
        {"far above critical", "200000", full, 3},
        {"hot trip without passive", "95000", {{"hot", "95000"}}, 2},
        {"no passive: no fair level", "94000", {{"hot", "95000"}, {"critical", "99000"}}, 0},
        {"critical only", "97000", {{"critical", "98000"}}, 0},
        {"lowest passive trip counts", "70000", {{"passive", "95000"}, {"passive", "72000"}}, 1},
        {"lowest critical trip counts", "80000", {{"critical", "110000"}, {"critical", "80000"}}, 3},
        {"placeholder trips at 0 and below", "30000", {{"critical", "0"}, {"passive", "-274000"}}, 0},
        {"no trips", "120000", {}, 0},
        {"negative temperature", "-5000", full, 0},
        {"unreadable temperature", "warm", full, 0},
        {"unknown trip type", "99000", {{"Critical", "90000"}, {"emergency", "90000"}}, 0},
    };
    for (const Case& c : cases) {
        // A new tree per case, because trip files left from a longer list would still be read by a
        // case with fewer trips.
        TemporaryDirectory tree;
        writeZone(tree.path(), 0, c.temperature, c.trips);
        EXPECT_EQ(SysfsThermalStateSource(tree.path()).thermalLevel(), c.level) << c.name;
    }
}

TEST(SysfsThermalStateSourceTest, TheHottestZoneDecides)
{
    TemporaryDirectory tree;
    // Taken alone, the zones give 0, 2 (91000 is past 90000) and 1 (86000 is within 5000 of
    // 90000). The deciding zone is neither the first nor the last, so stopping at one end would
    // fail. The cooling device has no temperature and must not disturb the result.
    writeZone(tree.path(), 0, "40000", {{"critical", "100000"}});
    writeZone(tree.path(), 1, "91000", {{"passive", "90000"}});
    writeZone(tree.path(), 10, "86000", {{"passive", "90000"}});
    put(tree.path() + "/class/thermal/cooling_device0/type", "Fan\n");
    EXPECT_EQ(SysfsThermalStateSource(tree.path()).thermalLevel(), 2);
}

TEST(LidStateSourceTest, AcpiStateFile)
{
    EXPECT_EQ(AcpiLidStateSource(fixture("procfs-lid-closed")).lidClosed(), true);
    EXPECT_EQ(AcpiLidStateSource(fixture("procfs-lid-open")).lidClosed(), false);
    EXPECT_EQ(AcpiLidStateSource("/nonexistent-root").lidClosed(), std::nullopt);

    TemporaryDirectory tree;
    const std::string state = tree.path() + "/acpi/button/lid/LID/state";
    // The key, the colon and the exact word are all required: a bare "closed" or a longer word
    // such as "closedish" is not accepted. The answer is then nullopt and not "open", which lets
    // LinuxLidStateSource go on to its second source.
    for (const char* garbage : {"", "state:\n", "state:      ajar\n", "closed\n", "state: closedish\n"}) {
        put(state, garbage);
        EXPECT_EQ(AcpiLidStateSource(tree.path()).lidClosed(), std::nullopt) << garbage;
    }
    // A tab after the colon and a carriage return at the end are treated as blank space.
    put(state, "state:\tclosed\r\n");
    EXPECT_EQ(AcpiLidStateSource(tree.path()).lidClosed(), true);
}

TEST(LidStateSourceTest, LinuxSourceAsksTheStateFileFirstThenTheOther)
{
    auto fallback = std::make_unique<FakeLidStateSource>();
    // The raw pointer is taken before the unique_ptr is moved away. It stays usable only while
    // fromFile, the new owner, is alive.
    FakeLidStateSource* second = fallback.get();
    second->set(true);
    LinuxLidStateSource fromFile(std::make_unique<AcpiLidStateSource>(fixture("procfs-lid-open")), std::move(fallback));
    // The two sources disagree on purpose: false can come only from the state file. It is also a
    // full answer, so the second source is not asked; only nullopt leads to it.
    EXPECT_EQ(fromFile.lidClosed(), false);
    EXPECT_EQ(second->reads, 0);

    auto other = std::make_unique<FakeLidStateSource>();
    other->set(true);
    LinuxLidStateSource fromOther(std::make_unique<AcpiLidStateSource>("/nonexistent-root"), std::move(other));
    EXPECT_EQ(fromOther.lidClosed(), true);
}

TEST(LidStateSourceTest, LogindWithoutASystemBusCannotTell)
{
    TemporaryDirectory folder;
    // The address names a socket in an empty temporary folder, so connecting fails. It also keeps
    // the result independent of a real logind on the host.
    ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder.path() + "/no-bus");
    EXPECT_EQ(LogindLidStateSource().lidClosed(), std::nullopt);
}

// Calls a method on the mock logind of the private bus; true when it answered without an error.
bool callMock(const std::string& address, const char* interface, const char* method, const char* signature,
    const char* property, int value)
{
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) {
        return false;
    }
    // The order matters: the address and the bus client mode must be set before the start. Client
    // mode makes sd-bus introduce itself to the bus daemon, without which the daemon would not
    // route the call. The first failing step skips the rest.
    bool ok
        = sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0;
    if (ok) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        // "ssv" takes two strings and a variant, and sd-bus expects the variant as its own
        // signature, "b", followed by the value. A D-Bus boolean is passed as an int, hence the
        // type of the parameter.
        ok = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", interface, method, &error,
                 nullptr, signature, "org.freedesktop.login1.Manager", property, "b", value)
            >= 0;
        sd_bus_error_free(&error);
    }
    // Reached on success and failure alike once the bus object exists, so the connection is not
    // leaked.
    sd_bus_flush_close_unref(bus);
    return ok;
}

TEST(LidStateSourceTest, LogindAnswersWithItsLidClosedProperty)
{
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    // LogindLidStateSource takes no address, so the private bus has to be announced through the
    // environment before the source is used.
    ScopedEnvironment systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    testing::Subprocess logind({"/usr/bin/python3", "-m", "dbusmock", "--system", "org.freedesktop.login1",
                                   "/org/freedesktop/login1", "org.freedesktop.login1.Manager"},
        {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}});
    // The mock process needs time to start and claim its name, so the first calls may fail. The
    // call is repeated for up to 20 seconds, and the one that succeeds also creates the property,
    // set to true.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return callMock(bus.address(), "org.freedesktop.DBus.Mock", "AddProperty", "ssv", "LidClosed", 1); },
        std::chrono::seconds(20)));
    EXPECT_EQ(LogindLidStateSource().lidClosed(), true);
    ASSERT_TRUE(callMock(bus.address(), "org.freedesktop.DBus.Properties", "Set", "ssv", "LidClosed", 0));
    EXPECT_EQ(LogindLidStateSource().lidClosed(), false);
    // No state file: the machine's source asks logind.
    EXPECT_EQ(LinuxLidStateSource(
                  std::make_unique<AcpiLidStateSource>("/nonexistent-root"), std::make_unique<LogindLidStateSource>())
                  .lidClosed(),
        false);
}

TEST(LaptopTemperatureSensorTest, RunsAgainstASimulatedMachineNamedByTheEnvironment)
{
    TemporaryDirectory folder;
    // The trailing slash is deliberate: sysfsRoot() must return the path without it.
    ScopedEnvironment sysfs("HALVANE_SYSFS_ROOT", fixture("sysfs-hot-laptop") + "/");
    ScopedEnvironment procfs("HALVANE_PROCFS_ROOT", fixture("procfs-lid-closed"));
    // With no bus to connect to, the lid state can come only from the procfs fixture.
    ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder.path() + "/no-bus");
    EXPECT_EQ(kernelfiles::sysfsRoot(), fixture("sysfs-hot-laptop"));

    LaptopTemperatureSensor sensor;
    const auto sample = sensor.read(true);
    EXPECT_EQ(sample.batteryCelsius, 46.0);
    EXPECT_EQ(sample.thermalState, SystemThermalState::critical);
    EXPECT_TRUE(requiresSessionShutdown(sample.thermalState));
    EXPECT_TRUE(sample.lidClosed);

    // A desktop without a battery: still a sample, with the zone's state and the lid.
    ScopedEnvironment desktop("HALVANE_SYSFS_ROOT", fixture("sysfs-desktop"));
    ScopedEnvironment open("HALVANE_PROCFS_ROOT", fixture("procfs-lid-open"));
    LaptopTemperatureSensor desktopSensor;
    const auto other = desktopSensor.read(false);
    EXPECT_FALSE(desktopSensor.hasBatteryTemperatureSensor());
    // The first sensor still answers for the hot laptop although the variable now names the
    // desktop: changing it does not redirect a sensor already built.
    EXPECT_TRUE(sensor.hasBatteryTemperatureSensor());
    EXPECT_FALSE(other.batteryCelsius.has_value());
    EXPECT_EQ(other.thermalState, SystemThermalState::fair);
    EXPECT_FALSE(other.lidClosed);
}

TEST(KernelFileTreeTest, RootsDefaultToTheRealTreesWhenUnsetOrEmpty)
{
    // One variable is removed and the other set to empty; both must lead to the default, since an
    // empty root would turn the paths into ones directly under "/".
    ScopedEnvironment sysfs("HALVANE_SYSFS_ROOT", std::nullopt);
    ScopedEnvironment procfs("HALVANE_PROCFS_ROOT", "");
    EXPECT_EQ(kernelfiles::sysfsRoot(), "/sys");
    EXPECT_EQ(kernelfiles::procfsRoot(), "/proc");
}

} // namespace
} // namespace quillfen
