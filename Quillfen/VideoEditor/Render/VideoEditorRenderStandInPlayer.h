#pragma once

#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"

#include <memory>

namespace quillfen {

// A player that holds the item and the playhead it is given but shows and sounds nothing: the program's
// preview player until the composition player takes its place.
std::unique_ptr<VideoEditorCompositionPlayback> makeVideoEditorStandInPlayer();

} // namespace quillfen
