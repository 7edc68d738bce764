/*
 * Turns the symbol names used by the visualizer's controls into short text that an ordinary label
 * or button can show. The table here comes first; a name it lacks goes to `systemSymbolGlyph`.
 */
#include "Quillfen/Visualizer/Views/AudioVisualizerSymbols.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <map>

namespace quillfen {

QString audioVisualizerSymbolGlyph(const QString& name)
{
    // Built on the first call and kept. Two names may share a glyph, as `pause.fill` and
    // `pause.circle.fill` do, so a glyph cannot be turned back into its name.
    static const std::map<QString, QString> glyphs{
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("\u2205")},
        {QStringLiteral("speaker.wave.1.fill"), QStringLiteral("\u25C2")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("\u25C2)")},
        {QStringLiteral("speaker.wave.3.fill"), QStringLiteral("\u25C2))")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("\u25C0\u25C0")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("\u25B6\u25B6")},
        {QStringLiteral("playpause.fill"), QStringLiteral("\u25B6\u2016")},
        {QStringLiteral("pause.fill"), QStringLiteral("\u2016")},
        {QStringLiteral("play.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("\u2016")},
        {QStringLiteral("music.note"), QStringLiteral("\u266A")},
    };
    const auto found = glyphs.find(name);
    return found == glyphs.end() ? systemSymbolGlyph(name) : found->second;
}

} // namespace quillfen
