#pragma once

#include <functional>

namespace quillfen {

// The desktop's light or dark preference, as the user set it in the desktop's settings.
enum class DesktopColorScheme { noPreference, preferDark, preferLight };

// The system's appearance as the desktop reports it. `follow` hands the observer the preference
// once it is known (the first answer, "no preference" where nothing answers) and again at each
// change. Main thread only; the observer runs on the main thread and never after the object is gone.
class SystemAppearance {
public:
    using Observer = std::function<void(DesktopColorScheme)>;

    virtual ~SystemAppearance() = default;

    // The preference known now ("no preference" before the first answer).
    virtual DesktopColorScheme colorScheme() const = 0;
    // Starts following, replacing an earlier observer.
    virtual void follow(Observer observer) = 0;
};

} // namespace quillfen
