/*
 * Fills the context menus for a media clip, a text clip, a gap and a track in a menu the caller
 * passes in. The fill functions read the item and the editor once, build entries and submenus
 * through a few local helpers, and give each entry a callback that runs one model operation when
 * triggered. Callbacks hold copies of ids and a plain pointer to the model, so the item passed in
 * may go away afterwards, but the model has to outlive the menu. Check marks and greyed entries
 * show the state at filling time, so a menu kept open does not follow later edits.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineMenus.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QPainter>

#include <cmath>
#include <functional>

namespace quillfen {

namespace {

QString text(const char* english)
{
    // The context name is part of the lookup key: a string translated under another context would
    // come back in English.
    return QCoreApplication::translate("VideoEditorTimeline", english);
}

QIcon symbolIcon(const QString& symbol)
{
    // The 20-pixel glyph is centred in a 32-pixel transparent square, and its mid grey can be seen
    // on both light and dark menus.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, systemSymbolGlyph(symbol));
    // Painting has to end before the icon takes the pixmap, as a pixmap should not be copied while
    // a painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

QAction* addEntry(QMenu& menu, const QString& title, const QString& symbol, std::function<void()> action)
{
    QAction* entry = menu.addAction(title);
    // An empty symbol leaves the entry with neither an icon nor the "symbol" property, so readers
    // of that property must accept its absence.
    if (!symbol.isEmpty()) {
        entry->setIcon(symbolIcon(symbol));
        entry->setProperty("symbol", symbol);
    }
    // The menu is the connection's context object, so the callback is disconnected and destroyed
    // along with the menu.
    QObject::connect(entry, &QAction::triggered, &menu, std::move(action));
    return entry;
}

QMenu* addSubmenu(QMenu& menu, const QString& title, const QString& symbol)
{
    QMenu* submenu = menu.addMenu(symbolIcon(symbol), title);
    submenu->menuAction()->setProperty("symbol", symbol);
    return submenu;
}

void addTitleLine(QMenu& menu, const std::string& title)
{
    QAction* line = menu.addAction(displayButtonText(title));
    // Disabled, the action serves as a caption: it is shown greyed and cannot be triggered.
    line->setEnabled(false);
}

bool isCurrent(double value, double current)
{
    // The tolerance absorbs rounding in stored values: 0.2504 still marks the 0.25 preset, while
    // 0.26 marks none. A NaN compares false and so marks nothing.
    return std::abs(value - current) < 0.001;
}

// Fade presets in seconds, shared by the media clip and text clip menus; 0 is the entry titled
// "None".
const double fadeLengths[] = {0, 0.25, 0.5, 1, 2};

// One entry per preset; the current one shows a check mark in place of its symbol.
void addPresets(QMenu& submenu, const double* values, std::size_t count, double current,
    const std::function<QString(double)>& title, const std::function<QString(double)>& symbol,
    const std::function<void(double)>& choose)
{
    for (std::size_t i = 0; i < count; ++i) {
        const double value = values[i];
        // The title and symbol functions run now, but choosing happens after this function has
        // returned, so the callback copies both `choose` and the value instead of referring to
        // them.
        addEntry(submenu, title(value), isCurrent(value, current) ? QStringLiteral("checkmark") : symbol(value),
            [choose, value] { choose(value); });
    }
}

} // namespace

QString videoEditorSpeakerSymbol(double level)
{
    // The tests run from low to high, so each needs just an upper bound: 0.25 gets past the first
    // and stops at the second, and 0.5 goes on to two waves. A NaN fails all three and ends at the
    // last symbol.
    if (level <= 0)
        return QStringLiteral("speaker.slash.fill");
    if (level < 0.5)
        return QStringLiteral("speaker.wave.1.fill");
    if (level <= 1)
        return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

QString videoEditorPercentText(double fraction)
{
    // The fraction is cut off, not rounded: 0.756 gives 75. Infinity and NaN become 0 first,
    // because converting them to int is undefined.
    const double whole = std::trunc(fraction * 100);
    const int percent = std::isfinite(whole) ? static_cast<int>(whole) : 0;
    // The format itself is translated, so a language can put the sign before the number or add a
    // space. For 0.75 in English, "%d%%" becomes "75%%" and then "75%".
    QString format = text("%d%%");
    return format.replace(QStringLiteral("%d"), QLocale().toString(percent))
        .replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QString videoEditorFadeTitle(double seconds)
{
    // An exact comparison is enough for the presets, whose zero is a literal 0 and not the result
    // of a calculation.
    if (seconds == 0)
        return text("None");
    return videoEditorDecimal(seconds, 2) + QStringLiteral(" s");
}

void fillVideoEditorClipMenu(QMenu& menu, const VideoEditorClip& clip, bool audioMode, VideoEditorModel& editor)
{
    // The id is copied out because the callbacks run after `clip` may have changed or gone; they
    // name the clip to the model by this id.
    const Uuid id = clip.id;
    VideoEditorModel* model = &editor;
    addTitleLine(menu, clip.title);
    menu.addSeparator();

    static const double levels[] = {0, 0.25, 0.5, 0.75, 1, 1.5, 2, 2.5, 3};
    // The submenu's own icon reflects the present volume, while its entries show the symbol of
    // their own level. At volume 1 the "100%" entry is checked; at 0.8 no preset is.
    QMenu* level = addSubmenu(menu, text("Audio Level"), videoEditorSpeakerSymbol(clip.volume));
    addPresets(*level, levels, std::size(levels), clip.volume, videoEditorPercentText, videoEditorSpeakerSymbol,
        [model, id](double value) { model->setVolume(value, id); });
    // The symbol is the same for all fade lengths, so just the check mark tells the current one
    // apart.
    const auto fadePath = [](double) { return QStringLiteral("waveform.path"); };
    QMenu* fadeIn = addSubmenu(menu, text("Fade In"), QStringLiteral("waveform.path"));
    addPresets(*fadeIn, fadeLengths, std::size(fadeLengths), clip.fadeIn, videoEditorFadeTitle, fadePath,
        [model, id](double value) { model->setFadeIn(value, id); });
    QMenu* fadeOut = addSubmenu(menu, text("Fade Out"), QStringLiteral("waveform.path"));
    addPresets(*fadeOut, fadeLengths, std::size(fadeLengths), clip.fadeOut, videoEditorFadeTitle, fadePath,
        [model, id](double value) { model->setFadeOut(value, id); });

    // Picture operations need a video clip and an editor outside audio mode; other clips go
    // straight from the fades to copy and paste.
    if (clip.kind == VideoEditorMediaKind::video && !audioMode) {
        addEntry(
            menu, text("Rotate 90° Clockwise"), QStringLiteral("rotate.right"), [model, id] { model->rotateClip(id); });
        // The entry toggles: the check mark shows that the clip is flipped now, and choosing it
        // calls the same operation in either state.
        addEntry(menu, text("Flip Horizontally"),
            clip.orientation.flippedHorizontally
                ? QStringLiteral("checkmark")
                : QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
            [model, id] { model->flipClipHorizontally(id); });
        static const double opacities[] = {0, 0.25, 0.5, 0.75, 1};
        QMenu* opacity = addSubmenu(menu, text("Opacity"), QStringLiteral("circle.lefthalf.filled"));
        addPresets(
            *opacity, opacities, std::size(opacities), clip.opacity, videoEditorPercentText,
            [](double) { return QStringLiteral("circle.lefthalf.filled"); },
            [model, id](double value) { model->setOpacity(value, id); });
        // Both flags must hold, so the entry is left out for a video without sound as well as for
        // one whose sound is no longer included.
        if (clip.hasAudio && clip.includesAudio)
            addEntry(menu, text("Detach Audio"), QStringLiteral("waveform.badge.minus"),
                [model, id] { model->detachAudio(id); });
    }

    menu.addSeparator();
    addEntry(menu, text("Copy Clip"), QStringLiteral("doc.on.doc"), [model, id] { model->copyClip(id); });
    // Pasting takes no id, unlike its neighbours: it does not depend on the clip the menu was
    // opened on.
    addEntry(menu, text("Paste Clip"), QStringLiteral("doc.on.clipboard"), [model] { model->pasteClip(); });
    menu.addSeparator();
    addEntry(menu, text("Remove Clip"), {}, [model, id] { model->removeClip(id); });
}

void fillVideoEditorTextClipMenu(QMenu& menu, const VideoEditorTextClip& clip, VideoEditorModel& editor)
{
    const Uuid id = clip.id;
    VideoEditorModel* model = &editor;
    addTitleLine(menu, clip.text);
    const auto fadePath = [](double) { return QStringLiteral("waveform.path"); };
    // The text clip's fade menus mark nothing: -1 is never within reach of a preset.
    QMenu* fadeIn = addSubmenu(menu, text("Fade In"), QStringLiteral("waveform.path"));
    addPresets(*fadeIn, fadeLengths, std::size(fadeLengths), -1, videoEditorFadeTitle, fadePath,
        [model, id](double value) { model->setTextFadeIn(value, id); });
    QMenu* fadeOut = addSubmenu(menu, text("Fade Out"), QStringLiteral("waveform.path"));
    addPresets(*fadeOut, fadeLengths, std::size(fadeLengths), -1, videoEditorFadeTitle, fadePath,
        [model, id](double value) { model->setTextFadeOut(value, id); });
    addEntry(menu, text("Duplicate Clip"), QStringLiteral("plus.square.on.square"),
        [model, id] { model->duplicateTextClip(id); });
    // Unlinking is left out altogether, not greyed, when the text clip has no linked clip.
    if (clip.linkedClipID)
        addEntry(
            menu, text("Unlink Clip"), QStringLiteral("link.badge.minus"), [model, id] { model->unlinkTextClip(id); });
    menu.addSeparator();
    addEntry(menu, text("Remove Clip"), QStringLiteral("trash"), [model, id] { model->removeTextClip(id); });
}

void fillVideoEditorGapMenu(QMenu& menu, const Uuid& clipAfterGap, VideoEditorModel& editor)
{
    VideoEditorModel* model = &editor;
    // A gap has no id of its own and is named by the clip that follows it. The capture copies that
    // id, although the parameter is a reference.
    addEntry(menu, text("Delete gap"), {}, [model, clipAfterGap] { model->deleteGap(clipAfterGap); });
}

void fillVideoEditorTrackMenu(QMenu& menu, const VideoEditorTrack& track, VideoEditorModel& editor)
{
    const Uuid id = track.id;
    VideoEditorModel* model = &editor;
    // The count is taken once here and decides all the enabled states below.
    const auto count = static_cast<int>(editor.tracks.peek().size());
    const bool roomForMore = count < VideoEditorTrack::maximumCount;
    addEntry(menu, text("Duplicate Track"), QStringLiteral("plus.square.on.square"), [model, id] {
        model->duplicateTrack(id);
    })->setEnabled(roomForMore);
    // Deleting needs at least two tracks, so this menu cannot remove the last one.
    addEntry(menu, text("Delete Track"), QStringLiteral("trash"), [model, id] {
        model->deleteTrack(id);
    })->setEnabled(count >= 2);
    menu.addSeparator();
    // In audio mode the video entry is missing rather than disabled; at the track limit the add
    // entries are shown greyed.
    if (!editor.isAudioMode.peek())
        addEntry(menu, text("Add Video Track"), QStringLiteral("film"), [model] {
            model->addTrack(VideoEditorMediaKind::video);
        })->setEnabled(roomForMore);
    addEntry(menu, text("Add Audio Track"), QStringLiteral("waveform"), [model] {
        model->addTrack(VideoEditorMediaKind::audio);
    })->setEnabled(roomForMore);
}

} // namespace quillfen
