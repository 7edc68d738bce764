/*
 * Provides the tour's texts and the translation helpers for them. A stored number is checked and
 * turned into a step, and content() uses the step's raw value to pick its entry from a fixed
 * table. The table holds English source texts, and the onboardingText() functions do the
 * translating.
 */
#include "Quillfen/Onboarding/DesktopTour.h"

#include <QCoreApplication>
#include <QLocale>

namespace quillfen {

// Numbers outside the list give no value, so a raw number from elsewhere can be passed in
// unchecked. Valid ones run from 0 to one less than the number of steps.
std::optional<DesktopTourStep> desktopTourStepFromRawValue(int raw)
{
    // The size is cast to int so that the comparison stays signed.
    if (raw < 0 || raw >= int(allDesktopTourSteps.size())) {
        return std::nullopt;
    }
    return allDesktopTourSteps[std::size_t(raw)];
}

// The English text is the lookup key along with the context, so rewording it in the code loses its
// translation until the translation files follow; Qt then returns the English.
QString onboardingText(const char* english)
{
    return QCoreApplication::translate("Zentrova", english);
}

// With the number 3, "Step %d of %d" becomes "Step 3 of %d". Digits follow the user's locale, so
// 1234 reads 1,234 in English.
QString onboardingText(const char* english, long long number)
{
    // Only the first placeholder: a text with two is filled one number at a time.
    QString text = onboardingText(english);
    const auto at = text.indexOf(QStringLiteral("%d"));
    // A text without the marker comes back unchanged. The 2 is the length of "%d".
    return at < 0 ? text : text.replace(at, 2, QLocale().toString(number));
}

// Entries are found by position, so their order must match the steps' raw values; inserting or
// moving a step means doing the same here. The table is static, so the returned reference stays
// valid after the call.
const DesktopTourStepContent& content(DesktopTourStep step)
{
    static const std::array<DesktopTourStepContent, 9> contents{{
        {"Make room for your day.",
            "Your tools live quietly on the desktop. Take a quick look around, then make it yours.", "moon.stars",
            "A quick tour of Zentrova"},
        {"A place for everything.",
            "Enable sort / edit mode at the top of the module stack. Click + at the bottom of a stack to add any "
            "module. Drag modules to reorder them or move them between sides. Remove one with ×, then choose the "
            "checkmark to finish.",
            "list.bullet", "Sort / edit layout"},
        {"One desktop. Three ways.",
            "The three dots switch between saved layouts. Set up different spaces for focus, creating, and everyday "
            "life. Your layout changes are remembered automatically.",
            "circle.grid.3x1.fill", "Switch your saved layout"},
        {"Start with your backdrop.",
            "In Settings → Desktop → Layout, choose Light Gray or Dark Gray, or use AUTO to follow your computer’s "
            "appearance. Keep your own wallpaper and adjust the tint for easy-to-read modules.",
            "photo", "Settings → Desktop → Layout · Solid wallpaper"},
        {"A little atmosphere.",
            "In the same Layout settings, enable Animated wallpaper and choose a scene. Tune its intensity to suit "
            "your space. Motion pauses when hidden or when Reduce Motion is enabled.",
            "sparkles.rectangle.stack", "Settings → Desktop → Layout · Animated wallpaper"},
        {"Small until you need more.",
            "Click a module’s title or its expand control to open a larger workspace. Your compact desktop stays "
            "within reach.",
            "arrow.up.left.and.arrow.down.right", "Click a module title to expand"},
        {"Find it. Open it.",
            "Type a module name in the Module field and choose a result. Zentrova opens its expanded workspace and "
            "adds it to your desktop if it was hidden.",
            "magnifyingglass", "Search desktop modules"},
        {"Give your work the whole desktop.",
            "This is the real Media Editor in Dera Dovodov. Open a module, then choose Dera Dovodov to spread out. "
            "Use Exit Dera Dovodov to return. Your media stays untouched during this preview.",
            "rectangle.inset.filled", "Exit Dera Dovodov"},
        {"Say what you want to do.",
            "In AI Chat, enable Voice Mode to talk and control modules, or use the microphone to dictate a message. "
            "Try “Open the Media Editor” or “Show the Moon.”",
            "mic.fill", "Dictate a message in AI Chat"},
    }};
    // There is no range check here, so the step must be one of the nine in the table.
    return contents[std::size_t(rawValue(step))];
}

} // namespace quillfen
