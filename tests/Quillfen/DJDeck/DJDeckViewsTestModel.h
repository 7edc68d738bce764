#pragma once

// An application model for the DJ deck's view tests: isolated services, a fake sound system, a manual
// clock, and drum-pattern WAV files to load into its decks.

#include "DJDeckTestTracks.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>

#include <chrono>

namespace quillfen::djdeck_views {

// Whether `label` shows its whole text inside `within` (its width takes the text, and it is not cut by
// the edges of `within`).
inline bool labelShowsWhole(const QLabel* label, const QWidget* within)
{
    const QRect box(label->mapTo(within, QPoint(0, 0)), label->size());
    return label->width() >= QFontMetrics(label->font()).horizontalAdvance(label->text())
        && within->rect().contains(box);
}

// The labels of the virtual record's control hints.
inline QList<QLabel*> recordHintLabels(const QWidget& root)
{
    QList<QLabel*> hints;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral(" \u00B7 ")))
            hints.push_back(label);
    }
    return hints;
}

struct ViewsModel {
    ViewsModel()
    {
        testing::ensureWidgetApplication("djdeck_tests", testing::screenOrOffscreenPlatform());
        AppModelServices services = testing::isolatedModelServices(clock, support.path());
        services.audioSystem = audio;
        model = std::make_unique<AppModel>(std::move(services));
        model->showsDJDeckModule = true;
        QCoreApplication::processEvents();
    }
    ~ViewsModel()
    {
        model.reset();
        TaskHandle::drain(std::chrono::seconds(5));
    }

    // A drum pattern written as a WAV file of the given name.
    std::string track(const std::string& name, double bpm, double seconds = 8)
    {
        djdeck_tracks::DrumPattern pattern;
        pattern.bpm = bpm;
        pattern.seconds = seconds;
        const std::string path = support.file(name);
        djdeck_tracks::writeWAV(path, djdeck_tracks::drumPattern(pattern), 44100);
        return path;
    }

    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<AppModel> model;
};

} // namespace quillfen::djdeck_views
