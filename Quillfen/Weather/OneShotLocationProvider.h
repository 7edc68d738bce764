#pragma once

namespace quillfen {

// One position fix of the computer on request. Location is not available on this build yet.
class OneShotLocationProvider {
public:
    bool isAvailable() const { return false; }
};

} // namespace quillfen
