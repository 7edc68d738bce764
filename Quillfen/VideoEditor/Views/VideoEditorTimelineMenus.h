#pragma once

// The context menus of the timeline's items: a media clip, a text clip, a gap and a track header. Each
// entry calls one operation of the editor on the item the menu was opened on. Entries carry the name of
// their symbol in the property "symbol".

#include "core/Uuid.h"

#include <QColor>
#include <QString>

class QMenu;

namespace quillfen {

class VideoEditorModel;
struct VideoEditorClip;
struct VideoEditorTextClip;
struct VideoEditorTrack;

// The speaker symbol of a level: slashed at 0 or less, one wave below 0.5, two up to 1, three above.
QString videoEditorSpeakerSymbol(double level);
// "%d%%" of the whole number of `fraction` × 100, in the user's locale.
QString videoEditorPercentText(double fraction);
// "None" for 0, else "%.2f s".
QString videoEditorFadeTitle(double seconds);

void fillVideoEditorClipMenu(QMenu& menu, const VideoEditorClip& clip, bool audioMode, VideoEditorModel& editor);
void fillVideoEditorTextClipMenu(QMenu& menu, const VideoEditorTextClip& clip, VideoEditorModel& editor);
void fillVideoEditorGapMenu(QMenu& menu, const Uuid& clipAfterGap, VideoEditorModel& editor);
void fillVideoEditorTrackMenu(QMenu& menu, const VideoEditorTrack& track, VideoEditorModel& editor);

} // namespace quillfen
