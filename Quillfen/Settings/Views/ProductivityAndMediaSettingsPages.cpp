// The sections of the Desktop tab's Modules category for the to-do list, the notepad, the DJ deck, the
// audio clip editor and the media editor.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Planner/NoteTextSplice.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace quillfen {

namespace {

// The scratch sensitivity's slider positions: hundredths of the sensitivity, 35 to 140 in steps of 5.
constexpr int scratchMinimum = 35;
// The range spans a whole number of steps, (140 - 35) / 5 = 21, so the maximum is itself a step.
// The rounding in buildDJDeck relies on this, because its clamp to the maximum would otherwise
// give a value between steps.
constexpr int scratchMaximum = 140;
constexpr int scratchStep = 5;

QString scratchPercentText(double sensitivity)
{
    // Rounding matters because products such as 1.15 * 100 come out just below 115 in binary
    // floating point, and cutting off the fraction would show 114%. The replacement reduces a
    // doubled percent sign to one and changes nothing if the text has a single sign already.
    return settingsText("%d%%", std::lround(sensitivity * 100)).replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// The row layout is created without a parent; addLayout hands it to the section's column, which
// then owns it.
void addModuleRow(const SettingsPageContext& page, QWidget* section, DesktopModule module, const char* title)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(moduleRow(page, module, title, section));
    sectionColumn(section)->addLayout(line);
}

void buildTodoList(const SettingsPageContext& page, QWidget* section)
{
    addModuleRow(page, section, DesktopModule::todoList, "Show Todo List");
    addSectionCaption(section,
        "Add, edit, complete, and drag tasks directly on the desktop. AI Chat receives the current list as quiet "
        "background context and uses it only when relevant.");
}

// Keeps the editor and the model's note in step in both directions. The update lambda carries the
// note into the editor, the textChanged handler carries edits back, and both compare against one
// shared copy of the editor's text.
void buildNotepad(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    addModuleRow(page, section, DesktopModule::notepad, "Notepad");
    auto* editor = new QPlainTextEdit(section);
    editor->setObjectName(QStringLiteral("desktopNote"));
    editor->setFixedHeight(82);
    editor->setAccessibleName(settingsText("Notepad"));
    // The editor's text as last given or typed: a change from elsewhere replaces it only where it no
    // longer shows the note, so typing keeps its cursor; a change typed there changes only the bytes
    // the user edited (every other one stays, a no-break space or a CR LF too).
    auto shown = std::make_shared<QString>();
    keepUpdated(editor, [&model, editor, shown] {
        const std::string& note = model.desktopNote.get();
        if (!editorShows(*shown, note)) {
            // Without the blocker, setPlainText would fire textChanged while the shared copy still
            // holds the old text. The handler below would take the replacement for typing and
            // write it back to the note.
            const QSignalBlocker quiet(editor);
            editor->setPlainText(editorTextOf(note));
            *shown = editor->document()->toRawText();
        }
    });
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [&model, editor, shown] {
        // toRawText keeps no-break spaces, which toPlainText would turn into ordinary ones, and
        // gives paragraph breaks as U+2029. The shared copy is taken with the same call, so the
        // two texts can be compared directly.
        const QString now = editor->document()->toRawText();
        const std::string& note = model.desktopNote.peek();
        // When there is no splice, both the note and the shared copy are left alone.
        if (const std::optional<NoteSplice> splice = noteSpliceFor(note, *shown, now)) {
            std::string changed = note;
            // Position and length count bytes of the stored string. For the note "cat", position
            // 1, one byte removed and "u" inserted gives "cut", with the bytes on either side
            // untouched.
            changed.replace(splice->at, splice->removed, splice->inserted);
            *shown = now;
            // The shared copy must already hold the new text here. An update set off by this call
            // then finds that the editor shows the note, provided the model kept it as given, and
            // does not call setPlainText, which would reset the cursor.
            model.desktopNote.set(std::move(changed));
        }
    });
    sectionColumn(section)->addWidget(editor);
    auto* full = new QLabel(settingsText("This note is full: what was just added is not kept."), section);
    full->setTextFormat(Qt::PlainText);
    full->setWordWrap(true);
    keepUpdated(full, [&model, full] { full->setVisible(model.desktopNoteIsFull.get()); });
    sectionColumn(section)->addWidget(full);
    addSectionCaption(
        section, "The note grows with its text up to 15 visible lines. Longer notes scroll only while editing.");
}

// The stored sensitivity drives both the slider and the percentage label, and moving the slider
// writes a stepped value back to the model. The label is never set from the slider's position
// directly.
void buildDJDeck(const SettingsPageContext& page, QWidget* section)
{
    AppModel& model = page.model;
    addModuleRow(page, section, DesktopModule::djDeck, "DJ Deck");
    auto* header = new QWidget(section);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(settingsText("Scratch sensitivity"), header);
    title->setTextFormat(Qt::PlainText);
    setSymbol(title, "hand.draw");
    line->addWidget(title);
    line->addStretch(1);
    auto* percent = new QLabel(header);
    percent->setTextFormat(Qt::PlainText);
    percent->setObjectName(QStringLiteral("scratchSensitivityValue"));
    QFont digits = percent->font();
    digits.setStyleHint(QFont::Monospace);
    percent->setFont(digits);
    // The placeholder role dims the number with a colour from the current palette, so it follows a
    // change of theme.
    percent->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(percent);
    sectionColumn(section)->addWidget(header);

    auto* slider = new QSlider(Qt::Horizontal, section);
    slider->setObjectName(QStringLiteral("scratchSensitivity"));
    slider->setRange(scratchMinimum, scratchMaximum);
    // Arrow keys and page keys both move by one step of 0.05. Dragging can still stop in between,
    // which the valueChanged handler evens out.
    slider->setSingleStep(scratchStep);
    slider->setPageStep(scratchStep);
    slider->setAccessibleName(settingsText("Scratch sensitivity"));
    keepUpdated(slider, [&model, slider, percent] {
        const double sensitivity = model.djScratchSensitivity.get();
        {
            // Showing a value must not change it. Without the blocker, a stored 0.52 would move
            // the slider to 52, and the handler below would round that and store 0.50. The inner
            // braces end the blocking as soon as the position is set.
            const QSignalBlocker quiet(slider);
            slider->setValue(int(std::lround(sensitivity * 100)));
        }
        // The text comes from the stored value and not from the slider, whose position is limited
        // to its range. A sensitivity outside 35 to 140 percent would still be shown as it is.
        percent->setText(scratchPercentText(sensitivity));
        // The description gives assistive technology the same percentage that the label shows on
        // screen.
        slider->setAccessibleDescription(percent->text());
    });
    // Adding half a step before the integer division rounds to the nearest step. Position 52 gives
    // (17 + 2) / 5 = 3 steps, so 35 + 15 = 50; position 53 gives (18 + 2) / 5 = 4 steps, so 55.
    // The sum is counted from the minimum, so the steps start at 35.
    QObject::connect(slider, &QSlider::valueChanged, slider, [&model](int position) {
        // Whole steps of 0.05 inside the range, whatever position the slider was moved to.
        const int stepped
            = std::clamp(scratchMinimum + (position - scratchMinimum + scratchStep / 2) / scratchStep * scratchStep,
                scratchMinimum, scratchMaximum);
        model.djScratchSensitivity.set(double(stepped) / 100.0);
    });
    sectionColumn(section)->addWidget(slider);
    addSectionCaption(section,
        "Controls how far and how quickly the virtual record responds to each touchpad movement. 100% matches the "
        "original response.");
    addSectionCaption(section,
        "Loads one or two local audio files for direct playback. Track 1 can play as the bed while Track 2 becomes the "
        "scratch record; with one file, Track 1 is scratched. Zentrova detects each track’s BPM locally and adjusts "
        "Track 2’s playback speed to match Track 1. The expanded record has a full crossfader: Track 1 only at the "
        "left, an equal-power blend in the center, and Track 2 only at the right. Drag Track 2 onto Track 1 to promote "
        "it without interrupting its playback, reset the crossfader to the left, and free Track 2 for the next song. "
        "Lifting your finger resumes a scratch track that was already playing; click or press Escape to release the "
        "touchpad. No microphone or system-audio capture is used.");
}

void buildAudioClipEditor(const SettingsPageContext& page, QWidget* section)
{
    addModuleRow(page, section, DesktopModule::audioClipEditor, "Audio Clip Editor");
    addSectionCaption(section,
        "A lightweight local editor for choosing a section of an audio file, previewing only that selection, adding "
        "short edge fades, and exporting a WAV copy. The waveform uses a fixed 180-peak sampling budget, playback "
        "runs only on demand, and export streams small chunks without retaining the full file in memory. Source "
        "audio never leaves this computer.");
}

// The image editor is a media editor beside the others, not a part of the documents inbox.
void buildImageEditor(const SettingsPageContext& page, QWidget* section)
{
    addModuleRow(page, section, DesktopModule::imageEditor, "Show Image Editor");
}

void buildMediaEditor(const SettingsPageContext& page, QWidget* section)
{
    // The module switched by this row is videoEditor; Media Editor is only the title it is shown
    // under.
    addModuleRow(page, section, DesktopModule::videoEditor, "Media Editor");
    addSectionCaption(section,
        "A super-light local editor that starts with one video and one audio track; add up to two optional video or "
        "audio tracks only when needed. Trim, split, duplicate, reorder, fade, adjust appearance, shape clip audio "
        "with five-band or detailed 31-band EQ, choose a crop aspect, and export MP4 at 4K, 1080p, or 720p without "
        "proxies or frame caches. Named projects autosave as small local edit records and file bookmarks; source "
        "media is never copied.");
}

} // namespace

// Called at the end of registerBuiltInModuleSettingsSections, so these sections join the same
// category. The using directive makes names such as djDeck and imageEditor mean order values in
// this function, while the builders above use the DesktopModule values of the same names.
void registerProductivityAndMediaSettingsSections()
{
    using namespace settingsSectionOrder;
    // The build parameter is generic, so a plain function or a lambda can be passed, as long as
    // the section's builder field accepts it.
    const auto add = [](int order, const char* title, auto build) {
        registerSettingsSection({DesktopSettingsCategory::modules, order, title, build});
    };
    add(todoList, "Todo List", buildTodoList);
    add(notepadText, "Notepad Text", buildNotepad);
    add(djDeck, "DJ Deck", buildDJDeck);
    add(audioClipEditor, "Audio Clip Editor", buildAudioClipEditor);
    add(imageEditor, "Image Editor", buildImageEditor);
    add(mediaEditor, "Media Editor", buildMediaEditor);
}

} // namespace quillfen
