#pragma once

#include <string>

namespace quillfen {

class VideoEditorModel;

// Seconds as "m:ss" (whole minutes, no hour field: 3725 s reads 62:05), truncated toward zero; negative
// and non-finite values read 0:00. Not localised.
std::string videoEditorDurationText(double seconds);

// A project's length in the projects list: as above, but to the nearest whole second (59.5 s reads 1:00).
std::string videoEditorRoundedDurationText(double seconds);

// The export's progress as a whole percentage, truncated (0.999 is 99); 0 for a value that is no number.
int videoEditorExportPercent(double progress);

// The height the dashboard gives the media editor's card: 146 for an empty project, else 157 (134 in
// audio mode), 17 more while a status or export message shows.
double videoEditorCardHeight(const VideoEditorModel& editor);

} // namespace quillfen
