#pragma once

// A synthesizer service on a fake sound system with its studio shown on an expanded surface, for the
// studio views' tests; helpers that give tracks notes and wait for the service's background edits.

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace quillfen::testing {

class SynthStudioViewsFixture : public ::testing::Test {
protected:
    SynthStudioViewsFixture()
    {
        ensureWidgetApplication("synthstudio_tests");
        service = std::make_unique<SynthesizerService>(
            defaults.get(), SynthesizerService::Services{audio, nullptr, std::make_shared<ManualClock>()});
        service->setSurface("tests", true);
    }
    ~SynthStudioViewsFixture() override
    {
        views.clear();
        service.reset();
        TaskHandle::drain(std::chrono::seconds(5));
    }

    SynthesizerService& synth() { return *service; }
    SynthTrackStudio& studio() { return service->renderer().studio(); }
    const SynthTrackInfo& row(int track) const
    {
        return service->studioStatus.peek().tracks[static_cast<std::size_t>(track)];
    }

    // Keeps a view for the test's length (deleted before the service).
    template <typename View> View* keep(std::unique_ptr<View> view)
    {
        View* raw = view.get();
        views.push_back(std::move(view));
        return raw;
    }

    // Gives a track notes directly, as a finished take would.
    void giveNotes(int track, std::vector<SynthTrackNote> notes)
    {
        {
            std::lock_guard guard(service->renderer().lock());
            auto& t = studio().track(track);
            t.notes = std::make_shared<SynthNoteStorage>(std::move(notes));
            t.contentEndBeat = t.notes->maximumEnd();
        }
        service->refreshStudioStatus();
        service->refreshEditor();
        settle();
    }

    // Runs the queued refreshes of the views.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Runs the event loop until the note edit and the overview have ended, then the views' refreshes.
    void finishStudioWork()
    {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        auto wait = [](SynthesizerService* s, bool* flag) -> QCoro::Task<> {
            co_await s->studioWorkFinished();
            *flag = true;
        }(service.get(), &done);
        while (!done && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(done);
        settle();
    }

    template <typename Widget = QWidget> static Widget* child(QWidget* root, const char* name)
    {
        auto* found = root->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A press at `from`, moves along the way and a release at `to`, as the pointer makes them.
    static void drag(QWidget* widget, QPointF from, QPointF to, int moves = 3)
    {
        const QPointF global = widget->mapToGlobal(QPoint(0, 0));
        QMouseEvent press(
            QEvent::MouseButtonPress, from, global + from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        for (int i = 1; i <= moves; ++i) {
            const QPointF at = from + (to - from) * (static_cast<double>(i) / moves);
            QMouseEvent move(QEvent::MouseMove, at, global + at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, to, global + to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }

    static SynthTrackNote note(double beat, double duration, int pitch, std::uint32_t id = 0)
    {
        return {beat, duration, id, id * 7, static_cast<std::uint8_t>(pitch), 100, 0, 0};
    }

    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<SynthesizerService> service;
    std::vector<std::unique_ptr<QWidget>> views;
};

} // namespace quillfen::testing
