#pragma once

#include "Quillfen/Foundation/Observable.h"

#include <memory>

namespace quillfen {

struct VideoImage;

// The preview's shown frame where the viewer reads it: the program keeps one, the player's frame sink
// (`videoEditorFrameSink`) writes it and the viewer follows it. Every frame is announced, also a frame
// equal to the one before (a redraw).
using VideoEditorPreviewFrames = Observable<std::shared_ptr<const VideoImage>, ObservableAnnouncement::always>;

} // namespace quillfen
