/*
 * Keeps the synthesizer's observable state and the renderer in step. A changed sound value passes
 * its normalizer, then its change handler stores the whole sound and hands it to the renderer. In
 * the other direction, `refreshStudioStatus` copies the renderer's studio under its lock into
 * `studioStatus` and lets the editor, the meter and the kept studio follow. Notes, MIDI input and
 * performances wake the audio output, and a periodic watch pauses it again once it has been quiet.
 * Flags such as `m_restoringTrackSound` keep the handlers from reacting to the service's own
 * assignments.
 */
#include "Quillfen/Synth/SynthesizerService.h"

#include "Quillfen/AIWorkspace/AIWorkspaceService.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Synth/ModuleMIDIInput.h"
#include "platform/Audio/AudioSystem.h"
#include "platform/Midi/MidiSystem.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace quillfen {

namespace {

// These names are where the user's sound is stored; after renaming one, the value saved under the
// old name would no longer be found and the registered default would apply.
constexpr const char* instrumentKey = "synthInstrument";
constexpr const char* tuningKey = "synthTuningCents";
constexpr const char* brightnessKey = "synthBrightness";
constexpr const char* textureKey = "synthTexture";
constexpr const char* motionKey = "synthMotion";
constexpr const char* spaceKey = "synthSpace";
constexpr const char* masterGainKey = "synthMasterGain";
constexpr const char* octaveKey = "synthKeyboardOctave";

double unitLevel(double value)
{
    // `std::clamp` returns a NaN unchanged, because every comparison with it is false, so NaN has
    // to be caught first.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

double storedLevel(SettingsStore& defaults, const char* key)
{
    const auto read = defaults.readDouble(key);
    return read.value ? unitLevel(*read.value) : 0.0;
}

} // namespace

// Order matters here: the stored values are put in before any change handler is installed, so
// loading them neither writes settings nor reaches the renderer piecemeal. `services.audio` is
// copied rather than moved because the engine needs it again in the body.
SynthesizerService::SynthesizerService(SettingsStore* defaults, Services services, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(services.clock ? services.clock : std::make_shared<SystemClock>())
    , m_scoreLibrary(defaultSynthLibraryRoot(AIWorkspaceService::defaultRootURL()))
    , m_audioSystem(services.audio)
    , m_microphoneAccess(std::move(services.microphoneAccess))
{
    // 2. The audio chain: a new renderer in an unstarted engine.
    m_audio = std::make_unique<SynthAudioEngine>(services.audio, std::make_shared<SynthDSPRenderer>());
    studioStatus.initialize(SynthStudioStatus::initial());

    // 3. The stored sound.
    m_defaults->registerDefaults({{instrumentKey, "aetherGlass"}, {tuningKey, 0.0}, {brightnessKey, 0.48},
        {textureKey, 0.28}, {motionKey, 0.2}, {spaceKey, 0.28}, {masterGainKey, 0.82}, {octaveKey, 4}});
    // A stored name that is no known instrument falls back to the default instrument instead of
    // failing.
    instrument.initialize(synthInstrumentFromRawValue(m_defaults->stringValue(instrumentKey).value_or(""))
                              .value_or(SynthInstrument::aetherGlass));
    const auto tuning = m_defaults->readDouble(tuningKey);
    tuningCents.initialize(tuning.value && !std::isnan(*tuning.value) ? *tuning.value : 0.0);
    brightness.initialize(storedLevel(*m_defaults, brightnessKey));
    texture.initialize(storedLevel(*m_defaults, textureKey));
    motion.initialize(storedLevel(*m_defaults, motionKey));
    space.initialize(storedLevel(*m_defaults, spaceKey));
    masterGain.initialize(storedLevel(*m_defaults, masterGainKey));
    const auto octave = m_defaults->readInteger(octaveKey);
    // The clamp runs on 64 bits before the narrowing to int, so a huge stored number becomes 7
    // rather than wrapping into some other octave.
    keyboardOctave.initialize(static_cast<int>(std::clamp<std::int64_t>(octave.value.value_or(4), 1, 7)));

    for (auto* level : {&brightness, &texture, &motion, &space, &masterGain}) {
        level->setNormalizer(unitLevel);
        level->setChangeHandler([this](const double&) { persistAndApply(); });
    }
    tuningCents.setNormalizer(
        [](const double& value) { return std::isnan(value) ? 0.0 : std::clamp(value, -100.0, 100.0); });
    tuningCents.setChangeHandler([this](const double&) { persistAndApply(); });
    instrument.setChangeHandler([this](const SynthInstrument&) { persistAndApply(); });
    keyboardOctave.setNormalizer([](const int& value) { return std::clamp(value, 1, 7); });
    keyboardOctave.setChangeHandler([this](const int&) { m_defaults->setValue(octaveKey, keyboardOctave.peek()); });

    // Accepts or undoes a track selection. An index outside 0 to 3, or any change while some track
    // records or is queued, is put back: with track 1 selected during a take, assigning 2 ends at
    // 1 again. `m_reassigningTrack` makes the handler ignore that corrective assignment.
    selectedTrack.setChangeHandler([this](const int& previous) {
        if (m_reassigningTrack)
            return;
        const int index = selectedTrack.peek();
        const auto& tracks = studioStatus.peek().tracks;
        const bool busy
            = std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t.isRecording || t.isQueued; });
        if (index < 0 || index > 3 || busy) {
            m_reassigningTrack = true;
            selectedTrack = previous;
            m_reassigningTrack = false;
            return;
        }
        if (index != previous)
            stopMicrophone();
        bool midiMode = false;
        {
            // The track switch and the preparation of its effects happen in one locked section, so
            // the render thread does not meet the new track half set up. The MIDI flag is copied
            // out because `restoreSelectedTrackSound` takes the lock itself.
            std::lock_guard guard(renderer().lock());
            renderer().studio().selected = index;
            renderer().studio().selectedTrack().prepareEffects();
            midiMode = renderer().studio().midiEnabled;
        }
        if (midiMode)
            restoreSelectedTrackSound();
        refreshStudioStatus();
        refreshEditor();
    });
    showsTracks.setChangeHandler([this](const bool&) {
        if (!showsTracks.peek())
            return;
        {
            // Opening the tracks hands the sound on the controls to the studio before its status
            // is read, so the refresh below already sees it.
            std::lock_guard guard(renderer().lock());
            renderer().studio().captureServiceSound(currentSound());
        }
        refreshStudioStatus();
    });
    studioMetronome.setChangeHandler([this](const bool&) {
        std::lock_guard guard(renderer().lock());
        renderer().studio().metronome = studioMetronome.peek();
    });
    editorStartBar.setNormalizer([](const int& bar) { return std::clamp(bar, 1, 250000000); });
    editorStartBar.setChangeHandler([this](const int& previous) {
        // Compares the normalized bar with the previous one: assigning 0 while at bar 1 leaves 1,
        // and the notes need not be gathered again.
        if (editorStartBar.peek() != previous)
            refreshEditor();
    });
    editorFollowsPlayback.setChangeHandler([this](const bool&) {
        if (editorFollowsPlayback.peek())
            refreshEditor();
    });

    // 4. The sound reaches the renderer.
    applySoundToRenderer();
    initializeLiveInput();

    // The studio of the last run, read in the background.
    m_keptStudioPackage = services.keptStudioPackage;
    m_keptMark = keptStudioMark();
    std::error_code missing;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // absent and no read is started.
    if (!m_keptStudioPackage.empty() && std::filesystem::exists(m_keptStudioPackage, missing)) {
        // Set before the task starts, so the flag already holds if the task runs at once.
        m_readingKeptStudio = true;
        m_readKeptTask = TaskHandle::start([this](CancellationToken) { return readKeptStudio(); });
    }

    // 5. MIDI input from every source but the DJ deck's controller.
    m_midiInput = std::make_shared<ModuleMIDIInput>(
        services.midi, "Zentrova Synth MIDI", [](const std::string& name) { return !isVCI300SourceName(name); }, false,
        [this](const SynthMIDIMessage& message) { handleMIDIMessage(message); },
        [this](const std::vector<std::string>& names) { updateMIDISources(names); });
    if (!services.defersMIDIInput) {
        startMIDIInput();
    }
}

void SynthesizerService::startMIDIInput()
{
    // The flag is raised before the start, and whether input works is read after it; a repeated
    // call does nothing.
    if (!m_midiInputStarted) {
        m_midiInputStarted = true;
        m_midiInput->start();
        midiAvailable = m_midiInput->isWorking();
    }
}

SynthesizerService::~SynthesizerService()
{
    // MIDI first: its thread ends here, before anything it calls goes away.
    m_midiInput.reset();
    // Performances waiting on the clock end as cancelled without coming back to the service.
    m_alive.reset();
    // Must follow the reset of `m_alive`: cancelling ends the sleep in `perform`, which then looks
    // at `m_alive` to learn that it may no longer touch the service.
    m_lifetime.cancel();
    stopMeterTimer();
    stopOutputWatch();
    if (m_microphoneCapture)
        m_microphoneCapture->stop();
    m_editorOverviewTask.cancel();
    m_noteEditTask.cancel();
}

SynthParameters SynthesizerService::currentSound() const
{
    return {instrument.peek(), tuningCents.peek(), brightness.peek(), texture.peek(), motion.peek(), space.peek(),
        masterGain.peek()};
}

bool SynthesizerService::isDrumKitSelected() const
{
    // `at` throws instead of reading past the end. The index itself stays within 0 to 3 through
    // the handler of `selectedTrack`.
    return studioStatus.peek().tracks.at(static_cast<std::size_t>(selectedTrack.peek())).instrumentID
        == drumKitIdentifier;
}

bool SynthesizerService::isMicSamplerSelected() const
{
    return studioStatus.peek().tracks.at(static_cast<std::size_t>(selectedTrack.peek())).instrumentID
        == micSampleIdentifier;
}

std::string SynthesizerService::currentSoundTitle() const
{
    // The mic and drum checks come first because those two are track identifiers outside the
    // `SynthInstrument` values; `instrument` still holds an ordinary instrument then, and its name
    // would be misleading.
    if (isMicSamplerSelected())
        return QCoreApplication::translate("SynthesizerService", "Mic Texture").toStdString();
    if (isDrumKitSelected())
        return QCoreApplication::translate("SynthesizerService", "Drum Kit").toStdString();
    const std::string name(displayName(instrument.peek()));
    return QCoreApplication::translate("SynthInstrument", name.c_str()).toStdString();
}

void SynthesizerService::persistAndApply()
{
    // A sound restored from a track is not the user's new choice, so it must not overwrite the
    // stored settings.
    if (m_restoringTrackSound)
        return;
    m_defaults->setValue(instrumentKey, std::string(rawValue(instrument.peek())));
    m_defaults->setValue(tuningKey, tuningCents.peek());
    m_defaults->setValue(brightnessKey, brightness.peek());
    m_defaults->setValue(textureKey, texture.peek());
    m_defaults->setValue(motionKey, motion.peek());
    m_defaults->setValue(spaceKey, space.peek());
    m_defaults->setValue(masterGainKey, masterGain.peek());
    applySoundToRenderer();
}

void SynthesizerService::applySoundToRenderer()
{
    if (m_restoringTrackSound)
        return;
    renderer().setParameters(currentSound());
}

// Brings the selected track's sound to the controls without storing it. The sound is copied under
// the lock and assigned outside it. The flag silences the handlers during the seven assignments,
// and has to be down again before the last call, which would otherwise return early; the renderer
// thus gets the complete sound once.
void SynthesizerService::restoreSelectedTrackSound()
{
    SynthParameters sound;
    {
        std::lock_guard guard(renderer().lock());
        sound = renderer().studio().selectedTrack().sound;
    }
    m_restoringTrackSound = true;
    applySound(sound);
    m_restoringTrackSound = false;
    applySoundToRenderer();
}

// Each assignment can run its own change handler. Outside a restore the renderer may therefore
// receive a few mixed sounds, part old and part new, before the final one.
void SynthesizerService::applySound(const SynthParameters& sound)
{
    instrument = sound.instrument;
    tuningCents = sound.tuningCents;
    brightness = sound.brightness;
    texture = sound.texture;
    motion = sound.motion;
    space = sound.space;
    masterGain = sound.masterGain;
}

void SynthesizerService::applyFactoryPreset(const std::string& id)
{
    const SynthFactoryPreset* preset = synthFactoryPreset(id);
    if (!preset)
        return;
    SynthParameters sound = preset->sound;
    // Tuning belongs to the user rather than the preset, so the current value replaces the
    // preset's. An unknown id has already returned without changing anything.
    sound.tuningCents = tuningCents.peek();
    applySound(sound);
}

void SynthesizerService::changeKeyboardOctave(int delta)
{
    // The normalizer does the limiting: at octave 7 a delta of 1 stays at 7.
    keyboardOctave = keyboardOctave.peek() + delta;
}

// Called before anything that should be heard. It starts the engine if it is not running, begins
// the count of quiet checks anew, and makes sure a watch exists while the engine runs, so that the
// output can rest again later.
void SynthesizerService::startAudioIfNeeded()
{
    if (!m_audio->isRunning()) {
        m_audio->start();
        // Kept in step with each start attempt, because `perform` refuses to play while an error
        // stands here.
        audioError = m_audio->errorDescription();
    }
    m_quietChecks = 0;
    const bool wasResting = m_outputResting;
    m_outputResting = false;
    if (m_audio->isRunning() && !m_outputWatch.isValid()) {
        const std::chrono::milliseconds period(outputCheckMilliseconds);
        m_outputWatch = TaskHandle::start([this, period](CancellationToken token) {
            return repeatAfterEachRun(*m_clock, period, token, m_alive, [this]() -> QCoro::Task<> {
                checkOutputQuiet();
                co_return;
            });
        });
    }
    // The meter stopped when the output went to rest. `m_outputResting` is already false at this
    // point, without which `followMeterViewers` would refuse to start it.
    if (wasResting)
        followMeterViewers();
}

void SynthesizerService::checkOutputQuiet()
{
    if (!renderer().isQuiet()) {
        m_quietChecks = 0;
        return;
    }
    // Two quiet checks in a row are needed. With checks 500 ms apart, a sound that ends just after
    // one check is paused about 1000 ms later, one that ends just before a check about 500 ms
    // later. Any sound found in between starts the count again.
    if (++m_quietChecks < 2)
        return;
    // Nothing has sounded for a whole period: the stream stops asking for silence, and the meter, which
    // would only show it, stops with it.
    stopOutputWatch();
    m_audio->pause();
    // Set before `followMeterViewers`, which reads it to decide that the meter must stop.
    m_outputResting = true;
    renderer().releaseIdleEffectMemory();
    visualFrame = SynthVisualFrame::silent();
    followMeterViewers();
}

void SynthesizerService::stopOutputWatch()
{
    m_outputWatch.cancel();
    // The empty handle is what `startAudioIfNeeded` tests to see that a new watch is needed;
    // cancelling alone would not tell it.
    m_outputWatch = {};
    m_quietChecks = 0;
}

void SynthesizerService::setActive(bool active)
{
    // While this environment variable is set, a request to switch on counts as a request to switch
    // off.
    const bool requested = active && std::getenv("HALVANE_AUDIO_SELF_TEST_OUTPUT") == nullptr;
    if (requested == isActive.peek())
        return;
    // Changed before the work below, since `followMeterViewers` reads it: on the way off, the
    // status refresh must not start the meter again.
    isActive = requested;
    if (!requested) {
        stopMicrophone();
        stopMeterTimer();
        stopOutputWatch();
        m_outputResting = false;
        m_pressedPreviewNotes.clear();
        // Input is refused before the output pauses, so no further note is taken on for a stream
        // that is about to stop.
        renderer().setAcceptsInput(false);
        m_audio->pause();
        refreshStudioStatus();
        visualFrame = SynthVisualFrame::silent();
        return;
    }
    renderer().setAcceptsInput(true);
    startAudioIfNeeded();
    followMeterViewers(true);
}

void SynthesizerService::pressNote(int note, std::uint8_t velocity)
{
    // A key already held is ignored, so keyboard auto-repeat sends one note-on. The entry stays
    // until `releaseNote` or `stopAllNotes` removes it, or the synthesizer is switched off.
    if (!isActive.peek() || m_pressedPreviewNotes.count(note) != 0)
        return;
    m_pressedPreviewNotes.insert(note);
    startAudioIfNeeded();
    std::lock_guard guard(renderer().lock());
    // The question and the note share one hold of the lock. The clamp keeps the cast from
    // wrapping: 300 becomes 255, where a bare cast would give 44.
    if (renderer().acceptsInputLocked()) {
        renderer().handle(SynthMIDIMessage::noteOn(0, static_cast<std::uint8_t>(std::clamp(note, 0, 255)), velocity),
            std::nullopt, std::nullopt, nullptr, true);
    }
}

void SynthesizerService::releaseNote(int note)
{
    // The note-off is sent even when the set did not hold the note, for instance after
    // `stopAllNotes` had cleared it.
    m_pressedPreviewNotes.erase(note);
    std::lock_guard guard(renderer().lock());
    if (renderer().acceptsInputLocked())
        renderer().handle(SynthMIDIMessage::noteOff(0, static_cast<std::uint8_t>(std::clamp(note, 0, 255)), 0),
            std::nullopt, std::nullopt, nullptr, true);
}

void SynthesizerService::stopAllNotes()
{
    m_pressedPreviewNotes.clear();
    renderer().stopAllNotes();
}

int SynthesizerService::meterIntervalMilliseconds() const
{
    // About 30 updates a second while an expanded surface shows, 5 a second otherwise.
    return expandedFeaturesActive.peek() ? 33 : 200;
}

void SynthesizerService::setMeterViewer(const void* viewer, bool shown)
{
    if (shown)
        m_meterViewers.insert(viewer);
    else
        m_meterViewers.erase(viewer);
    followMeterViewers();
}

void SynthesizerService::followMeterViewers(bool restart)
{
    const auto& rows = studioStatus.peek().tracks;
    // A take that records or waits keeps the meter running even with no viewer, because the tick's
    // status refresh also maintains the note pages.
    const bool takeRuns
        = std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.isRecording || row.isQueued; });
    if (!isActive.peek() || m_outputResting || (m_meterViewers.empty() && !takeRuns)) {
        stopMeterTimer();
    } else if (restart || !hasMeterTimer()) {
        startMeterTimer();
    }
}

void SynthesizerService::startMeterTimer()
{
    // Ends the old timer first so that there are never two. The period is fixed when the task
    // starts, which is why a change of rate, as in `setSurface`, needs a restart.
    stopMeterTimer();
    const std::chrono::milliseconds period(meterIntervalMilliseconds());
    m_meterTask = TaskHandle::start([this, period](CancellationToken token) {
        return repeatAfterEachRun(*m_clock, period, token, m_alive, [this]() -> QCoro::Task<> {
            meterTick();
            co_return;
        });
    });
}

void SynthesizerService::stopMeterTimer()
{
    m_meterTask.cancel();
    m_meterTask = {};
}

void SynthesizerService::meterTick()
{
    visualFrame = renderer().meter();
    // The frame is read on every tick, the costlier status less often when expanded: every third
    // tick of 33 ms, about 99 ms. At the collapsed rate every tick of 200 ms refreshes it.
    m_studioMeterTick = (m_studioMeterTick + 1) % 3;
    if (!expandedFeaturesActive.peek() || m_studioMeterTick == 0)
        refreshStudioStatus();
    if (!expandedFeaturesActive.peek())
        renderer().releaseIdleEffectMemory();
}

void SynthesizerService::refreshStudioStatus()
{
    refreshMicrophone();
    {
        // Page upkeep and the snapshot each take the lock briefly, with the effect readouts
        // between them outside it, so the render thread is not kept waiting through the whole
        // refresh.
        std::lock_guard guard(renderer().lock());
        renderer().studio().maintainNotePages();
    }
    refreshEffectReadouts();
    SynthStudioStatus status;
    {
        std::lock_guard guard(renderer().lock());
        status = renderer().studio().snapshot();
    }
    // Assigned only when something differs, so an idle studio does not announce a change at every
    // refresh.
    if (!(status == studioStatus.peek()))
        studioStatus = status;
    // A status without a message leaves the last text standing; other code that writes
    // `studioMessage` is not overwritten by it.
    if (status.message) {
        const std::string text = QCoreApplication::translate("SynthTrackStudio", status.message->c_str()).toStdString();
        if (studioMessage.peek() != text)
            studioMessage = text;
    }
    followPlaybackInEditor();
    // Runs after the new status is in place, because a take that began or ended changes whether
    // the meter should run.
    followMeterViewers();
    keepStudioIfChanged();
}

void SynthesizerService::setSurface(const std::string& surface, bool expanded)
{
    if (expanded)
        m_expandedSurfaces.insert(surface);
    else
        m_expandedSurfaces.erase(surface);
    // Several surfaces may be expanded at once. Only the first one to open and the last one to
    // close get past the check below; with two open, closing one changes nothing here.
    const bool active = !m_expandedSurfaces.empty();
    if (active == expandedFeaturesActive.peek())
        return;
    expandedFeaturesActive = active;
    if (!active) {
        stopMicrophone();
        refreshEditor();
        effectReadouts = std::map<Uuid, SynthEffectReadout>{};
        renderer().releaseIdleEffectMemory();
    }
    followMeterViewers(true);
}

void SynthesizerService::setTrackInstrument(int track, const std::string& identifier)
{
    if (studioBusy.peek() || track < 0 || track > 3)
        return;
    const bool known = synthInstrumentFromRawValue(identifier) || identifier == drumKitIdentifier
        || identifier == micSampleIdentifier;
    if (!known)
        return;
    {
        std::lock_guard guard(renderer().lock());
        // The sound on the controls is handed over before the instrument changes; afterwards the
        // controls may be overwritten by the track's new sound.
        renderer().studio().captureServiceSound(currentSound());
    }
    refreshStudioStatus();
    {
        std::lock_guard guard(renderer().lock());
        renderer().studio().setInstrument(identifier, track);
    }
    // The controls show the selected track alone, so a change to another track leaves them as they
    // are.
    if (track == selectedTrack.peek())
        restoreSelectedTrackSound();
    refreshStudioStatus();
}

void SynthesizerService::moveStudio(int bar)
{
    if (studioBusy.peek() || studioStatus.peek().playing)
        return;
    renderer().releaseTrackVoices();
    {
        std::lock_guard guard(renderer().lock());
        // Bars count from 1 and hold four beats: bar 1 seeks to beat 0, bar 5 to beat 16. Zero and
        // negative bars also go to the start.
        renderer().studio().seek(std::max(bar - 1, 0) * 4.0);
    }
    refreshStudioStatus();
}

// The message goes to the renderer directly on the calling thread, without waiting for the event
// loop. Waking the output touches main-thread state, so it is posted; Qt drops the posted call if
// the service is destroyed first.
void SynthesizerService::handleMIDIMessage(const SynthMIDIMessage& message)
{
    {
        std::lock_guard guard(renderer().lock());
        if (renderer().acceptsInputLocked())
            renderer().handle(message, std::nullopt, std::nullopt, nullptr, true);
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isActive.peek())
                startAudioIfNeeded();
        },
        Qt::QueuedConnection);
}

void SynthesizerService::updateMIDISources(const std::vector<std::string>& names)
{
    QMetaObject::invokeMethod(
        this, [this, names] { midiSourceNames = names; }, Qt::QueuedConnection);
}

// Starts the performance on the renderer, then polls its state every 100 ms until it ends, is
// cancelled or overruns its deadline. `aiPerformanceID` marks the one that is running, and a
// second call is refused while it is set.
QCoro::Task<Result<void, SynthPerformanceFailure>> SynthesizerService::perform(
    std::shared_ptr<const SynthPerformance> performance, CancellationToken cancellation)
{
    using Failed = SynthPerformanceFailure;
    const auto unavailable
        = [](std::string text) { return Failure(Failed{AIAppControlError::unavailable(std::move(text))}); };
    if (aiPerformanceID.peek())
        co_return unavailable("A synth performance is already playing; stop it before starting another");
    if (isActive.peek())
        startAudioIfNeeded();
    if (audioError.peek())
        co_return unavailable(*audioError.peek());
    const Uuid id = Uuid::random();
    // Read before the pointer is moved away in the next statement; a null performance counts as 0
    // seconds.
    const double duration = performance ? performance->duration : 0;
    if (!renderer().startPerformance(std::move(performance), id))
        co_return unavailable("The synth audio engine is inactive or already performing");
    aiPerformanceID = id;
    // The clock may outlive the service: its sleeps also end when the service goes, and nothing of the
    // service is touched after a sleep once it is gone.
    const std::weak_ptr<bool> alive = m_alive;
    // Joins two reasons to stop waiting, the caller's cancellation and the end of the service,
    // into the single token that the sleep accepts.
    CancellationSource waitCancel;
    const auto fromCaller = cancellation.onCancel([waitCancel]() mutable { waitCancel.cancel(); });
    const auto fromService = m_lifetime.token().onCancel([waitCancel]() mutable { waitCancel.cancel(); });
    // Leaves 15 seconds beyond the nominal length: a 20-second performance is given up after 35.
    // Without this limit, a renderer that stopped advancing would keep the loop waiting for ever.
    const auto deadline = m_clock->monotonicNow()
        + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(duration + 15));
    const auto cleanUp = [this, id] {
        aiPerformanceID = std::nullopt;
        renderer().stopPerformance(id);
    };
    for (;;) {
        const auto state = renderer().performanceState(id);
        if (state.isRunning) {
            if (cancellation.isCancelled()) {
                cleanUp();
                co_return Failure(Failed{});
            }
            if (m_clock->monotonicNow() >= deadline) {
                cleanUp();
                co_return unavailable("Audio render clock stopped; performance cancelled");
            }
            const bool slept = co_await m_clock->sleep(std::chrono::milliseconds(100), waitCancel.token());
            // Has to come before the check of `slept`, whose branch uses members of the service.
            if (alive.expired())
                co_return Failure(Failed{});
            if (!slept) {
                cleanUp();
                co_return Failure(Failed{});
            }
            continue;
        }
        // A cancellation that arrives just as the performance ends still wins, even if it had
        // played to its end.
        if (cancellation.isCancelled()) {
            cleanUp();
            co_return Failure(Failed{});
        }
        cleanUp();
        // Uses the state taken at the top of the loop, before the renderer was told to stop, so
        // that call cannot alter the verdict.
        if (state.isCompleted)
            co_return {};
        co_return unavailable("Synth performance was stopped before completion");
    }
}

} // namespace quillfen
