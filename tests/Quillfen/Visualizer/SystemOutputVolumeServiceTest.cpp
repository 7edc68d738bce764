/*
 * Drives the output volume service against an in-memory audio system and a clock moved by hand, so
 * that each test decides what the sound server holds and when time passes. A test changes `audio`,
 * calls refresh, setVolume or monitor, and reads the outcome from the service's observable values.
 * Work done by monitor needs the event loop to run before its effect can be seen.
 */
#include "VisualizerTestSupport.h"

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Visualizer/SystemOutputVolumeService.h"
#include "platform/Audio/FakeAudioSystem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace quillfen::system_output_volume_service_test {

using namespace std::chrono_literals;

using visualizer_testing::application;

struct Fixture {
    Fixture()
    {
        application();
        // Members are built before this body runs, so the service already exists when the fake
        // gets its volume; an unset service volume afterwards shows that construction read
        // nothing.
        audio->volume = AudioOutputVolume{0.5, true};
    }
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    SystemOutputVolumeService service{std::make_unique<SoundServerOutputVolumeClient>(audio), clock};
};

TEST(SystemOutputVolumeServiceTest, ReadsNothingUntilAskedAndNotifiesOnlyOfChanges)
{
    Fixture f;
    EXPECT_EQ(f.service.volume.peek(), std::nullopt);
    EXPECT_FALSE(f.service.canSetVolume.peek());
    int notifications = 0;
    auto observation = f.service.volume.observe([&] { ++notifications; });
    f.service.refresh();
    // The second read finds 0.5 again and must stay silent. A count of 1 also rules out a call
    // made by observing itself.
    f.service.refresh();
    EXPECT_EQ(f.service.volume.peek(), 0.5);
    EXPECT_TRUE(f.service.canSetVolume.peek());
    EXPECT_EQ(notifications, 1);
}

TEST(SystemOutputVolumeServiceTest, SettingClampsWritesAndShowsTheValueAtOnce)
{
    Fixture f;
    f.service.refresh();
    struct Case {
        double requested;
        double written;
    };
    // NaN needs a rule of its own, because comparisons with it are false and a plain clamp would
    // let it through.
    for (const Case c : {Case{1.7, 1.0}, Case{-0.2, 0.0}, Case{std::nan(""), 0.0}, Case{0.8, 0.8}}) {
        f.service.setVolume(c.requested);
        EXPECT_EQ(f.audio->volumeWrites.back(), c.written);
        EXPECT_EQ(f.service.volume.peek(), c.written);
    }
    // A write the sound server refuses reads the volume back instead.
    f.audio->volumeWriteFails = true;
    // The service last showed 0.8 and is asked for 0.9, so 0.3 can only come from reading back.
    f.audio->volume->volume = 0.3;
    f.service.setVolume(0.9);
    EXPECT_EQ(f.service.volume.peek(), 0.3);
}

TEST(SystemOutputVolumeServiceTest, WithoutAVolumeSettingOnlyReadsAgain)
{
    Fixture f;
    f.audio->volume.reset();
    f.service.refresh();
    EXPECT_EQ(f.service.volume.peek(), std::nullopt);
    EXPECT_FALSE(f.service.canSetVolume.peek());
    // The volume appears after the last refresh, so the service still holds that it cannot set
    // one: 0.9 is not written, and the read brings 0.4.
    f.audio->volume = AudioOutputVolume{0.4, true};
    f.service.setVolume(0.9);
    EXPECT_TRUE(f.audio->volumeWrites.empty());
    EXPECT_EQ(f.service.volume.peek(), 0.4);
}

// A sound server that tells its changes is read once and then only when it tells of one: no timer
// wakes the program while the volume stays as it is.
TEST(SystemOutputVolumeServiceTest, MonitorReadsOnceAndThenOnToldChangesOnly)
{
    Fixture f;
    auto monitoring = TaskHandle::start([&](CancellationToken token) { return f.service.monitor(token); });
    QCoreApplication::processEvents();
    EXPECT_EQ(f.service.volume.peek(), 0.5);
    f.audio->volume->volume = 0.25;
    // A minute gives a polling timer ample chance to find 0.25.
    f.clock->advance(60s);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.service.volume.peek(), 0.5);

    f.audio->volume->volume = 0.75;
    f.audio->announceDeviceChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.service.volume.peek(), 0.75);

    monitoring.cancel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(monitoring.isFinished());
    f.audio->volume->volume = 0.1;
    f.clock->advance(4s);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.service.volume.peek(), 0.75);
}

} // namespace quillfen::system_output_volume_service_test
