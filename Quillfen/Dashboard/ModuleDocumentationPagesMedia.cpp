// The documentation pages of the media modules.
#include "Quillfen/Dashboard/ModuleDocumentationPages.h"

namespace quillfen::documentationpages {

namespace {

using S = ModuleDocumentationSection;

} // namespace

// Builds the page from constants alone: it takes no argument, reads no setting or device and keeps
// nothing between calls, so each call returns a new, equal value. The figures in the prose are
// therefore plain text. The 21 presets, for example, are typed into a sentence and not taken from
// a preset list, so if a preset is added the sentence has to be edited by hand. Unlike the alias
// S, which has internal linkage in the unnamed namespace, the page functions stand outside it and
// can be called from other source files.
ModuleDocumentation audioVisualizer()
{
    // The braces are matched by position: module key, title, a short name string, category,
    // summary, then the section list. Each S holds a title, a body and its own list of points.
    // Adjacent literals are joined by the compiler with nothing between them, so a body that wraps
    // needs the space before its closing quote; without it the first section would read
    // "whichPulseAudio". In a list of points the comma is what separates entries. Leave one out
    // and two sentences silently become one point, giving three points as two with no compile
    // error.
    return {DesktopModule::audioVisualizer, "System Audio Visualizer", "waveform", ModuleDocumentationCategory::media,
        "A transient, audio-reactive visualization of computer system output.",
        {
            S{"Capture-path selection",
                "On Linux the visualizer listens to the monitor source of the sound server's default sink, which "
                "PulseAudio and PipeWire both provide. The path is chosen once per capture and follows a change of "
                "the default output device.",
                {"No other application's audio is captured on its own; the mix of all output is.",
                    "The capture runs only while a visualizer or recorder needs it.",
                    "Without a sound server the card says capture is unavailable."}},
            S{"Sound-server monitor tap",
                "The process tap of other systems corresponds here to the sink monitor: a read-only stream of what "
                "the speakers play. The stream is opened through libpulse with a small latency target so the "
                "picture follows the music closely.",
                {"The monitor stream never changes what is played.",
                    "Samples arrive as 32-bit floating point at the sink's rate.",
                    "Mono and multichannel sinks are folded to stereo."}},
            S{"No-monitor fallback",
                "Where no monitor source exists, there is no second capture path to fall back on; the visualizer "
                "shows its idle animation and an explanation instead. It never asks for screen recording to "
                "reach audio.",
                {"A missing monitor is reported once, not on every frame.", "The idle animation uses no audio at all.",
                    "A sound server that appears later is picked up at the next start."}},
            S{"Spectrum analysis",
                "Each block of samples is windowed and transformed with a fast Fourier transform into logarithmic "
                "frequency bands. Band levels are smoothed with separate attack and release times so peaks read "
                "clearly without flicker.",
                {"Analysis runs on the audio thread's copy, never on the interface thread.",
                    "Levels are relative and not calibrated in decibels of sound pressure.",
                    "Silence decays the bands to rest within a second."}},
            S{"Rendering pipeline",
                "The view paints the bands at the display's refresh rate from the latest analysed frame. Each of "
                "the 21 presets maps the same band data to its own geometry and colours.",
                {"Frames are dropped rather than queued when the interface is busy.", "Hidden views stop painting.",
                    "Presets change instantly without restarting the capture."}},
            S{"Playback and output controls",
                "Now-playing information and transport buttons come from MPRIS media players on the session bus, "
                "and the volume control sets the default sink's volume through the sound server.",
                {"Players without MPRIS support show no title.", "Volume changes apply to the whole output device.",
                    "Transport commands go to the most recently active player."}},
            S{"Permission and recovery",
                "Capture needs no special permission on a normal desktop session, but a sandbox or a missing sound "
                "server can deny it. A failed stream is retried when the module is shown again.",
                {"The denied state is shown in the card, not as a dialog.",
                    "A restarted sound server is reconnected on the next attempt.",
                    "Repeated failures do not spin; each retry waits for the user."}},
            S{"Lifecycle, privacy, and limits",
                "Samples live only in memory for the few milliseconds the analysis needs; nothing is recorded, "
                "stored or sent. The visualizer shows the mixed output, so it cannot tell applications apart.",
                {"Closing the module stops the capture at once.", "The animated wallpaper may share the same capture.",
                    "Very low output levels look like silence."}},
        }};
}

// Leans on the visualizer page for the system-output track: both pages describe one sink monitor
// stream, shared instead of opened twice, so wording about that stream has to change in both
// functions together. They differ in what happens without a monitor source. The visualizer falls
// back to an idle animation, while the recorder leaves out the system track and can still record
// inputs. The "three separate WAV tracks" of the summary is one system track plus at most two
// inputs, which is the same limit that the first section states, so the two sentences must keep
// agreeing.
ModuleDocumentation audioRecorder()
{
    // The journal and recovery sections belong together, in that order. A WAV header carries byte
    // counts that readers rely on, so they must match the data on disk. With the common 44-byte
    // header, a file of 1,000,044 bytes has a data size of 1,000,000 and a RIFF size of 1,000,036,
    // the file size less 8. If a crash leaves 2 stray bytes after the last 4-byte sample frame,
    // the repaired data size stays at 1,000,000 and the stray bytes fall outside it. This is what
    // the point about unreadable trailing bytes means, and why recovery needs to delete nothing.
    return {DesktopModule::audioRecorder, "Audio Recorder", "waveform.badge.mic", ModuleDocumentationCategory::media,
        "Crash-recoverable local capture of system output and up to two audio inputs in three separate WAV "
        "tracks.",
        {
            S{"Multi-source capture topology",
                "The recorder writes one track per source: the system output, and up to two input devices opened "
                "through RtAudio. Each source keeps its own clock and file so that a stalled device cannot corrupt "
                "the others.",
                {"Tracks start together and are aligned by their start times.",
                    "An unplugged input ends its own track only.",
                    "Device names are shown as the sound server reports them."}},
            S{"System-audio sharing",
                "System output comes from the same sink monitor stream that the visualizer uses, shared rather than "
                "opened twice. The recorder keeps the stream alive for as long as it records.",
                {"Recording does not change what the speakers play.", "Sharing keeps the two modules in step.",
                    "Without a monitor source the system track is left out."}},
            S{"Natural Voice input processing",
                "When a single input is recorded, optional voice processing reduces background noise and evens out "
                "levels before the samples are written. With two inputs the raw signals are kept so they can be "
                "mixed later.",
                {"Processing happens on this computer.", "The unprocessed signal is never uploaded.",
                    "Voice processing can be switched off per recording."}},
            S{"Crash-resilient file journal",
                "Each track is a WAV file whose size fields are rewritten as data arrives, so a file cut short by a "
                "crash is still readable up to its last complete block. Parts are written to the application's data "
                "folder.",
                {"Files are flushed at short, regular intervals.", "The header always matches the data written so far.",
                    "Recording stops cleanly when the disk is full."}},
            S{"Launch-time recovery",
                "At the next launch, recordings that did not end normally are found and their headers repaired "
                "from the real file sizes. The repaired recording then appears in the list like any other.",
                {"Recovery never deletes audio data.", "Unreadable trailing bytes are left out of the repaired length.",
                    "The user is told which recordings were recovered."}},
            S{"Performance and resource bounds",
                "Audio callbacks only copy samples into ring buffers; encoding and file writes happen on a worker "
                "thread. Memory use is bounded by the buffers, not by the length of the recording.",
                {"A slow disk causes dropped blocks, which are counted, rather than a stalled device.",
                    "Level meters are updated at interface rate, not per sample.", "Long recordings grow only on disk.",
                    "The recorder runs at the devices' native rates."}},
            S{"Privacy, permissions, and limits",
                "Recordings stay in the local data folder and are never sent anywhere. Microphone access follows the "
                "desktop's own rules, and the card shows a red dot in the tray icon while recording.",
                {"Deleting a recording removes its files.", "There is no cloud copy or sharing feature.",
                    "Recording other people may need their consent where you live."}},
        }};
}

// Follows one note through the instrument: MIDI input first, then the voices, then the effects on
// the mix, and after that the presentations, looper and scores that sit around the engine. Later
// sections use terms set up by earlier ones, such as the shared mix that texture controls act on,
// so moving a section can leave a term unexplained. With nine sections and between three and six
// points in each, this is the least uniform page here. The number of points is free, since each
// one is just another string in its braces.
ModuleDocumentation synthesizer()
{
    // Several points rest on musical units. Tuning in cents divides a semitone into 100 steps, so
    // 50 cents is a quarter tone. Eighteen semitones on two key rows make an octave and a half,
    // which is why the arrow keys are needed to reach the rest of the range. Stretching a loop's
    // timing but not its pitch means that a four-beat bar lasts 2 seconds at 120 beats per minute
    // and 2.4 seconds at 100, while its notes sound at the same height. Linear load means that
    // twice the voices cost about twice the processor time.
    return {DesktopModule::synthesizer, "MIDI Synthesizer", "pianokeys", ModuleDocumentationCategory::media,
        "A lightweight procedural polyphonic instrument for connected CoreMIDI sources.",
        {
            S{"MIDI input architecture",
                "Every MIDI source on the ALSA sequencer is connected through RtMidi while the synthesizer runs. "
                "Note, velocity and controller messages are queued for the audio thread without locks.",
                {"Newly plugged controllers are connected automatically.",
                    "All channels are played by the same instrument.", "System-exclusive messages are ignored."}},
            S{"Procedural voice engine",
                "Each note is a voice built from oscillators, envelopes and filters computed sample by sample, with "
                "no recorded samples. The factory instruments are parameter sets for the same engine.",
                {"Voices are stolen oldest first when the polyphony limit is reached.",
                    "Velocity shapes both loudness and brightness.",
                    "Tuning can be shifted in cents for the whole instrument.",
                    "The drum kit maps keys to synthesised percussion."}},
            S{"Texture and spatial design",
                "Texture, motion and space controls add noise, modulation and a stereo delay around the voices. They "
                "are applied once to the mix rather than per voice.",
                {"The delay's feedback is bounded so it cannot run away.", "Controls change smoothly to avoid clicks.",
                    "The master gain is applied last."}},
            S{"Presentation modes",
                "The synthesizer appears as a compact card, an expanded panel and in Dera Dovodov, where the "
                "computer keyboard plays it like a piano. The arrow keys move the keyboard octave within 1 to 7.",
                {"Two rows of letter keys map to eighteen semitones.", "Typing into a text field never plays notes.",
                    "Leaving the window releases every held note."}},
            S{"Fluid visualization",
                "Behind the larger presentations a fluid simulation reacts to the notes played. It runs at a reduced "
                "resolution and is drawn scaled up.",
                {"The simulation pauses when the view is hidden.", "Note velocity sets the strength of each splash.",
                    "Colours follow the instrument.", "The visual never affects the sound."}},
            S{"Performance boundaries",
                "Parameter changes are read once per audio buffer rather than per sample. The engine avoids memory "
                "allocation on the audio thread.",
                {"Large buffers trade latency for stability on busy computers.",
                    "Very high polyphony raises processor load linearly.", "Underruns are counted, not hidden."}},
            S{"Tracks, loops, and effects",
                "A four-track looper records performances in time with a tempo and plays them back under live "
                "playing. Each track has its own level and mute, and effects sit on the shared output.",
                {"Loops are quantised to whole bars.", "Recording on a track replaces its previous take.",
                    "Tracks can be cleared one by one.", "Effects apply to live playing and loops alike.",
                    "Loop content is kept until the application quits.",
                    "Tempo changes stretch the loops' timing, not their pitch."}},
            S{"AI scores and Music Library",
                "The assistant can write short scores in a structured format that the synthesizer plays. Saved scores "
                "go to a local music library.",
                {"Scores are validated before they play.", "Library files are plain JSON in the data folder.",
                    "Deleting a score removes its file.",
                    "Playing a score uses the current instrument unless it names one."}},
            S{"Lifecycle, privacy, and limits",
                "The engine runs only while a synthesizer view is shown or a score plays, and releases the audio "
                "device otherwise. Nothing played is recorded or sent.",
                {"MIDI input is read only while the engine runs.", "Settings persist in the preferences.",
                    "There is no sample import or plug-in hosting."}},
        }};
}

// The signal order is spread over several sections and has to stay consistent among them: decoded
// buffer, filter, then crossfader, then the one output device. The topology section says that the
// crossfader comes last in the mixer, and the filter section says that filters come before it. A
// change to one of these sentences calls for the other to be checked. Scratching is described as
// reading the decoded buffer directly, which depends on the earlier statement that whole files are
// decoded into memory. Reverse playback needs samples that are already there, behind the playhead.
ModuleDocumentation djDeck()
{
    // Two claims are easier to keep right with numbers. Matching a 120 BPM deck to one at 126 sets
    // its rate to 126 / 120 = 1.05, and because rate moves pitch as on a turntable, the music also
    // rises by about 0.84 of a semitone. An equal-power crossfader gives each deck a gain of about
    // 0.707 at the centre. The squares add up to 0.5 + 0.5 = 1, so the loudness of two unrelated
    // tracks holds, whereas linear gains of 0.5 would add up to 0.5 and dip by about 3 dB.
    return {DesktopModule::djDeck, "DJ Deck", "record.circle", ModuleDocumentationCategory::media,
        "Two-deck local playback with BPM matching, filtering, scratching, and crossfading.",
        {
            S{"Playback-engine topology",
                "Two render decks feed a mixer that drives one output device. Either deck can be promoted to the "
                "main position, and the decks swap roles without stopping playback.",
                {"Each deck has its own decoder and buffer.", "The mixer applies the crossfader last.",
                    "Output goes to the default device unless another is chosen."}},
            S{"File and buffer handling",
                "Dropped or chosen files are decoded with FFmpeg into memory as floating-point samples. Very long "
                "files are refused rather than filling memory.",
                {"Common formats such as MP3, AAC, FLAC and WAV are read.",
                    "Decoding happens off the interface thread.",
                    "A file that fails to decode leaves the deck empty."}},
            S{"Waveform, snare analysis, and tempo matching",
                "After decoding, peak bins are computed for the waveform and a detector finds snare hits to estimate "
                "the tempo. Matching sets one deck's rate so both tempos agree.",
                {"Tempo estimates can be wrong on music without a clear backbeat.",
                    "Rate changes affect pitch as on a turntable.", "Analysis is cached for the loaded file only."}},
            S{"Filters and click control",
                "Each deck has a combined low-pass and high-pass filter on one control. Parameter changes are "
                "smoothed so sweeps and cuts do not click.",
                {"The filter centre position passes the signal unchanged.", "Resonance is fixed at a musical value.",
                    "Filters are applied before the crossfader."}},
            S{"Scratch mapping and reverse audio",
                "Touchpad or mouse drags move the playhead like a hand on vinyl, including true reverse playback. "
                "Releasing the gesture returns the deck to its set rate.",
                {"Scratching reads the decoded buffer directly.", "Fast gestures are limited to a safe rate.",
                    "Keyboard shortcuts offer the same control without a touchpad."}},
            S{"Crossfader and promotion",
                "The crossfader uses an equal-power curve so the level stays even through the middle. Keys move it "
                "in steps or snap it to either side.",
                {"A full fade promotes the incoming deck.", "The fader position is shown numerically for precision.",
                    "The curve cannot be changed."}},
            S{"AI mixing automation",
                "The assistant can schedule a transition: tempo match, filter moves and a crossfade over a set number "
                "of bars. Each step runs through the same controls a person uses.",
                {"Automations stop when the user touches a control.",
                    "Transitions respect the decks' loaded tracks only.", "No audio is sent to the assistant."}},
            S{"Window state and lifecycle",
                "The deck lives in a detached panel that remembers its place. Loaded tracks and positions are kept "
                "across an update restart but not across a normal quit.",
                {"Closing the panel stops both decks.", "Files are referenced, not copied.",
                    "A moved file is reported as missing."}},
            S{"Privacy and engineering limits",
                "All decoding, analysis and mixing is local; nothing about the music is sent anywhere. The deck is a "
                "practice and casual tool, not a performance-grade DJ system.",
                {"There is no cue output for headphones.", "Streaming services cannot be loaded.",
                    "Latency depends on the audio device and buffer size."}},
        }};
}

// One idea carries the page: a clip is a record that points into a source file, and editing
// changes the record only. Undo, overlap, trimming and the promise that sources stay unmodified
// all follow from it, so a sentence suggesting that audio is rewritten in place would contradict
// the rest. Samples leave the timeline by two routes, preview and export, and the page says that
// their levels match. The fade and gain rules are therefore given once, under placement, and hold
// for both routes.
ModuleDocumentation audioClipEditor()
{
    // Levels are linear factors, not decibels: 0 is silence, 1 leaves the clip as it is and 2
    // doubles the amplitude, about 6 dB more. Overlapping clips are added, which is where the
    // remark on clipping comes from. Peaks of 0.6 and 0.5 that coincide make 1.1, past the full
    // scale of 1.0, although neither clip exceeds it alone. Preview scheduling follows the same
    // timeline arithmetic. With clips at 0 to 5 seconds and 8 to 12 seconds, starting at 6 leaves
    // only the second to schedule, 2 seconds after the start.
    return {DesktopModule::audioClipEditor, "Audio Clip Editor", "scissors", ModuleDocumentationCategory::media,
        "A local multi-file timeline with bounded waveform analysis, clip placement, level control, preview, fades, "
        "and mixed WAV export.",
        {
            S{"Bounded multi-file waveform analysis",
                "Imported files are decoded with FFmpeg and summarised into overview waveforms from sampled peaks. "
                "The overview has a fixed number of bins, so long files cost no more memory to draw.",
                {"Analysis runs in the background per file.",
                    "A file too long or unreadable is refused with a message.",
                    "The waveform is recomputed when a clip is trimmed."}},
            S{"Timeline and edit-state model",
                "Each clip is a record of its source file, start, trim range, level and fades on a shared timeline. "
                "Edits change records; the source files are never modified.",
                {"Clips may overlap and are mixed where they do.", "Undo works on the records.",
                    "The selected clip is the target of edit commands."}},
            S{"Preview scheduling and synchronization",
                "Preview plays the timeline by scheduling each clip's range on its own player against one shared "
                "clock. Starting anywhere on the timeline schedules only the clips still ahead.",
                {"Pausing keeps the position.", "Stop returns to the start.", "Preview levels match the export mix."}},
            S{"Placement, level, and direct manipulation",
                "Clips are dragged along the timeline, trimmed at their edges and given levels and fade lengths with "
                "direct handles. Positions snap to a fine grid to keep edits repeatable.",
                {"Levels are linear gains from silence to double.", "Fades are equal-power curves.",
                    "Backspace with the command key removes the selected clip."}},
            S{"Single-clip and mixed WAV export",
                "A single clip exports as its trimmed range; two or more clips export as one mixed file. Export "
                "writes 16-bit or floating WAV at the timeline's rate.",
                {"The suggested name follows the clip title or the timeline.", "Export never overwrites a source file.",
                    "Mixes are clipped only if the sum exceeds full scale."}},
            S{"Format and performance boundaries",
                "Decoders handle the formats FFmpeg supports on this system; protected or unusual files may fail. "
                "Memory use grows with the number of clips, not their length, until export.",
                {"Export reads sources in blocks.", "Very many clips slow the preview scheduling.",
                    "Sample rates are converted to the timeline's rate."}},
            S{"Lifecycle, privacy, and recovery",
                "The editor's timeline lasts while the application runs and across an update restart. All work is "
                "local and nothing is uploaded.",
                {"Quitting clears the timeline.", "Exported files belong to the user.",
                    "Sources are referenced, not copied."}},
        }};
}

// Describes the video counterpart of the clip editor and uses the same model of edit records over
// untouched media, but with a different lifetime. These projects are saved as JSON and reopen at
// the next launch, while the audio timeline is cleared on quitting. Text copied between the two
// pages must keep that difference. Edits reach the picture in steps: a record changes, the
// composition is rebuilt once edits settle, and preview or export then reads the composition. That
// is why the page mentions a blocked preview and slow rebuilds for large projects.
ModuleDocumentation videoEditor()
{
    // Splitting and copying act on ranges, never on media. A record covering seconds 0 to 10,
    // split at 4, becomes one of 0 to 4 and one of 4 to 10 that point at the same file, so no
    // footage is written. The crop aspects are width to height, from wide to tall. On a 1920 by
    // 1080 frame, 21:9 keeps the full width and about 823 rows, while 9:16 keeps the full height
    // and about 607 columns. As the tall crop drops most of the width, the crop position matters
    // as much as its shape.
    return {DesktopModule::videoEditor, "Media Editor", "movieclapper", ModuleDocumentationCategory::media,
        "A lightweight local multi-file timeline with trimming, splitting, clip effects, positioned crop, native "
        "playback, and on-demand movie export.",
        {
            S{"Bounded project model",
                "A project is a set of edit records pointing at media files, saved as JSON in the data folder. The "
                "media itself is never copied or changed.",
                {"Projects reopen at the next launch.", "A project holds at most four lanes.",
                    "Missing media is shown as a gap, not an error for the whole project."}},
            S{"Import and security scope",
                "Media is imported by choosing or dropping files; the project stores their paths. Files outside the "
                "user's reach are refused.",
                {"Video and audio files are accepted.", "Import checks that the file can be decoded.",
                    "A moved file can be located again."}},
            S{"Timeline editing",
                "Clips are trimmed, split with the split tool, moved between lanes and given effects. Every edit is a "
                "change to the records and can be undone.",
                {"Copy and paste duplicate records, not media.", "Split divides one record into two.",
                    "The select tool is the default."}},
            S{"Lazy FFmpeg composition",
                "The composition for preview and export is built only when needed from the trimmed ranges of the "
                "records; on Linux FFmpeg does this work. Rebuilding happens after edits settle.",
                {"Preview is blocked while the composition rebuilds.", "Only visible ranges are decoded for preview.",
                    "Audio-only projects build an audio mix only.",
                    "Effects are applied during composition, not to the sources."}},
            S{"Preview, crop, and transport",
                "The preview shows the composition with the project's crop aspect and position applied. Transport "
                "controls play, pause and scrub.",
                {"Crop aspects range from 21:9 to 9:16.", "Reset restores the full frame.",
                    "Preview resolution is reduced for smooth playback."}},
            S{"Expanded and Dera Dovodov modes",
                "The preview and full timeline appear only in the expanded workbench and in Dera Dovodov. Dera "
                "Dovodov adds a menu bar with the editor's commands and accepts dropped files.",
                {"The compact card shows the project summary.", "Dropped files join the project at the end.",
                    "Escape leaves Dera Dovodov without closing the project.",
                    "Keyboard shortcuts follow the menu bar."}},
            S{"Export and resource policy",
                "Export renders the composition with FFmpeg at a chosen resolution from 720p to 8K, or as audio only. "
                "Export runs in the background and can be cancelled.",
                {"Export never overwrites a source file.", "Higher resolutions need more time and disk space.",
                    "The output is an MPEG-4 movie or an audio file."}},
            S{"Performance and limitations",
                "The editor is meant for short, simple edits, not long productions. Titles, colour grading and "
                "multi-camera editing are left out.",
                {"Large projects slow the composition rebuild.", "Variable frame rate sources may drift slightly.",
                    "Hardware encoding is not used."}},
        }};
}

// Keeps three things apart that the wording must not blur: the opened file, which is only read;
// the imported copy in the work folder; and the recipe, which holds colour, geometry and markup as
// parameters. Previews apply the recipe to a thumbnail, and export writes the result as a new
// file. Undo can treat every change alike because it steps through whole recipes instead of
// reversing single operations. The saved session holds just the current recipe, which is why the
// edit returns after a restart while the undo history does not.
ModuleDocumentation imageEditor()
{
    // Rotate, mirror, crop is a fixed order because the steps do not commute. The point (1, 0)
    // turned 90 degrees anticlockwise is (0, 1), and a left-right mirror leaves it there; mirrored
    // first it becomes (-1, 0) and then turns to (0, -1). A crop comes last since it is given in
    // the transformed picture. Each import limit is enough alone to decline a file: 8000 by 5000
    // is exactly 40 megapixels and passes, yet takes 160 MB at 4 bytes per pixel, so a small
    // compressed file still needs the pixel check. The minus signs are U+2212, not ASCII hyphens.
    return {DesktopModule::imageEditor, "Image Editor", "photo", ModuleDocumentationCategory::media,
        "Edit local photos and screenshots with native transforms, color controls, markup and separate PNG or JPEG "
        "export.",
        {
            S{"Import and workspace",
                "The workspace holds one picture at a time, opened from a file, pasted from the clipboard or dropped "
                "on the editor. The picture is imported as a copy into the editor's work folder, and a bounded "
                "thumbnail of it feeds the previews.",
                {"Files over 100 MB or 40 megapixels are declined before any pixel is decoded.",
                    "Opening or pasting another picture replaces the workspace and starts a fresh edit.",
                    "The file that was opened is only read, never changed."}},
            S{"Transforms and crop",
                "Straightening, quarter turns, flips and the crop are stored as parameters of the edit, not applied "
                "to pixels. The picture is rotated, then mirrored, then cropped each time a preview or an export is "
                "made.",
                {"Straightening goes from −15 to 15 degrees.", "The crop is kept inside the transformed picture.",
                    "Annotations follow the picture content through every change of geometry."}},
            S{"Native color processing",
                "Contrast, vibrance, shadows, highlights, white balance, curves, exposure and sharpening form one "
                "colour grade that the render pipeline applies in a fixed order. Pixels are computed once, only for "
                "the cropped and scaled output.",
                {"Exposure goes from −3 to 3 stops.", "Each colour channel has its own curve beside the master curve.",
                    "Rendering is in 8 bits per channel in sRGB."}},
            S{"Markup and edit history",
                "Pen strokes, arrows, rectangles and text are drawn above the picture and kept with the colour and "
                "geometry in one recipe. Undo and redo step through whole recipes, so every kind of change is undone "
                "the same way.",
                {"A slider's movement from press to release is one undo step.",
                    "The before view shows the picture without the edit.",
                    "Markup becomes pixels only in the exported file."}},
            S{"Local session storage",
                "The imported copy and a small session file with the current recipe stay in the editor's work "
                "folder. The session file follows the last preview shown, so the picture and its edit come back "
                "after a restart.",
                {"A session file over 2 MB is not read back.",
                    "The undo history and the export choices start afresh at each launch.",
                    "Nothing is stored outside this computer."}},
            S{"Export and original protection",
                "Export writes a new PNG or JPEG file at the chosen width and place. The source picture and the "
                "imported copy are never overwritten.",
                {"JPEG quality is chosen from 0 to 1; transparent corners become white in JPEG.",
                    "PNG keeps transparency.", "No metadata of the original, such as EXIF or GPS, is carried over."}},
            S{"Privacy and resource boundaries",
                "All editing happens on this computer, and file and pixel work runs off the main thread. Previews "
                "are rendered 60 milliseconds after the last change, and a preview that a newer change overtook is "
                "dropped.",
                {"Previews come from a thumbnail of at most 1600 pixels on its long side.",
                    "A burst of slider movements renders only its last state.",
                    "No picture is sent anywhere by the editor."}},
        }};
}

// Separates what is stored from what is fetched. Subscriptions persist, keyed by feed address, so
// that subscribing twice refreshes one entry. Search results are not stored, artwork stays in
// memory and episodes are streamed, not downloaded. The list and the player are described as
// independent, and the error section depends on this: a failed refresh can keep the last good list
// and leave the sound running. A sentence that tied playback to the list would break that
// reasoning. The privacy section names three kinds of hosts because search, feeds and enclosures
// are each contacted directly.
ModuleDocumentation podcasts()
{
    // The category sits on its own line only because the longer name string leaves no room for it;
    // it is still the fourth value. The typing pause before a search works like this: with a pause
    // of 300 milliseconds, chosen here just as an example, letters typed at 0, 100 and 200 lead to
    // one request at 500 instead of three. Cancelling the older search when a newer one starts
    // covers the remaining case, where a late answer to an earlier term would otherwise replace
    // the newer results. Both points are needed to explain the behaviour.
    return {DesktopModule::podcasts, "Podcast Catcher", "dot.radiowaves.left.and.right",
        ModuleDocumentationCategory::media,
        "Local RSS subscriptions, directory discovery, and direct episode streaming.",
        {
            S{"Module and state architecture",
                "Subscriptions and the episode list are kept separately from the playback state. The player can keep "
                "playing while the list refreshes.",
                {"One episode plays at a time.", "The selected subscription drives the list.",
                    "State survives an update restart."}},
            S{"Directory discovery",
                "Searching asks a public podcast directory for matching shows after a short typing pause. Results "
                "name the feed address the subscription will use.",
                {"Searches are debounced to limit requests.", "A failed search leaves the previous results.",
                    "Results are not stored."}},
            S{"RSS acquisition and parser",
                "Feeds are fetched over https and parsed for titles, dates, durations and enclosure links. Oversized "
                "or malformed feeds are refused.",
                {"Only audio enclosures are listed.", "Dates in several common formats are understood.",
                    "Redirects are followed within limits."}},
            S{"Subscription persistence",
                "Subscriptions are stored in the preferences by their feed address, newest first. Subscribing again "
                "refreshes an existing subscription instead of duplicating it.",
                {"Unsubscribing removes the stored entry.", "Episodes are not downloaded for offline use.",
                    "Artwork addresses are stored, not images."}},
            S{"FFmpeg and sound-server playback",
                "Episodes stream directly from their enclosure addresses; FFmpeg decodes them and the sound server "
                "plays them. Skip buttons jump back and forward by fixed intervals.",
                {"Playback position is kept while the application runs.", "Stalls show a buffering state.",
                    "Playback speed is fixed at normal."}},
            S{"Artwork and presentation",
                "Show artwork is loaded on demand and scaled for the card. A generic image stands in when artwork is "
                "missing or fails to load.",
                {"Artwork requests go to the publisher's server.", "Images are cached in memory only.",
                    "Text stays readable over any artwork."}},
            S{"Lifecycle and error behavior",
                "Refreshes and searches are cancelled when a newer one starts. Errors are shown in the card without "
                "stopping playback.",
                {"A feed that fails keeps its last good episode list.", "Network loss pauses streaming.",
                    "Quitting stops playback."}},
            S{"Privacy and network limits",
                "The directory sees search terms, feed hosts see feed requests and enclosure hosts see streams, each "
                "from this computer directly. Nothing passes through Zentrova's own service.",
                {"No listening history is uploaded.", "Publishers may count downloads as usual.",
                    "Private feeds with passwords are not supported."}},
        }};
}

} // namespace quillfen::documentationpages
